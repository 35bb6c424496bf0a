/*
 * Feeds small Lua texts to the readers of the quest catalogue, packed endpoints, solo policy and
 * zone tables, and checks the records they produce. Most tests use the text variants of the
 * readers, while nonexistent paths show how a missing file is treated: the catalogue throws, the
 * solo policy and zone tables come back empty. The zone lookups run on a GameDataSnapshot filled
 * by hand from parsed zone tables. Where an error message is compared in full, its wording and
 * position are part of the expected behaviour.
 */
#include <gtest/gtest.h>

#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/gamedata/game_data.hpp"

using namespace helmdeck;

namespace {

// The marker also appears in a comment and inside a string ahead of the real table, and neither
// may be taken for the catalogue.
TEST(CatalogReader, RecordsAndTheirFields) {
    const std::string text = R"(-- questCatalog = { [1] = "in a comment" }
local s = "questCatalog = {"
addon.questCatalog = {
  [101] = { name = "Wolves", questLevel = 5, minLevel = 3, faction = "Alliance", raceMask = 4294967373,
            classMask = 1024, prereqs = "{100, 99}", zone = "Elwynn", zoneId = 12, rewardXP = 450, custom = { 1, 2 } },
  [102] = { name = "Edges", prereqEdges = { {101, 102} } },
  [103] = { name = 'No prereqs', questLevel = 7.0 },
  ["104"] = { prereqs = "{}" },
  [105] = "not a record",
}
)";
    const Catalog c = parse_quest_catalog_text(text);
    // The text key "104" counts as quest 104, while entry 105 is dropped because its value is not
    // a table.
    ASSERT_EQ(c.size(), 4u);
    const CatalogRecord& r = c.at(101);
    EXPECT_EQ(r.name, "Wolves");
    EXPECT_EQ(r.questLevel, 5);
    EXPECT_EQ(r.minLevel, 3);
    EXPECT_EQ(r.faction, "Alliance");
    // This mask is 2^32 + 77, so it would lose its top bit in a 32-bit field.
    EXPECT_EQ(r.raceMask, 4294967373ULL);
    EXPECT_EQ(r.classMask, 1024u);
    // The ids keep the order in which they are written; they are not sorted.
    EXPECT_EQ(r.prereqs, (std::vector<QuestId>{100, 99}));
    EXPECT_TRUE(r.prereqs_known);
    EXPECT_EQ(r.zone, "Elwynn");
    EXPECT_EQ(r.zoneId, 12);
    EXPECT_EQ(r.rewardXP, 450);
    // Lists become objects keyed by position, as in the reader's JSON form.
    EXPECT_EQ(r.fields["custom"].dump(), R"({"1":1,"2":2})");  // other fields pass through
    EXPECT_EQ(r.fields["prereqs"], "{100, 99}");
    // Only prereqEdges: known, but no ids; neither field: unknown.
    EXPECT_TRUE(c.at(102).prereqs_known);
    EXPECT_TRUE(c.at(102).prereqs.empty());
    EXPECT_FALSE(c.at(103).prereqs_known);
    // A float without a fraction is accepted for an integer field.
    EXPECT_EQ(c.at(103).questLevel, 7);
    EXPECT_EQ(c.at(103).raceMask, 0u);
    // An empty list still makes the prerequisites known, unlike record 103, which says nothing
    // about them.
    EXPECT_TRUE(c.at(104).prereqs_known);
    EXPECT_TRUE(c.at(104).prereqs.empty());
}

TEST(CatalogReader, RefusesWhatIsNotACatalogue) {
    // In turn: no table at all, a name with the wrong case, a function call as a value, and a
    // missing closing brace.
    const char* bad[] = {
        "",
        "QuestCatalog = {}",
        "questCatalog = { [1] = { name = call() } }",
        "questCatalog = { [1] = { name = 'x' }",
    };
    for (const char* text : bad) EXPECT_THROW(parse_quest_catalog_text(text), RepositoryDataError) << text;
    EXPECT_THROW(parse_quest_catalog("/nonexistent/quest.lua"), RepositoryDataError);
    try {
        parse_quest_catalog_text("questCatalog = {\n [1] = { x = y } }");
    } catch (const RepositoryDataError& e) {
        // The byte offset counts from zero and the line from one: the first line takes 17 bytes
        // with its newline, and y stands 13 bytes into the second, giving 30.
        EXPECT_STREQ(e.what(), "quest.lua: unexpected token at 'y } }' (byte 30, line 2)");
    }
}

