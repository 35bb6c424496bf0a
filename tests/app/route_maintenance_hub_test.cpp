// The hub's route maintenance: the window's one ledger, the "rebuild" and
// "validate" operations started by their named start methods (with their
// refusals, start texts and log lines), the jobs "rebuild-routes" and
// "validate-staged", and a ledger change during a slow rebuild.

#include <QLabel>
#include <gtest/gtest.h>

#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

// Runs the hub against a temporary workspace and checks what its route maintenance leaves behind:
// log lines, status texts, dialogs, stored results and files in the staging folder. MaintenanceHub
// builds the workspace and then the window, and prefer_for_orc_warrior puts one active edit into
// the ledger, which a rebuild needs before it starts. A started operation runs in the background,
// so a test calls wait_routed before it reads a result. Validation of the staged bundle comes
// after a rebuild, because the rebuild writes the bundle it reads.
bool log_has(const HelmdeckApp& hub, const std::string& line) {
    const auto& log = hub.log_buffer();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The members are destroyed in reverse order, so the window goes before the temporary folder it
// works in. Keep dir first, as paths is derived from it.
struct MaintenanceHub {
    hubtest::TempDir dir;
    Paths paths = hubtest::workspace_paths(dir.path());
    std::unique_ptr<hubtest::Window> window;

    // With with_repo false the workspace has neither repository nor quest database, which suits
    // the tests of refusals. The files must be in place before the window is made, so that the hub
    // finds them from its start.
    explicit MaintenanceHub(bool with_repo = true) {
        if (with_repo) {
            EXPECT_EQ(run_program("fixturegen", {"repo", paths.repo_root.string()}).exit_code, 0);
            std::filesystem::create_directories(paths.default_wl_db.parent_path());
            std::filesystem::copy_file(paths.repo_root / "DB/zozezod/quest.lua", paths.default_wl_db);
        }
        window = std::make_unique<hubtest::Window>(paths, hubtest::quiet_options());
    }
    HelmdeckApp& hub() { return *window->hub; }
    // A PREFER edit for ORC:WARRIOR of the first catalogue quest of minimum level 30.
    void prefer_for_orc_warrior() {
        // The rows are tried in catalogue order. Alliance rows are passed over because the edit is
        // for an orc, while a row without a faction is accepted. A commit that does not report
        // exactly one applied edit moves on to the next row, so at most one such commit is made.
        std::unique_ptr<EditSession> session = make_edit_session(hub());
        for (const QuestIndexRow& row : hub().quest_index()->rows()) {
            if (row.minLevel != 30 || (row.faction && *row.faction == "Alliance")) continue;
            EditSpec spec;
            spec.qids = {row.qid};
            spec.profileMode = ledger::SELECTED;
            spec.profileKeys = {"ORC:WARRIOR"};
            if (session->commit(spec).applied == 1) break;
        }
        // The edit is saved to the ledger's file as well, not just held in the window's copy.
        route_ledger(hub())->save();
    }
};

TEST(RouteMaintenanceHub, WithoutActiveOverridesTheRebuildStartsNothing) {
    MaintenanceHub h(false);
    // The answer is set before the start because the refusal opens a dialog, which would otherwise
    // have none ready.
    h.hub().dialogs().preset_answer(std::string("ok"));
    EXPECT_FALSE(h.hub().start_rebuild());
    EXPECT_FALSE(h.hub().busy());
    ASSERT_EQ(h.hub().dialogs().history().size(), 1u);
    EXPECT_EQ(h.hub().dialogs().history()[0].title, "Route Builder");
    EXPECT_EQ(h.hub().dialogs().history()[0].message, "No active overrides — add edits in the manual route editor first.");
}

TEST(RouteMaintenanceHub, AMissingBundleIsNotValidated) {
    MaintenanceHub h(false);
    // Both bundle names are refused the same way, but each message must name its own path: the
    // staged one under the staging folder, the frozen one under the repository's reports.
    for (const std::string which : {"staged", "frozen"}) {
        h.hub().dialogs().preset_answer(std::string("ok"));
        EXPECT_FALSE(h.hub().start_validate(which));
        const auto bundle = which == "staged" ? h.paths.staging_dir / "rebuild/v3_route_sections_staged.json"
                                              : h.paths.repo_root / "reports/v3_route_sections.json";
        EXPECT_EQ(h.hub().dialogs().history().back().title, "Test Lab");
        EXPECT_EQ(h.hub().dialogs().history().back().message.toStdString(),
                  "Bundle does not exist: " + bundle.string() + "\nRun the rebuild in Route Builder first.");
    }
    EXPECT_FALSE(h.hub().busy());
}

TEST(RouteMaintenanceHub, ALedgerOfAnotherKindFailsEachTime) {
    MaintenanceHub h(false);
    const auto file = h.paths.hk_dir / "overrides/manual_route_edits.json";
    write_file_atomic(file, R"({"kind": "WAYLOFT_ROUTE_DRAFTS"})");
    // Asked twice on purpose: the first failure must not leave an empty ledger behind that the
    // second call would return. The file must also keep its text, so a failed load never
    // overwrites it.
    EXPECT_THROW(route_ledger(h.hub())->snapshot(), LedgerError);
    EXPECT_THROW(route_ledger(h.hub())->snapshot(), LedgerError);
    EXPECT_EQ(read_file(file), R"({"kind": "WAYLOFT_ROUTE_DRAFTS"})");
    // set_ledger replaces it as a whole.
    set_ledger(h.hub(), empty_ledger());
    EXPECT_EQ(load_ledger(file), empty_ledger());
}

TEST(RouteMaintenanceHub, RebuildThenValidateTheStagedBundle) {
    MaintenanceHub h;
    h.prefer_for_orc_warrior();
    ASSERT_TRUE(h.hub().start_rebuild());
    EXPECT_EQ(h.hub().status()->op_label()->text(), "Route rebuild");
    // The total of 1 is the number of profiles with active edits, here ORC:WARRIOR alone, and no
    // profile is finished yet at the start.
    EXPECT_EQ(h.hub().status()->detail_label()->text(), "PlannerV3: 0/1");
    EXPECT_TRUE(log_has(h.hub(), "Route rebuild started (1 profiles)"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    const RebuildResult* r = h.hub().last_result_as<RebuildResult>("rebuild");
    ASSERT_TRUE(r);
    // The seven levels listed here are the seven rebuilt cells that the log line below counts as
    // rebuilt=7.
    EXPECT_EQ(*r->report.rebuilt.find("ORC:WARRIOR"), (std::vector<std::int64_t>{26, 30, 35, 40, 45, 50, 55}));
    EXPECT_TRUE(log_has(h.hub(), "Rebuild: rebuilt=7 blocked=0 patch-frozen=0 → " + r->bundlePath));

    // This relies on the rebuild above having been routed: without its staged bundle the start
    // would be refused with a dialog.
    ASSERT_TRUE(h.hub().start_validate("staged"));
    EXPECT_EQ(h.hub().status()->detail_label()->text(), "replay v3_route_sections_staged.json…");
    EXPECT_TRUE(log_has(h.hub(), "Route validation started (staged)"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    const BundleValidation* v = h.hub().last_result_as<BundleValidation>("validate");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->ok);
    EXPECT_TRUE(log_has(h.hub(), "Validace: rc=0 CRITICAL=0 HIGH=0"));
    EXPECT_TRUE(h.hub().dialogs().history().empty());
}

TEST(RouteMaintenanceHub, ARetractDuringASlowRebuildLeavesTheReportOfTheLedgerAtStart) {
    MaintenanceHub h;
    h.prefer_for_orc_warrior();
    // The mode file makes the rebuild slow, which leaves time for the retract below to land while
    // the work is still running. It has to be written before the start.
    write_file_atomic(h.paths.repo_root / "tools/rebuild_driver.mode", "slow");
    ASSERT_TRUE(h.hub().start_rebuild());
    // at(0) throws if the ledger holds no edit, so a failed setup shows here and not as a puzzling
    // result later.
    const std::string id = route_ledger(h.hub())->snapshot().edits.at(0).editId;
    route_ledger(h.hub())->edit([&](OverrideLedger& l) { return apply_op(l, ledger::RETRACT, std::nullopt, id).revisions.size(); });
    route_ledger(h.hub())->save();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    const RebuildResult* r = h.hub().last_result_as<RebuildResult>("rebuild");
    ASSERT_TRUE(r);
    // The retract removes the profile's one active edit, yet both the result and the report file
    // still hold all seven cells, as the rebuild works from the ledger it was given at the start.
    // The ledger itself shows the edit as inactive.
    EXPECT_EQ(r->report.rebuilt_cells(), 7u);
    EXPECT_EQ(Json::parse(read_file(h.paths.staging_dir / "rebuild/rebuild_report.json"))["rebuilt"]["ORC:WARRIOR"].size(), 7u);
    EXPECT_FALSE(route_ledger(h.hub())->snapshot().edits.at(0).active());
}

TEST(RouteMaintenanceHub, TheJobsRebuildAndValidate) {
    MaintenanceHub h;
    // Unlike the start method, which refuses with a dialog, the job without active overrides is
    // accepted and ends with a result that says why it was skipped.
    const OrderedJson skipped = h.hub().submit_job("rebuild-routes");
    h.hub().start_job_queue();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_EQ((*h.hub().job_queue().get(skipped["id"].get<std::string>()))["result"],
              OrderedJson({{"skipped", "no active overrides"}}));

    h.prefer_for_orc_warrior();
    const OrderedJson rebuilt = h.hub().submit_job("rebuild-routes");
    // Both jobs are queued before the queue starts, and one start runs them both. The rebuild must
    // be submitted first, since the validation reads the bundle it stages.
    const OrderedJson validated = h.hub().submit_job("validate-staged");
    h.hub().start_job_queue();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    const auto r = *h.hub().job_queue().get(rebuilt["id"].get<std::string>());
    EXPECT_EQ(r["status"], "DONE") << r.dump();
    EXPECT_EQ(r["result"]["bundle"]["phase4"]["rebuiltCells"], 7);
    // The job's result keeps the bundle's figures, such as the 7 rebuilt cells, but leaves out the
    // routes themselves.
    EXPECT_FALSE(r["result"]["bundle"].contains("routes"));
    const auto v = *h.hub().job_queue().get(validated["id"].get<std::string>());
    EXPECT_EQ(v["status"], "DONE") << v.dump();
    EXPECT_EQ(v["result"]["rc"], 0);
    EXPECT_EQ(v["result"]["summary"]["routeCount"], 92);
}

}  // namespace
}  // namespace helmdeck
