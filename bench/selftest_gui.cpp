// The bare page-building self-check ("helmdeck --selftest-gui", no scenario
// switch) as a whole process on a freshly generated demo world, offscreen:
// its wall time, median over HELMDECK_BENCH_RUNS runs (3 by default),
// beside the headless self-check's wall time measured in the same run to
// read it against on a loaded machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace {

namespace fs = std::filesystem;

// Only an unset variable gives 3. Text that atoi cannot read counts as 0 and is raised to 1, as
// are negatives, so "abc" or "-2" means one run; main's medians rely on there being at least one.
int runs() {
    const char* text = std::getenv("HELMDECK_BENCH_RUNS");
    const int n = text ? std::atoi(text) : 3;
    return std::max(1, n);
}

// The clock brackets the whole runner call, so process start and exit are part of the figure. A
// timeout, signal or non-zero exit is only reported on standard error; the time is returned
// regardless.
double run_ms(const fs::path& demo, const std::string& check) {
    helmdeck::ProcessRequest request;
    request.program = fs::path(HELMDECK_BIN_DIR) / "helmdeck";
    request.args = {check};
    request.env_set = {{"HELMDECK_WORKSPACE", (demo / "workspace").string()},
                       {"WAYLOFT_REPO", (demo / "repo").string()},
                       {"QT_QPA_PLATFORM", "offscreen"}};
    request.env_unset = {"WAYLOFT_SELFTEST_ISOLATED"};
    request.timeout = std::chrono::seconds(300);
    helmdeck::SystemProcessRunner runner;
    const auto start = std::chrono::steady_clock::now();
    const helmdeck::ProcessResult result = runner.run(request);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result.timed_out || result.term_signal) std::fprintf(stderr, "%s did not end by itself\n", check.c_str());
    if (result.exit_code != 0)
        std::fprintf(stderr, "%s exited %d (its figure counts all the same)\n", check.c_str(), result.exit_code);
    return ms;
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count yields the upper
// middle value: {10, 20} picks index 1, so 20. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path demo = fs::temp_directory_path() / ("hk_bench_selftest_gui_" + std::to_string(::getpid()));
    const std::string command = std::string(HELMDECK_BIN_DIR) + "/fixturegen demo " + demo.string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fixturegen demo failed\n");
        return 1;
    }
    // A throwaway workspace: the start-up scan stays off.
    const fs::path settings = demo / "workspace" / "state" / "helmdeck_settings.json";
    // Parsed, changed in one key and written back whole, so the other generated settings survive.
    // This has to precede the first timed run.
    helmdeck::Json stored = helmdeck::Json::parse(helmdeck::read_file(settings));
    stored[helmdeck::setting::discovery_autoscan.key()] = false;
    helmdeck::write_file_atomic(settings, stored.dump());

    std::vector<double> gui, headless;
    // The two checks alternate, so a change in machine load falls on both series rather than on
    // one. All runs share the one demo world.
    for (int i = 0; i < runs(); ++i) {
        gui.push_back(run_ms(demo, "--selftest-gui"));
        headless.push_back(run_ms(demo, "--selftest"));
    }
    const double g = median(gui), h = median(headless);
    std::printf("selftest-gui bare %.0f ms\n", g);
    std::printf("selftest headless %.0f ms\n", h);
    // Above 1 means the page-building check is slower: 900 ms against 300 ms prints 3.00.
    std::printf("ratio gui/headless %.2f\n", h > 0 ? g / h : 0.0);
    std::error_code ec;
    // With the error code passed, a failed removal does not throw, and the exit code stays 0.
    fs::remove_all(demo, ec);
    return 0;
}
