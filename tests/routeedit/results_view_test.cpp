// The route results page's rows without widgets: the affected profiles of
// a ledger (none without an active edit) and a rebuild report's rows in
// their order, a failed profile on two rows and a REQUIRE failure in a
// patch-frozen cell, and the note under them.

#include <gtest/gtest.h>

#include "helmdeck/routeedit/results_view.hpp"

namespace helmdeck {
namespace {

// One ledger passes through three states: empty, two active edits, both retracted. The view is
// computed again from the ledger at each call, so no step needs a refresh in between.
TEST(ResultsView, AffectedProfilesOfTheActiveEdits) {
    auto quests = std::make_shared<std::map<std::int64_t, QuestIndexRow>>();
    QuestIndexRow& q = (*quests)[100];
    q.qid = 100;
    q.minLevel = 10;
    q.questLevel = 12;
    // The map is filled first and then passed on as a pointer to const, so the lookup reads the
    // quest rows but cannot change them.
    const QuestRowLookup lookup = lookup_of(std::shared_ptr<const std::map<std::int64_t, QuestIndexRow>>(quests));
    OverrideLedger ledger = empty_ledger();
    EXPECT_TRUE(affected_view(ledger, lookup).rows.empty());
    EXPECT_EQ(affected_view(ledger, lookup).edits, 0);

    NewEditFields fields;
    fields.questId = 100;
    fields.inclusion = ledger::REMOVE;
    fields.profileMode = ledger::SELECTED;
    fields.profileKeys = {"ORC:WARRIOR", "TAUREN:DRUID"};
    apply_op(ledger, ledger::ADD_EDIT, new_edit(fields));
    // The same fields object serves both edits. Only inclusion and profile keys change here; quest
    // 100 and the SELECTED mode carry over from the first edit.
    fields.inclusion = ledger::PREFER;
    fields.profileKeys = {"ORC:WARRIOR"};
    apply_op(ledger, ledger::ADD_EDIT, new_edit(fields));
    const AffectedView view = affected_view(ledger, lookup);
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.profiles, 2);
    // The REMOVE edit touches two profiles and the PREFER edit one, so 2 + 1 = 3 although the
    // ledger holds two edits.
    EXPECT_EQ(view.edits, 3) << "an edit counts once per profile it touches";
    EXPECT_EQ(table_cell_text(view.rows[0], "profile"), "ORC:WARRIOR");
    EXPECT_EQ(table_cell_text(view.rows[0], "edits"), "2");
    // Of the two edits on this profile one counts as an opt-out, so this cell may be lower than
    // the edits cell.
    EXPECT_EQ(table_cell_text(view.rows[0], "optout"), "1");
    EXPECT_FALSE(table_cell_text(view.rows[0], "bands").empty());

    // Retracted edits stay in the ledger, so the view has to go by their status and not by the
    // length of the edit list.
    ledger.edits[0].status = ledger::RETRACTED;
    ledger.edits[1].status = ledger::RETRACTED;
    EXPECT_TRUE(affected_view(ledger, lookup).rows.empty());
}

TEST(ResultsView, ReportRowsInTheirOrder) {
    RebuildReport report;
    // The report is still empty here, so at() on these containers has to add the missing key,
    // where std::map::at would throw. Each band in the list becomes a row of its own.
    report.rebuilt.at("ORC:WARRIOR") = {12, 17};
    report.blocked.at("TAUREN:DRUID") = {block_code::PROFILE_BUILD_FAILED};
    report.patchedKeptFrozen = {{"ORC:WARRIOR", 65}};
    // The last value marks a cell frozen by a patch and adds the bracketed suffix to the detail.
    // The third one, "E1" in the second entry, does not show up in the detail text.
    report.requireViolations.at("ORC:WARRIOR").at("123") = {{65, {"NO_PICKUP_ACTION", "NO_TURNIN_ACTION"}, {}, true},
                                                             {17, {"NO_TURNIN_ACTION"}, std::string("E1"), false}};
    // This profile also stands under blocked above, which gives it row 2 (BLOCKED) and row 6
    // (BUILD_FAIL).
    report.profileBuildFailures = {"TAUREN:DRUID"};
    const auto rows = report_rows(report);
    std::vector<std::string> kinds;
    for (const ReportRow& r : rows) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"REBUILT", "REBUILT", "BLOCKED", "PATCH_FROZEN", "REQUIRE_FAIL",
                                               "REQUIRE_FAIL", "BUILD_FAIL"}));
    EXPECT_EQ(rows[1].band, "17");
    EXPECT_EQ(rows[2].detail, "PROFILE_BUILD_FAILED");
    // A block holds for the profile as a whole, so its row has no band.
    EXPECT_EQ(rows[2].band, "");
    EXPECT_EQ(rows[3].band, "65");
    EXPECT_EQ(rows[4].detail, "q123: NO_PICKUP_ACTION,NO_TURNIN_ACTION [PATCH_FROZEN_CELL]");
    EXPECT_EQ(rows[5].detail, "q123: NO_TURNIN_ACTION");
    // This detail is a text key and not finished text. The flag tells whoever shows the row to
    // translate it, since report_rows gets no translator.
    EXPECT_EQ(rows[6].detail, "rt.planner_fail");
    EXPECT_TRUE(rows[6].detail_is_key);
    EXPECT_EQ(report.blocked_codes(), 1u) << "a failed profile counts once among the blocked codes";
}

TEST(ResultsView, TheNoteUnderTheResult) {
    RebuildResult result;
    result.report.rebuilt.at("ORC:WARRIOR") = {12, 17};
    result.report.rebuilt.at("ORC:SHAMAN") = {1};
    // The note counts codes and not profiles: one profile with two codes gives "blocked: 2". In
    // the same way the bands 12, 17 and 1 give "Rebuilt: 3" for two profiles.
    result.report.blocked.at("TAUREN:DRUID") = {block_code::PROFILE_BUILD_FAILED, block_code::prefix_drifted(7)};
    result.report.patchedKeptFrozen = {{"ORC:WARRIOR", 65}};
    // Three REQUIRE entries are set up in all, but the note says 2, because the entry flagged as
    // patch-frozen is not counted as a failure.
    result.report.requireViolations.at("ORC:WARRIOR").at("123") = {{65, {"NO_PICKUP_ACTION"}, {}, true},
                                                                    {17, {"NO_TURNIN_ACTION"}, {}, false}};
    result.report.requireViolations.at("ORC:SHAMAN").at("124") = {{1, {"NO_PICKUP_ACTION"}, {}, false}};
    result.report.unaffectedVerified = 82;
    result.bundlePath = "/ws/staging/rebuild/v3_route_sections_staged.json";
    const Translator en("en");
    EXPECT_EQ(report_note(en, result),
              "Rebuilt: 3 · blocked: 2 · patch-frozen: 1 · REQUIRE failures: 2 · untouched verified: 82\n"
              "Staging: /ws/staging/rebuild/v3_route_sections_staged.json\n"
              "The candidate is NOT installed or published.");
    // No staged bundle (a pass that failed before writing one): a dash.
    const std::string empty = report_note(en, RebuildResult{});
    // Only the start of the note is compared; an empty result still prints its zeros and does not
    // drop the line.
    EXPECT_NE(empty.find("Rebuilt: 0 · blocked: 0 · patch-frozen: 0 · REQUIRE failures: 0 · untouched verified: 0\n"
                         "Staging: —\n"),
              std::string::npos)
        << empty;
}

}  // namespace
}  // namespace helmdeck
