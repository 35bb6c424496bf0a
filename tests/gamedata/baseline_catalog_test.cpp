// The baseline catalogue loader: finding the catalogue block, records and
// fields by pattern, and the size gate.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "questcache/cache_test_support.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/support/gate_error.hpp"

using namespace helmdeck;

namespace {

// Numbers the records from 1 without gaps or repeats, so the loaded size equals `records` and a
// test can sit exactly on either side of the size gate.
std::string catalog_of(int records) {
    std::string text = "questCatalog = {\n";
    for (int i = 1; i <= records; ++i) text += "  [" + std::to_string(i) + "] = { name = \"Demo " + std::to_string(i) + "\" },\n";
    return text + "}\n";
}

}  // namespace

TEST(BaselineCatalog, OpensOnlyTheCatalogueBlock) {
    // The name must match in case, while text before it and line breaks around `=` are allowed. A
    // text with no usable block gives zero rows, not an error. In the last case the block ends at
    // its own closing brace, so record 9 is left out and the count is 1.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"addon.questCatalog = { [5] = {} }", 1},
        {"questCatalog={[5]={}}", 1},
        {"questCatalog\n=\n{ [5] = {}, [6] = {} }", 2},
        {"QuestCatalog = { [5] = {} }", 0},
        {"local other = { [5] = {} }", 0},
        {"questCatalog = { [5] = {}", 0},                  // block never closes
        {"questCatalog = 3; questCatalog = { [7] = {} }", 1},  // first place that fits
        {"questCatalog = { [5] = {} } extra = { [9] = {} }", 1},
    };
    for (const auto& [text, rows] : cases) EXPECT_EQ(parse_wayloft_quest_db(text).size(), rows) << text;
}

