// What the ledger's active edits ask of the rebuild: affected bands, opt-outs,
// REQUIRE groups with their gates, and the cells where REQUIRE quests are proven.

#include <gtest/gtest.h>

#include "helmdeck/rebuild/affected_cells.hpp"
#include "rebuild_test_support.hpp"

namespace helmdeck {
namespace {

using namespace rebuildtest;

// Checks how the ledger's edits become rebuild work. Small ledgers and quest rows go through
// compute_affected, which gives the bands to replan per profile, and through the readers for
// opt-outs, REQUIRE groups and the cells where REQUIRE quests must be proven. Bands appear here as
// indexes 0 to 12, but in a RouteCell as the level at which the band starts. These functions have
// to agree on which edits count, so one test feeds the same unusable edits to four of them.
TEST(AffectedCells, AnAutoEditAffectsItsBandAndEveryLaterOne) {
    const OverrideLedger l = ledger_of({edit("E1", 30, ledger::PREFER, {"ORC:WARRIOR", "TROLL:MAGE"})});
    const AffectedCells a = compute_affected(l, lookup({row(30, 30)}));
    ASSERT_EQ(a.size(), 2u);
    // Index 6 is the band starting at 26. A quest of level 30 belongs to the band that ends at 30,
    // not to index 7, which starts there.
    EXPECT_EQ(a.at("ORC:WARRIOR").bands, (std::set<int>{6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(a.at("TROLL:MAGE").edits.size(), 1u);
    EXPECT_TRUE(compute_affected(empty_ledger(), lookup({})).empty());
}

TEST(AffectedCells, EditsThatCannotTakePartAreSkipped) {
    OverrideEdit retracted = edit("E1", 30, ledger::PREFER);
    retracted.status = ledger::RETRACTED;
    OverrideEdit no_quest = edit("E2", 0, ledger::PREFER);
    OverrideEdit band_out_of_range = edit("E3", 30, ledger::PREFER);
    // The last band index is 12, so a placement at 17 names no band.
    band_out_of_range.placement = {ledger::BAND, {}, {}, {}, 17};
    OverrideEdit bad_indexes = edit("E4", 30, ledger::REQUIRE);
    // Both indexes are out of range, which leaves the edit without a band and must not be read as
    // having no restriction.
    bad_indexes.bands = {ledger::SELECTED, {-1, 40}};
    OverrideEdit beyond_60 = edit("E5", 61, ledger::REMOVE);
    OverrideLedger l = empty_ledger();
    l.edits = {retracted, no_quest, band_out_of_range, bad_indexes, beyond_60};
    const QuestRowLookup q = lookup({row(30, 30), row(61, 61)});
    EXPECT_TRUE(compute_affected(l, q).empty());
    EXPECT_TRUE(require_cells(l, q).empty());
    EXPECT_TRUE(optout_for_profile(l, "ORC:WARRIOR", q).empty());
    EXPECT_TRUE(require_groups_for_profile(l, "ORC:WARRIOR", q).empty());
}

TEST(AffectedCells, OptOutsAreTheRemoveEditsOfTheProfile) {
    const OverrideLedger l = ledger_of({edit("E1", 12, ledger::REMOVE), edit("E2", 5, ledger::REMOVE, {"ORC:WARRIOR"}),
                                        edit("E3", 5, ledger::REMOVE), edit("E4", 7, ledger::PREFER),
                                        edit("E5", 9, ledger::REMOVE, {"HUMAN:MAGE"})});
    const QuestRowLookup q = lookup({row(12, 10), row(5, 3), row(7, 7), row(9, 9)});
    // An edit without a profile list applies to both profiles. Quest 5 is removed twice for the
    // orc warrior but listed once, and the ids come out ascending although 12 was added first.
    EXPECT_EQ(optout_for_profile(l, "ORC:WARRIOR", q), (std::vector<std::int64_t>{5, 12}));
    EXPECT_EQ(optout_for_profile(l, "HUMAN:MAGE", q), (std::vector<std::int64_t>{5, 9, 12}));
}

TEST(AffectedCells, RequireGatesAndGroups) {
    struct Case {
        std::optional<std::int64_t> min_level, quest_level;
        std::optional<std::int64_t> gate;  // none: no group
    };
    // The minimum level is the gate. If it is missing or 0 the quest level is used, so {0, 20}
    // gives 20, and with neither the gate is 1. From 60 on there is no group.
    const std::vector<Case> cases = {{4, 8, 4}, {58, 58, 58}, {{}, {}, 1}, {0, 20, 20}, {60, 60, {}}, {61, 61, {}}};
    for (const Case& c : cases) {
        const OverrideLedger l = ledger_of({edit("E9", 77, ledger::REQUIRE, {"ORC:WARRIOR"})});
        const std::vector<RequireGroup> groups =
            require_groups_for_profile(l, "ORC:WARRIOR", lookup({row(77, c.min_level, c.quest_level)}));
        // This has to be a fatal check, since groups[0] is read below.
        ASSERT_EQ(groups.size(), c.gate ? 1u : 0u) << c.min_level.value_or(-1);
        if (!c.gate) continue;
        EXPECT_EQ(groups[0].gate, *c.gate);
        EXPECT_EQ(write_json(to_json(groups[0]), JsonFormat{.spaced = true}),
                  R"({"id": "HK_REQ_E9", "class": "WARRIOR", "races": ["ORC"], "gate": )" + std::to_string(*c.gate) +
                      R"(, "teaches": "Manual REQUIRE q77", "evidence": ["helmdeck manual route override"], "members": [77]})");
    }
    // A band placement raises the gate to its band's lower bound.
    OverrideEdit placed = edit("E8", 77, ledger::REQUIRE, {"ORC:WARRIOR"});
    placed.placement = {ledger::BAND, {}, {}, {}, 9};
    // The quest alone would give gate 4, but band index 9 starts at level 40.
    EXPECT_EQ(require_groups_for_profile(ledger_of({placed}), "ORC:WARRIOR", lookup({row(77, 4)}))[0].gate, 40);
}

TEST(AffectedCells, RequireQuestsAreProvenAtTheirOwnBand) {
    // A PREFER at band 0 makes band 0 the profile's first affected band; the
    // REQUIRE of a level-30 quest is still proven where its gate puts it.
    OverrideEdit prefer = edit("E1", 3, ledger::PREFER, {"ORC:WARRIOR"});
    OverrideEdit require = edit("E2", 30, ledger::REQUIRE, {"ORC:WARRIOR"});
    OverrideEdit selected = edit("E3", 40, ledger::REQUIRE, {"ORC:WARRIOR"});
    // The order of the indexes does not matter and 99 is dropped. The lowest valid one, 8, starts
    // at level 35, which is the cell expected for quest 40.
    selected.bands = {ledger::SELECTED, {9, 8, 99}};
    const OverrideLedger l = ledger_of({prefer, require, selected});
    const QuestRowLookup q = lookup({row(3, 3), row(30, 30), row(40, 40)});
    EXPECT_EQ(*compute_affected(l, q).at("ORC:WARRIOR").bands.begin(), 0);
    const RequireCells cells = require_cells(l, q);
    EXPECT_EQ(cells.at(RouteCell{"ORC:WARRIOR", 26}), std::vector<std::int64_t>{30});
    EXPECT_EQ(cells.at(RouteCell{"ORC:WARRIOR", 35}), std::vector<std::int64_t>{40});
    // Each REQUIRE is proven in one cell only, and the PREFER adds none.
    EXPECT_EQ(cells.size(), 2u);
}

}  // namespace
}  // namespace helmdeck
