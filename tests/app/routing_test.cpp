// Background operations through the hub with fake work: start, progress,
// cancel, success and failure routing to the status bar, the run log, the
// error dialog, the last results and the pages; the import dialog's
// "whfetch"; late progress; the start-up scan's throttle.

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QLabel>
#include "helmdeck/gui/widgets/header.hpp"
#include <gtest/gtest.h>

#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/bounded_wait.hpp"
#include "helmdeck/questindex/prepare_operation.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

using hubtest::FakePage;

// Drives the hub with fake work in place of the real operations and checks where each outcome ends
// up. A test hands a function to Hub::start, which puts it in a shared slot and starts the named
// operation, and the hub runs it on a worker thread. Hub::run also waits until the outcome has
// been routed to the status bar, log, dialogs, kept results and pages. Tests that look at an
// operation while it runs hold the worker with an atomic flag, which they must release before they
// wait. The names listed here are the operations the fake registry is given for delivery to pages.
const std::vector<std::string> ROUTED = {"wdb", "prepare", "validate", "dsinstall", "wowimport_scan", "locations"};

// The default member initialisers run before the constructor body, so paths, counter and slot
// exist when the options are built from them. The window is declared before the slot and so
// outlives the fixture's own reference to it, which is why the slot is shared.
struct Hub {
    hubtest::TempDir dir;
    Paths paths = hubtest::workspace_paths(dir.path());
    std::shared_ptr<hubtest::BuildCounter> counter = std::make_shared<hubtest::BuildCounter>();
    std::unique_ptr<hubtest::Window> window;
    std::shared_ptr<hubtest::FakeWorkSlot> slot = std::make_shared<hubtest::FakeWorkSlot>();

