// The quest picker's rows and top-bar controls without widgets: the shown
// cells of a scan row, the Why text, the presets, the zone choice and the
// hide-assigned box over one filter state.

#include <gtest/gtest.h>

#include "helmdeck/coverage/quest_columns.hpp"
#include "helmdeck/routeview/quest_picker_rows.hpp"

namespace helmdeck {
namespace {

using S = RecommendationStatus;

// Status and in_route are set independently, so a row that stands for a quest in the route needs
// both, as quest 6 does below.
RecommendationRow row(QuestId qid, S status, std::string zone, bool in_route = false, bool class_quest = false) {
    RecommendationRow r;
    r.qid = qid;
    r.name = "Quest " + std::to_string(qid);
    r.zone = std::move(zone);
    r.status = status;
    r.in_route = in_route;
    r.is_class_quest = class_quest;
    return r;
}

// The filter answers with positions in the prepared rows, which are turned back into quest ids
// here. The ids keep the row order, so the expected lists can be compared directly.
std::vector<QuestId> passing(const FilterState& state, const std::vector<RecommendationRow>& rows) {
    const FilterRows prepared(quest_columns(), rows);
    std::vector<QuestId> out;
    for (std::size_t i : state.apply(prepared)) out.push_back(rows[i].qid);
    return out;
}

// One filter state goes through the whole test, so each step also shows that the one before it was
// properly undone or replaced.
TEST(PickerFilters, PresetsZoneAndHideAssigned) {
    // Quest 6 is the one row in the route and quest 9 the one class quest. Quest 9 is also
    // BLOCKED, so a status filter left over from another preset would hide it.
    const std::vector<RecommendationRow> rows = {
        row(1, S::RECOMMENDED, "Durotar"), row(2, S::AVAILABLE, "Mulgore"),   row(3, S::REVIEW, "Durotar"),
        row(4, S::BLOCKED, "Durotar"),     row(5, S::COMPLETED, "Mulgore"),   row(6, S::IN_ROUTE, "Durotar", true),
        row(7, S::ACTIVE_QUEST, "Mulgore"), row(8, S::IN_OFFICIAL, "Durotar"), row(9, S::BLOCKED, "Mulgore", false, true),
    };
    FilterState state(quest_columns());
    struct Case {
        PickerPreset preset;
        std::vector<QuestId> shown;
    };
    // "recommended" lets AVAILABLE through as well. "unassigned" leaves out blocked, completed,
    // in-route and official quests, which keeps 1, 2, 3 and 7. "class_quests" runs right after it
    // and still shows the blocked quest 9, so a preset has to clear the status choice of the last
    // one.
    const Case cases[] = {
        {PickerPreset::all, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {PickerPreset::recommended, {1, 2}},
        {PickerPreset::unassigned, {1, 2, 3, 7}},
        {PickerPreset::class_quests, {9}},
    };
    for (const Case& c : cases) {
        apply_picker_preset(state, c.preset);
        EXPECT_EQ(passing(state, rows), c.shown) << static_cast<int>(c.preset);
    }
    // A later preset overwrites what a funnel set on the status column.
    state.get("status").values = FilterValueSet{FilterValue(std::string("BLOCKED"))};
    // This also has to lift the class quest filter the last case left behind, or only quest 9
    // could pass.
    apply_picker_preset(state, PickerPreset::all);
    EXPECT_EQ(passing(state, rows).size(), rows.size());

    apply_zone_choice(state, std::string("Mulgore"));
    EXPECT_EQ(passing(state, rows), (std::vector<QuestId>{2, 5, 7, 9}));
    // No zone means every zone, and it must be lifted here so that the next check sees only the
    // effect of hiding.
    apply_zone_choice(state, std::nullopt);
    apply_hide_assigned(state, true);
    // Only quest 6 goes. Quest 8 is in the official route but not in this one, so it stays, unlike
    // under the "unassigned" preset.
    EXPECT_EQ(passing(state, rows), (std::vector<QuestId>{1, 2, 3, 4, 5, 7, 8, 9}));
    apply_hide_assigned(state, false);
    EXPECT_EQ(passing(state, rows).size(), rows.size());
    // The global text also matches status tokens.
    state.global_text = "blocked";
    // The search ignores case: "blocked" finds the token BLOCKED, while the names are just "Quest
    // 4" and "Quest 9".
    EXPECT_EQ(passing(state, rows), (std::vector<QuestId>{4, 9}));
}

TEST(PickerRows, CellsTagAndWhyText) {
    const Translator tr("en");
    RecommendationRow r = row(42, S::IN_OFFICIAL, "Durotar");
    r.min_level = 3;
    r.quest_level = 5;
    r.faction = "Horde";
    r.in_official = true;
    r.wow_active = true;
    r.pickup = MapPoint{1411, 0.5, 0.5};
    // A reason is a text key with an optional argument that is put into the translated text, here
    // the level range.
    r.reasons.add(why::IN_OFFICIAL, std::string_view("1-10"));
    r.reasons.add(why::CLASS_QUEST);
    r.reasons.add(why::IN_OFFICIAL, std::string_view("1-10"));  // the same text again is dropped
    r.reasons.add(why::TOO_HIGH_LEVEL, std::string_view("7"));
    const TableRow shown = picker_row(r, tr);
    EXPECT_EQ(table_cell_text(shown, "qid"), "42");
    EXPECT_EQ(table_cell_text(shown, "status"), "IN OFFICIAL ROUTE");
    // The progress cell shows a triangle for a quest active in the game and a check mark for a
    // completed one, as the second row below shows.
    EXPECT_EQ(table_cell_text(shown, "prog"), "\u25b6");
    EXPECT_EQ(table_cell_text(shown, "official"), "\u2713");
    EXPECT_EQ(table_cell_text(shown, "inroute"), "\u2014");
    EXPECT_EQ(table_cell_text(shown, "fac"), "Horde");
    EXPECT_EQ(table_cell_text(shown, "pick"), "\u2713");
    // The reward was never set, so the row has no such cell at all, which keeps an unknown reward
    // apart from one of 0.
    EXPECT_EQ(shown.find("rewardXP"), nullptr);
    // Four reasons were added and three are shown, in the order they were added and joined by ";
    // ".
    EXPECT_EQ(table_cell_text(shown, "why"),
              "already in the official 1-10 route; class quest; requires level 7");
    // The tag is built from the status token and not from the shown text, so it does not change
    // with the language.
    EXPECT_EQ(shown.tags, (std::vector<std::string>{"st_IN_OFFICIAL"}));

    RecommendationRow done = row(7, S::COMPLETED, "");
    done.wow_completed = true;
    const TableRow completed = picker_row(done, Translator("de"));
    EXPECT_EQ(table_cell_text(completed, "prog"), "\u2713");
    // An empty faction is shown as a dash, not as an empty cell.
    EXPECT_EQ(table_cell_text(completed, "fac"), "\u2014");
    EXPECT_NE(table_cell_text(completed, "status"), "DONE IN GAME");  // translated
    EXPECT_EQ(why_text({}, tr), "");
}

TEST(PickerRows, ZonesAreDistinctAndSorted) {
    const std::vector<RecommendationRow> rows = {row(1, S::AVAILABLE, "Mulgore"), row(2, S::AVAILABLE, ""),
                                                 row(3, S::AVAILABLE, "Durotar"), row(4, S::AVAILABLE, "Mulgore")};
    // The quest without a zone adds no empty choice, and Mulgore appears once although two quests
    // are there.
    EXPECT_EQ(picker_zones(rows), (std::vector<std::string>{"Durotar", "Mulgore"}));
}

}  // namespace
}  // namespace helmdeck