// Each text is parsed as a Lua value first, so the quoted cases reach parse_prereqs as strings and
// the others as a table, number, boolean or nil. Inside a string, a piece that is not a whole
// integer is dropped, so 1.5 vanishes; in a table the number 101.9 is truncated to 101. Duplicates
// are kept.
TEST(Prereqs, EveryStoredShape) {
    const std::pair<std::string, std::vector<QuestId>> cases[] = {
        {"'{101,102}'", {101, 102}},
        {"'{ 101, 102 }'", {101, 102}},
        {"{101, 102}", {101, 102}},
        {"'{}'", {}},
        {"nil", {}},
        {"'101'", {101}},
        {"101", {101}},
        {"' {101, x, 1.5, , 7} '", {101, 7}},
        {"'{{101}}, 7'", {7}},  // only braces at either end are trimmed
        {"{101.9, '  5 ', 'word', {}, true, 101}", {101, 5, 101}},
        {"true", {}},
    };
    for (const auto& [lua_text, ids] : cases) EXPECT_EQ(parse_prereqs(lua::parse_value(lua_text)), ids) << lua_text;
}

TEST(PackedEndpoints, RowsMapOntoEndpointFields) {
    // A row has nine fields separated by \x1f, and rows are separated by \x1e. The literals are
    // split because a hex escape takes in every hex digit after it: "\x1fE" would be read as one
    // longer escape.
    const std::string packed = std::string("p\x1f" "E\x1f" "1429\x1f" "0.4123\x1f" "0.6500\x1f" "NPC:197\x1f" "Marshal\x1f" "A\x1f" "questie+wowhead") +
                               "\x1e" + "t\x1f" "E\x1f" "\x1f" "\x1f" "\x1f" "OBJECT:5\x1f" "Crate\x1f" "C\x1f";
    const EndpointPair pair = decode_packed_endpoints(packed);
    ASSERT_TRUE(pair.pickup && pair.turnin);
    EXPECT_EQ(pair.pickup->mapID, 1429);
    EXPECT_DOUBLE_EQ(*pair.pickup->x, 0.4123);
    EXPECT_DOUBLE_EQ(*pair.pickup->y, 0.65);
    EXPECT_EQ(pair.pickup->entity, "NPC:197");
    EXPECT_EQ(pair.pickup->name, "Marshal");
    EXPECT_EQ(pair.pickup->confidence, "A");
    EXPECT_EQ(pair.pickup->families, (std::vector<std::string>{"questie", "wowhead"}));
    // Empty map and coordinate fields still give a turn-in endpoint, just one without a location.
    EXPECT_FALSE(pair.turnin->has_coords());
    EXPECT_TRUE(pair.turnin->families.empty());
    // The round trip is byte for byte, so coordinates must be written with four decimals: 0.65
    // goes back to "0.6500".
    EXPECT_EQ(encode_packed_endpoints(pair), packed);

    // The first row has too few fields; the others have nine but carry an unknown endpoint kind, a
    // map id with a trailing letter and a decimal comma.
    const char* bad[] = {"p\x1f" "E\x1f" "1", "x\x1f" "E\x1f" "1\x1f" "0\x1f" "0\x1f\x1f\x1f\x1f",
                         "p\x1f" "E\x1f" "12a\x1f" "0\x1f" "0\x1f\x1f\x1f\x1f", "p\x1f" "E\x1f" "1\x1f" "0,5\x1f" "0\x1f\x1f\x1f\x1f"};
    for (const char* row : bad) EXPECT_THROW(decode_packed_endpoints(row), RepositoryDataError);
    // Other record kinds are skipped.
    EXPECT_TRUE(decode_packed_endpoints("p\x1fQ\x1f" "1\x1f" "0\x1f" "0\x1f\x1f\x1f\x1f").empty());
}

TEST(PackedEndpoints, EndpointFile) {
    // In Lua \031 is a decimal escape for byte 31, the field separator, and takes at most three
    // digits, so "\0311401" is the separator followed by 1401.
    const std::string text = "-- endpoints\nWayloftEndpoints = {\n"
                             "  [11] = \"p\\031E\\0311401\\0310.5000\\0310.5000\\031NPC:1\\031Anna \\\"A\\\"\\031B\\031x\","
                             "  [12] = \"\",\n}\n";
    const EndpointMap map = parse_runtime_endpoints_text(text);
    // The empty string of quest 12 adds no entry to the map.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(11).pickup->name, "Anna \"A\"");
    EXPECT_FALSE(map.at(11).turnin);
    try {
        parse_runtime_endpoints_text("E = { [7] = 'p\\31E' }");
        FAIL();
    } catch (const RepositoryDataError& e) {
        // The row error is prefixed with the file name and quest id, so that a bad row can be
        // found among many.
        EXPECT_STREQ(e.what(), "endpoints.lua: quest 7: packed endpoint row has 2 fields (expected 9)");
    }
    EXPECT_THROW(parse_runtime_endpoints_text("-- nothing"), RepositoryDataError);
}

TEST(SoloPolicy, ExclusionSection) {
    const std::string text = "Policy = {\n version = 2,\n excluded = {\n  [101] = \"elite\",\n  [102]=\"group\",\n"
                             "  [101] = \"elite group\",\n  [103] = \"\",\n  [x] = \"no\",\n },\n"
                             " other = { [104] = \"outside\" },\n}\n";
    // The later reason for 101 replaces the earlier one, the empty reason of 103 and the
    // non-numeric key are skipped, and 104 lies outside the section.
    EXPECT_EQ(solo_exclusions_text(text), (std::map<QuestId, std::string>{{101, "elite group"}, {102, "group"}}));
    EXPECT_TRUE(solo_exclusions_text("excluded={ [1] = \"a\" }").empty());  // no "excluded = {"
    // A section that is never closed is read up to the end of the text.
    EXPECT_EQ(solo_exclusions_text("excluded = { [5] = \"open\""), (std::map<QuestId, std::string>{{5, "open"}}));
    EXPECT_TRUE(solo_exclusions("/nonexistent/Wayloft_SoloPolicy.lua").empty());
}

