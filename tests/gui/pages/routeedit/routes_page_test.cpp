// The route results page on the demo world, driven as the player would:
// the affected cells of the ledger, a rebuild whose planner fails one
// profile, a REQUIRE edit in the frozen bundle's patch-tagged cell, no
// active edit, the heading of each mode, and pictures in three languages
// at the default and the minimum size.

#include <fstream>

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/gui/pages/routeedit/routes_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Spins the Qt event loop until `done` holds or 60000 ms pass. The result is false on a timeout,
// so callers wrap it in EXPECT_TRUE or ASSERT_TRUE; ignoring it would let a hang look like a pass.
bool wait_for(const std::function<bool()>& done) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(60000));
}

// Reads the rows only after the table has stopped filling, as an earlier read could see a partial
// list. A timeout is recorded as a failure but the rows there are still returned. The pointers are
// not owned, so use them before the table gets new rows.
std::vector<const TableRow*> shown_rows(DataTable& table) {
    EXPECT_TRUE(wait_for([&] { return !table.filling(); }));
    return table.sorted_rows();
}

// Waits until the affected cells are ready, so callers can read the cells table and the summary at
// once. The check is EXPECT, not ASSERT, because ASSERT can only be used in a function that
// returns void.
RoutesPage& open_routes(Window& window) {
    RoutesPage& page = window.show<RoutesPage>("routes");
    EXPECT_TRUE(wait_for([&] { return page.cells_ready(); }));
    return page;
}

// A ledger of one active edit of `qid` for the given profiles.
OverrideLedger one_edit(QuestId qid, const char* inclusion, std::vector<std::string> profiles) {
    OverrideLedger ledger = empty_ledger();
    NewEditFields fields;
    fields.questId = qid;
    fields.inclusion = inclusion;
    fields.profileMode = ledger::SELECTED;
    fields.profileKeys = std::move(profiles);
    // The ledger starts empty, so this edit becomes edits[0]; the retraction test takes its editId
    // from there.
    apply_op(ledger, ledger::ADD_EDIT, new_edit(fields));
    return ledger;
}

// The first quest open to both factions' warriors without prerequisites and
// of a level inside [lo, hi], for which `fits` holds.
QuestId quest_of_level(const QuestIndex& index, std::int64_t lo, std::int64_t hi, const char* faction,
                       const std::function<bool(QuestId)>& fits = {}) {
    // The first match in index order wins, so the same index and bounds give the same quest each
    // time.
    for (const QuestIndexRow& q : index.rows()) {
        const std::string f = q.faction ? *q.faction : "";
        // An absent or empty faction counts as open to both, and an absent mask counts as 0,
        // meaning no restriction. A non-zero class or race mask, a prerequisite or the candidate
        // mark rules the quest out.
        if (!(f.empty() || f == "Both" || f == faction) || q.classMask.value_or(0) || q.raceMask.value_or(0) ||
            !q.prereqs.empty() || q.candidate)
            continue;
        // With lo 20 and hi 25, a quest of minimum level 21 and quest level 24 passes, while
        // minimum 18 or quest level 27 fails. A missing minimum reads as 0 and fails here too. A
        // missing quest level passes its own check, so the minimum is held against hi as well.
        if (q.minLevel.value_or(0) < lo || q.questLevel.value_or(0) > hi || q.minLevel.value_or(0) > hi) continue;
        // `fits` is tested for emptiness first, because calling an empty std::function throws. It
        // runs last, after the cheap checks, since a caller may search a whole file in it.
        if (!fits || fits(q.qid)) return q.qid;
    }
    // 0 stands for no match, so callers assert that the id is not 0 before they build a ledger on
    // it.
    return 0;
}

// Returns void so that ASSERT can be used. A failed ASSERT leaves only this helper; the calling
// test carries on with its next line.
void rebuild_and_wait(HelmdeckApp& hub, RoutesPage& page) {
    QTest::mouseClick(page.rebuild_button(), Qt::LeftButton);
    // Checked straight after the click: if nothing had started, the hub would already be idle and
    // the wait below could pass on rows from an earlier result.
    ASSERT_TRUE(hub.busy()) << "the button starts the rebuild";
    ASSERT_TRUE(wait_for([&] { return !hub.busy() && !page.result_table()->rows().empty(); }));
}

// Keeps the rows of one kind in table order, each as {profile, band, detail}. A failure of a whole
// profile has an empty band, as in {"ORC:WARRIOR", "", "planner failed"}.
std::vector<std::vector<std::string>> result_cells(DataTable& table, const std::string& kind) {
    std::vector<std::vector<std::string>> rows;
    for (const TableRow* row : shown_rows(table))
        if (table_cell_text(*row, "kind") == kind)
            rows.push_back({table_cell_text(*row, "profile"), table_cell_text(*row, "band"),
                            table_cell_text(*row, "detail")});
    return rows;
}

