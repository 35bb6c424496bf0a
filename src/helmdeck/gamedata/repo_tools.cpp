/*
 * Starts a tool program through the ProcessRunner and turns what comes back into either a value or
 * one of two exceptions. call() is the strict path: it sends JSON on standard input, demands a
 * successful exit and unwraps "result" from the answer. run() is the loose path for tools whose
 * exit code is itself an answer, so a non-zero code is returned and not thrown. Both check the
 * program first and report a failed start and a time-out in the same way; normalize_section() is a
 * thin wrapper over call().
 */
#include "helmdeck/gamedata/repo_tools.hpp"

#include <system_error>

#include <unistd.h>

#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

RepoTools::RepoTools(fs::path repo_root, ProcessRunner& runner) : repo_root_(std::move(repo_root)), runner_(runner) {}

fs::path RepoTools::tool_path(const std::string& module) const {
    // Made absolute against this process's current directory, so that the path still holds when
    // the child starts in a different working_dir.
    return fs::absolute(repo_root_ / "tools" / module);
}

Json RepoTools::call(const RepoToolCall& call, const Json& request) const {
    const fs::path program = tool_path(call.module);
    std::error_code ec;
    // The error_code overload makes a missing file or unreadable folder read as false instead of
    // throwing a filesystem_error.
    if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0)
        throw RepoToolUnavailable(std::string("tool ") + call.module + " not found in " + (repo_root_ / "tools").string());

    ProcessRequest req;
    req.program = program;
    req.args = {call.function};
    req.working_dir = repo_root_;
    req.stdin_data = canonical_json(request);
    req.timeout = call.timeout;
    req.output_limit = 64 * 1024 * 1024;
    ProcessResult result;
    try {
        result = runner_.run(req);
    } catch (const ProcessError& e) {
        throw RepoToolUnavailable(std::string(call.module) + ": " + e.what());
    }
    const std::string name = call.module;
    // The time-out is tested before ok() so that a tool stopped for it is reported as timed out
    // and not by its exit code or last error line.
    if (result.timed_out) throw RepoToolFailed(name + ": timed out after " + std::to_string(call.timeout.count()) + " ms");
    if (!result.ok()) {
        std::string why = result.last_error_line();
        if (why.empty()) why = "exit code " + std::to_string(result.exit_code);
        throw RepoToolFailed(name + ": " + why);
    }
    std::optional<Json> answer = read_json_bounded(result.out);
    if (!answer || !answer->is_object() || !answer->contains("result"))
        throw RepoToolFailed(name + ": unreadable answer");
    return std::move((*answer)["result"]);
}

RepoToolRun RepoTools::run(const RepoToolCall& call, const std::vector<std::string>& options,
                           const fs::path& working_dir, std::optional<std::chrono::milliseconds> timeout) const {
    const fs::path program = tool_path(call.module);
    std::error_code ec;
    if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0)
        throw RepoToolUnavailable(std::string("tool ") + call.module + " not found in " + (repo_root_ / "tools").string());
    ProcessRequest req;
    req.program = program;
    req.args = {call.function};
    req.args.insert(req.args.end(), options.begin(), options.end());
    req.working_dir = working_dir;
    req.stdin_data = std::string();
    req.timeout = timeout.value_or(call.timeout);
    req.output_limit = 64 * 1024 * 1024;
    ProcessResult result;
    try {
        result = runner_.run(req);
    } catch (const ProcessError& e) {
        throw RepoToolUnavailable(std::string(call.module) + ": " + e.what());
    }
    const std::string name = call.module;
    // The message takes req.timeout, not call.timeout, because the caller may have overridden the
    // call's own limit.
    if (result.timed_out)
        throw RepoToolFailed(name + ": timed out after " + std::to_string(req.timeout.count()) + " ms");
    // A program ended by a signal answers minus the signal's number.
    const int code = result.term_signal != 0 ? -result.term_signal : result.exit_code;
    return RepoToolRun{code, utf8::repaired(result.out), utf8::repaired(result.err)};
}

Json RepoTools::normalize_section(const Json& meta, const std::string& payload) const {
    return call(repo_tool_calls::NORMALIZE_SECTION, Json{{"meta", meta}, {"payload", payload}});
}

}  // namespace helmdeck
