/*
 * Checks how a profile is built, validated, read from JSON and written back. make_profile cleans
 * its input but does not reject it; validate_profile then returns a list of codes, empty for a
 * good profile, and the tests compare that list together with its order. Reading is lenient: a
 * level that cannot be used becomes an empty optional, which validation reports, while the stored
 * value is kept for writing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helmdeck/profiles/personal_profile.hpp"

using namespace helmdeck;

namespace {

using Codes = std::vector<std::string>;

PersonalProfile valid() { return make_profile("Main", "HUMAN", "PRIEST", 1, 60); }

}  // namespace

TEST(PersonalProfile, MakeNormalisesTokensAndDropsUnknownProfessions) {
    const PersonalProfile p = make_profile("  Main  ", "human", "priest", 10, 20,
                                           {.preferred_zones = {"Elwynn Forest"},
                                            .playstyle = "group",
                                            .professions = {"mining", "Cooking", "ARCHAEOLOGY"}});
    EXPECT_EQ(p.name, "Main");
    EXPECT_EQ(p.race, "HUMAN");
    EXPECT_EQ(p.klass, "PRIEST");
    EXPECT_EQ(p.faction, "Alliance");
    EXPECT_EQ(p.playstyle, "GROUP");
    EXPECT_EQ(p.professions, (std::vector<std::string>{"MINING", "COOKING"}));
    EXPECT_EQ(p.preferred_zones, std::vector<std::string>{"Elwynn Forest"});
    EXPECT_EQ(p.profile_id.substr(0, 2), "P-");
    // The prefix P- plus ten upper-case hex digits makes twelve characters; the search below
    // starts at index 2 to skip the prefix.
    EXPECT_EQ(p.profile_id.size(), 12u);
    EXPECT_EQ(p.profile_id.find_first_not_of("0123456789ABCDEF", 2), std::string::npos);
    EXPECT_NE(p.profile_id, make_profile("x", "ORC", "MAGE", 1, 2).profile_id);
    EXPECT_EQ(p.created_utc, p.updated_utc);
    EXPECT_TRUE(p.created_utc.ends_with("+00:00"));

    EXPECT_EQ(make_profile("a", "HUMAN", "MAGE", 1, 2, {.playstyle = ""}).playstyle, "SOLO");
    const PersonalProfile unknown = make_profile("a", "murloc", "MAGE", 1, 2);
    EXPECT_EQ(unknown.faction, "");
    EXPECT_EQ(validate_profile(unknown), Codes{"profile.invalid"});
}

TEST(PersonalProfile, ValidationCodesAndTheirOrder) {
    // Sixty characters is the longest accepted name, counted after the surrounding blanks are
    // stripped; one more gives the name code.
    const std::string sixty(60, 'n');
    const struct {
        const char* label;
        PersonalProfile profile;
        Codes codes;
    } cases[] = {
        {"valid", valid(), {}},
        {"60 chars after stripping", make_profile("  " + sixty + "  ", "HUMAN", "PRIEST", 1, 60), {}},
        {"61 chars", make_profile(sixty + "n", "HUMAN", "PRIEST", 1, 60), {"profile.name_required"}},
        {"one level band", make_profile("a", "ORC", "SHAMAN", 30, 30), {}},
        {"start 0", make_profile("a", "ORC", "SHAMAN", 0, 10), {"profile.level_bad"}},
        {"end 61", make_profile("a", "ORC", "SHAMAN", 1, 61), {"profile.level_bad"}},
        {"start above end", make_profile("a", "ORC", "SHAMAN", 20, 10), {"profile.level_bad"}},
        {"illegal pair", make_profile("a", "HUMAN", "DRUID", 1, 10), {"profile.invalid"}},
        {"everything wrong", make_profile(" ", "TAUREN", "MAGE", 5, 2, {.playstyle = "raid"}),
         {"profile.name_required", "profile.invalid", "profile.level_bad", "profile.playstyle_bad"}},
    };
    for (const auto& c : cases) EXPECT_EQ(validate_profile(c.profile), c.codes) << c.label;

    // The name is assigned after construction, which bypasses the stripping in make_profile. The
    // \x01 string is joined from two pieces because b is a hex digit: written as one literal, the
    // escape would become the single character 0x1B.
    for (const std::string name : std::vector<std::string>{"a\tb", "a\nb", std::string("a\x01") + "b", " "}) {
        PersonalProfile p = valid();
        p.name = name;
        EXPECT_EQ(validate_profile(p), Codes{"profile.name_required"}) << name;
    }
    // Validation ignores case by itself, so tokens set in lower case after construction still
    // pass.
    PersonalProfile lower = valid();
    lower.race = "human";
    lower.klass = "priest";
    lower.playstyle = "group";
    EXPECT_EQ(validate_profile(lower), Codes{});
}

TEST(PersonalProfile, StoredLevelsReadAsNumbersOrDecimalText) {
    // The reader takes whole numbers that fit an int, not just playable levels. 4294967295 would
    // turn into -1 if it were narrowed unchecked. The lowest int is written as a subtraction
    // because 2147483648 on its own does not fit an int.
    const struct {
        Json value;
        std::optional<int> level;
    } cases[] = {
        {12, 12}, {"12", 12}, {" 7 ", 7}, {12.0, 12}, {12.5, std::nullopt},
        {"abc", std::nullopt}, {"1.5", std::nullopt}, {true, std::nullopt}, {nullptr, std::nullopt},
        {1e300, std::nullopt}, {18446744073709551615ULL, std::nullopt}, {4294967295LL, std::nullopt},
        {-2147483648LL, -2147483647 - 1}, {-0.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(level_from_json(c.value), c.level) << c.value.dump();

    Json record = profile_to_json(valid());
    record["levelStart"] = "10";
    record["levelEnd"] = "lots";
    record["nickname"] = "kept";
    const PersonalProfile p = profile_from_json(record);
    EXPECT_EQ(p.level_start, 10);
    EXPECT_EQ(p.level_end, std::nullopt);
    EXPECT_EQ(validate_profile(p), Codes{"profile.level_bad"});
    const Json back = profile_to_json(p);
    EXPECT_EQ(back["levelEnd"], "lots");  // an unreadable value is written back as it was
    EXPECT_EQ(back["nickname"], "kept");
    // parse_level throws on the kind of text that level_from_json answers with an empty optional.
    EXPECT_THROW(parse_level("ten"), ValueError);
}

TEST(PersonalProfile, VocabularyFromTheLegalSet) {
    EXPECT_EQ(profile_races(), (std::vector<std::string>{"DWARF", "GNOME", "HIGH_ORDER_SKYBORNE", "HUMAN", "NIGHTELF",
                                                         "ORC", "TAUREN", "TROLL", "UNDEAD", "WINDSHAPER_SKYBORNE"}));
    EXPECT_EQ(profile_classes(), (std::vector<std::string>{"DRUID", "HUNTER", "MAGE", "PALADIN", "PRIEST", "ROGUE",
                                                           "SHAMAN", "WARLOCK", "WARRIOR"}));
    // DRUID and SHAMAN are missing here, which is why HUMAN with DRUID is an illegal pair in the
    // validation cases. The lookup ignores case.
    EXPECT_EQ(classes_for_race("human"), (std::vector<std::string>{"HUNTER", "MAGE", "PALADIN", "PRIEST", "ROGUE",
                                                                   "WARLOCK", "WARRIOR"}));
    EXPECT_TRUE(classes_for_race("murloc").empty());
    EXPECT_EQ(faction_of("windshaper_skyborne"), "Horde");
    EXPECT_EQ(faction_of(""), std::nullopt);
}
