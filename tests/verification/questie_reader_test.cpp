// The QuestieDB reader over small hand-written files: rows, cells, the
// value readers and what it skips.

#include <gtest/gtest.h>

#include "helmdeck/verification/evidence/questie_reader.hpp"

namespace helmdeck {
namespace {

using namespace questie;

// Positions are 1-based and name the cell of a row that holds each field, so the rows in these
// tests must follow this order: 'objectives' is the seventh cell and 'preQuestSingle' the tenth.
// requiredClasses is left out on purpose of the first test, which checks that an undeclared field
// reads as absent.
const char* const kQuestKeys =
    "QuestieDB.questKeys = {\n"
    "  ['name'] = 1, -- string\n"
    "  ['startedBy'] = 2,\n"
    "  ['finishedBy'] = 3,\n"
    "  ['requiredLevel'] = 4,\n"
    "  ['questLevel'] = 5,\n"
    "  ['requiredRaces'] = 6,\n"
    "  ['objectives'] = 7,\n"
    "  ['triggerEnd'] = 8,\n"
    "  ['sourceItemId'] = 9,\n"
    "  ['preQuestSingle'] = 10,\n"
    "}\n";

// The rows go between the opening and closing lines of the data block. Each argument must end with
// a newline, or the closing "}]]" would land on the last row's line and become trailing text,
// which makes the reader skip that row.
std::string quest_file(const std::string& rows) { return std::string(kQuestKeys) + "QuestieDB.questData = [[return {\n" + rows + "}]]\n"; }

TEST(QuestieReader, ReadsEveryFieldOfAQuestRow) {
    // The ten cells follow kQuestKeys in order. The name holds escaped quotes, braces and a comma,
    // so a reader that split on raw commas or counted quoted braces would shift every later field.
    const auto quests = parse_questie_full(quest_file(
        "[42] = {\"A \\\"Quoted\\\" {brace}, name\",{{100,101},{200},{300}},{{110}},5,7,77,{{{5000,2,\"x\"},{5001}},{{6000,1}},{{7000,4}}},{\"Reach\",{[12]={{50.5,60},{-1,-1}}}},8000,{11,-12}},\n"));
    ASSERT_EQ(quests.size(), 1u);
    const QuestieQuestFacts& q = *quests.find(42);
    EXPECT_EQ(q.name, "A \"Quoted\" {brace}, name");
    EXPECT_EQ(q.startedBy, (EntityGroup{{100, 101}, {200}, {300}}));
    // An entity group has three lists. The cell {{110}} fills the first and leaves the other two
    // empty.
    EXPECT_EQ(q.finishedBy, (EntityGroup{{110}, {}, {}}));
    EXPECT_EQ(q.requiredLevel, 5);
    EXPECT_EQ(q.questLevel, 7);
    EXPECT_EQ(q.requiredRaces, 77);
    // Only the leading number of each entry is kept: {5000,2,"x"} gives 5000, and its 2 and "x"
    // are dropped.
    EXPECT_EQ(q.objectives, (ObjectiveLists{{5000, 5001}, {6000}, {7000}}));
    // The flag follows from the objectives cell: it is false here because the cell is filled, and
    // true where that cell is nil.
    EXPECT_FALSE(q.autoComplete);
    ASSERT_EQ(q.triggerSpawns.zones.size(), 1u);
    EXPECT_EQ(q.triggerSpawns.zones[0].first, 12);
    // The pair {-1,-1} is kept as it stands; the reader does not filter it out as a coordinate
    // outside the map.
    EXPECT_EQ(q.triggerSpawns.zones[0].second, (std::vector<SpawnPair>{{50.5, 60}, {-1, -1}}));
    EXPECT_EQ(q.sourceItemId, 8000);
    EXPECT_EQ(q.preQuestSingle, (std::vector<std::int64_t>{11, -12}));
    EXPECT_FALSE(q.requiredClasses);  // not declared: "nil"
}

TEST(QuestieReader, SkipsWhatIsNotAWholeRowAndLetsTheLaterRowWin) {
    // Each row is a case of its own. Row 1 is commented out, row 3 runs over two lines, row 4 has
    // text after its comma and the last id exceeds 64 bits, so all four are dropped. Row 5 stays
    // despite its indent, missing comma, trailing spaces and carriage return.
    const auto quests = parse_questie_full(quest_file(
        "-- [1] = {\"comment\"},\n"
        "[2] = {\"first\",nil,nil,1,1},\n"
        "[3] = {\"split\",\n nil,nil,1,1},\n"
        "[4] = {\"four\",nil,nil,1,1}, trailing\n"
        "  [5]={\"five\"}  \r\n"
        "[2] = {\"second\",nil,nil,2,2},\n"
        "[99999999999999999999] = {\"huge id\"},\n"));
    std::vector<std::int64_t> ids;
    for (const auto& [id, q] : quests) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 5}));
    // Id 2 appears twice, and both its name and its level come from the second row.
    EXPECT_EQ(quests.find(2)->name, "second");
    EXPECT_EQ(quests.find(2)->questLevel, 2);
    EXPECT_EQ(quests.find(5)->name, "five");
}

