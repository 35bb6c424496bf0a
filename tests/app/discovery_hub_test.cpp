// The program's discovery services through the hub over a generated demo
// world: the start-up scan on a due journal starts one "auto" pass and
// journals it, a pass that is not due starts nothing, "online" notes a
// remote refresh with the providers of its summary, the job
// "prepare-candidates", and a journal that cannot be saved costs the pass
// neither its result nor its pages.

#include <gtest/gtest.h>

#include "helmdeck/discovery/journal/discovery_state.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/platform/process.hpp"
#include "helpers/probe_runner.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;

// One test's whole world: a generated repository, a workspace and a hub window over both. Members
// are destroyed in reverse order, so the window is gone before `dir` is.
struct DiscoveryHub {
    hubtest::TempDir dir;
    Paths paths = hubtest::workspace_paths(dir.path()).with_repo_root(dir / "repo");
    std::unique_ptr<hubtest::Window> window;

    // `adjust` runs after the program's own services are filled in, so a test replaces just the
    // one it cares about. It has to run before the window is built, because the options are moved
    // into it.
    explicit DiscoveryHub(const std::function<void(HubServices&)>& adjust = {}) {
        // The second call names this repository with --repo, so it is generated first. The 30
        // given to --new below is the count that the first test expects back as totalNewToBaseline
        // and totalNew. These are EXPECTs because a fatal assertion cannot be used in a
        // constructor.
        EXPECT_EQ(run_program("fixturegen", {"repo", (dir / "repo").string(), "--provider-endpoints", "3"}).exit_code, 0);
        EXPECT_EQ(run_program("fixturegen", {"providers", paths.workspace.string(), "--repo", (dir / "repo").string(),
                                             "--new", "30"})
                      .exit_code,
                  0);
        // Only the pages are fakes: each one notes a "prepare" result as "ok:prepare" or
        // "fail:prepare". The services come from program_services, so the pass itself is real.
        HubOptions options = hubtest::quiet_options(hubtest::fake_registry(
            {"home", "evidence", "dbupdate"}, std::make_shared<hubtest::BuildCounter>(), {"prepare"}));
        options.services = program_services(paths);
        if (adjust) adjust(options.services);
        options.schedule_startup_scan = false;
        window = std::make_unique<hubtest::Window>(paths, std::move(options));
        // received() dereferences the page that the hub has built, so "evidence" is shown before
        // any test asks for it.
        hub().show_page("evidence");
    }
    HelmdeckApp& hub() { return *window->hub; }
    bool log_has(const std::string& line) const {
        const auto& log = window->hub->log_buffer();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // test. It serves log lines that end in an error text the test does not pin down.
    bool log_starts(const std::string& prefix) const {
        for (const auto& line : window->hub->log_buffer())
            if (line.rfind(prefix, 0) == 0) return true;
        return false;
    }
    fs::path journal() const { return discovery_state_path(paths.state_dir); }
    // The cast holds only for the page ids given to fake_registry in the constructor, since their
    // factories make FakePage objects.
    std::vector<std::string> received(const std::string& page) {
        return static_cast<hubtest::FakePage*>(hub().built_page(page))->received;
    }
};

// Makes a folder unwritable even for the superuser (the immutable flag)
// while it lives; `held` is false when this file system cannot do that.
struct ReadOnlyFolder {
    fs::path folder;
    bool held = false;
    // The permission bits are tried first and the immutable flag only if a write still succeeds.
    // `held` comes from a real write attempt each time, not from chmod or chattr reporting
    // success.
    explicit ReadOnlyFolder(fs::path f) : folder(std::move(f)) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        held = !writable();
        if (!held && chattr("+i")) held = !writable();
    }
    // The flag comes off first, because an immutable folder refuses a change of permissions as
    // well, and this form of fs::permissions throws on failure. Taking off a flag that was never
    // set does no harm, so the result is ignored.
    ~ReadOnlyFolder() {
        chattr("-i");
        fs::permissions(folder, fs::perms::owner_all);
    }
    // Any exception from the write counts as "not writable". After a successful write the probe
    // file is removed again, with an error code so that a failed removal does not throw.
    bool writable() const {
        const fs::path probe = folder / ".probe";
        std::error_code ec;
        try {
            write_file_atomic(probe, "x");
        } catch (...) {
            return false;
        }
        fs::remove(probe, ec);
        return true;
    }
    // Returns false when the tool is missing or exits with an error. The constructor then leaves
    // `held` false and the test is skipped.
    bool chattr(const char* flag) const {
        SystemProcessRunner runner;
        ProcessRequest request;
        request.program = "/usr/bin/chattr";
        request.args = {flag, folder.string()};
        std::error_code ec;
        if (!fs::exists(request.program, ec)) return false;
        return runner.run(request).exit_code == 0;
    }
};

