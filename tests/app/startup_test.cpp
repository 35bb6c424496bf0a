// The program's start: the self-check switches, the normal window run, the
// fatal box when the first page cannot be built, and the error stream of a
// process started without one, and what it says without a display.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <thread>
#include <sstream>

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "helmdeck/app/startup.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/app/command_switches.hpp"
#include "helpers/bounded_wait.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

// Drives the program's startup both inside the test process and as a real child process. The
// in-process tests go through StartRun, which owns a temporary folder, builds an argument vector
// and hands run_helmdeck replacement seams for environment, output, fatal box and hub options. Its
// after_start hook records whether the window was visible, lets the test act on the live hub, then
// closes the window so that the run can return. Expectations are then read from the returned
// outcome, the captured output and the files left in the workspace. The remaining tests check the
// error stream and display helpers directly, or launch the built binary and judge its exit code
// and streams.
struct StartRun {
    hubtest::TempDir dir;
    std::ostringstream out;
    QString box_title, box_text;
    int boxes = 0;
    bool window_seen = false;
    std::function<void(HelmdeckApp&)> before_close;

    // The two paths are copied into the lambda, so the lookup holds no reference to this object.
    // Any other name yields nullopt, which keeps variables of the machine running the tests out of
    // the start. Neither folder is created here: a test that needs files in the workspace writes
    // them before calling start.
    EnvLookup env() const {
        const std::string ws = (dir.path() / "workspace").string();
        const std::string repo = (dir.path() / "repo").string();
        return [ws, repo](const std::string& name) -> std::optional<std::string> {
            if (name == "HELMDECK_WORKSPACE") return ws;
            if (name == "WAYLOFT_REPO") return repo;
            return std::nullopt;
        };
    }
    // Runs one complete start and returns after the window has closed or the start has ended
    // without one. The program name goes in front of args first, because the argv pointers refer
    // to the strings' own buffers and a later insertion could move them.
    StartupOutcome start(std::vector<std::string> args, std::function<HubOptions()> options = {}) {
        args.insert(args.begin(), "helmdeck");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        // The terminating null follows the C convention for argv and is not counted: one switch
        // gives argc 2 and three entries in the vector.
        argv.push_back(nullptr);
        int argc = static_cast<int>(args.size());
        StartupSeams seams;
        seams.env = env();
        seams.out = &out;
        // Stands in for a box that would wait for a click; it counts the calls and keeps the last
        // title and text for the test.
        seams.fatal_box = [this](const QString& title, const QString& text) {
            ++boxes;
            box_title = title;
            box_text = text;
        };
        seams.hub_options = options ? options : [] { return hubtest::quiet_options(); };
        // Visibility is sampled before before_close runs, so nothing a test does to the hub can
        // change window_seen. A run that never gets here, such as a self-check or a fatal start,
        // leaves it false.
        seams.after_start = [this](HelmdeckApp& hub) {
            window_seen = hub.root()->isVisible() && hub.root()->windowTitle() == "Wayloft Helmdeck";
            if (before_close) before_close(hub);
            hub.root()->close();
        };
        return run_helmdeck(argc, argv.data(), seams);
    }
    std::filesystem::path workspace() const { return dir.path() / "workspace"; }
};

// The program's registry with a fake page for every id (no page needs the repository).
PageRegistry every_page_built() {
    // The ids are copied into owned strings because the registry helper takes a vector of
    // std::string, while PAGE_IDS is read as string views elsewhere here.
    return hubtest::fake_registry(std::vector<std::string>(PAGE_IDS.begin(), PAGE_IDS.end()),
                                  std::make_shared<hubtest::BuildCounter>());
}