TEST(BaselineCatalog, ReadsTheFieldsOfEachRecord) {
    const std::string text =
        "questCatalog = {\n"
        "  [101] = { name = \"Demo Pelts\", questLevel = 12, minLevel = 10, zoneId = 40, zone = \"Ashgrove Reach\", "
        "faction = \"Alliance\", rewardXP = 900 },\n"
        "  [102] = { questLevel = -1, minLevel= 3 },\n"
        "  [103] = { name = \"The \\\"Lost\\\" Lantern\" },\n"
        "  [104] = { zoneId = 12 },\n"
        "  [105] = { zone = \"Brightmeadow Vale\" },\n"
        "  [106] = { questLevel = \"7\", altquestLevel = 9 },\n"
        "  [107] = { name = \"Caf\xC3\xA9 \xFF\" },\n"
        "  [123] = {},\n"
        "  [101] = { name = \"Demo Pelts, again\" },\n"
        "}\n";
    const Baseline b = parse_wayloft_quest_db(text);
    // Nine records are written, but 101 appears twice, which leaves eight ids.
    ASSERT_EQ(b.size(), 8u);
    // The replacement is whole, not field by field: the levels, zone and faction of the first 101
    // are gone.
    EXPECT_EQ(b.at(101), (BaselineRow{"Demo Pelts, again", {}, {}, {}, {}, {}}));  // an id met again replaces
    EXPECT_EQ(b.at(102), (BaselineRow{{}, {}, 3, {}, {}, {}}));                 // a minus sign does not fit
    EXPECT_EQ(b.at(103).name, "The \\");                                        // no unescaping
    EXPECT_EQ(b.at(104), (BaselineRow{{}, {}, {}, 12, {}, {}}));
    EXPECT_EQ(b.at(105), (BaselineRow{{}, {}, {}, {}, "Brightmeadow Vale", {}}));
    // The quoted "7" is not a bare number, so the search goes on and finds `questLevel = 9` inside
    // `altquestLevel`. The key text need not start a word.
    EXPECT_EQ(b.at(106).questLevel, 9);  // a later place of the same key text
    // The lone byte FF is not valid UTF-8 and becomes U+FFFD, while the valid two-byte character
    // before it is kept.
    EXPECT_EQ(b.at(107).name, "Caf\xC3\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(b.at(123), BaselineRow{});

    const Baseline full = parse_wayloft_quest_db(
        "questCatalog = { [7] = { name = \"Demo\", questLevel = 5, minLevel = 4, zoneId = 1, zone = \"Z\", faction = \"Horde\" } }");
    // With all six fields set, this row pins the positional order that the initialisers above rely
    // on: name, quest level, minimum level, zone id, zone name, faction.
    EXPECT_EQ(full.at(7), (BaselineRow{"Demo", 5, 4, 1, "Z", "Horde"}));
}

TEST(BaselineCatalog, NestedAndUnclosedRecords) {
    // Objectives keyed by numbers are records of their own. A record that
    // lacks its closing brace takes the records after it into its body
    // (its first fields win); they are still read as records too.
    const std::string text =
        "questCatalog = {\n"
        "  [200] = { name = \"Outer\", objectives = { [1] = { name = \"Obj\" }, [2] = {} } },\n"
        "  [300] = { [4] = { questLevel = 2 },\n"
        "  [400] = { name = \"After\" },\n"
        "}\n}\n";
    const Baseline b = parse_wayloft_quest_db(text);
    std::vector<std::int64_t> ids;
    for (const auto& [id, _] : b) ids.push_back(id);
    // Nested ids share one key space with the quests, so an objective numbered 1 becomes row 1
    // beside row 200.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 4, 200, 300, 400}));
    EXPECT_EQ(b.at(200).name, "Outer");
    EXPECT_EQ(b.at(1).name, "Obj");
    EXPECT_EQ(b.at(4).questLevel, 2);
    // The brace on the line of 300 closes record 4, so the body of 300 runs on past 400. It takes
    // level 2 from record 4 and the name "After" from 400.
    EXPECT_EQ(b.at(300), (BaselineRow{"After", 2, {}, {}, {}, {}}));
}

TEST(BaselineCatalog, SizeGate) {
    EXPECT_NO_THROW(validate_baseline_size(parse_wayloft_quest_db(catalog_of(4000))));
    // Caught by hand rather than with `EXPECT_THROW`, because the full message is compared,
    // including the loaded count and the minimum.
    try {
        validate_baseline_size(parse_wayloft_quest_db(catalog_of(3999)));
        FAIL() << "accepted";
    } catch (const GateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "BASELINE_CATALOG_TOO_SMALL: quest.lua loaded 3999 records (expected >=4000). Comparison rejected.");
    }
    // The second argument replaces the default minimum of 4000, and the bound is inclusive: three
    // records pass a minimum of three.
    EXPECT_NO_THROW(validate_baseline_size(parse_wayloft_quest_db(catalog_of(3)), 3));
    EXPECT_THROW(validate_baseline_size(Baseline{}, 1), GateError);
}

TEST(BaselineCatalog, LoadsFilesAndLetsReadFailuresThrough) {
    ScratchDir dir;
    write_file_atomic(dir / "quest.lua", catalog_of(4000));
    EXPECT_EQ(load_baseline(dir / "quest.lua").size(), 4000u);
    // A missing file must surface as a read failure and not pass for an empty catalogue.
    EXPECT_THROW(load_wayloft_quest_db(dir / "missing.lua"), IoError);
}

TEST(BaselineCatalog, ReadsTheGeneratedDemoCatalogue) {
    // Every generated record counts once, the edge records included.
    ScratchDir dir;
    // 3999 lies below the default minimum and still loads, since `load_wayloft_quest_db` leaves
    // the size check to its caller.
    for (const char* count : {"3999", "4200"}) {
        const auto lua = dir / (std::string(count) + ".lua");
        cachetest::fixturegen({"cache", (dir / count).string(), "--catalog", count, "--lua", lua.string()});
        EXPECT_EQ(load_wayloft_quest_db(lua).size(), static_cast<std::size_t>(std::stoi(count)));
    }
    const Baseline b = load_wayloft_quest_db(dir / "4200.lua");
    std::size_t empty = 0, unnamed = 0;
    for (const auto& [id, row] : b) {
        empty += row == BaselineRow{} ? 1 : 0;
        unnamed += row.name ? 0 : 1;
    }
    // A row with no fields has no name either, so it is counted in both totals: one record is
    // wholly empty and one other lacks only its name or more.
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(unnamed, 2u);
}