    // Services and clock can be replaced by a test, and both are handed over before the window
    // exists, so the hub never works with the real ones first.
    explicit Hub(HubServices services = {}, std::function<stamps::TimePoint()> clock = stamps::now) {
        // Easy mode is switched off in the settings file before the window reads it.
        hubtest::write_settings(paths, {{setting::easy_mode.key(), false}});
        HubOptions options = hubtest::quiet_options(hubtest::fake_registry(
            {"home", "wowcache", "evidence", "dbupdate", "testlab", "myprofiles", "newquests", "woevidence"}, counter,
            ROUTED));
        options.services = std::move(services);
        options.clock = std::move(clock);
        options.operations = hubtest::with_fake_work(slot);
        window = std::make_unique<hubtest::Window>(paths, std::move(options));
    }
    HelmdeckApp& hub() { return *window->hub; }
    // Gives null for a page that has not been built yet, so show a page before using the result.
    FakePage* page(const std::string& id) { return qobject_cast<FakePage*>(hub().built_page(id)); }
    QString status_text() { return hub().status()->op_label()->text(); }
    bool log_has(const std::string& line) {
        const auto& log = hub().log_buffer();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Starts fake work under `name` through the hub's start.
    bool start(const std::string& name, hubtest::FakeWork work) { return hubtest::start_fake(hub(), *slot, name, std::move(work)); }
    // Runs fake work to its routing.
    void run(const std::string& name, OperationRunner::Work work) {
        ASSERT_TRUE(start(name, {std::move(work)}));
        ASSERT_TRUE(hubtest::wait_routed(hub()));
    }
};

TEST(HubRouting, OutcomeTable) {
    // Each row gives the work, then what must be seen after it. In the second row the work returns
    // three proposals and no events, so the log must read "3 quests from 0 events". The last row
    // has no page to deliver to and must still report its failure in the status, the log and a
    // dialog.
    const struct {
        const char* name;
        const char* op;
        std::function<std::any(OperationRunner&)> work;
        bool ok;
        const char* status;
        std::vector<std::string> log_lines;
        std::size_t dialogs;
        std::vector<std::pair<std::string, std::string>> delivered;  // page, what it received
    } cases[] = {
        {"validate success with its log line",
         "validate",
         [](OperationRunner&) -> std::any {
             // The log line is put together from this value: rc gives rc=0, critical gives
             // CRITICAL=0 and high gives HIGH=2.
             return Json{{"rc", 0}, {"summary", {{"critical", 0}, {"high", 2}}}};
         },
         true,
         "validate: done",
         {"validate started", "validate: finished", "Validace: rc=0 CRITICAL=0 HIGH=2"},
         0,
         {{"testlab", "ok:validate"}}},
        {"locations to both review pages",
         "locations",
         [](OperationRunner&) -> std::any { return Json{{"proposals", {1, 2, 3}}}; },
         true,
         "locations: done",
         {"locations: finished", "WoW location sync: 3 quests from 0 events"},
         0,
         {{"newquests", "ok:locations"}, {"woevidence", "ok:locations"}}},
        {"failure: dialog, status and log line",
         "dsinstall",
         [](OperationRunner&) -> std::any { throw IoError("disk full"); },
         false,
         "dsinstall: IoError: disk full",
         {"dsinstall: ERROR — IoError: disk full", "IoError: disk full"},
         1,
         {{"dbupdate", "fail:dsinstall"}}},
        {"failure of a page-less operation",
         "release",
         [](OperationRunner&) -> std::any { throw std::runtime_error("zip refused"); },
         false,
         "release: RuntimeError: zip refused",
         {"release: ERROR — RuntimeError: zip refused"},
         1,
         {}},
    };
    for (const auto& c : cases) {
        Hub h;
        // Showing a page builds it. Without this the receiving pages would not exist and would get
        // nothing.
        for (const auto& [page, what] : c.delivered) h.hub().show_page(page);
        // Home is shown last so that it is the visible page, and it receives no result in any row.
        // Its show count is taken afterwards, so the rise of exactly one can come only from the
        // routing.
        h.hub().show_page("home");
        FakePage* home = h.page("home");
        const int shows = home->shows;
        // Set for each row, although only the failing ones open a dialog.
        h.hub().dialogs().preset_answer(std::string("ok"));
        h.run(c.op, c.work);
        EXPECT_EQ(h.status_text().toStdString(), c.status) << c.name;
        for (const std::string& line : c.log_lines) EXPECT_TRUE(h.log_has(line)) << c.name << ": " << line;
        // This must be an ASSERT, because the lines below read the first entry of the history.
        ASSERT_EQ(h.hub().dialogs().history().size(), c.dialogs) << c.name;
        if (c.dialogs) {
            EXPECT_EQ(h.hub().dialogs().history()[0].kind, "error");
            EXPECT_EQ(h.hub().dialogs().history()[0].title, "Operation error");
        }
        for (const auto& [page, what] : c.delivered)
            EXPECT_EQ(h.page(page)->received, std::vector<std::string>{what}) << c.name << " " << page;
        EXPECT_EQ(home->shows, shows + 1) << c.name << ": the visible page is refreshed";
        // The hub is new for each row, so nothing can be left from an earlier operation: the two
        // successes must have a kept result and the two failures none.
        EXPECT_EQ(h.hub().last_result(c.op) != nullptr, c.ok && std::string(c.op) != "dsinstall") << c.name;
    }
}

TEST(HubRouting, KeptResultsAndUnbuiltPages) {
    Hub h;
    // The summary's count of 4 is what new_quest_count must read back from the kept result below,
    // although no page was there to receive it.
    PrepareResult pass;
    pass.summary = {{"totalNewToBaseline", 4}};
    h.run("prepare", [pass](OperationRunner&) -> std::any { return pass; });
    // Never built, never handed anything; the result is kept for later.
    EXPECT_EQ(h.hub().built_page("evidence"), nullptr);
    ASSERT_NE(h.hub().last_result_as<PrepareResult>("prepare"), nullptr);
    EXPECT_EQ(new_quest_count(h.hub().last_result_as<PrepareResult>("prepare"), h.paths.staging_dir), 4);
    // A failure keeps the previous result.
    h.hub().dialogs().preset_answer(std::string("ok"));
    // The second run of the same operation throws, and the first run's count of 4 must still be
    // there afterwards. Only a success replaces a kept result.
    h.run("prepare", [](OperationRunner&) -> std::any { throw std::runtime_error("no snapshots"); });
    ASSERT_NE(h.hub().last_result_as<PrepareResult>("prepare"), nullptr);
    EXPECT_EQ(h.hub().last_result_as<PrepareResult>("prepare")->summary["totalNewToBaseline"], 4);
}

TEST(HubRouting, BusyRunnerRefusesASecondStartSilently) {
    Hub h;
    std::atomic<bool> release{false};
    // The worker stays busy until release is set. The wait is bounded and throws at its end, so a
    // test that fails early does not leave the thread waiting for ever. The three texts after the
    // work are the status title, the detail and the start line for the log.
    ASSERT_TRUE(h.start("validate", {[&](OperationRunner&) -> std::any {
                                         if (!wait_until([&] { return release.load(); }))
                                             throw std::runtime_error("the test never released the worker");
                                         return Json::object();
                                     },
                                     "A", "a", "first"}));
    // The refusal must leave no trace: the title stays "A" from the running operation and "second"
    // never reaches the log.
    EXPECT_FALSE(h.start("release", {[](OperationRunner&) -> std::any { return 1; }, "B", "b", "second"}));
    h.hub().start_job_queue();  // also refused, nothing shown
    EXPECT_EQ(h.status_text(), "A");
    EXPECT_FALSE(h.log_has("second"));
    EXPECT_FALSE(h.log_has("Job queue started"));
    release = true;
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("validate: finished"));
}