TEST(Startup, SwitchDispatch) {
    // Each row pins one rule of the switch matching. With both self-checks given, the headless one
    // wins even when named second. "--selftest-simple" opens the normal window, so a shared prefix
    // is not enough to match. "--other" is passed over and the GUI check behind it still runs.
    const struct {
        std::vector<std::string> args;
        int code;
        bool window;
        const char* report_start;
    } cases[] = {
        {{}, 0, true, ""},
        // The headless check over a workspace without repository: it runs
        // and fails its repository stages.
        {{"--selftest"}, 1, false, "[selftest] workspace="},
        {{"--selftest-gui", "--selftest"}, 1, false, "[selftest] workspace="},
        {{"--selftest-simple"}, 0, true, ""},
        {{"--other", "--selftest-gui", "--selftest-route"}, 0, false, "PAGE home: OK"},
    };
    for (const auto& c : cases) {
        StartRun run;
        // Built pages for every id, so that the page-building self-check passes on this bare workspace.
        const StartupOutcome outcome = run.start(c.args, [] { return hubtest::quiet_options(every_page_built()); });
        const std::string joined = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(outcome.code, c.code) << joined;
        EXPECT_EQ(run.window_seen, c.window) << joined;
        // rfind with position 0 can match only at the very start, so this is a prefix test. The
        // empty report_start of the window rows matches whatever was printed.
        EXPECT_EQ(run.out.str().rfind(c.report_start, 0), 0u) << joined << "\n" << run.out.str();
        EXPECT_EQ(run.boxes, 0) << joined;
    }
}

TEST(Startup, NormalRunSavesTheSettingsOnClose) {
    StartRun run;
    const StartupOutcome outcome = run.start({});
    EXPECT_EQ(outcome.code, 0);
    // No operation was started, so the close must report no worker left behind; the test with a
    // held worker expects the opposite.
    EXPECT_FALSE(outcome.worker_running);
    const Json stored = Json::parse(read_file(run.workspace() / "state" / "helmdeck_settings.json"));
    EXPECT_EQ(stored[setting::nav_selection.key()], "home");
    EXPECT_TRUE(stored[setting::window_geometry.key()].is_string());
    // Only the leading size is compared, so whatever follows 1400x880 in the stored text may
    // differ between window systems.
    EXPECT_EQ(stored[setting::window_geometry.key()].get<std::string>().rfind("1400x880", 0), 0u);
}

TEST(Startup, AnAddonInstallInterruptedMidSwapIsFinishedBeforeThePagesRead) {
    // A kill between the two renames of a swap: the previous addon moved
    // out, the complete new one staged, the AddOns folder without either.
    StartRun run;
    const std::filesystem::path game = run.dir.path() / "game";
    const std::filesystem::path area = game / "Interface" / "Wayloft_backups" / ".install";
    write_file_atomic(area / "old" / "CustomRoutes.lua", "old");
    write_file_atomic(area / "new" / "Wayloft_CustomRoutes" / "CustomRoutes.lua", "new");
    write_file_atomic(area / "staged.ok", "staged\n");
    std::filesystem::create_directories(game / "Interface" / "AddOns");
    // The settings have to be on disk before the start, since they are how the program learns
    // which AddOns folder to repair.
    write_file_atomic(run.workspace() / "state" / "helmdeck_settings.json",
                      Json{{setting::wow_addons_path.key(), (game / "Interface" / "AddOns").string()}}.dump());
    bool repaired_at_start = false;
    // The file is read while the window is still open. Checking after start returned could not
    // tell a repair at startup from one made during shutdown.
    run.before_close = [&](HelmdeckApp&) {
        repaired_at_start =
            read_file(game / "Interface" / "AddOns" / "Wayloft_CustomRoutes" / "CustomRoutes.lua") == "new";
    };
    EXPECT_EQ(run.start({}).code, 0);
    EXPECT_TRUE(repaired_at_start);
    // The whole staging area must be gone, including the old copy and the marker, so that a later
    // start finds no swap to finish.
    EXPECT_FALSE(std::filesystem::exists(area));
}