TEST(QuestieReader, ShortRowsAndNilObjectives) {
    // Row 7 stops after two cells, while row 8 spells out nil in its seventh cell, the objectives.
    // Both must come out the same way.
    const auto quests = parse_questie_full(quest_file("[7] = {\"short\",{{1}}},\n[8] = {\"auto\",nil,nil,1,1,0,nil},\n"));
    const QuestieQuestFacts& shorter = *quests.find(7);
    EXPECT_FALSE(shorter.questLevel);
    EXPECT_TRUE(shorter.preQuestSingle.empty());
    EXPECT_TRUE(shorter.autoComplete);  // a position beyond the row reads "nil"
    const QuestieQuestFacts& automatic = *quests.find(8);
    EXPECT_TRUE(automatic.autoComplete);
    EXPECT_EQ(automatic.objectives, ObjectiveLists{});
}

TEST(QuestieReader, DeclarationForms) {
    struct Case {
        const char* text;
        std::size_t keys;
    };
    // A count of 0 means that nothing was accepted from the text, whether its form, its name or
    // its number is at fault.
    const Case cases[] = {
        {"QuestieDB.questKeys = { ['name'] = 1, ['questLevel'] = 2 }", 2},
        {"QuestieDB.questKeys={['name']=1}", 1},
        {"QuestieDB.questKeys = { [\"name\"] = 1 }", 0},           // double-quoted names are not recognised
        {"QuestieDB.questKeys = { ['name'] = 1", 0},               // never closes
        {"QuestieDB.npcKeys = { ['name'] = 1 }", 0},               // another declaration
        {"QuestieDB.questKeys = { ['a'] = 99999999999999999999 }", 0},  // beyond 64 bits
    };
    for (const Case& c : cases) EXPECT_EQ(_declared_keys(c.text, "questKeys").size(), c.keys) << c.text;
    // Without declared positions no cell can be assigned, so even a well-formed row yields no
    // quest.
    EXPECT_TRUE(parse_questie_full("QuestieDB.questKeys = { [\"name\"] = 1 }\n[1] = {\"x\"},\n").empty());
}

TEST(QuestieReader, SplitTopKeepsQuotedAndNestedCommas) {
    // The outer parentheses belong to the raw string literal, not to the input. Cells are trimmed,
    // an escaped quote does not end its string, and the comma after nil leaves an empty last cell.
    EXPECT_EQ(_split_top(R"( "a,b" , {1,{2,3}}, [4,5], 'c\',d' ,nil, )"),
              (std::vector<std::string_view>{"\"a,b\"", "{1,{2,3}}", "[4,5]", "'c\\',d'", "nil", ""}));
    // An unclosed quote makes the rest one cell.
    EXPECT_EQ(_split_top("1,\"open,2,3"), (std::vector<std::string_view>{"1", "\"open,2,3"}));
}

