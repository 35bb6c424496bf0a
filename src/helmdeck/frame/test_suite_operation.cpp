/*
 * Describes the "tests" operation, which runs CTest over a build folder and shows the end of its
 * output. `launch` gathers the paths and returns a task; the task calls `run_suite`, whose JSON
 * result reaches `on_success`, and that logs the lines under "stdoutTail". Failing tests are an
 * ordinary result marked "FAIL", whereas a missing suite or a missing `ctest` throws an IoError.
 */
#include "helmdeck/frame/test_suite_operation.hpp"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <system_error>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

// Serves both as the program searched for and as the name shown to the user.
constexpr const char* TEST_RUNNER = "ctest";

// The first executable "ctest" on the search path, or none.
std::optional<std::filesystem::path> find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        // By Unix custom an empty PATH entry means the current folder; it is skipped here, so a
        // `ctest` lying there is not picked up through it.
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        std::error_code ec;
        // Both tests are needed, since a folder can carry execute permission too.
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Splits at newlines and drops one carriage return before each: "a\r\n\nb" gives "a", "" and "b".
// A final newline adds no empty line.
std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Runs CTest over the build folder `suite` and reports its exit code, a
// summary row and the last 25 lines of its output.
Json run_suite(const std::filesystem::path& suite, const std::filesystem::path& workspace) {
    std::error_code ec;
    // CMake generates this file in a build folder that has tests enabled, and CTest reads its
    // tests from it.
    if (!std::filesystem::exists(suite / "CTestTestfile.cmake", ec))
        throw IoError("no regression suite in " + suite.string());
    const auto runner_path = find_on_path(TEST_RUNNER);
    if (!runner_path) throw IoError(std::string("test runner not found: ") + TEST_RUNNER);
    std::filesystem::create_directories(workspace, ec);
    ProcessRequest request;
    request.program = *runner_path;
    // The build folder is passed explicitly because the process runs in the workspace. Output of
    // failing tests is requested so that the kept tail can show it.
    request.args = {"--test-dir", suite.string(), "--progress", "--output-on-failure"};
    request.working_dir = workspace;
    request.timeout = std::chrono::seconds(3600);
    SystemProcessRunner process;
    const ProcessResult run = process.run(request);
    // A run stopped after the hour's limit gets -1 whatever its exit code, so it cannot pass as 0.
    const int rc = run.timed_out ? -1 : run.exit_code;
    std::vector<std::string> lines = output_lines(run.out);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    // With 40 lines the tail starts at index 15 and holds 15 to 39; with 10 it starts at 0. The
    // comparison comes first because the unsigned subtraction would wrap around for fewer than 25.
    const std::size_t from = lines.size() > 25 ? lines.size() - 25 : 0;
    Json tail = Json::array();
    for (std::size_t i = from; i < lines.size(); ++i) tail.push_back(lines[i]);
    return Json{{"rc", rc},
                {"rows", Json::array({{{"suite", std::string(TEST_RUNNER) + " (HK + legacy)"},
                                       {"result", rc == 0 ? "PASS" : "FAIL"},
                                       {"detail", lines.empty() ? std::string() : lines.back()}}})},
                {"stdoutTail", tail}};
}

}  // namespace

std::filesystem::path default_test_suite_dir() {
    // A source-tree build runs from <build>/bin; the suite is registered in <build>.
    return current_executable().parent_path().parent_path();
}

OperationDescriptor test_suite_operation(std::filesystem::path suite) {
    OperationDescriptor d;
    d.name = "tests";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("app.testlab"), std::string(TEST_RUNNER) + "…", "Regression suite started"};
    };
    d.launch = [suite](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // Copied out before the task is made, so the task holds its own paths and does not reach
        // back to the host.
        const std::filesystem::path workspace = host.paths().workspace;
        return OperationLaunch{[suite, workspace](OperationRunner&) -> std::any { return run_suite(suite, workspace); },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        const std::optional<Json> value = json_value(result.value);
        // The key must stay the same as in `run_suite`; a result without it is passed over
        // silently and nothing is logged.
        if (!value || !value->is_object() || !value->contains("stdoutTail")) return;
        const Json& tail = (*value)["stdoutTail"];
        if (tail.is_array())
            for (const Json& line : tail) host.log(line.is_string() ? line.get<std::string>() : value_text(line));
    };
    d.result_pages = {"testlab"};
    return d;
}

}  // namespace helmdeck