// Two profiles share one edit and the planner fails for one of them. The test follows that result
// from the table to the note and the report on disk, then through leaving the page, reopening it
// and a clean second rebuild.
TEST(RoutesPage, ARebuildWhosePlannerFailsOneProfile) {
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    const QuestId qid = quest_of_level(*hub.quest_index(), 20, 25, "Horde");
    ASSERT_NE(qid, 0);
    set_ledger(hub, one_edit(qid, ledger::PREFER, {"ORC:WARRIOR", "ORC:SHAMAN"}));
    // The mode file has to be in place before the click, as it makes the planner fail for this one
    // profile.
    write_file_atomic(world.paths.repo_root / "tools/rebuild_driver.mode", "fail=ORC:WARRIOR");

    RoutesPage& page = open_routes(window);
    EXPECT_EQ(ustr(page.heading_label()->text()), "Route Builder (route rebuild)");
    EXPECT_TRUE(page.rebuild_button()->isVisible());
    const auto cells = shown_rows(*page.cells_table());
    ASSERT_EQ(cells.size(), 2u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // The edit names the warrior first, but the table is sorted by profile, so the shaman
        // comes first.
        EXPECT_EQ(table_cell_text(*cells[i], "profile"), i == 0 ? "ORC:SHAMAN" : "ORC:WARRIOR");
        EXPECT_FALSE(table_cell_text(*cells[i], "bands").empty());
        EXPECT_EQ(table_cell_text(*cells[i], "edits"), "1");
        EXPECT_EQ(table_cell_text(*cells[i], "status"), "awaiting rebuild");
    }
    // The ledger holds one edit, yet the summary counts 2 overrides, because the edit applies to
    // two profiles.
    EXPECT_EQ(ustr(page.summary_label()->text()),
              "Affected: 2 profiles · 2 overrides · mode: STAGED (nothing is installed)");

    rebuild_and_wait(hub, page);
    // The failed profile shows up twice: as BLOCKED with a fixed code, and as BUILD_FAIL with the
    // planner's failure in words.
    EXPECT_EQ(result_cells(*page.result_table(), "BLOCKED"),
              (std::vector<std::vector<std::string>>{{"ORC:WARRIOR", "", "PROFILE_BUILD_FAILED"}}));
    EXPECT_EQ(result_cells(*page.result_table(), "BUILD_FAIL"),
              (std::vector<std::vector<std::string>>{{"ORC:WARRIOR", "", "planner failed"}}));
    const auto rebuilt = result_cells(*page.result_table(), "REBUILT");
    // Without this, an empty list would skip the loop below and the test would pass with nothing
    // rebuilt.
    ASSERT_FALSE(rebuilt.empty());
    for (const auto& row : rebuilt) {
        EXPECT_EQ(row[0], "ORC:SHAMAN");
        EXPECT_EQ(row[2], "new route");
    }
    // The kinds stand in their order: rebuilt, blocked, build failures.
    const auto all = shown_rows(*page.result_table());
    EXPECT_EQ(table_cell_text(*all.front(), "kind"), "REBUILT");
    EXPECT_EQ(table_cell_text(*all.back(), "kind"), "BUILD_FAIL");

    // The label's text carries extra wrap points, which would break up the long staging path; they
    // are removed before the text is compared.
    const std::string note = ustr(without_wrap_points(page.note_label()->text()));
    // The note's count has to equal the number of REBUILT rows, so the table and the note are
    // checked against each other.
    EXPECT_NE(note.find("Rebuilt: " + std::to_string(rebuilt.size()) + " · blocked: 1 · "), std::string::npos) << note;
    const std::filesystem::path staged = stage_bundle_path(world.paths);
    EXPECT_NE(note.find("\nStaging: " + staged.string() + "\n"), std::string::npos) << note;
    EXPECT_TRUE(note.ends_with("\nThe candidate is NOT installed or published.")) << note;
    // On disk: the staged pair of this pass, the failure in its report.
    ASSERT_TRUE(std::filesystem::exists(staged));
    const Json report = Json::parse(read_file(rebuild_staging_dir(world.paths) / REBUILD_REPORT_FILE));
    EXPECT_EQ(report["profileBuildFailures"], Json::array({"ORC:WARRIOR"}));

    // Shown again: the same result, read from the hub, nothing started.
    window.show<Page>("home");
    RoutesPage& again = open_routes(window);
    EXPECT_FALSE(hub.busy());
    EXPECT_EQ(result_cells(*again.result_table(), "BUILD_FAIL").size(), 1u);

    // A rebuild finished while another page shows reaches the hidden page.
    window.show<Page>("home");
    // With the mode file gone the planner no longer fails, so the next result has no BUILD_FAIL
    // row.
    std::filesystem::remove(world.paths.repo_root / "tools/rebuild_driver.mode");
    ASSERT_TRUE(hub.start_rebuild());
    // The old rows stay until the page takes the new result, so an idle hub alone is not enough;
    // the wait also needs the BUILD_FAIL row to be gone. `page` is still the reference from the
    // first opening.
    ASSERT_TRUE(wait_for([&] { return !hub.busy() && result_cells(*page.result_table(), "BUILD_FAIL").empty(); }));
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(result_cells(*page.result_table(), "BLOCKED").empty());
}