TEST(DiscoveryHub, TheStartUpScanOnADueJournalStartsOneAutoPassAndJournalsIt) {
    DiscoveryHub h;
    ASSERT_FALSE(fs::exists(h.journal()));
    h.hub().startup_discovery_scan();
    // Both lines are checked before the wait, so they must be in the log by the time the call
    // returns.
    EXPECT_TRUE(h.log_has("Startup: scheduled local source scan (daily throttle)"));
    EXPECT_TRUE(h.log_has("Update preparation started"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("prepare: finished"));
    const PrepareResult* pass = h.hub().last_result_as<PrepareResult>("prepare");
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->summary["totalNewToBaseline"], 30);
    // Exactly one entry: the result reached the page once, and as a success.
    EXPECT_EQ(h.received("evidence"), std::vector<std::string>{"ok:prepare"});

    const OrderedJson journal = OrderedJson::parse(read_file(h.journal()));
    ASSERT_EQ(journal["scans"].size(), 1u);
    EXPECT_EQ(journal["scans"][0]["trigger"], "auto");
    EXPECT_EQ(journal["scans"][0]["totalNew"], 30);
    // This stamp is what the daily throttle goes by, so it must be the time of the scan just
    // journaled.
    EXPECT_EQ(journal["lastLocalScanUtc"], journal["scans"][0]["utc"]);
    // An automatic pass fetches no tooltips.
    EXPECT_FALSE(fs::exists(h.paths.staging_dir / "tooltip_cache.json"));
    ASSERT_NE(h.hub().services().discovery_state, nullptr);
    // The file was parsed directly above; here the same single entry is read through the service
    // that the hub holds.
    EXPECT_EQ(h.hub().services().discovery_state().data["scans"].size(), 1u);

    // Journaled just now: the next start-up asks for nothing.
    h.hub().startup_discovery_scan();
    // A started pass would make the hub busy right away. The log count of 1 below is the line left
    // by the first call.
    EXPECT_FALSE(h.hub().busy());
    EXPECT_EQ(std::count(h.hub().log_buffer().begin(), h.hub().log_buffer().end(),
                         std::string("Startup: scheduled local source scan (daily throttle)")),
              1);
}

TEST(DiscoveryHub, AnOnlineCheckNotesARemoteRefreshWithItsProviders) {
    DiscoveryHub h([](HubServices& services) {
        // The stub's summary holds only usableProviders, so the "providers" object found in the
        // entry below was added on the way to the journal.
        services.online_check = [](const fs::path&, const Translator&, const std::function<void(const std::string&)>&) {
            return OrderedJson{{"usableProviders", 0}};
        };
    });
    ASSERT_TRUE(h.hub().start_online_check());
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    const OrderedJson journal = OrderedJson::parse(read_file(h.journal()));
    ASSERT_EQ(journal["scans"].size(), 1u);
    const OrderedJson& entry = journal["scans"][0];
    EXPECT_EQ(entry["kind"], "remote_refresh");
    ASSERT_TRUE(entry["summary"].contains("providers"));
    EXPECT_TRUE(entry["summary"]["providers"].is_object());
    EXPECT_EQ(journal["lastRemoteRefreshUtc"], entry["utc"]);
    EXPECT_TRUE(journal["lastLocalScanUtc"].is_null()) << "a remote refresh leaves the throttle";
}

TEST(DiscoveryHub, AnUnwritableStateFolderIsLoggedAndThePassIsStillKeptAndRouted) {
    DiscoveryHub h([](HubServices& services) {
        services.online_check = [](const fs::path&, const Translator&, const std::function<void(const std::string&)>&) {
            return OrderedJson::object();
        };
    });
    // The folder is locked only once the hub is built, so that building it may still write there.
    // `state` is declared after `h` and so unlocks the folder before the window and the folders
    // are taken down.
    ReadOnlyFolder state(h.paths.state_dir);
    // Without a real lock the journal would be saved, and the expectations about the error line
    // and the absent file would fail for no fault of the hub.
    if (!state.held) GTEST_SKIP() << "this file system lets the superuser write into any folder";
    h.hub().startup_discovery_scan();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("prepare: finished"));
    EXPECT_TRUE(h.log_starts("prepare: ERROR — discovery journal not saved: IoError: ")) << "logged";
    EXPECT_NE(h.hub().last_result_as<PrepareResult>("prepare"), nullptr);
    EXPECT_EQ(h.received("evidence"), std::vector<std::string>{"ok:prepare"});
    EXPECT_FALSE(fs::exists(h.journal()));
    // The program runs on: another operation starts and ends.
    ASSERT_TRUE(h.hub().start("prepare", OperationArgs::of_trigger("auto")));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_EQ(h.received("evidence").size(), 2u);
    // A remote refresh that cannot be journaled is logged the same way.
    ASSERT_TRUE(h.hub().start_online_check());
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("online: finished"));
    EXPECT_TRUE(h.log_starts("online: ERROR — discovery journal not saved: IoError: "));
}

TEST(DiscoveryHub, TheJobRunsThePassWithoutTooltipsAndWithoutTheJournal) {
    DiscoveryHub h;
    // Submitting only puts the job in the queue; it runs once start_job_queue is called.
    h.hub().submit_job("prepare-candidates");
    h.hub().start_job_queue();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    const std::vector<OrderedJson> jobs = h.hub().job_queue().list();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["status"], "DONE") << jobs[0].dump();
    // The summary file shows that the pass did run, which gives the two absent files below their
    // meaning.
    EXPECT_TRUE(fs::is_regular_file(h.paths.staging_dir / "prepare_summary.json"));
    EXPECT_FALSE(fs::exists(h.paths.staging_dir / "tooltip_cache.json"));
    EXPECT_FALSE(fs::exists(h.journal()));
}

}  // namespace
}  // namespace helmdeck