TEST(ZoneTables, AreaAndNameTables) {
    const std::string text = "areaToUiMap = {\n  [12] = 1429,\n  [14] = 1413,\n  [99] = { [1] = 2 },\n  [15] = 1411,\n}\n"
                             "names = {\n  [\"Elwynn Forest\"] = 1429,\n  [\"The Barrens\"] = 1413,\n"
                             "  [\"Barrens (old)\"] = 1413,\n  [\"Durotar\"] = 1411,\n}\n";
    const ZoneTables z = load_zone_names_text(text);
    // The area table ends at the nested table's closing brace.
    EXPECT_EQ(z.a2u, (std::map<std::int64_t, std::int64_t>{{12, 1429}, {14, 1413}, {1, 2}}));
    ASSERT_EQ(z.u2n.size(), 3u);
    // Two names share map 1413, and the first one in the text is kept.
    EXPECT_EQ(*z.u2n.find(1413), "The Barrens");
    // The ordered view follows the text, not the ids: 1429 comes before 1411.
    EXPECT_EQ(z.u2n.ordered().front().first, 1429);
    EXPECT_TRUE(load_zone_names("/nonexistent/zoneMap.lua").a2u.empty());
}

TEST(ZoneTables, ZoneNameAndMapLookups) {
    GameDataSnapshot s;
    s.zones = load_zone_names_text("areaToUiMap = { [12] = 1429, [20] = 1500, [14] = 1413 }\n"
                                   "n = { [\"Elwynn Forest\"] = 1429, [\"The Barrens\"] = 1413, [\"Stra\xc3\x9f" "e\"] = 1600 }");
    // Lookups by name ignore case because the keys are folded here, so this has to follow the
    // loading of the zones.
    for (const auto& [id, name] : s.zones.u2n.ordered()) s.zone_to_map[fold_case(name)] = id;
    auto rec = [](std::optional<std::string> zone, std::optional<std::int64_t> zone_id,
                  std::optional<std::int64_t> category, std::optional<std::int64_t> zone_or_sort) {
        CatalogRecord r;
        r.zone = std::move(zone);
        r.zoneId = zone_id;
        r.categoryId = category;
        r.zoneOrSort = zone_or_sort;
        return r;
    };
    // The record's own zone name wins if it is not empty. Otherwise zoneId, categoryId and
    // zoneOrSort are tried in that order, and the first one found in the area table decides: 77 is
    // not in it, so 14 leads to map 1413 and "The Barrens", and 12 is not reached.
    const std::pair<CatalogRecord, std::string> cases[] = {
        {rec("Own Zone", 12, {}, {}), "Own Zone"},
        {rec("", 12, {}, {}), "Elwynn Forest"},
        {rec("", 20, 14, {}), ""},  // area 20 decides: its map has no name
        {rec({}, 77, 14, 12), "The Barrens"},
        {rec({}, {}, {}, 12), "Elwynn Forest"},
        {rec({}, 77, {}, {}), ""},
    };
    for (const auto& [r, name] : cases) EXPECT_EQ(s.zone_name(r), name);
    EXPECT_EQ(s.map_id_for_zone("the barrens"), 1413);
    EXPECT_EQ(s.map_id_for_zone("THE BARRENS"), 1413);
    // The sharp s in the stored name folds to "ss", so both spellings share one key.
    EXPECT_EQ(s.map_id_for_zone("STRASSE"), 1600);  // full case folding
    EXPECT_EQ(s.map_id_for_zone(""), std::nullopt);
    EXPECT_EQ(s.map_id_for_zone("Nowhere"), std::nullopt);
    EXPECT_EQ(s.map_name(1429), "Elwynn Forest");
    EXPECT_EQ(s.map_name(1), "");
}

}  // namespace

namespace helmdeck {
namespace {

// Zone and quest names fold alike whether they are plain ASCII (folded
// without utf8proc) or not.
TEST(FoldCase, AsciiAndUnicodeNamesFoldAlike) {
    // The last case mixes both kinds: one character outside ASCII must not keep the capital E
    // beside it from being folded.
    const struct {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Elwynn FOREST", "elwynn forest"}, {"The Barrens 2", "the barrens 2"}, {"", ""},
        {"Stra\xc3\x9f" "e", "strasse"},     {"\xc3\x84" "rger", "\xc3\xa4rger"},  {"Elwynn \xc3\x84", "elwynn \xc3\xa4"},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_case(c.text), c.folded) << c.text;
}

}  // namespace
}  // namespace helmdeck