TEST(Startup, ClosingWhileAWorkerRunsSavesAndDoesNotWait) {
    StartRun run;
    // The flags and the slot are shared pointers captured by value because the worker is still
    // running when start returns and the hub is already gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto slot = std::make_shared<hubtest::FakeWorkSlot>();
    run.before_close = [release, finished, slot](HelmdeckApp& hub) {
        hub.show_page("settings");
        ASSERT_TRUE(hubtest::start_fake(hub, *slot, "validate", {[release, finished](OperationRunner& runner) -> std::any {
            // The worker blocks here until the test releases it, which happens after start has
            // returned. The wait is bounded, so a test that stops early cannot leave the thread
            // waiting forever.
            if (!wait_until([&] { return release->load(); }))
                throw std::runtime_error("the test never released the worker");
            // Reports progress at a time when the hub no longer exists; the call has to be
            // harmless, and finished is set only once it has returned.
            runner.progress("after the window is gone");
            *finished = true;
            return Json::object();
        }}));
    };
    const StartupOutcome outcome = run.start({}, [slot] {
        HubOptions options = hubtest::quiet_options();
        options.operations = hubtest::with_fake_work(slot);
        return options;
    });
    EXPECT_EQ(outcome.code, 0);
    // This is what proves that the close did not wait: the worker cannot end before release is set
    // further down, so a waiting close would never have come back with it still running.
    EXPECT_TRUE(outcome.worker_running);
    const Json stored = Json::parse(read_file(run.workspace() / "state" / "helmdeck_settings.json"));
    EXPECT_EQ(stored[setting::nav_selection.key()], "settings");
    EXPECT_TRUE(stored[setting::window_geometry.key()].is_string());
    // The worker ends after the hub and window are gone; nothing reaches them.
    *release = true;
    ASSERT_TRUE(wait_until([&] { return finished->load(); })) << "the worker did not finish after its release";
    // Gives anything the worker queued for this thread a chance to be delivered, so a call into a
    // destroyed object would surface inside this test.
    QCoreApplication::processEvents();
}

TEST(Startup, GuiSelfCheckShowsEveryPageAndWritesItsLog) {
    StartRun run;
    EXPECT_EQ(run.start({"--selftest-gui", "--selftest-route"}, [] { return hubtest::quiet_options(every_page_built()); }).code, 0)
        << run.out.str();
    const std::string log = read_file(run.workspace() / "logs" / "selftest_gui.log");
    // The newline after OK is part of the search, so a page line with extra text behind it does
    // not count as passed.
    for (std::string_view id : PAGE_IDS)
        EXPECT_NE(log.find("PAGE " + std::string(id) + ": OK\n"), std::string::npos) << id;
    EXPECT_NE(log.find("\nROUTE: SKIP (isolated state flag not set)\n"), std::string::npos) << log;
    // "RESULT PASS" and its newline are 12 characters, so this demands that the verdict is the
    // last line of the log.
    EXPECT_EQ(log.substr(log.size() - 12), "RESULT PASS\n") << log;
    EXPECT_EQ(run.out.str(), log);
}

TEST(Startup, GuiSelfCheckFailsAPlaceholderPageAndJoinsTheTags) {
    // Every page a built one but "bugs", which is still the placeholder; a
    // staged pass summary claims new quests that the review page does not load.
    StartRun run;
    // The summary promises 4 new quests while the fake pages load none. That mismatch is what adds
    // the hydrate tag to the verdict.
    write_file_atomic(run.workspace() / "staging" / "prepare_summary.json", R"({"totalNewToBaseline": 4})");
    std::vector<std::string> built;
    for (std::string_view id : PAGE_IDS)
        if (id != "bugs") built.emplace_back(id);
    const StartupOutcome outcome = run.start({"--selftest-gui"}, [built] {
        PageRegistry registry = hubtest::fake_registry(built, std::make_shared<hubtest::BuildCounter>());
        // A page without a factory is shown as the placeholder, and the self-check counts that as
        // a failure even though nothing threw while building it.
        registry["bugs"].factory = nullptr;
        return hubtest::quiet_options(std::move(registry));
    });
    EXPECT_EQ(outcome.code, 1);
    const std::string log = read_file(run.workspace() / "logs" / "selftest_gui.log");
    EXPECT_NE(log.find("PAGE release: OK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nPAGE bugs: FAIL PlaceholderPageError: the page shows the under-development placeholder\n"),
              std::string::npos)
        << log;
    // The -1 is reported as information: the verdict below names bugs and hydrate but has no tag
    // for the map line.
    EXPECT_NE(log.find("\nMAP zones_combo_values=-1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nHYDRATE candidates_file=no rows=0\n"), std::string::npos) << log;
    // The expected ending is 26 characters including both newlines, which fixes the tags, their
    // order and the comma without a space.
    EXPECT_EQ(log.substr(log.size() - 26), "\nRESULT FAIL bugs,hydrate\n") << log;
}