TEST(HubRouting, CancelOnlyForOperationsThatCheckForIt) {
    // The character scan checks between characters: Cancel ends it, no dialog.
    {
        Hub h;
        h.hub().show_page("myprofiles");
        std::atomic<bool> asked{false};
        // The worker waits for asked before it calls check_cancel, so the cancel request is
        // certain to be in place by then. Checked any earlier, the scan could simply finish.
        ASSERT_TRUE(h.start("wowimport_scan", {[&](OperationRunner& runner) -> std::any {
                                                   if (!wait_until([&] { return asked.load(); }))
                                                       throw std::runtime_error("the test never released the worker");
                                                   runner.check_cancel();
                                                   return Json::array();
                                               },
                                               "WoW Import", "scanning", "scan"}));
        EXPECT_TRUE(h.hub().status()->cancel_btn()->enabled());
        h.hub().cancel();
        // The detail changes at once, while the worker is still held, so the user sees that the
        // request was taken.
        EXPECT_EQ(h.hub().status()->detail_label()->text(), "cancelling…");
        asked = true;
        ASSERT_TRUE(hubtest::wait_routed(h.hub()));
        // A cancel is routed as a failure but treated more gently: the text carries no error class
        // name and no dialog opens. The page still gets its "fail:" entry, so it can end its own
        // waiting state.
        EXPECT_EQ(h.status_text(), "wowimport_scan: Cancelled by user");
        EXPECT_TRUE(h.log_has("wowimport_scan: ERROR — Cancelled by user"));
        EXPECT_TRUE(h.hub().dialogs().history().empty());
        EXPECT_EQ(h.page("myprofiles")->received, std::vector<std::string>{"fail:wowimport_scan"});
    }
    // A pass that never checks: no Cancel; a request is ignored and the result routed.
    {
        Hub h;
        std::atomic<bool> go{false};
        ASSERT_TRUE(h.start("prepare", {[&](OperationRunner&) -> std::any {
                                            if (!wait_until([&] { return go.load(); }))
                                                throw std::runtime_error("the test never released the worker");
                                            return PrepareResult{};
                                        },
                                        "Update preparation", "loading", "prep"}));
        EXPECT_FALSE(h.hub().status()->cancel_btn()->enabled());
        // Called directly, past the disabled button, to show that the hub itself ignores the
        // request. The work then ends as an ordinary success with its result kept.
        h.hub().cancel();
        go = true;
        ASSERT_TRUE(hubtest::wait_routed(h.hub()));
        EXPECT_EQ(h.status_text(), "prepare: done");
        EXPECT_NE(h.hub().last_result_as<PrepareResult>("prepare"), nullptr);
    }
}

// Stands for the import dialog and keeps what it is told. With fail set it throws, as a receiver
// would whose widgets no longer exist.
struct FakeImportDialog : QWidget {
    std::vector<OpResult> results;
    bool fail = false;
    void wh_done(const OpResult& result) {
        if (fail) throw std::runtime_error("widgets gone");
        results.push_back(result);
    }
};

