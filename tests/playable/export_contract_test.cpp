/*
 * Pins down the rules that decide which character profiles may take a quest, and the readers that
 * feed the export. profile_gate combines the faction, race mask and class mask of a record with an
 * optional overlay, and gives the admitted profile numbers as a list, a count and a hex mask.
 * mask32 decides what counts as a readable mask value, which in turn decides whether the overlay
 * gets a say. The last tests cover licence notes and the import format.
 */
#include <gtest/gtest.h>

#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/playable/contract/t119_import.hpp"

namespace helmdeck::playable {
namespace {

CatalogRecord record_with(Json fields) {
    CatalogRecord r;
    r.id = 1;
    // The fields pass through text because the record holds the ordered JSON type, while the cases
    // are written with the plain one.
    r.fields = OrderedJson::parse(fields.dump());
    return r;
}

TEST(ProfileGate, ProfilesAreNumberedAlphabeticallyByRace) {
    // The position in this list is the profile's bit in the exported mask, so inserting or moving
    // a profile changes the meaning of masks already written.
    const auto& p = PROFILES();
    ASSERT_EQ(p.size(), 56u);
    EXPECT_EQ(p[0].key(), "DWARF:WARRIOR");
    EXPECT_EQ(p[11].key(), "HIGH_ORDER_SKYBORNE:WARRIOR");
    EXPECT_EQ(p[28].key(), "ORC:WARRIOR");
    EXPECT_EQ(p[28].faction, "Horde");
    EXPECT_EQ(p[55].key(), "WINDSHAPER_SKYBORNE:DRUID");
}

struct GateCase {
    const char* name;
    Json fields;
    std::optional<std::int64_t> overlay_race;
    std::optional<std::int64_t> overlay_class;
    int count;
    // Fourteen hex digits for 56 profiles, with profile 0 in the lowest bit.
    const char* mask;
    std::vector<int> legal;  // checked when not empty
};

TEST(ProfileGate, EdgeCases) {
    // The expected masks follow from these numbers: orc profiles 28 to 33 are six bits shifted by
    // 28, which is 3f0000000, and profiles 11 to 15 are five bits shifted by 11, which is f800.
    std::vector<int> all(56), horde(28), orc{28, 29, 30, 31, 32, 33}, high_order{11, 12, 13, 14, 15};
    for (int i = 0; i < 56; ++i) all[static_cast<std::size_t>(i)] = i;
    for (int i = 0; i < 28; ++i) horde[static_cast<std::size_t>(i)] = 28 + i;
    // A race mask of 0 or one that cannot be read counts as absent: the overlay fills it if there
    // is one, otherwise nothing is restricted. A readable nonzero mask wins over the overlay.
    // 4294967296 is 2 to the power 32, so masks have to be handled in more than 32 bits.
    const std::vector<GateCase> cases = {
        {"no restriction", Json::object(), {}, {}, 56, "ffffffffffffff", all},
        {"horde with blanks", {{"faction", "  HORDE "}}, {}, {}, 28, "fffffff0000000", horde},
        {"both", {{"faction", "Both"}}, {}, {}, 56, "ffffffffffffff", all},
        {"neutral", {{"faction", "NEUTRAL"}}, {}, {}, 56, "ffffffffffffff", all},
        {"overlay fills a zero mask", {{"raceMask", 0}}, 2, {}, 6, "000003f0000000", orc},
        {"skyborne bit above 32", {{"raceMask", 4294967296LL}}, {}, {}, 5, "0000000000f800", high_order},
        {"overlay never overrides", {{"raceMask", 4294967296LL}}, 2, {}, 5, "0000000000f800", high_order},
        {"class -1 admits all", {{"classMask", -1}}, {}, {}, 56, "ffffffffffffff", all},
        {"hex text is absent", {{"raceMask", "0x4D"}}, {}, {}, 56, "ffffffffffffff", all},
        {"unreadable mask takes the overlay", {{"raceMask", "0x4D"}}, 2, {}, 6, "000003f0000000", orc},
        {"faction not text restricts nothing", {{"faction", 3}}, {}, {}, 56, "ffffffffffffff", all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaskOverlay overlay{c.overlay_race, c.overlay_class};
        const bool has_overlay = c.overlay_race || c.overlay_class;
        // A null overlay and one with empty values are different inputs; cases without overlay
        // values pass null.
        const auto gate = profile_gate(record_with(c.fields), has_overlay ? &overlay : nullptr);
        EXPECT_EQ(gate.count, c.count);
        EXPECT_EQ(gate.mask, c.mask);
        if (!c.legal.empty()) EXPECT_EQ(gate.legal, c.legal);
    }
}

TEST(ProfileGate, SingleProfilesSetTheirOwnBit) {
    // Dwarf warrior only: race DWARF (4), class WARRIOR (1) and Alliance.
    auto dwarf = profile_gate(record_with({{"raceMask", 4}, {"classMask", 1}}), nullptr);
    EXPECT_EQ(dwarf.mask, "00000000000001");
    EXPECT_EQ(dwarf.legal, std::vector<int>{0});
    // 8589934592 is bit 33 for the race and 1024 is bit 10 for the class; together they leave the
    // last profile, number 55, which is the top bit of the mask.
    auto druid = profile_gate(record_with({{"raceMask", 8589934592LL}, {"classMask", 1024}}), nullptr);
    EXPECT_EQ(druid.mask, "80000000000000");
    EXPECT_EQ(druid.count, 1);
}

TEST(ProfileGate, LegalityUpperCasesTheProfileTokens) {
    auto r = record_with({{"raceMask", 2}, {"classMask", 1}});
    EXPECT_TRUE(quest_legal_export(r, nullptr, "orc", "warrior", "Horde"));
    EXPECT_FALSE(quest_legal_export(r, nullptr, "human", "warrior", "Alliance"));
    // An unknown race is simply not legal; it raises no error.
    EXPECT_FALSE(quest_legal_export(r, nullptr, "NOT_A_RACE", "WARRIOR", "Horde"));
}

TEST(Mask32, ConvertsOnlyWhatIsANumber) {
    // Despite its name the function keeps 64 bits. Text may have blanks around the number, and
    // reals are cut towards zero: 77.9 gives 77 and -2.5 gives -2, which is all ones except the
    // lowest bit.
    EXPECT_EQ(mask32(Json("77")), Mask{77});
    EXPECT_EQ(mask32(Json(" 77 ")), Mask{77});
    EXPECT_EQ(mask32(Json(77.9)), Mask{77});
    EXPECT_EQ(mask32(Json(-1)), ~Mask{0});
    EXPECT_EQ(mask32(Json("-1")), ~Mask{0});
    EXPECT_EQ(mask32(Json(-2.5)), ~Mask{0} - 1);
    // 2^64 + 5 as text and as a real reduce to their low 64 bits.
    EXPECT_EQ(mask32(Json("18446744073709551621")), Mask{5});
    EXPECT_EQ(mask32(Json(36893488147419103232.0)), Mask{0});  // 2^65
    // An empty result is not the same as the 0 above: it means there is no number at all. A
    // boolean is refused although it could be converted.
    EXPECT_FALSE(mask32(Json("0x4D")));
    EXPECT_FALSE(mask32(Json(true)));
    EXPECT_FALSE(mask32(Json()));
    EXPECT_FALSE(mask32(Json(std::nan(""))));
    EXPECT_FALSE(mask32(Json("")));
}

TEST(ExportContract, LicenceNotes) {
    EXPECT_EQ(license_for_provider("questiedb"), "MIT (Questie/QuestieDB upstream)");
    EXPECT_EQ(license_for_provider("t119"), "client-QuestHelper");
    // An unknown provider gets a visible note instead of an empty one.
    EXPECT_EQ(license_for_provider("nobody"), "unverified");
    EXPECT_NE(license_for_provider("markers").find("/zozezod-quest-markers)"), std::string::npos);
}

TEST(T119Import, ReadsOnlyItsOwnFormat) {
    auto good = parse_t119(R"({"formatVersion":"t119-import-v1","build":"1.15.7","records":{"12":{"waypoints":[]},"x":{}}})");
    EXPECT_TRUE(good.present);
    EXPECT_EQ(good.build, "1.15.7");
    // The key x is not a number and is skipped without spoiling the rest.
    EXPECT_EQ(good.quest_ids(), (std::set<std::int64_t>{12}));
    auto other = parse_t119(R"({"formatVersion":"t119-import-v2","records":{"12":{}}})");
    EXPECT_FALSE(other.present);
    EXPECT_EQ(other.error, "formatVersion != t119-import-v1");
    // Records in another format version are not used, even where they look the same.
    EXPECT_TRUE(other.quest_ids().empty());
    EXPECT_EQ(parse_t119("{oops").error, "unreadable");
    // This is valid JSON but not an object, so it fails on the version and not as unreadable.
    EXPECT_EQ(parse_t119("[1]").error, "formatVersion != t119-import-v1");
    auto missing = load_t119("/nonexistent/t119_questhelper.json");
    // A missing file is a normal state: nothing is present and there is no error, unlike a file
    // that exists but cannot be used.
    EXPECT_FALSE(missing.present);
    EXPECT_FALSE(missing.error);
}

}  // namespace
}  // namespace helmdeck::playable