TEST(Startup, AFailingFirstPageIsFatal) {
    StartRun run;
    const StartupOutcome outcome = run.start({}, [] {
        PageRegistry registry = default_page_registry();
        // Only the home page is replaced. It is the page a fresh workspace opens first, so its
        // exception ends the start instead of being met later during navigation.
        registry["home"].factory = [](QWidget*, HelmdeckApp&) -> Page* { throw std::runtime_error("home exploded"); };
        return hubtest::quiet_options(std::move(registry));
    });
    EXPECT_EQ(outcome.code, 1);
    EXPECT_FALSE(run.window_seen);
    // Stops the test here when no box was raised, since the title and text would then still be
    // empty.
    ASSERT_EQ(run.boxes, 1);
    EXPECT_EQ(run.box_title, "Wayloft Helmdeck");
    EXPECT_EQ(run.box_text, "Fatal startup error:\nhome exploded\n\nDetails: logs/helmdeck_stderr.log");
}

TEST(Startup, ErrorStreamOfAProcessWithoutOne) {
    hubtest::TempDir dir;
    const auto logs = dir.path() / "ws" / "logs";
    // The fork copies unwritten stdio buffers, so flushing first keeps pending text from being
    // printed by both processes.
    std::fflush(stderr);
    // Closing standard error would affect the whole test process, so it is done in a child. The
    // child reports through its exit code: 2, 3 and 4 each name the step that failed, and 0 means
    // the line was written.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!stderr_is_open()) ::_exit(2);
        ::close(STDERR_FILENO);
        if (stderr_is_open()) ::_exit(3);
        if (!redirect_stderr(logs)) ::_exit(4);
        std::fputs("first line\n", stderr);  // line-buffered: on disk before the abrupt end
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only for a child that ended by itself, so a death by signal is
    // ruled out before it is read.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(logs / "helmdeck_stderr.log"), "first line\n");

    // A folder that cannot be made: no stream, and no failure.
    write_file_atomic(dir.path() / "blocker", "x");
    // "blocker" is a regular file, so no folder can be created below it whatever the user's rights
    // are.
    EXPECT_FALSE(redirect_stderr(dir.path() / "blocker" / "logs"));
}

TEST(Startup, WhetherAWindowCanBeShown) {
    using Env = std::map<std::string, std::string>;
    // The rows show the order of decision. A -platform argument outweighs QT_QPA_PLATFORM, and the
    // chosen platform decides which variable counts: xcb needs DISPLAY, wayland needs
    // WAYLAND_DISPLAY, offscreen and minimal need neither. With no platform named, either variable
    // is enough. An empty DISPLAY counts as unset, and options after a colon, as in "xcb:nograb",
    // do not change the platform.
    const struct {
        std::vector<std::string> args;
        Env env;
        bool shown;
    } cases[] = {
        {{}, {}, false},
        {{}, {{"DISPLAY", ":0"}}, true},
        {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{}, {{"DISPLAY", ""}}, false},
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":0"}}, true},
        {{"-platform", "offscreen"}, {}, true},
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{"-platform=minimal"}, {}, true},
    };
    for (const auto& c : cases) {
        const Env env = c.env;
        const EnvLookup lookup = [env](const std::string& name) -> std::optional<std::string> {
            const auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // The result is the reason for refusing, so an empty optional means that a window can be
        // shown; the comparison below negates it for that.
        const std::optional<std::string> why = missing_display(c.args, lookup);
        std::string seen = c.args.empty() ? "" : c.args[0];
        for (const auto& [name, value] : c.env) seen += " " + name + "=" + value;
        EXPECT_EQ(!why.has_value(), c.shown) << seen;
        if (why) {
            EXPECT_EQ(why->rfind("helmdeck: no display", 0), 0u) << *why;
            EXPECT_EQ(why->find('\n'), std::string::npos) << *why;
        }
    }
}

