/*
 * Pins the race and class bit masks that limit quests, the race and class pairs a profile may
 * have, and the level bands. The tests compare lookup tables and small functions with results
 * written out as literals, so a changed bit fails here instead of moving the expectation along.
 * The first profile test fixes the 56 keys and their order; the alphabetical numbering is then
 * held to the same set.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "helmdeck/gamedata/masks.hpp"

using namespace helmdeck;

namespace {

// The player's race and class tokens, the quest's two masks and the expected verdict.
struct LegalCase {
    const char* race;
    const char* cls;
    Mask race_mask;
    Mask class_mask;
    bool legal;
};

TEST(QuestLegalFor, MasksAndUnknownTokens) {
    // A mask of 0 sets no limit. A token without a bit passes a zero mask but no other, so
    // NECROMANCER is legal with class mask 0 and not with 1. Both masks must allow the player: 77
    // holds GNOME, 178 does not.
    const LegalCase cases[] = {
        {"GNOME", "MAGE", 0, 0, true},
        {"GNOME", "MAGE", 77, 128, true},
        {"GNOME", "MAGE", 178, 0, false},
        {"GNOME", "MAGE", 0, 1, false},
        {"GNOME", "NECROMANCER", 0, 0, true},
        {"GNOME", "NECROMANCER", 0, 1, false},
        {"ELF", "MAGE", 77, 0, false},
        {"HIGH_ORDER_SKYBORNE", "DRUID", ALLIANCE_ALL, 1024, true},
        {"HIGH_ORDER_SKYBORNE", "DRUID", ALLIANCE_CLASSIC, 0, false},
        {"WINDSHAPER_SKYBORNE", "SHAMAN", Mask{1} << 33, 64, true},
        {"WINDSHAPER_SKYBORNE", "SHAMAN", HORDE_ALL, 32, false},  // 32 is no class
    };
    for (const auto& c : cases)
        EXPECT_EQ(quest_legal_for(c.race, c.cls, c.race_mask, c.class_mask), c.legal)
            << c.race << " " << c.cls << " " << c.race_mask << " " << c.class_mask;
}

TEST(Masks, UnionsAndFactionMasks) {
    Mask races = 0, classes = 0;
    for (const auto& e : RACE_BIT) races |= e.bit;
    for (const auto& e : CLASS_BIT) classes |= e.bit;
    // The classic eight races give 255, and 2^32 and 2^33 bring the total to 12884902143. The
    // class total 1503 leaves out 32 and 512, which belong to no class.
    EXPECT_EQ(races, 12884902143ULL);
    EXPECT_EQ(classes, 1503ULL);
    EXPECT_EQ(ALLIANCE_ALL, 4294967373ULL);
    EXPECT_EQ(HORDE_ALL, 8589934770ULL);
    for (const auto race : RACES_ALLIANCE) EXPECT_TRUE(race_bit(race) & ALLIANCE_ALL) << race;
    for (const auto race : RACES_HORDE) EXPECT_TRUE(race_bit(race) & HORDE_ALL) << race;
}

TEST(Masks, ProviderRaceMaskTranslation) {
    // 0 means no limit and becomes the full set. A complete classic faction also gains its
    // Skyborne bit, so 77 | 2 becomes 2^32 + 79, while a partial mask such as 3 stays as it is. An
    // input holding nothing but dropped bits, like 2^32, gives 0 and not the full set.
    const std::pair<Mask, Mask> cases[] = {
        {0, 12884902143ULL}, {255, 12884902143ULL}, {77, 4294967373ULL}, {178, 8589934770ULL},
        {1, 1}, {3, 3}, {77 | 2, 4294967375ULL}, {256 | 4, 4},  // bits past the classic eight dropped
        {4294967296ULL, 0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(eq_race_mask_to_planner(in), out) << in;
    EXPECT_EQ(eq_class_mask_to_planner(1503), 1503u);
}

TEST(Masks, FactionFromRaceMask) {
    // 3 mixes both sides, 0 has no side and bit 40 belongs to no race, so these three name no
    // faction.
    const std::pair<Mask, std::optional<std::string_view>> cases[] = {
        {4294967296ULL, ALLIANCE}, {8589934592ULL, HORDE}, {3, std::nullopt}, {0, std::nullopt},
        {77, ALLIANCE}, {178 | 8589934592ULL, HORDE}, {1ULL << 40, std::nullopt},
    };
    for (const auto& [mask, faction] : cases) EXPECT_EQ(faction_from_race_mask(mask), faction) << mask;
}

TEST(Masks, NamesInBitOrder) {
    EXPECT_EQ(race_names(4294967296ULL | 128 | 1), (std::vector<std::string>{"HUMAN", "TROLL", "HIGH_ORDER_SKYBORNE"}));
    EXPECT_EQ(class_names(1024 | 512 | 32 | 2), (std::vector<std::string>{"PALADIN", "DRUID"}));
}

TEST(LegalProfiles, FiftySixInProfileOrder) {
    const std::vector<std::string> expected = {
        "HUMAN:WARRIOR", "HUMAN:PALADIN", "HUMAN:ROGUE", "HUMAN:PRIEST", "HUMAN:MAGE", "HUMAN:WARLOCK", "HUMAN:HUNTER",
        "DWARF:WARRIOR", "DWARF:PALADIN", "DWARF:HUNTER", "DWARF:ROGUE", "DWARF:PRIEST", "DWARF:SHAMAN",
        "NIGHTELF:WARRIOR", "NIGHTELF:HUNTER", "NIGHTELF:ROGUE", "NIGHTELF:PRIEST", "NIGHTELF:DRUID",
        "GNOME:WARRIOR", "GNOME:ROGUE", "GNOME:MAGE", "GNOME:WARLOCK", "GNOME:PRIEST",
        "HIGH_ORDER_SKYBORNE:WARRIOR", "HIGH_ORDER_SKYBORNE:HUNTER", "HIGH_ORDER_SKYBORNE:ROGUE",
        "HIGH_ORDER_SKYBORNE:MAGE", "HIGH_ORDER_SKYBORNE:DRUID",
        "ORC:WARRIOR", "ORC:HUNTER", "ORC:ROGUE", "ORC:SHAMAN", "ORC:WARLOCK", "ORC:MAGE",
        "UNDEAD:WARRIOR", "UNDEAD:ROGUE", "UNDEAD:PRIEST", "UNDEAD:MAGE", "UNDEAD:WARLOCK", "UNDEAD:PALADIN",
        "TAUREN:WARRIOR", "TAUREN:HUNTER", "TAUREN:SHAMAN", "TAUREN:DRUID",
        "TROLL:WARRIOR", "TROLL:HUNTER", "TROLL:ROGUE", "TROLL:PRIEST", "TROLL:SHAMAN", "TROLL:MAGE", "TROLL:WARLOCK",
        "WINDSHAPER_SKYBORNE:WARRIOR", "WINDSHAPER_SKYBORNE:HUNTER", "WINDSHAPER_SKYBORNE:ROGUE",
        "WINDSHAPER_SKYBORNE:SHAMAN", "WINDSHAPER_SKYBORNE:DRUID",
    };
    const auto profiles = legal_profiles();
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(profiles.size(), expected.size());
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        EXPECT_EQ(profiles[i].key(), expected[i]) << i;
        // The five Alliance races hold 7 + 6 + 5 + 5 + 5 = 28 pairs, so index 28, ORC:WARRIOR, is
        // the first Horde one.
        EXPECT_EQ(profiles[i].faction, i < 28 ? "Alliance" : "Horde") << i;
        EXPECT_TRUE(is_legal_profile(profiles[i].race, profiles[i].cls));
        EXPECT_EQ(profile_from_key(expected[i]), profiles[i]);
    }
    EXPECT_EQ(profiles[27], (Profile{"HIGH_ORDER_SKYBORNE", "DRUID", "Alliance"}));
    EXPECT_EQ(profiles[55], (Profile{"WINDSHAPER_SKYBORNE", "DRUID", "Horde"}));
}

TEST(LegalProfiles, AlphabeticalNumberingHoldsTheSameSet) {
    const auto alpha = legal_profiles_alphabetical();
    ASSERT_EQ(alpha.size(), 56u);
    EXPECT_EQ(alpha.front().key(), "DWARF:WARRIOR");
    // DWARF fills places 0 to 5 with its six classes, so GNOME starts at 6.
    EXPECT_EQ(alpha[6].key(), "GNOME:WARRIOR");
    EXPECT_EQ(alpha.back().key(), "WINDSHAPER_SKYBORNE:DRUID");
    std::set<std::string> a, b;
    for (const auto& p : alpha) a.insert(p.key());
    for (const auto& p : legal_profiles()) b.insert(p.key());
    EXPECT_EQ(a, b);
}

TEST(LegalProfiles, IllegalPairsAndKeys) {
    const std::pair<const char*, const char*> illegal[] = {
        {"TAUREN", "ROGUE"}, {"GNOME", "HUNTER"}, {"HUMAN", "DRUID"}, {"UNDEAD", "SHAMAN"}, {"ELF", "WARRIOR"},
    };
    for (const auto& [race, cls] : illegal) EXPECT_FALSE(is_legal_profile(race, cls)) << race << cls;
    // A key needs a race and a class around a single colon, and case counts.
    for (const char* key : {"TAUREN:ROGUE", "HUMAN", "", ":WARRIOR", "HUMAN:WARRIOR:X", "human:warrior"})
        EXPECT_FALSE(profile_from_key(key).has_value()) << key;
}

TEST(CanonicalBands, SharedEdgesAndTexts) {
    ASSERT_EQ(CANONICAL_BANDS.size(), 13u);
    EXPECT_EQ(CANONICAL_BANDS.front(), (LevelBand{1, 7}));
    EXPECT_EQ(CANONICAL_BANDS[5], (LevelBand{25, 26}));
    EXPECT_EQ(CANONICAL_BANDS.back(), (LevelBand{55, 60}));
    // Neighbouring bands share a level: 22-25 is followed by 25-26.
    for (std::size_t i = 1; i < CANONICAL_BANDS.size(); ++i)
        EXPECT_EQ(CANONICAL_BANDS[i].low, CANONICAL_BANDS[i - 1].high) << i;
    EXPECT_EQ(CANONICAL_BANDS[0].text(), "1-7");
    EXPECT_EQ(CANONICAL_BANDS[4].text(), "22-25");
}

}  // namespace
