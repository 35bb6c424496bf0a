// The whole program under a virtual X server (xvfb-run, the X11 platform
// plugin, no window manager): a normal run closed through the window
// manager's close request, and the page-building self-check. Both must end
// with their own exit code, the first with its settings saved and the second
// with the settings file as it found it. Also the window geometry's text
// form and its round trip through the hub.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include "helpers/probe_runner.hpp"
#include "helmdeck/frame/window_geometry.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "hub_support.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

constexpr const char* XVFB_RUN = "/usr/bin/xvfb-run";

// Runs PROGRAM ARGS under xvfb-run over the workspace, with the X11 plugin.
// Tests run in parallel: each process starts its search for a free display
// at a number of its own, and a server that failed to start is tried once more.
ProcessResult run_under_x(const fs::path& workspace, std::vector<std::string> command, bool retry = true) {
    ProcessRequest request;
    request.program = XVFB_RUN;
    request.args = {"-a", "-n", std::to_string(200 + ::getpid() % 20000), "-s", "-screen 0 1600x1000x24"};
    request.args.insert(request.args.end(), command.begin(), command.end());
    request.env_set = {{"HELMDECK_WORKSPACE", workspace.string()},
                       {"WAYLOFT_REPO", (workspace.parent_path() / "repo").string()}};
    request.env_unset = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    request.timeout = std::chrono::seconds(150);
    SystemProcessRunner runner;
    ProcessResult result = runner.run(request);
    if (retry && result.err.find("Xvfb failed to start") != std::string::npos)
        return run_under_x(workspace, std::move(command), false);
    return result;
}

fs::path settings_file(const fs::path& workspace) { return workspace / "state" / "helmdeck_settings.json"; }

class WholeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(XVFB_RUN)) << "xvfb-run is installed by scripts/install-deps";
        workspace = dir.path() / "workspace";
        fs::create_directories(workspace / "state");
    }
    hubtest::TempDir dir;
    fs::path workspace;
};

TEST_F(WholeProgram, ClosingTheWindowExitsZeroAndKeepsItsGeometry) {
    // Each start restores the stored rectangle and each close stores it
    // again unchanged: no creep, and a position left of the screen survives.
    for (const std::string stored : {"1180x760+-16+40", "1300x820+120+64"}) {
        write_file_atomic(settings_file(workspace),
                          Json{{setting::window_geometry.key(), stored}, {setting::easy_mode.key(), false}, {setting::nav_selection.key(), "log"}}.dump());
        const ProcessResult r = run_under_x(
            workspace, {bin_program("x11-close-run").string(), "--", bin_program("helmdeck").string()});
        ASSERT_FALSE(r.timed_out) << r.err;
        EXPECT_EQ(r.exit_code, 0) << "exit " << r.exit_code << " signal " << r.term_signal << "\n" << r.err;
        const Json saved = Json::parse(read_file(settings_file(workspace)));
        EXPECT_EQ(saved[setting::window_geometry.key()], stored) << saved.dump();
        EXPECT_EQ(saved[setting::nav_selection.key()], "log");
    }
}

TEST_F(WholeProgram, GuiSelfCheckExitsWithItsCodeAndLeavesTheSettingsFile) {
    // The demo repository beside the workspace, so that every page has its data.
    const ProcessResult demo = run_program("fixturegen", {"demo", dir.path().string()});
    ASSERT_EQ(demo.exit_code, 0) << demo.err;
    const std::string original = Json{{setting::nav_selection.key(), "routes"}, {setting::easy_mode.key(), false}, {setting::language.key(), "de"},
                                      {setting::discovery_autoscan.key(), false}}.dump();
    write_file_atomic(settings_file(workspace), original);
    const ProcessResult r = run_under_x(workspace, {bin_program("helmdeck").string(), "--selftest-gui"});
    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.exit_code, 0) << "exit " << r.exit_code << " signal " << r.term_signal << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("\nRESULT PASS\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(settings_file(workspace)), original);

    // Without a settings file the check leaves none behind.
    fs::remove(settings_file(workspace));
    const ProcessResult again = run_under_x(workspace, {bin_program("helmdeck").string(), "--selftest-gui"});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_FALSE(fs::exists(settings_file(workspace)));
}

TEST_F(WholeProgram, HeadlessSelfCheckLeavesTheSettingsFile) {
    const std::string original = Json{{setting::nav_selection.key(), "bugs"}}.dump();
    write_file_atomic(settings_file(workspace), original);
    ProcessRequest request;
    request.program = bin_program("helmdeck");
    request.args = {"--selftest"};
    request.env_set = {{"HELMDECK_WORKSPACE", workspace.string()}};
    request.timeout = std::chrono::seconds(60);
    SystemProcessRunner runner;
    const ProcessResult headless = runner.run(request);
    EXPECT_EQ(headless.exit_code, 0) << headless.out << headless.err;
    EXPECT_EQ(read_file(settings_file(workspace)), original);
}

TEST(WindowGeometry, EveryWrittenFormReadsBack) {
    const struct {
        WindowGeometry geometry;
        const char* text;
    } cases[] = {
        {{1400, 880, std::nullopt, std::nullopt}, "1400x880"},
        {{1400, 880, 0, 0}, "1400x880+0+0"},
        {{1280, 720, 35, 60}, "1280x720+35+60"},
        {{1040, 680, -16, 12}, "1040x680+-16+12"},
        {{1600, 900, 1920, -8}, "1600x900+1920+-8"},
        {{1500, 940, -1600, -30}, "1500x940+-1600+-30"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_geometry(c.geometry), c.text);
        const auto back = parse_geometry(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.geometry) << c.text;
    }
    // A plain minus (as a hand edit may write it) is a negative offset too.
    EXPECT_EQ(parse_geometry("1200x800-16+20"), (WindowGeometry{1200, 800, -16, 20}));
    for (const char* bad : {"", "x", "1400", "1400x", "0x880", "1400x880+", "1400x880+1", "1400x880++1+2",
                            "1400x880+1+2+3", "1400x880+-+2", "1234567x10", "1400x880 +1+2"})
        EXPECT_FALSE(parse_geometry(bad)) << bad;
}

TEST(WindowGeometry, TheHubStoresWhatItRestored) {
    for (const char* stored : {"1180x760+-16+40", "1300x820+120+64", "1400x880+0+0"}) {
        hubtest::TempDir dir;
        const Paths paths = hubtest::workspace_paths(dir.path());
        hubtest::write_settings(paths, Json{{setting::window_geometry.key(), stored}});
        hubtest::Window window(paths, hubtest::quiet_options());
        EXPECT_EQ(format_geometry(window.hub->window_geometry()), stored);
    }
}

}  // namespace
}  // namespace helmdeck