// The real program without a display: "--help" prints the switches and exits
// 0; a start says in one line that there is no display and exits non-zero.
TEST(Startup, WithoutADisplayTheProgramAnswersInsteadOfAborting) {
    hubtest::TempDir dir;
    const auto workspace = dir.path() / "workspace";
    // An empty out or err matches any text in the searches below, so the stricter checks that
    // depend on the exit code decide those columns.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--help"}, 0, "--selftest-gui", ""},
        {{"-h"}, 0, "--selftest", ""},
        {{}, 1, "", "helmdeck: no display"},
        {{"-platform", "xcb"}, 1, "", "helmdeck: no display for the xcb platform"},
    };
    for (const auto& c : cases) {
        ProcessRequest request;
        request.program = std::filesystem::path(HELMDECK_BIN_DIR) / "helmdeck";
        request.args = c.args;
        request.env_set = {{"HELMDECK_WORKSPACE", workspace.string()}};
        // Removes what a desktop session or a test runner would pass on; with an inherited DISPLAY
        // the refusal rows would open a window instead.
        request.env_unset = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
        request.timeout = std::chrono::seconds(60);  // a safety net, not a measure
        SystemProcessRunner runner;
        const ProcessResult result = runner.run(request);
        const std::string joined = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(result.exit_code, c.code) << joined << "\n" << result.err;
        EXPECT_NE(result.out.find(c.out), std::string::npos) << joined << "\n" << result.out;
        EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << joined << "\n" << result.err;
        if (c.code != 0) {
            EXPECT_EQ(result.out, "") << joined;
            // Exactly one newline means one complete line, with no further message from Qt after
            // the program's own.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        } else {
            EXPECT_EQ(result.err, "") << joined;
        }
    }
}

TEST(Startup, TheProgramWithoutAnErrorStreamLogsItsOwn) {
    // The real program, offscreen, standard error closed; it is stopped once
    // it has written its settings and made its error log.
    hubtest::TempDir dir;
    const auto workspace = dir.path() / "workspace";
    const auto settings = workspace / "state" / "helmdeck_settings.json";
    const auto log = workspace / "logs" / "helmdeck_stderr.log";
    ProcessRequest request;
    request.program = "/bin/sh";
    // With sh -c, the argument after the script becomes $0, so a path with spaces needs no extra
    // quoting. "2>&-" closes standard error, and exec replaces the shell, so the stop request
    // reaches the program itself and not a parent shell.
    request.args = {"-c", "exec \"$0\" 2>&-", (std::filesystem::path(HELMDECK_BIN_DIR) / "helmdeck").string()};
    request.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                       {"HELMDECK_WORKSPACE", workspace.string()},
                       {"WAYLOFT_REPO", (dir.path() / "repo").string()}};
    request.timeout = std::chrono::seconds(120);  // a safety net, not a measure
    // Both files must exist before the program is stopped, as either may appear first. The
    // error_code overloads make a folder that does not exist yet count as "not there" instead of
    // throwing.
    request.should_stop = [&] {
        std::error_code ec;
        return std::filesystem::exists(log, ec) && std::filesystem::exists(settings, ec);
    };
    SystemProcessRunner runner;
    const ProcessResult result = runner.run(request);
    // Stopped means the program was still running when both files had appeared; an early exit or
    // the timeout fails here and prints what it left.
    EXPECT_TRUE(result.stopped) << "exit " << result.exit_code << "\n" << result.err;
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(Json::parse(read_file(settings))[setting::nav_selection.key()], "home");
}

}  // namespace
}  // namespace helmdeck
