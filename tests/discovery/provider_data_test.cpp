// Loading the provider data of a candidate pass: marker rows, QuestieDB NPC
// rows, the area table, entity groups and the three providers' snapshots.
#include <gtest/gtest.h>

#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

const std::filesystem::path FIXTURES = std::filesystem::path(HELMDECK_FIXTURES_DIR) / "discovery";

}  // namespace

// Reads the fixture by its text, one row per line. Rows that do not fit that shape are left out
// without failing the load.
TEST(ProviderFiles, MarkerRows) {
    const auto rows = load_markers(FIXTURES / "ZozezodQuests.lua");
    ASSERT_EQ(rows.size(), 3u);  // 201 lacks mapID, 202 spans two lines, 203 has a comment
    const QuestMarkerRow& r = rows.at(100);
    EXPECT_EQ(r.mapID, 1413);
    EXPECT_DOUBLE_EQ(r.x, 0.455);
    EXPECT_DOUBLE_EQ(r.y, 0.3025);
    EXPECT_EQ(r.qg, 31);
    EXPECT_EQ(r.sourceQuests, (std::vector<QuestId>{7, 8}));
    EXPECT_EQ(r.faction, "Horde");
    EXPECT_EQ(r.minLevel, 4);
    EXPECT_EQ(r.attTitle, "ATT title");
    EXPECT_EQ(rows.at(200).y, 0);
    // An absent giver and a giver of 0 are different: row 200 holds no value, while row 204 below
    // holds 0.
    EXPECT_FALSE(rows.at(200).qg);
    EXPECT_DOUBLE_EQ(rows.at(204).x, 0.5);  // "xOffset" is not the key x
    EXPECT_EQ(rows.at(204).qg, 0);
    // A missing file counts as no markers, not as an error.
    EXPECT_TRUE(load_markers(FIXTURES / "missing.lua").empty());
}

// A malformed number is an error that must name the file, the key and the quest, so that the bad
// row can be found.
TEST(ProviderFiles, MarkerNumbersThatAreNoNumbers) {
    struct Case {
        const char* row;
        const char* key;
    };
    // Two decimal points, a minus without digits, and a minus in the middle.
    for (const Case& c : {Case{"[7] = { mapID = 1.2.3, x = 1 },", "mapID"}, Case{"[8] = { mapID = 5, x = - },", "x"},
                          Case{"[9] = { mapID = 5, y = 1-2 }", "y"}}) {
        // Caught by hand instead of with EXPECT_THROW because the message is examined. The
        // ADD_FAILURE line is reached only when nothing was thrown.
        try {
            parse_markers(c.row, "ZozezodQuests.lua");
            ADD_FAILURE() << c.row;
        } catch (const ValueError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("ZozezodQuests.lua"), std::string::npos) << text;
            EXPECT_NE(text.find(c.key), std::string::npos) << text;
            // The character after the opening bracket is the quest id, for example 7 in "[7]".
            EXPECT_NE(text.find(std::string(c.row).substr(1, 1)), std::string::npos) << text;
        }
    }
    // Whole parts, minus signs and numbers beyond 64 bits.
    const auto rows = parse_markers("[1] = { mapID = 14.9, x = -5, qg = 99999999999999999999 }\n"
                                    "[2] = { mapID = 3, minLevel = 12.5 }",
                                    "m");
    // Integers drop their fraction, so 14.9 gives 14 and 12.5 gives 12. Coordinates are
    // percentages turned into fractions, so -5 gives -0.05. A giver too large for 64 bits is left
    // empty and the rest of the row is kept.
    EXPECT_EQ(rows.at(1).mapID, 14);
    EXPECT_DOUBLE_EQ(rows.at(1).x, -0.05);
    EXPECT_FALSE(rows.at(1).qg);
    EXPECT_EQ(rows.at(2).minLevel, 12);
}

TEST(ProviderFiles, QuestieNpcRows) {
    const auto npcs = load_questie_npc(FIXTURES);
    ASSERT_EQ(npcs.size(), 4u);
    const QuestieNpcRecord& gornek = npcs.at(31);
    EXPECT_EQ(gornek.name, "Gornek");
    ASSERT_EQ(gornek.spawns.size(), 1u);
    EXPECT_EQ(gornek.spawns[0].first, 12);
    // Spawn points stay in percent here, 45.5 and not 0.455, unlike the x and y of marker rows.
    EXPECT_EQ(gornek.spawns[0].second, (std::vector<std::pair<double, double>>{{45.5, 30.25}, {46, 31}}));
    EXPECT_EQ(gornek.zoneID, 12);
    EXPECT_EQ(npcs.at(32).spawns.size(), 2u);
    EXPECT_EQ(npcs.at(32).spawns[1].first, 15);
    // Records with missing parts are kept: 33 has neither spawns nor a zone, 34 has no name.
    EXPECT_TRUE(npcs.at(33).spawns.empty());
    EXPECT_FALSE(npcs.at(33).zoneID);
    EXPECT_FALSE(npcs.at(34).name);
    EXPECT_TRUE(load_questie_npc(FIXTURES / "eq").empty());
}

