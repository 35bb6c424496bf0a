#pragma once
// The addon repository's tools, reached as separate programs. Each tool
// module is an executable in the repository's "tools" folder named after the
// module; it is started by absolute path (never through a shell) with the
// function name as its first argument, one JSON request on standard input
// and one JSON answer {"result": ...} on standard output. This adapter holds
// the table of the tools and functions the program calls.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The tool is not there or cannot be started.
HELMDECK_ERROR_TYPE(RepoToolUnavailable, HelmdeckError);
// The tool ran and failed: a non-zero exit, a time-out or an answer that is
// not JSON. The message is "<module>: <its last line of standard error>".
HELMDECK_ERROR_TYPE(RepoToolFailed, HelmdeckError);

struct RepoToolCall {
    const char* module;
    const char* function;
    std::chrono::milliseconds timeout;
};

// The calls the program makes.
namespace repo_tool_calls {
inline constexpr RepoToolCall NORMALIZE_SECTION{"runtime_contract_v3", "normalize_section", std::chrono::seconds(30)};
// The planner driver, one run per profile, started in the workspace root.
inline constexpr RepoToolCall REBUILD_DRIVER{"rebuild_driver", "main", std::chrono::seconds(3600)};
// The route validator of a bundle, started in the repository root.
inline constexpr RepoToolCall VALIDATE_ROUTES{"validate_v3_routes", "main", std::chrono::seconds(3600)};
// The solo-eligibility classifier: its own overlay reader ({"path"}) and the
// fact map over the audit inputs ({"ev_quests", "overlay", "wdb_quests",
// "catalog"}, quest ids as decimal keys).
inline constexpr RepoToolCall SOLO_LOAD_OVERLAY{"solo_eligibility", "load_overlay", std::chrono::seconds(60)};
inline constexpr RepoToolCall SOLO_BUILD_MAP{"solo_eligibility", "build_map", std::chrono::seconds(120)};
// What the endpoint codec and the route-section builder say of themselves
// ({} as the request): proof that the repository's tools can be loaded.
inline constexpr RepoToolCall ENDPOINT_CODEC_DESCRIBE{"endpoint_codec", "describe", std::chrono::seconds(10)};
inline constexpr RepoToolCall ROUTE_SECTIONS_DESCRIBE{"build_v3_route_sections", "describe", std::chrono::seconds(10)};
}  // namespace repo_tool_calls

// What a tool that answers by files and exit code gave back: its exit code
// and its output, read as UTF-8 (invalid bytes as U+FFFD).
struct RepoToolRun {
    int exit_code = 0;
    std::string out;
    std::string err;
};

class RepoTools {
public:
    RepoTools(std::filesystem::path repo_root, ProcessRunner& runner);

    // The program that serves a module.
    std::filesystem::path tool_path(const std::string& module) const;

    // Runs the call and returns the answer's "result".
    Json call(const RepoToolCall& call, const Json& request) const;

    // Runs a tool that answers by files and exit code: the call's function,
    // then `options`, with empty standard input, in `working_dir`, for at
    // most `timeout` (the call's own when none). Throws RepoToolUnavailable
    // when it cannot be started and RepoToolFailed when it ran out of time
    // (its process group killed). A program ended by a signal gives minus
    // the signal's number as its exit code.
    RepoToolRun run(const RepoToolCall& call, const std::vector<std::string>& options,
                    const std::filesystem::path& working_dir,
                    std::optional<std::chrono::milliseconds> timeout = std::nullopt) const;

    // normalize_section(meta, payload): a non-empty result means the game
    // would accept the section.
    Json normalize_section(const Json& meta, const std::string& payload) const;

private:
    std::filesystem::path repo_root_;
    ProcessRunner& runner_;
};

}  // namespace helmdeck
