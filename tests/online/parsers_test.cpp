/*
 * Feeds short Lua texts and fixture files to the text scanner and to the provider parsers built
 * around ids, then compares what comes back. The scanner tests fix how blocks, lists, numbers and
 * escapes are cut out of raw text; the parser tests fix which rows become records and how
 * repeated, broken or oversized values end. Several parser tests turn the whole result into JSON
 * and compare it with a literal, so an extra record or a stray null fails as surely as a wrong
 * value. Input that yields nothing is either refused with a ValueError or gives an empty result,
 * depending on the parser, and both outcomes are pinned.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/support/file_io.hpp"

using helmdeck::OrderedJson;

namespace {

std::string fixture(const std::string& name) {
    return helmdeck::read_file(std::string(HELMDECK_FIXTURES_DIR) + "/online/" + name);
}

// Turns a throw into a value: the message of a ValueError, or "accepted" when fn returns normally.
// One EXPECT_EQ then checks both that a refusal happened and how it is worded. An exception of
// another type passes through and fails the test.
template <class Fn>
std::string refusal(Fn fn) {
    try {
        fn();
    } catch (const helmdeck::ValueError& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace

TEST(TableBlock, EarliestDeclarationWithQuotedBracesSkipped) {
    using helmdeck::luascan::extract_table_block;
    struct Case {
        const char* text;
        const char* expected;  // nullptr: none
    };
    // The block is the text between the opening brace and its partner, blanks and comments
    // included. In the first row the brace in "a}" is quoted and does not close the table, and the
    // later names = {2} is not reached. In the third, questnames does not count as names, so the
    // result is "2".
    const Case cases[] = {
        {"x.names = { [1] = \"a}\" } names = {2}", " [1] = \"a}\" "},
        {"names   =\n{ {1}, {2} }", " {1}, {2} "},
        {"questnames = {1} names = {2}", "2"},
        {"names = 5", nullptr},
        {"names = { 1, 2", nullptr},
        {"nothing here", nullptr},
        {"names = { 'it''s' }", " 'it''s' "},
        {"names = { -- Don't edit\n 1 }", " -- Don't edit\n 1 "},
        {"names = { -- a } in a comment\n 1 }", " -- a } in a comment\n 1 "},
        {"names = { --[[ don't } \n ]] 1 }", " --[[ don't } \n ]] 1 "},
        {"names = { --[==[ ]] it's } ]==] 1 }", " --[==[ ]] it's } ]==] 1 "},
        {"names = { --[[ never closed } ", nullptr},
        {"names = { \"--\" }", " \"--\" "},
    };
    for (const auto& c : cases) {
        // The declaration is given as separate tokens, which is how the second row can have blanks
        // and a line break between names, = and the brace.
        const auto block = extract_table_block(c.text, {"names", "=", "{"});
        if (!c.expected) {
            EXPECT_FALSE(block.has_value()) << c.text;
        } else {
            // This has to be a fatal assertion, because the next line dereferences the optional.
            // It also ends the test, so later rows do not run after a failure here.
            ASSERT_TRUE(block.has_value()) << c.text;
            EXPECT_EQ(std::string(*block), c.expected) << c.text;
        }
    }
}

TEST(TopLevelSplit, KeepsQuotedCommasAndNestedLists) {
    // Four commas lie outside quotes and braces, which makes five pieces; the blank one after the
    // last comma is dropped, leaving four. Pieces are trimmed but keep their quotes, so a caller
    // can still tell the text "nil" from the bare word.
    const auto pieces = helmdeck::luascan::split_top_level(" \"a, b\" , {{1,2},{3}}, 'c,d',nil , ");
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0], "\"a, b\"");
    EXPECT_EQ(pieces[1], "{{1,2},{3}}");
    EXPECT_EQ(pieces[2], "'c,d'");
    EXPECT_EQ(pieces[3], "nil");
    // The empty middle piece has to stay: in rows whose fields are known by position, dropping it
    // would shift each later value by one.
    EXPECT_EQ(helmdeck::luascan::split_top_level("a,,b").size(), 3u);  // only a last empty piece is dropped
    // Commas and quotes in comments split nothing.
    const auto commented = helmdeck::luascan::split_top_level("1, --[[ it's, ]] 2, -- don't, \n 3");
    ASSERT_EQ(commented.size(), 3u);
    // The comment stays inside its piece, so whoever reads the piece has to step over it.
    EXPECT_EQ(commented[1], "--[[ it's, ]] 2");
}

TEST(DigitRuns, BeyondSixtyFourBitsIsAbsentNeverWrapped) {
    using helmdeck::luascan::to_int64;
    // The fallback 0 differs from both limits, so an absent result fails here too.
    EXPECT_EQ(to_int64("9223372036854775807").value_or(0), INT64_MAX);
    EXPECT_EQ(to_int64("-9223372036854775808").value_or(0), INT64_MIN);
    // One past the maximum, then 2 to the power of 64, which would come out as 0 if the digits
    // were allowed to wrap.
    EXPECT_FALSE(to_int64("9223372036854775808").has_value());
    EXPECT_FALSE(to_int64("18446744073709551616").has_value());
    // The whole text must be a number: a sign without digits or a trailing letter gives no value,
    // not a partial one.
    EXPECT_FALSE(to_int64("-").has_value());
    EXPECT_FALSE(to_int64("12a").has_value());
}

TEST(QuestieParser, RowsOfTheEdgeFixture) {
    const auto records = helmdeck::parse_questiedb_quest(fixture("questiedb_edge.lua"));
    // Fields without a value are left out instead of written as null. The Raw fields hold the Lua
    // text unparsed, so a missing list shows as the string "nil", and a level of -1 is kept as it
    // stands.
    const OrderedJson expected = OrderedJson::parse(R"({
      "101": {"name": "Plain Row Again", "questLevel": 6, "requiredLevel": 3, "startedByRaw": "{{11}}", "finishedByRaw": "{{12}}"},
      "102": {"questLevel": -1, "requiredLevel": -1, "startedByRaw": "nil", "finishedByRaw": "{{12}}"},
      "103": {"name": "Comma, Inside", "requiredLevel": 2, "startedByRaw": "{{1,2},{3}}", "finishedByRaw": "nil"},
      "104": {"name": "Escaped \"Quote\" Row", "questLevel": 7, "startedByRaw": "nil", "finishedByRaw": "nil", "preQuestSingleRaw": "{4711}"},
      "106": {"name": "Indented With Comma", "questLevel": 6, "requiredLevel": 4, "startedByRaw": "nil", "finishedByRaw": "nil"}
    })");
    EXPECT_EQ(helmdeck::records_to_json(records), expected);
    const auto crlf = helmdeck::parse_questiedb_quest(fixture("questiedb_crlf.lua"));
    // Checked fatally first, since at() throws for an id that is not there.
    ASSERT_EQ(crlf.count(7), 1u);
    EXPECT_EQ(crlf.at(7).name.value_or(""), "Crlf Row");
}

TEST(QuestieParser, RefusalsNameWhatIsMissing) {
    // Each stage has its own message. In the second text the only closing brace belongs to the
    // row, so the key table never ends. In the fifth the row runs over two lines and is not taken
    // as a row. In the last the closing brace sits inside a block comment that is never closed.
    const std::pair<const char*, const char*> cases[] = {
        {"[1] = {\"No Keys\"}", "questKeys declaration not found"},
        {"QuestieDB.questKeys = { ['name'] = 1,\n[1] = {\"x\"}", "questKeys table unterminated"},
        {"QuestieDB.questKeys = { }\n[1] = {\"x\"}", "questKeys empty"},
        {"QuestieDB.questKeys = { ['name'] = 1 }\n-- no rows", "no quest rows parsed from zozezodQuestDB"},
        {"QuestieDB.questKeys = { ['name'] = 1 }\n[1] = {\"x\",\n}", "no quest rows parsed from zozezodQuestDB"},
        {"QuestieDB.questKeys = { --[[ ['name'] = 1 }", "questKeys table unterminated"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(refusal([&] { helmdeck::parse_questiedb_quest(text); }), message) << text;
    // Quotes and brackets in the key table's comments do not hide its end.
    const auto commented = helmdeck::parse_questiedb_quest(
        "QuestieDB.questKeys = {\n  -- Don't reorder: the rows use these positions }\n"
        "  ['name'] = 1, --[[ the quest's title ]]\n  ['questLevel'] = 2, --[==[ {'x' ]==]\n}\n"
        "[5] = {\"Five\", 7}\n");
    // The key table maps names to positions: name is 1 and questLevel is 2, so {"Five", 7} gives
    // the name Five and level 7. The apostrophes and the braces in the comments would upset a scan
    // that did not skip them.
    ASSERT_EQ(commented.count(5), 1u);
    EXPECT_EQ(commented.at(5).name.value_or(""), "Five");
    EXPECT_EQ(commented.at(5).questLevel.value_or(0), 7);
    // A row of nothing but blanks still counts as a quest.
    EXPECT_EQ(helmdeck::parse_questiedb_quest("QuestieDB.questKeys = { ['name'] = 1 }\n[9] = { }").count(9), 1u);
}

TEST(EverythingQuestsParser, PackedValuesDecode) {
    struct Case {
        std::uint64_t value;
        std::optional<std::int64_t> source;
        const char* type;
        double x, y;
        bool dungeon;
    };
    // Read from the right, a value holds four digits of y, four of x, one of kind, then the
    // source. 1000123456789 splits into 1000, 1, 2345 and 6789: source 1000, kind 1 for NPC, x
    // 23.45, y 67.89. A kind of 5 or 6 is lowered by 4 to 1 or 2 and marks a dungeon entrance.
    const Case cases[] = {
        {1000123456789ull, 1000, "NPC", 23.45, 67.89, false},
        {1000523456789ull, 1000, "NPC", 23.45, 67.89, true},
        {2000223450000ull, 2000, "OBJECT", 23.45, 0, false},
        {2000623450000ull, 2000, "OBJECT", 23.45, 0, true},
        {300012345678ull, 300, nullptr, 12.34, 56.78, false},  // kind 0
        {1000912345678ull, 1000, nullptr, 12.34, 56.78, true}, // kind 9 lowered to 5: no type
        {0, std::nullopt, nullptr, 0, 0, false},
    };
    for (const auto& c : cases) {
        const auto p = helmdeck::decode_eq_turnin(c.value);
        EXPECT_EQ(p.sourceID, c.source) << c.value;
        // The null pointer has to be turned into nullopt before a std::string is built from it, as
        // constructing one from null is undefined.
        EXPECT_EQ(p.entityType, c.type ? std::optional<std::string>(c.type) : std::nullopt) << c.value;
        // The coordinates are hundredths, which binary doubles cannot all hold exactly, so a few
        // units of rounding are allowed.
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.value;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.value;
        EXPECT_EQ(p.dungeonEntrance, c.dungeon) << c.value;
    }
}

TEST(EverythingQuestsParser, NamesGatesAndTurnInsOfTheEdgeFixtures) {
    // Texts are looked up by role. The junk under "sources" must neither add records nor cause a
    // refusal.
    const auto records = helmdeck::parse_everythingquests(
        {{"available", fixture("eq_available_edge.lua")}, {"turnin", fixture("eq_turnin_edge.lua")}, {"sources", "junk"}});
    std::vector<helmdeck::QuestId> ids;
    for (const auto& [qid, _] : records) ids.push_back(qid);
    // 1415 and 1416 are map ids inside a per-map row, 506 has no value, 507 is malformed.
    EXPECT_EQ(ids, (std::vector<helmdeck::QuestId>{501, 502, 503, 504, 505}));
    const auto& named = records.at(501);
    EXPECT_EQ(named.name.value_or(""), "Named Only");
    // A name alone is enough for a record; the levels and turn-ins stay unset instead of becoming
    // 0 or an empty list.
    EXPECT_FALSE(named.questLevel || named.minLevel || named.turnin);
    EXPECT_EQ(records.at(503).name.value_or(""), "Brace } in \"name\"");  // escapes stand for their characters
    const auto& gated = records.at(502);
    EXPECT_EQ(gated.minLevel.value_or(0), 10);
    EXPECT_EQ(gated.questLevel.value_or(0), 12);
    ASSERT_TRUE(gated.turnin.has_value());
    ASSERT_EQ(gated.turnin->size(), 2u);
    EXPECT_FALSE((*gated.turnin)[0].dungeonEntrance);
    EXPECT_TRUE((*gated.turnin)[1].dungeonEntrance);
    EXPECT_FALSE(records.at(504).minLevel.has_value());  // a gate beyond 64 bits
    ASSERT_TRUE(records.at(505).turnin.has_value());
    ASSERT_EQ(records.at(505).turnin->size(), 3u);  // both maps' values, in order
    EXPECT_EQ((*records.at(505).turnin)[0].entityType.value_or(""), "OBJECT");
    EXPECT_EQ((*records.at(505).turnin)[1].sourceID.value_or(0), 3000);
    // A point without a source is still kept in the list, so the size of 3 counts it.
    EXPECT_FALSE((*records.at(505).turnin)[2].sourceID.has_value());

    const OrderedJson point = helmdeck::to_json((*gated.turnin)[0]);
    // mapID is written as null here, not left out, and the coordinates are already percentages,
    // not the packed hundredths.
    EXPECT_EQ(point, OrderedJson::parse(R"({"sourceID":1000,"entityType":"NPC","mapID":null,"x":23.45,"y":67.89,
        "coordinateSpace":"UIMAP_PERCENT","status":"REFERENCE_ONLY","dungeonEntrance":false})"));
}

TEST(EverythingQuestsParser, LaterRowsOfAnIdReplaceEarlierOnesInIdOrder) {
    // Repeats are settled in text order, while the result is walked in id order: 9 is written
    // first but 3 comes out first. An empty later row also replaces, which is why 4 vanishes
    // although its earlier row had a point.
    const auto records = helmdeck::parse_everythingquests(
        {{"available", "EQ.names = { [9] = \"first\", [3] = \"three\", [9] = \"second\" }\n"
                       "EQ.gates = { [3] = 1012000000000, [3] = 2030000000000 }"},
         {"turnin", "EQ.turnin = { [9] = {1000123456789}, [4] = {1000123456789}, [4] = {} }"}});
    std::vector<helmdeck::QuestId> ids;
    for (const auto& [qid, _] : records) ids.push_back(qid);
    EXPECT_EQ(ids, (std::vector<helmdeck::QuestId>{3, 9}));  // 4's last row is empty
    EXPECT_EQ(records.at(9).name.value_or(""), "second");
    // A gate packs both levels above nine lower digits: 2030000000000 gives 20 and 30, where the
    // replaced 1012000000000 would have given 10 and 12.
    EXPECT_EQ(records.at(3).minLevel.value_or(0), 20);
    EXPECT_EQ(records.at(3).questLevel.value_or(0), 30);
    EXPECT_TRUE(records.at(9).turnin.has_value());
}

TEST(LuaTextUnescape, EscapesStandForTheirCharacters) {
    const struct {
        const char* written;
        const char* text;
    } cases[] = {
        {"plain", "plain"},
        {R"(Demo \"Quoted\" Errand)", "Demo \"Quoted\" Errand"},
        {R"(it\'s a \\ path)", "it's a \\ path"},
        {R"(a\tb\nc)", "a\tb\nc"},
        {R"(\65\066\0671)", "ABC1"},
        {R"(\65\066c)", "ABc"},
        {R"(\x41\x6a)", "Aj"},
        {R"(\u{17E}\u{1F600})", "\xC5\xBE\xF0\x9F\x98\x80"},
        {"a\\z  \n  b", "ab"},
        {"line\\\nnext", "line\nnext"},
        // What Lua refuses is kept as written.
        {R"(\q \x4 \256 \u{110000} \u{} end\)", R"(\q \x4 \256 \u{110000} \u{} end\)"},
        {R"(\300 big)", R"(\300 big)"},
        {R"(trailing \)", R"(trailing \)"},
    };
    for (const auto& c : cases) EXPECT_EQ(helmdeck::luascan::unescape_lua_text(c.written), c.text) << c.written;
}

TEST(EverythingQuestsParser, NothingFoundIsRefused) {
    // No texts, tables without usable rows, and names filed under a role that is not searched for
    // them all end in the same refusal.
    const std::map<std::string, std::string> cases[] = {
        {},
        {{"available", "EQ.names = { }"}, {"turnin", "EQ.turnin = { [5] = {} }"}},
        {{"sources", "EQ.names = { [1] = \"only under another key\" }"}},
    };
    for (const auto& texts : cases)
        EXPECT_EQ(refusal([&] { helmdeck::parse_everythingquests(texts); }), "EverythingQuests parse produced no quests");
}

TEST(GenericParser, FieldRules) {
    const auto records = helmdeck::parse_generic_records(
        "[1] = { name = \"A\", questLevel = 5 }\n"
        "[2] = { level = \"7\", level = 8, level = \"9\" }\n"
        "[3] = { x = 1, x = 2 }\n"
        "[4] = { t = \"a\", t = \"b\" }\n"
        "[5] = { a = 1, [6] = { b = 2 } }\n"
        "[7] = { x = 1.5, y = 2 }\n"
        "[9] = { a = 99999999999999999999, b = -1 }\n"
        "[10] = { }\n"
        "[11] = { note = \"k = 5\" }\n"
        "[3] = { z = 3 }\n"
        "[8] = { a = 1");
    // In row 2 the number 8 wins over the texts on either side; in row 4 the first text stays. The
    // second [3] replaces the first entirely, so no x remains. Row 5 also collects b from the
    // nested row 6, which is a record of its own. The fraction, the oversized number, the empty
    // row 10 and the unclosed row 8 leave nothing behind.
    const OrderedJson expected = OrderedJson::parse(R"({
      "1": {"name": "A", "questLevel": 5},
      "2": {"level": 8},
      "3": {"z": 3},
      "4": {"t": "a"},
      "5": {"a": 1, "b": 2},
      "6": {"b": 2},
      "7": {"y": 2},
      "9": {"b": -1},
      "11": {"note": "k = 5"}
    })");
    EXPECT_EQ(helmdeck::records_to_json(records), expected);
    // Finding no rows is a normal empty result here, not a ValueError.
    EXPECT_TRUE(helmdeck::parse_generic_records("no records { at all }").empty());
    // A quote in a comment opens no text; names in comments set nothing.
    const auto commented = helmdeck::parse_generic_records(
        "-- Don't edit by hand\n"
        "[1] = { name = \"A\", -- the quest's name; level = 3\n questLevel = 5 }\n"
        "--[[ it's [2] = { name = \"B\" } ]]\n"
        "[3] = { --[==[ ' ]] ]==] minLevel = 2 }\n");
    EXPECT_EQ(helmdeck::records_to_json(commented), OrderedJson::parse(R"({
      "1": {"name": "A", "questLevel": 5},
      "3": {"minLevel": 2}
    })"));
}

TEST(MarkerParser, RowsOfTheEdgeFixture) {
    const auto records = helmdeck::parse_marker_records(fixture("markers_edge.lua"));
    // Unlike the QuestieDB records, these write fields without a value as null, so the literal
    // must list them all.
    const OrderedJson expected = OrderedJson::parse(R"({
      "801": {"name": "Marked \"One\"", "waypoint": {"mapID": 1415, "x": 41.25, "y": 62.5, "coordinateSpace": "UIMAP_PERCENT"},
              "pickupNpc": 3001, "faction": "Alliance", "minLevel": 7},
      "802": {"name": "Spans Lines", "waypoint": {"mapID": 1416, "x": 10.0, "y": 20.0, "coordinateSpace": "UIMAP_PERCENT"},
              "pickupNpc": null, "faction": "Horde-Only", "minLevel": null},
      "805": {"name": null, "waypoint": {"mapID": 1415, "x": 5.0, "y": 6.0, "coordinateSpace": "UIMAP_PERCENT"},
              "pickupNpc": null, "faction": null, "minLevel": null}
    })");
    EXPECT_EQ(helmdeck::records_to_json(records), expected);
    EXPECT_TRUE(helmdeck::parse_marker_records("[1] = { mapID = 1, x = 2, y = 3, }").empty());
}

TEST(BuildsParser, RowsOfTheEdgeFixture) {
    const auto records = helmdeck::parse_wowforever_builds(fixture("builds_edge.lua"));
    // Two kinds of unknown place stay distinct: null when there is no place, and x and y of -1
    // when a zone is named without a position. Quest 901 naming itself as prereq is passed through
    // unchanged.
    const OrderedJson expected = OrderedJson::parse(R"({
      "901": {"name": "Builds First", "questLevel": 12, "minLevel": 10, "faction": "Alliance", "xp": 850,
              "prereq": 901, "next": 903,
              "startAt": {"zone": "Demo Vale", "x": 41.5, "y": 62.25},
              "turnInAt": {"zone": "Demo Vale", "x": -1.0, "y": -1.0}},
      "902": {"name": "Builds Second", "questLevel": 13, "minLevel": 11, "faction": "Horde", "xp": 900,
              "prereq": 901, "next": 903, "startAt": null, "turnInAt": null},
      "905": {"name": "Huge Level", "questLevel": null, "minLevel": 1, "faction": "Both", "xp": null,
              "prereq": null, "next": null, "startAt": null, "turnInAt": null}
    })");
    EXPECT_EQ(helmdeck::records_to_json(records), expected);
}

TEST(BuildsParser, FieldsOnlyWithinTheWindowAfterTheHead) {
    const std::string head = "{ id = 1, title = \"T\", slug = \"t\", level = 2, req = 1, side = \"Horde\"";
    // The field ends 3491 characters past the head and is still read. With 3500 blanks it only
    // begins at 3500 and is ignored, yet the row itself survives, or at(1) below would throw.
    const auto near = helmdeck::parse_wowforever_builds(head + std::string(3480, ' ') + "needsId = 7");
    EXPECT_EQ(near.at(1).prereq.value_or(0), 7);
    const auto far = helmdeck::parse_wowforever_builds(head + std::string(3500, ' ') + "needsId = 7");
    EXPECT_FALSE(far.at(1).prereq.has_value());
}