TEST(HubRouting, QuestSiteImportGoesToItsDialogWithoutAnErrorDialog) {
    Hub h;
    auto* dialog = new FakeImportDialog;
    // The dialog is passed as well as the function, so that the hub can tie the receiver to its
    // lifetime and drop it when the dialog is deleted.
    h.hub().receive_results("whfetch", dialog, [dialog](const OpResult& result) { dialog->wh_done(result); });
    h.run("whfetch", [](OperationRunner&) -> std::any { throw std::runtime_error("site unreachable"); });
    // With a receiver registered, the failure is the dialog's to show. No answer was preset, and
    // the hub must not open its own error dialog, though it still writes the log line.
    EXPECT_TRUE(h.hub().dialogs().history().empty());
    ASSERT_EQ(dialog->results.size(), 1u);
    EXPECT_EQ(dialog->results[0].error, "RuntimeError: site unreachable");
    EXPECT_TRUE(h.log_has("whfetch: ERROR — RuntimeError: site unreachable"));

    h.run("whfetch", [](OperationRunner&) -> std::any { return Json{{"imported", 3}}; });
    ASSERT_EQ(dialog->results.size(), 2u);
    EXPECT_TRUE(dialog->results[1].ok);

    // A dialog whose widgets are gone is forgotten.
    dialog->fail = true;
    // The receiver throws while it is being told. The hub must catch that and drop the receiver,
    // or the exception would end the run.
    h.run("whfetch", [](OperationRunner&) -> std::any { return Json::object(); });
    EXPECT_FALSE(h.hub().has_receiver("whfetch"));
    // A receiver goes with its dialog.
    auto* second = new FakeImportDialog;
    // Registered under the same name after the first dialog was forgotten, so the deletion below
    // can be seen to remove this receiver and no other.
    h.hub().receive_results("whfetch", second, [second](const OpResult& result) { second->wh_done(result); });
    EXPECT_TRUE(h.hub().has_receiver("whfetch"));
    delete second;
    EXPECT_FALSE(h.hub().has_receiver("whfetch"));
    delete dialog;
    // Without a receiver the operation must still end normally, as the status text shows.
    h.run("whfetch", [](OperationRunner&) -> std::any { return Json::object(); });  // nothing to tell
    EXPECT_EQ(h.status_text(), "whfetch: done");
}

TEST(HubRouting, ProgressShowsTheOperationNameAndLateProgressTheFixedLabel) {
    Hub h;
    // The one flag serves both ways: the worker sets it after sending progress, and the test
    // clears it to let the worker finish. The worker therefore waits for false, not true.
    std::atomic<bool> sent{false};
    ASSERT_TRUE(h.start("validate", {[&](OperationRunner& runner) -> std::any {
                                         runner.progress("validate: line 1", 0.25);
                                         sent = true;
                                         if (!wait_until([&] { return !sent.load(); }))
                                             throw std::runtime_error("the test never saw the progress");
                                         return Json::object();
                                     },
                                     "Route validation", "replay", "v"}));
    ASSERT_TRUE(wait_until([&] { return sent.load(); })) << "the worker never sent its progress";
    // Progress comes from the worker thread and reaches the label through the event loop, so
    // events are processed until the text appears. The count of rounds keeps a lost message from
    // hanging the test.
    for (int i = 0; i < 20 && h.hub().status()->detail_label()->text() != "validate: line 1"; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The title given at the start was "Route validation"; the first progress replaces it with the
    // operation's name.
    EXPECT_EQ(h.status_text(), "validate");
    EXPECT_EQ(h.hub().status()->detail_label()->text(), "validate: line 1");
    sent = false;
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));

    // No operation is running any more, so there is no name to show and the general label takes
    // its place.
    h.hub().op_progress("late line", std::nullopt);
    EXPECT_EQ(h.status_text(), "Operation");  // in the window's language
    EXPECT_EQ(h.hub().status()->detail_label()->text(), "late line");
}

TEST(HubRouting, OnlineSuccessStoresTheUtcMinute) {
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 mean May 2024. The seconds are set
    // to 31 to show that they are cut off and not rounded: 18:42:31 is stored as 18:42.
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 4;
    tm.tm_mday = 1;
    tm.tm_hour = 18;
    tm.tm_min = 42;
    tm.tm_sec = 31;
    // timegm reads the fields as UTC, where mktime would use the machine's time zone and make the
    // expected text depend on it.
    const auto at = stamps::Clock::from_time_t(timegm(&tm));
    int noted = 0;
    HubServices services;
    services.note_remote_refresh = [&](const OpResult&) { ++noted; };
    // The clock always returns this one moment, so the stored text can be compared exactly.
    Hub h(services, [at] { return at; });
    h.run("online", [](OperationRunner&) -> std::any { return Json::object(); });
    const Json stored = hubtest::read_settings(h.paths);
    // One success writes the same minute under both settings keys, calls the service once and
    // shows the time in the header.
    EXPECT_EQ(stored[setting::last_online_update.key()], "2024-05-01 18:42 UTC");
    EXPECT_EQ(stored[setting::last_remote_refresh.key()], "2024-05-01 18:42 UTC");
    EXPECT_EQ(noted, 1);
    EXPECT_EQ(h.hub().header()->last_check_label()->text().contains("2024-05-01 18:42 UTC"), true);
}