// The table is picked out of the file's text. A repository without the file gives an empty map.
TEST(ProviderFiles, AreaTable) {
    ScratchDir repo;
    EXPECT_TRUE(load_area_uimap(repo.path()).empty());
    // Blanks around the equals sign are optional, and the later of two equal keys wins, so 12 maps
    // to 1430. A key that is no number and a nil value are passed over.
    repo.write(AREA_UIMAP_FILE, "local t = {\n  [12] = 1429, [14]=1411,\n  [12] = 1430, [x] = 5, [15] = nil }\n");
    EXPECT_EQ(load_area_uimap(repo.path()), (std::map<std::int64_t, std::int64_t>{{12, 1430}, {14, 1411}}));
    // A lone 0xE9 byte is not valid UTF-8. It fails the whole file although it stands in a comment
    // after a good pair.
    repo.write(AREA_UIMAP_FILE, "[12] = 1429 -- caf\xe9");
    EXPECT_THROW(load_area_uimap(repo.path()), ValueError);
}

// The raw text holds up to three groups by position. A nil group keeps its place, so {nil,{3}}
// puts 3 in the second one; a fourth group is dropped, and none, empty, nil and 0 all give three
// empty groups.
TEST(ProviderFiles, EntityGroups) {
    struct Case {
        std::optional<std::string> raw;
        EntityGroups groups;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"nil", {}},
        {"0", {}},
        {"{{123}}", {{123}, {}, {}}},
        {" {{1,2},{3},{4}} ", {{1, 2}, {3}, {4}}},
        {"{nil,{3}}", {{}, {3}, {}}},
        {"{nil,nil,{9}}", {{}, {}, {9}}},
        {"{{1},{2},{3},{4}}", {{1}, {2}, {3}}},
        {"{{},{5}}", {{}, {5}, {}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read_entity_groups(c.raw), c.groups) << c.raw.value_or("(none)");
}

TEST(ProviderData, LoadsTheNewestSnapshots) {
    ScratchDir ws;
    ProviderDataFolders folders{{ws / "online_cache", ws / "state", ws / "seed"}, ws / "repo"};
    // An empty cache and no seed: empty data.
    ProviderData empty = load_provider_data(folders);
    EXPECT_TRUE(empty.eq.names.empty() && empty.markers.empty() && empty.questie.empty() && empty.npcs.empty() &&
                empty.shas.empty() && empty.area2uimap.empty());

    // EverythingQuests is read from the newest snapshot and seeded when missing;
    // an EverythingQuests snapshot without files still counts.
    for (const char* f : {"QuestAvailable_Zozezod.lua", "QuestTurnIn_Zozezod.lua", "QuestSources_Zozezod.lua"})
        ws.write(std::string("seed/everythingquests/seed_v1/") + f, read_file(FIXTURES / "eq" / f));
    ws.write("online_cache/zozezod_quest_markers/aaa/ZozezodQuests.lua", "[1] = { mapID = 1, x = 1 }");
    // bbb is written later than aaa and also sorts after it. The row count tells them apart: aaa
    // has one marker, bbb has three.
    ws.write("online_cache/zozezod_quest_markers/bbb/ZozezodQuests.lua", read_file(FIXTURES / "ZozezodQuests.lua"));
    ws.write("online_cache/questiedb_zozezod/q1/zozezodNpcDB.lua", read_file(FIXTURES / "zozezodNpcDB.lua"));
    ws.write(std::string("repo/") + AREA_UIMAP_FILE, "[12] = 1411");
    const ProviderData data = load_provider_data(folders);
    EXPECT_EQ(data.eq.names.size(), 3u);
    EXPECT_EQ(data.markers.size(), 3u);
    EXPECT_EQ(data.npcs.size(), 4u);
    EXPECT_TRUE(data.questie.empty());
    // The NPC rows are loaded, but without a quest file QuestieDB gets no entry among the shas.
    EXPECT_EQ(data.shas, (std::map<std::string, std::string>{{"everythingquests", "seed_v1"},
                                                            {"zozezod_quest_markers", "bbb"}}));
    EXPECT_EQ(data.area2uimap.at(12), 1411);

    // The empty folder is now the newest snapshot, so its name is reported and the names are
    // empty. The load does not fall back to seed_v1.
    std::filesystem::create_directories(ws / "online_cache/everythingquests/zzz");
    EXPECT_EQ(load_provider_data(folders).shas.at("everythingquests"), "zzz");
    EXPECT_TRUE(load_provider_data(folders).eq.names.empty());

    // A QuestieDB quest file the parser refuses fails the load.
    ws.write("online_cache/questiedb_zozezod/q1/zozezodQuestDB.lua", "no keys here");
    EXPECT_THROW(load_provider_data(folders), ValueError);
}