// A REQUIRE edit asks for a quest in a route that is kept as it is. The rebuild has to keep the
// correction and also report the requirement as failed, with the frozen cell named as the place.
TEST(RoutesPage, ARequireFailureInThePatchTaggedCell) {
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    // The frozen bundle's HUMAN:WARRIOR 30-35 route carries a patch tag and
    // is kept; a quest of that band it does not hold cannot be proven in it.
    const std::string frozen = read_file(frozen_bundle_path(world.paths));
    const QuestId qid = quest_of_level(*hub.quest_index(), 30, 35, "Alliance", [&](QuestId q) {
        // Both spellings are searched, with and without a space after the colon, so the bundle's
        // formatting does not matter. An id also matches as the start of a longer one, 12 in 123;
        // that only skips a usable quest and cannot let through one the bundle holds.
        return frozen.find("\"questId\": " + std::to_string(q)) == std::string::npos &&
               frozen.find("\"questId\":" + std::to_string(q)) == std::string::npos;
    });
    ASSERT_NE(qid, 0);
    set_ledger(hub, one_edit(qid, ledger::REQUIRE, {"HUMAN:WARRIOR"}));
    // The planner's new route of that band comes back without the tag.
    write_file_atomic(world.paths.repo_root / "tools/rebuild_driver.mode", "strip_patch");
    RoutesPage& page = open_routes(window);
    rebuild_and_wait(hub, page);
    const auto frozen_rows = result_cells(*page.result_table(), "PATCH_FROZEN");
    // The band column holds the lower bound, so the 30-35 band reads "30".
    EXPECT_EQ(frozen_rows, (std::vector<std::vector<std::string>>{{"HUMAN:WARRIOR", "30", "correction preserved"}}));
    const auto failures = result_cells(*page.result_table(), "REQUIRE_FAIL");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0][1], "30");
    // The detail runs "q<id>: NO_...", then the cell tag. Only the start and the end are fixed
    // here, so the exact reason code may change without breaking the test.
    EXPECT_TRUE(failures[0][2].starts_with("q" + std::to_string(qid) + ": NO_")) << failures[0][2];
    EXPECT_TRUE(failures[0][2].ends_with(" [PATCH_FROZEN_CELL]")) << failures[0][2];
}

TEST(RoutesPage, NoActiveEditAndTheHeadingOfEachMode) {
    struct Case {
        bool easy;
        const char* heading;
        bool button;
    };
    // Each mode gets its own world and window, as the mode is fixed when the window is made. Easy
    // mode has another heading and no visible rebuild button.
    for (const Case& c : {Case{false, "Route Builder (route rebuild)", true}, Case{true, "Routes & results", false}}) {
        DemoWorld world;
        OverrideLedger retracted = one_edit(1002, ledger::PREFER, {"HUMAN:WARRIOR"});
        apply_op(retracted, ledger::RETRACT, std::nullopt, retracted.edits.at(0).editId);
        // The ledger is saved before the window exists, so it is on disk when the hub starts; the
        // other tests set it on a running hub.
        save_ledger(retracted, ledger_path(world.paths));
        Window window(world.paths, "en", {}, c.easy);
        RoutesPage& page = open_routes(window);
        EXPECT_EQ(ustr(page.heading_label()->text()), c.heading);
        EXPECT_EQ(page.rebuild_button()->isVisible(), c.button);
        EXPECT_TRUE(shown_rows(*page.cells_table()).empty());
        EXPECT_EQ(ustr(page.summary_label()->text()),
                  "Affected: 0 profiles · 0 overrides · mode: STAGED (nothing is installed)");
        EXPECT_TRUE(page.result_table()->rows().empty()) << "no rebuild ran yet";
        if (!c.button) continue;
        // The button with nothing to rebuild: the hub says so and starts nothing.
        window.hub->dialogs().preset_answer(std::string("ok"));
        QTest::mouseClick(page.rebuild_button(), Qt::LeftButton);
        EXPECT_FALSE(window.hub->busy());
        // back() on an empty history is undefined, so the test must stop here if no message came.
        ASSERT_FALSE(window.hub->dialogs().history().empty());
        EXPECT_EQ(ustr(window.hub->dialogs().history().back().message),
                  "No active overrides — add edits in the manual route editor first.");
    }
}

// The failing profile is there on purpose: the pictures then show blocked and failed rows beside
// the rebuilt ones.
TEST(RoutesPage, PicturesInThreeLanguages) {
    DemoWorld world;
    write_file_atomic(world.paths.repo_root / "tools/rebuild_driver.mode", "fail=ORC:WARRIOR");
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        const QuestId qid = quest_of_level(*window.hub->quest_index(), 20, 25, "Horde");
        set_ledger(*window.hub, one_edit(qid, ledger::PREFER, {"ORC:WARRIOR", "ORC:SHAMAN"}));
        RoutesPage& page = open_routes(window);
        rebuild_and_wait(*window.hub, page);
        testing_pages::save_picture(*window.root, "routes_" + lang);
        // Comparing with an empty list, not just its size, makes a failure print the clipped
        // captions.
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        window.root->resize(window.root->minimumSize());
        testing_pages::save_picture(*window.root, "routes_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " at minimum size";
    }
}

}  // namespace
}  // namespace helmdeck