TEST(HubHeader, SourceHealthAfterEveryOperation) {
    // Installed and bundled sources count as ready and a missing one does not, which gives the 2/3
    // of the second case.
    const std::vector<Json> local = {{{"id", "a"}, {"state", "installed"}}, {{"id", "b"}, {"state", "bundled"}},
                                     {{"id", "c"}, {"state", "missing"}}};
    // Four providers are listed, three have usable records and one has an unsupported format,
    // hence "3/4 usable (1 unsupported)". The local states are not used when this summary is
    // present.
    const Json four = {{"generatedAt", "2024-05-01T10:00:00Z"},
                       {"providersWithUsableRecords", 3},
                       {"perProvider", {{"a", {}}, {"b", {}}, {"c", {}}, {"d", {}}}},
                       {"unsupportedFormatProviders", {"d"}}};
    const struct {
        const char* name;
        std::optional<Json> summary;
        bool local_fails;
        const char* health;
        const char* last_check;
    } cases[] = {
        {"remote summary wins", four, false, "Sources: 3/4 usable (1 unsupported)", "2024-05-01T10:00:00Z"},
        {"no summary: local states", Json::object(), false, "Local sources: 2/3 ready", "—"},
        {"local states fail", std::nullopt, true, "Sources: —/— usable", "—"},
    };
    for (const auto& c : cases) {
        // The summary is shared with the service and starts out empty. It is filled only after the
        // hub is built, so the expected text can come only from the refresh after the operation,
        // not from the one at start-up.
        auto summary = std::make_shared<Json>(Json::object());
        HubServices services;
        services.online_summary = [summary] { return *summary; };
        services.provider_status = [&c, &local]() -> std::vector<Json> {
            // The exception must not reach the operation's outcome; the header shows dashes in
            // place of the counts.
            if (c.local_fails) throw std::runtime_error("no cache folder");
            return local;
        };
        Hub h(services);
        *summary = c.summary.value_or(Json::object());
        // This operation has nothing to do with sources, which shows that the header is refreshed
        // after any success and not just after an online check.
        h.run("release", [](OperationRunner&) -> std::any { return Json::object(); });
        EXPECT_EQ(h.hub().header()->health_label()->text().toStdString(), c.health) << c.name;
        EXPECT_NE(h.hub().header()->last_check_label()->text().indexOf(c.last_check), -1) << c.name;
    }
}

TEST(HubStartupScan, Throttle) {
    const struct {
        const char* name;
        // Kept as JSON so that a null can be tried too. It must count as off, just like false.
        Json autoscan;
        bool due;
        bool busy;
        bool starts;
    } cases[] = {
        {"due and on", true, true, false, true},
        {"not due", true, false, false, false},
        {"autoscan off", false, true, false, false},
        {"autoscan none", nullptr, true, false, false},
        {"an operation runs", true, true, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> triggers;
        std::vector<std::string> recorded;
        HubServices services;
        services.scan_due = [&] { return c.due; };
        // Takes the place of the real preparation and notes the trigger it was called with, so an
        // empty list proves that no scan ran.
        services.prepare_candidates = [&](OperationRunner&, const PrepareRequest& request) {
            triggers.push_back(request.trigger);
            return PrepareResult{};
        };
        services.record_scan = [&](const PrepareResult&, const std::string& trigger) { recorded.push_back(trigger); };
        Hub h(services);
        // Stored after the window is built but before the scan is asked for, so the value is read
        // at the time of the call.
        h.hub().settings().store(setting::discovery_autoscan.key(), c.autoscan);  // any JSON, as a hand-edited file may hold
        std::atomic<bool> release{false};
        // A held validation keeps the runner occupied, so the scan is refused although it is due
        // and switched on.
        if (c.busy)
            h.start("validate", {[&](OperationRunner&) -> std::any {
                        if (!wait_until([&] { return release.load(); }))
                            throw std::runtime_error("the test never released the worker");
                        return Json::object();
                    }});
        h.hub().startup_discovery_scan();
        EXPECT_EQ(h.log_has("Startup: scheduled local source scan (daily throttle)"), c.starts) << c.name;
        // Set in every case; where no worker was started it has no effect. The wait below is
        // skipped when nothing was started, since there would be no outcome to wait for.
        release = true;
        if (c.starts || c.busy) ASSERT_TRUE(hubtest::wait_routed(h.hub())) << c.name;
        if (c.starts) {
            // The scan and its record must both carry "auto", each exactly once.
            EXPECT_EQ(triggers, std::vector<std::string>{"auto"}) << c.name;
            EXPECT_EQ(recorded, std::vector<std::string>{"auto"}) << c.name;
        } else {
            EXPECT_TRUE(triggers.empty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace helmdeck
