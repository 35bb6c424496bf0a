// The hub's lazily created stores, the new-quest count, and the two
// operations wired to real services: the job queue drain and the quest
// cache scan.

#include <thread>

#include <QLabel>
#include <gtest/gtest.h>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/questcache/scan_operation.hpp"
#include "helmdeck/questindex/prepare_operation.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

// Exercises a live hub over a temporary workspace, from its stores to its background operations.
// Each test builds a Hub, whose window carries a registry with one fake page, the test lab, and
// then calls the hub as a page would. Operations finish on a worker, so tests start one, check the
// immediate log line, and call wait_routed before reading results, dialogs or files. Dialog
// answers are preset before an operation that may open one, since nobody is there to click. The
// log buffer, the dialog history and the last stored result are the main evidence.
struct Hub {
    hubtest::TempDir dir;
    // Initialised from dir, so it has to stay declared after it. Destruction runs in reverse,
    // which takes the window down before the temporary folder is removed.
    Paths paths = hubtest::workspace_paths(dir.path());
    std::unique_ptr<hubtest::Window> window;
    Json handed;  // what the test lab page received
    explicit Hub(std::filesystem::path suite = {}) {
        auto counter = std::make_shared<hubtest::BuildCounter>();
        HubOptions options = hubtest::quiet_options(hubtest::fake_registry({"testlab"}, counter));
        // The handler writes into this object through the captured pointer, so a Hub must stay
        // where it was built and not be copied or moved.
        options.pages["testlab"].on_result["tests"] = [this](Page&, const OpResult& r) { handed = *r.value_as<Json>(); };
        options.test_suite_dir = std::move(suite);
        window = std::make_unique<hubtest::Window>(paths, std::move(options));
    }
    HelmdeckApp& hub() { return *window->hub; }
    // Compares whole lines, so a message with a different count or suffix does not match.
    bool log_has(const std::string& line) {
        const auto& log = hub().log_buffer();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST(HubStores, CreatedOnceAndSharedAcrossThreads) {
    Hub h;
    RouteStore* from_worker = nullptr;
    // Two threads ask for the same store at about the same time, so either may be the one that
    // creates it; both must end up with the same address.
    std::thread worker([&] { from_worker = &h.hub().route_store(); });
    RouteStore* from_window = &h.hub().route_store();
    // The join must come before the comparison: it guarantees that the worker's write to
    // from_worker is finished and visible here.
    worker.join();
    EXPECT_EQ(from_worker, from_window);
    EXPECT_EQ(&h.hub().profile_store(), &h.hub().profile_store());
    EXPECT_EQ(&h.hub().corrections(), &h.hub().corrections());
    EXPECT_EQ(&h.hub().job_queue(), &h.hub().job_queue());
    EXPECT_EQ(h.hub().route_store().file(), h.paths.workspace / "state" / "personal_routes.json");
    EXPECT_EQ(h.hub().profile_store().file(), h.paths.workspace / "state" / "personal_profiles.json");
    // A route saved through one user is seen by the next without reloading.
    const RouteDraft made = h.hub().route_store().create("p1", "Elwynn", 1, 10);
    ASSERT_TRUE(h.hub().route_store().get(made.route_id).has_value());
}

TEST(HubStores, QuestIndexFailsWithoutABaselineAndIsTriedAgain) {
    Hub h;
    EXPECT_THROW(h.hub().quest_index(), std::exception);
    // The second call must throw as well: a failed load may not leave an empty index behind that
    // later callers would take for a real one.
    EXPECT_THROW(h.hub().quest_index(), std::exception);
}

TEST(HubStores, NewQuestCount) {
    // The table separates "none" from "unknown". A readable summary whose key is absent or null
    // counts as 0, while a damaged or missing file gives no count at all.
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::optional<long long> count;
    } cases[] = {
        {"staged summary", R"({"totalNewToBaseline": 7})", 7},
        {"key absent", R"({"review": 2})", 0},
        {"key empty", R"({"totalNewToBaseline": null})", 0},
        {"damaged file", "{not json", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Hub h;
        if (c.file) {
            std::filesystem::create_directories(h.paths.staging_dir);
            write_file_atomic(h.paths.staging_dir / "prepare_summary.json", *c.file);
        }
        // No prepare operation has run in this fresh hub, so there is no result in memory and the
        // staged file decides the count.
        EXPECT_EQ(new_quest_count(h.hub().last_result_as<PrepareResult>("prepare"), h.paths.staging_dir), c.count) << c.name;
    }
}

TEST(HubJobs, SubmitLogsAndDrainRunsOnTheWorkerAndReleasesTheLock) {
    Hub h;
    const OrderedJson first = h.hub().submit_job("prepare-candidates");
    // Submitting the same job again returns the id already queued. The log still gets a line for
    // each request, hence two equal lines but only one job in the drain below.
    const OrderedJson again = h.hub().submit_job("prepare-candidates");
    EXPECT_EQ(first["id"], again["id"]);
    const std::string queued = "Job queued: " + first["id"].get<std::string>() + " prepare-candidates";
    EXPECT_EQ(std::count(h.hub().log_buffer().begin(), h.hub().log_buffer().end(), queued), 2);

    h.hub().start_job_queue();
    EXPECT_TRUE(h.log_has("Job queue started"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("Job queue finished (1 jobs)"));
    // The lock file must be gone even though the job failed; a leftover would make the next drain
    // believe that another dispatcher is active.
    EXPECT_FALSE(std::filesystem::exists(h.hub().job_queue().lock_path()));
    // No service handles this job yet: it failed with its reason.
    const auto job = h.hub().job_queue().get(first["id"].get<std::string>());
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ((*job)["status"], "FAILED");
}

TEST(HubJobs, AHeldLockRefusesWithADialog) {
    Hub h;
    // Nothing has used the queue yet, so the folder for its lock file is created first to let the
    // lock be taken.
    std::filesystem::create_directories(h.hub().job_queue().lock_path().parent_path());
    ASSERT_TRUE(h.hub().job_queue().acquire_lock());  // this process holds it
    h.hub().dialogs().preset_answer(std::string("ok"));
    h.hub().start_job_queue();
    ASSERT_EQ(h.hub().dialogs().history().size(), 1u);
    EXPECT_EQ(h.hub().dialogs().history()[0].title, "Job queue");
    EXPECT_EQ(h.hub().dialogs().history()[0].message, "Another dispatcher already holds the queue lock.");
    // The refusal must leave the hub free: no operation was registered, so another one can start
    // right away.
    EXPECT_FALSE(h.hub().busy());
    EXPECT_FALSE(h.log_has("Job queue started"));
}

// Runs fixturegen and fails the test when it does not succeed.
void fixturegen(const std::vector<std::string>& args) {
    // An ASSERT inside this helper returns only from the helper, which is also why it is void. The
    // calling test carries on, already marked as failed.
    SystemProcessRunner runner;
    ProcessRequest request;
    request.program = std::filesystem::path(HELMDECK_BIN_DIR) / "fixturegen";
    request.args = args;
    const ProcessResult result = runner.run(request);
    ASSERT_EQ(result.exit_code, 0) << result.err;
}

TEST(HubWdb, ScansTheConfiguredCacheIntoTheReportsFolder) {
    Hub h;
    const auto game = h.dir.path() / "game";
    const auto lua = h.dir.path() / "quest.lua";
    fixturegen({"game", game.string()});
    // Only the Lua file is read afterwards; the folder argument is required by the call, and its
    // contents play no part here.
    fixturegen({"cache", (h.dir.path() / "unused").string(), "--lua", lua.string()});
    h.hub().settings().set(setting::wow_cache_path, (game / "Cache" / "WDB" / "enUS" / "questcache.wdb").string());
    h.hub().settings().set(setting::wl_db_path, lua.string());
    h.hub().start_wdb_scan();
    // Read before waiting, while the scan is still the current operation in the status bar.
    EXPECT_EQ(h.hub().status()->op_label()->text(), "WoW cache scan");
    EXPECT_TRUE(h.log_has("WoW cache scan started"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    ASSERT_TRUE(h.log_has("wdb: finished")) << h.hub().log_buffer().back();
    const WdbScanResult* result = h.hub().last_result_as<WdbScanResult>("wdb");
    ASSERT_NE(result, nullptr);
    // A build of 0 would mean that none was taken from the cache; the next check wants the same
    // number carried into the comparison.
    EXPECT_NE(result->wdb_build, 0u);
    EXPECT_EQ(result->wdb_build, result->comparison.wdb_build);
    EXPECT_TRUE(std::filesystem::exists(h.paths.reports_dir / "diff.json"));

    // A missing cache fails with the decoder's error and the error dialog.
    h.hub().settings().set(setting::wow_cache_path, (h.dir.path() / "nowhere" / "questcache.wdb").string());
    h.hub().dialogs().preset_answer(std::string("ok"));
    h.hub().start_wdb_scan();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    ASSERT_EQ(h.hub().dialogs().history().size(), 1u);
    EXPECT_NE(h.hub().dialogs().history()[0].message.indexOf("WdbNotFoundError"), -1)
        << h.hub().dialogs().history()[0].message.toStdString();
    // Comparing pointers shows that the failed scan neither cleared nor replaced the earlier
    // result, so pages can keep showing the last good one.
    EXPECT_EQ(h.hub().last_result_as<WdbScanResult>("wdb"), result);
}

TEST(HubTests, RegressionSuiteOutcomes) {
    // The ok column tells whether the operation delivered a result, not whether the tests passed.
    // A failing test is still a normal result with code 8, which ctest returns when tests fail,
    // while a folder without a suite is an error shown in a dialog.
    const struct {
        const char* name;
        const char* suite;  // CTestTestfile.cmake, or none
        bool ok;
        int rc;
        const char* result;
    } cases[] = {
        {"all pass", "add_test(passes \"/bin/true\")\n", true, 0, "PASS"},
        {"one fails", "add_test(passes \"/bin/true\")\nadd_test(fails \"/bin/false\")\n", true, 8, "FAIL"},
        {"no suite", nullptr, false, 0, ""},
    };
    for (const auto& c : cases) {
        hubtest::TempDir suite;
        // A handwritten CTestTestfile.cmake is enough for ctest, so no project has to be
        // configured or built. Without it the folder stays empty, which is the "no suite" case.
        if (c.suite) write_file_atomic(suite.path() / "CTestTestfile.cmake", c.suite);
        Hub h(suite.path());
        h.hub().show_page("testlab");
        // Only the missing suite uses this answer; the other rows check further down that no
        // dialog was opened.
        h.hub().dialogs().preset_answer(std::string("ok"));
        h.hub().start_test_suite();
        EXPECT_TRUE(h.log_has("Regression suite started")) << c.name;
        ASSERT_TRUE(hubtest::wait_routed(h.hub())) << c.name;
        if (!c.ok) {
            ASSERT_EQ(h.hub().dialogs().history().size(), 1u) << c.name;
            EXPECT_NE(h.hub().dialogs().history()[0].message.indexOf("no regression suite"), -1);
            continue;
        }
        ASSERT_TRUE(h.log_has("tests: finished")) << c.name;
        // The last output lines reach the run log; the summary names the failures.
        const bool failed_named = std::any_of(h.hub().log_buffer().begin(), h.hub().log_buffer().end(),
                                              [](const std::string& l) { return l.find("fails") != std::string::npos; });
        // The text "fails" is the name of the failing test, so it must appear in the log for that
        // row and stay out of it when everything passed.
        EXPECT_EQ(failed_named, std::string(c.result) == "FAIL") << c.name;
        EXPECT_TRUE(std::any_of(h.hub().log_buffer().begin(), h.hub().log_buffer().end(), [](const std::string& l) {
            return l.find("tests passed") != std::string::npos;
        })) << c.name;
        EXPECT_EQ(h.hub().dialogs().history().size(), 0u) << c.name;
        // The values come from handed, which the page's own handler filled, so this covers the way
        // to the page as well as the operation.
        EXPECT_EQ(h.handed["rc"], c.rc) << c.name;
        EXPECT_EQ(h.handed["rows"][0]["result"], c.result) << c.name;
        EXPECT_EQ(h.handed["rows"][0]["suite"], "ctest (HK + legacy)");
        // The page receives at most 25 lines of output, however much a suite prints.
        EXPECT_LE(h.handed["stdoutTail"].size(), 25u);
    }
}

}  // namespace
}  // namespace helmdeck