TEST(QuestieReader, ValueReaders) {
    // The backslash goes only before a quote: \' and \" become plain quotes, while \n stays as two
    // characters.
    EXPECT_EQ(_lua_string(R"( "it\'s \"x\" \n" )"), std::optional<std::string>(R"(it's "x" \n)"));
    EXPECT_FALSE(_lua_string("'single'"));
    EXPECT_FALSE(_lua_string("nil"));
    EXPECT_EQ(_lua_int(" -12 "), -12);
    EXPECT_FALSE(_lua_int("1.5"));
    EXPECT_FALSE(_lua_int("99999999999999999999"));
    EXPECT_FALSE(_lua_int("-"));
    // Numbers are gathered from any depth into one flat list, and even digits inside a quoted
    // string count, so "7x" adds 7.
    EXPECT_EQ(_lua_ints("{1,{2,-3},\"7x\"}"), (std::vector<std::int64_t>{1, 2, -3, 7}));
    // A number beyond 64 bits is left out alone; its neighbours 5 and 6 survive.
    EXPECT_EQ(_lua_ints("{5, 99999999999999999999, 6}"), (std::vector<std::int64_t>{5, 6}));
    EXPECT_TRUE(_lua_ints("nil").empty());
    // The leading nil keeps its place as an empty list, so 4 stays in the second group.
    EXPECT_EQ(_entity_group("{nil,{4}}"), (EntityGroup{{}, {4}, {}}));
    EXPECT_EQ(_entity_group("7"), EntityGroup{});
}

TEST(QuestieReader, SpawnsTable) {
    struct Case {
        const char* cell;
        std::vector<std::pair<std::int64_t, std::vector<SpawnPair>>> zones;
    };
    // An empty block or a plain number after a zone id gives no zone at all. When zone 12 comes
    // twice, the later pairs {7,8} replace {1,2} and 12 still stands ahead of 14.
    const Case cases[] = {
        {"{[12]={{1.5,2},{ 3 , 4 }},[13]={}}", {{12, {{1.5, 2}, {3, 4}}}}},
        {"{[12]={{-1,-1}}}", {{12, {{-1, -1}}}}},
        {"{[12]={{1..2,3},{.,4},{5,6}}}", {{12, {{5, 6}}}}},  // malformed numbers skip their pair
        {"{[12]={{1,2}},[14]={{3,4}},[12]={{7,8}}}", {{12, {{7, 8}}}, {14, {{3, 4}}}}},
        {"{[12]= 5,[13]={{1,2}}}", {{13, {{1, 2}}}}},
        {"{[12]={{1,2}", {}},  // never closes
        {"{[99999999999999999999]={{1,2}}}", {}},
        {"{[12]={\"}\",{1,2}}}", {{12, {{1, 2}}}}},  // a quoted brace does not close the block
    };
    for (const Case& c : cases) EXPECT_EQ(_spawns(c.cell).zones, c.zones) << c.cell;
    // Nesting deeper than the limit is not a spawn block.
    std::string deep = "{[1]=";
    // The bound is inclusive, so this opens one brace more than the limit even before the pair
    // adds its own. The second loop closes them all, which leaves depth as the only reason to
    // reject the text.
    for (int i = 0; i <= MAX_SPAWN_DEPTH; ++i) deep += "{";
    deep += "{1,2}";
    for (int i = 0; i <= MAX_SPAWN_DEPTH; ++i) deep += "}";
    EXPECT_TRUE(_spawns(deep + "}").zones.empty());
    EXPECT_FALSE(_balanced_from("x{}", 0));
    // The result is the index of the closing brace itself: the one at index 2 is quoted, so the
    // match is at 4.
    EXPECT_EQ(_balanced_from("{'}'}", 0), 4u);
}

TEST(QuestieReader, EntityRowsByRequestedKind) {
    const std::string text =
        "QuestieDB.npcKeys = { ['name'] = 1, ['spawns'] = 2, ['zoneID'] = 3, ['drops'] = 4 }\n"
        "[10] = {\"Herald\",{[9415]={{30.5,40.25}}},9415,{1,2}},\n"
        "[11] = {'Single quoted',nil,x},\n";
    // The name is read although it is not requested. Row 11 shows the failing side: a
    // single-quoted name, a nil spawns cell and x for a number leave each field empty but keep the
    // row.
    const auto rows = parse_questie_spawns(text, "npcKeys",
                                           {{"spawns", EntityFieldKind::spawns},
                                            {"zoneID", EntityFieldKind::integer},
                                            {"drops", EntityFieldKind::ints}});
    ASSERT_EQ(rows.size(), 2u);
    const QuestieEntityRow& herald = *rows.find(10);
    EXPECT_EQ(herald.name, "Herald");
    EXPECT_EQ(herald.spawns("spawns").zones.size(), 1u);
    EXPECT_EQ(herald.integer("zoneID"), 9415);
    EXPECT_EQ(herald.ints("drops"), (std::vector<std::int64_t>{1, 2}));
    const QuestieEntityRow& other = *rows.find(11);
    EXPECT_FALSE(other.name);
    EXPECT_TRUE(other.spawns("spawns").empty());
    EXPECT_FALSE(other.integer("zoneID"));
    // The rows are the same, but the text declares no objectKeys, so nothing is returned.
    EXPECT_TRUE(parse_questie_spawns(text, "objectKeys", {{"spawns", EntityFieldKind::spawns}}).empty());
}

}  // namespace
}  // namespace helmdeck
