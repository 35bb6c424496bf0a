// The EverythingQuests decoder: packed pins and gates, the table forms of
// the three files, and a snapshot folder read whole or in part.
#include <gtest/gtest.h>

#include "helmdeck/discovery/eq_decode.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// The fixture folder is read in place; partial and damaged folders are built in a ScratchDir
// instead.
const std::filesystem::path EQ_DIR = std::filesystem::path(HELMDECK_FIXTURES_DIR) / "discovery" / "eq";

}  // namespace

// From the low end, a pin holds four digits of y, four of x, one digit of kind, and the entity id
// in whatever remains. So 1234145671234 splits into 1234, 1, 4567 and 1234, which is NPC 1234 at x
// 0.4567 and y 0.1234.
TEST(EqDecode, PackedPins) {
    struct Case {
        std::uint64_t value;
        // With the shift on, kinds 5, 6 and 9 lose four and the pin is marked as a dungeon
        // entrance. 4321512009876 has kind 5, so it becomes NPC:4321 with the shift and stays
        // KIND5:4321 without it. Kind 1 passes through the shift unchanged.
        bool shift;
        EqPin pin;
    };
    // The last row is the largest 64-bit value, whose id 18446744073 does not fit in 32 bits. Kind
    // 3 with id 0 gets the name drop-location in place of a number.
    const Case cases[] = {
        {1234145671234, true, {"NPC:1234", 1, 1234, 0.4567, 0.1234, false}},
        {4321512009876, true, {"NPC:4321", 1, 4321, 0.12, 0.9876, true}},
        {4321512009876, false, {"KIND5:4321", 5, 4321, 0.12, 0.9876, false}},
        {7620001000, true, {"OBJECT:7", 2, 7, 0.2, 0.1, true}},
        {300000000, false, {"ITEM:drop-location", 3, 0, 0, 0, false}},
        {2299999999, false, {"OBJECT:2", 2, 2, 0.9999, 0.9999, false}},
        {900000000, true, {"KIND5:0", 5, 0, 0, 0, true}},
        {900000000, false, {"KIND9:0", 9, 0, 0, 0, false}},
        {18446744073709551615ull, false, {"KIND7:18446744073", 7, 18446744073, 0.0955, 0.1615, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_pin(c.value, c.shift), c.pin) << c.value << " shift " << c.shift;
}

// From the low end, a gate holds four digits of classes, four of races, one of flags and two of
// quest level; the rest is the required level. 1012100771024 reads as 10, 12, 1, 0077 and 1024.
// The level is thus the value divided by 10^11, which gives 184467440 for the largest input.
TEST(EqDecode, PackedGates) {
    EXPECT_EQ(decode_gate(1012100771024), (EqGate{10, 12, 1, 77, 1024}));
    EXPECT_EQ(decode_gate(0), (EqGate{}));
    EXPECT_EQ(decode_gate(600000000000), (EqGate{6, 0, 0, 0, 0}));
    // No upper bound on the required level.
    EXPECT_EQ(decode_gate(18446744073709551615ull).requiredLevel, 184467440);
}

TEST(EqDecode, PinTableRowsAndSkips) {
    // A repeated key replaces what came before and is not merged: row 1 first has maps 10 and 11
    // but ends with map 20 alone, and map 10 of row 3 keeps the 2. Rows 2 and 4 leave no entry. In
    // row 6 the number too long for 64 bits is dropped while the 4 beside it stays.
    const RawPinTable table = parse_pin_table(R"(
        [1] = { [10] = { 5, 6 }, [11] = {7} },
        [2] = { [10] = { 8 } -- a comment
        },
        [3] = { [10] = { 1 }, [10] = { 2 } },
        [4] = { },
        [5] = { [10] = { "text" } },
        [6] = { [12] = { 99999999999999999999999, 4 } },
        [1] = { [20] = { 9 } },
    )");
    const RawPinTable expected{
        {1, {{20, {9}}}},
        {3, {{10, {2}}}},
        {5, {{10, {}}}},  // no digit run: an empty list
        {6, {{12, {4}}}},
    };
    EXPECT_EQ(table, expected);
}

TEST(EqDecode, AvailableFileTables) {
    const EqAvailable a = parse_eq_available(read_file(EQ_DIR / "QuestAvailable_Zozezod.lua"));
    ASSERT_EQ(a.starts.count(100), 1u);
    const PerMap<std::uint64_t> starts100{{1411, {1234145671234}}, {1413, {31141245000, 4321512009876}}};
    EXPECT_EQ(a.starts.at(100), starts100);  // file order of the maps, values undecoded
    EXPECT_EQ(a.starts.count(102), 0u);      // the commented row
    EXPECT_EQ(a.gates.at(100), (EqGate{10, 12, 1, 77, 1024}));
    EXPECT_EQ(a.gates.count(104), 0u);  // a braced gate is no gate
    // Escapes are not resolved: the backslashes of the Lua string stay in the name.
    EXPECT_EQ(a.names.at(100), R"(Sarkoth's \"Revenge\")");
    EXPECT_EQ(a.names.at(101), "Braces {in} a title");
    EXPECT_EQ(a.preOr.at(100), (std::vector<QuestId>{300}));
    EXPECT_EQ(a.preOr.at(101), (std::vector<QuestId>{301, 302, 303}));
    // Lists keep their order and are not sorted, so 100 stands before 99.
    EXPECT_EQ(a.preAll.at(100), (std::vector<QuestId>{100, 99}));
    EXPECT_EQ(a.excl.at(100), (std::vector<QuestId>{500}));
    EXPECT_EQ(a.chain.at(100), (std::vector<QuestId>{300}));
    EXPECT_EQ(a.chain.at(101), (std::vector<QuestId>{300, 301}));
    // An empty list is still an entry; at() would throw if the row had been dropped.
    EXPECT_EQ(a.chain.at(103), (std::vector<QuestId>{}));
    EXPECT_EQ(a.parent.at(101), 77);
    EXPECT_EQ(a.skill.at(100), (std::vector<QuestId>{185, 75}));
    EXPECT_EQ(a.minRep.at(100), (std::vector<QuestId>{72, 3000}));
    EXPECT_EQ(a.maxRep.at(101), (std::vector<QuestId>{1}));  // the run beyond 64 bits is left out
}

TEST(EqDecode, TableBodiesByWholeNameWithoutRoot) {
    // No root table: the whole text is read; "npcnames" and "prefix" are not
    // the tables "names" and "pre".
    const EqAvailable a = parse_eq_available(R"(
        npcnames = { [1] = "wrong" }
        prefix = { [1] = { 9 } }
        names = { [1] = "right" }
        pre = { [1] = { 2 } }
        gates = { [1] = 1012100771024 }
    )");
    // The longer names stand before the real tables, so a plain substring search would give
    // "wrong" here and {9} for preOr.
    EXPECT_EQ(a.names, (std::map<QuestId, std::string>{{1, "right"}}));
    EXPECT_EQ(a.preOr, (IdLists{{1, {2}}}));
    EXPECT_EQ(a.gates.size(), 1u);
    EXPECT_TRUE(parse_eq_available("nothing here").names.empty());
}

TEST(EqDecode, SnapshotFolders) {
    const EqSnapshot s = load_eq_snapshot(EQ_DIR);
    ASSERT_EQ(s.starts.count(100), 1u);
    // Index 1 is the second map in file order, 1413, and its second pin is 4321512009876. Its kind
    // 5 is kept as it stands.
    EXPECT_EQ(s.starts.at(100)[1].second[1].entity, "KIND5:4321");  // starts take no shift
    const PerMap<EqPin> turnin100{{1413, {decode_pin(4321512009876)}}};
    EXPECT_EQ(s.turnins.at(100), turnin100);
    // The same packed value is a dungeon entrance as a turn-in, because decode_pin shifts by
    // default.
    EXPECT_TRUE(s.turnins.at(100)[0].second[0].dungeonEntrance);
    EXPECT_EQ(s.turnins.at(101)[0].second.size(), 1u);
    EXPECT_EQ(s.starts.at(103)[0].second[0].entity, "ITEM:drop-location");
    EXPECT_EQ(s.npcNames, (std::map<std::int64_t, std::string>{{1234, "Gornek"}, {4321, R"(Zureetha \"Fargaze\")"}}));
    EXPECT_EQ(s.objectNames, (std::map<std::int64_t, std::string>{{2, "Wanted Poster"}}));
    EXPECT_EQ(s.parent.at(101), 77);

    ScratchDir dir;
    dir.write("only/QuestTurnIn_Zozezod.lua", read_file(EQ_DIR / "QuestTurnIn_Zozezod.lua"));
    const EqSnapshot only = load_eq_snapshot(dir / "only");
    EXPECT_EQ(only.turnins.size(), 3u);
    // A file absent from the folder leaves its tables empty and raises no error.
    EXPECT_TRUE(only.starts.empty() && only.gates.empty() && only.names.empty() && only.preOr.empty() &&
                only.preAll.empty() && only.excl.empty() && only.chain.empty() && only.parent.empty() &&
                only.npcNames.empty() && only.objectNames.empty());

    // Undecodable bytes are replaced, not refused.
    dir.write("bad/QuestAvailable_Zozezod.lua", "names = { [5] = \"caf\xe9\" }");
    // A lone 0xE9 byte is not valid UTF-8, so it becomes U+FFFD, whose three bytes are EF BF BD.
    EXPECT_EQ(load_eq_snapshot(dir / "bad").names.at(5), "caf\xEF\xBF\xBD");
}

TEST(EqDecode, SnapshotJsonForm) {
    const OrderedJson j = to_json(load_eq_snapshot(EQ_DIR));
    // A list of one id is written as a bare number, a longer one as an array, so readers of this
    // form must accept both.
    EXPECT_EQ(j["chain"]["100"], 300);
    EXPECT_EQ(j["chain"]["101"], OrderedJson::array({300, 301}));
    // Map ids become text keys here. The pin is 31141245000, whose x digits are 4124.
    EXPECT_EQ(j["starts"]["100"]["1413"][0]["x"], 0.4124);
    // Comparing the dumped text also fixes the order of the members, which a comparison by key
    // would not show.
    EXPECT_EQ(j["gates"]["100"].dump(),
              R"({"requiredLevel":10,"questLevel":12,"specialFlags":1,"requiredRaces":77,"requiredClasses":1024})");
}
