// The world map's lists without widgets: which zones the endpoints use and
// whether each can be shown, the zone labels, the quests of a zone and the
// quest search with its cap.

#include <gtest/gtest.h>

#include "helmdeck/maps/world_map_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

CanonicalEndpoint at(std::int64_t map_id, double x = 0.5, double y = 0.5) {
    CanonicalEndpoint e;
    e.mapID = map_id;
    e.x = x;
    e.y = y;
    e.name = "NPC";
    return e;
}

void add_quest(GameDataSnapshot& data, QuestId qid, std::string name, std::optional<std::int64_t> pickup_map,
               std::optional<std::int64_t> turnin_map, std::optional<std::int64_t> level = std::nullopt) {
    CatalogRecord record;
    record.id = qid;
    record.name = std::move(name);
    record.questLevel = level;
    data.catalog[qid] = record;
    EndpointPair pair;
    if (pickup_map) pair.pickup = at(*pickup_map);
    if (turnin_map) pair.turnin = at(*turnin_map);
    if (!pair.empty()) data.endpoints[qid] = pair;
}

std::string art_bytes() { return std::string(40001, 'x'); }

TEST(WorldMapData, ZonesOfTheEndpointsAndWhetherTheyCanBeShown) {
    ScratchDir dir;
    MapFolders folders;
    folders.writable_hires = dir / "hires";
    folders.writable_lores = dir / "maps";
    folders.dev_fallback = dir / "dev";
    GameDataSnapshot data;
    data.zones.u2n.add_first(1412, "Hollowpine Woods");
    data.zones.u2n.add_first(5000, "Custom Vale");
    add_quest(data, 1, "a", 1412, 1411);    // named by the data; by the zone tables
    add_quest(data, 2, "b", 226, std::nullopt);  // an instance interior, with artwork
    add_quest(data, 3, "c", 9999, 5000);    // unnamed; named only by the data
    add_quest(data, 4, "d", 2521, std::nullopt);  // a zone of the edition only
    for (const char* id : {"1412", "1411", "226", "9999", "5000"}) dir.write("maps/" + std::string(id) + ".jpg", art_bytes());
    dir.write("maps/1411.prov.json", R"({"source": "zozezod-client", "clientTiles": 9, "complete": false})");
    dir.write("maps/5000.jpg", "small");  // too small to count

    const std::vector<ZoneEntry> zones = world_map_zones(data, folders);
    std::vector<std::tuple<long long, std::string, bool, bool>> got;
    for (const ZoneEntry& z : zones) got.emplace_back(z.map_id, z.name, z.supported, z.partial);
    const std::vector<std::tuple<long long, std::string, bool, bool>> expected = {
        {5000, "Custom Vale", false, false},       {226, "Gnomeregan", false, false},
        {1412, "Hollowpine Woods", true, false},   {9999, "map 9999", false, false},
        {1411, "Durotar", true, true},             {2521, "Zephras Isle", false, false},
    };
    // Sorted by the folded name.
    std::vector<std::tuple<long long, std::string, bool, bool>> sorted = expected;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return fold_case(std::get<1>(a)) < fold_case(std::get<1>(b));
    });
    EXPECT_EQ(got, sorted);

    Translator tr;
    const auto label_of = [&](long long id) {
        for (const ZoneEntry& z : zones)
            if (z.map_id == id) return zone_label(z, tr);
        return std::string();
    };
    EXPECT_EQ(label_of(1412), "Hollowpine Woods");
    EXPECT_EQ(label_of(1411), "Durotar  \u25d0 partial");
    EXPECT_EQ(label_of(226), "Gnomeregan  \u26a0");
}

TEST(WorldMapData, QuestLabelsListsAndSearch) {
    auto data = std::make_shared<GameDataSnapshot>();
    add_quest(*data, 10, "Wolves of the Vale", 1412, 1412, 5);
    add_quest(*data, 11, "", 1412, std::nullopt);
    add_quest(*data, 12, "apples for Ann", std::nullopt, 1412);
    add_quest(*data, 13, "Boar hunt", 1411, 1411);
    add_quest(*data, 777, "Seven", 1411, std::nullopt);
    for (QuestId qid = 1000; qid < 1300; ++qid) add_quest(*data, qid, "Zed errand " + std::to_string(qid), 1, 1);

    EXPECT_EQ(quest_label(data->catalog[10]), "Wolves of the Vale  (10)  \u00b7  Lv 5");
    EXPECT_EQ(quest_label(data->catalog[11]), "Quest 11  (11)");
    EXPECT_EQ(quest_label(data->catalog[12]), "apples for Ann  (12)");  // no level, no suffix
    EXPECT_EQ(quest_heading(data->catalog[10]), "Wolves of the Vale  (QID 10)  \u00b7  Lv 5");
    EXPECT_EQ(quest_heading(data->catalog[11]), "Quest  (QID 11)");

    const QuestLookup lookup(data);
    const auto qids = [](const std::vector<QuestEntry>& entries) {
        std::vector<QuestId> out;
        for (const QuestEntry& e : entries) out.push_back(e.qid);
        return out;
    };
    // Quests with either end on the map, by folded name (the nameless one first).
    EXPECT_EQ(qids(lookup.quests_on_map(1412)), (std::vector<QuestId>{11, 12, 10}));
    EXPECT_TRUE(lookup.quests_on_map(4242).empty());

    const struct {
        const char* text;
        std::vector<QuestId> hits;
    } cases[] = {
        {"boar", {13}},
        {"777", {777}},           // an id, though no name holds it
        {"13", {13}},             // the id 13; no name holds "13"... but "Zed errand 1013" does
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        std::vector<QuestId> got = qids(lookup.search(c.text));
        if (std::string(c.text) == "13") {
            // The id first, then the names in catalogue order, each once, then sorted.
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.front(), 13);  // "boar hunt" sorts before "zed errand …"
            EXPECT_EQ(std::count(got.begin(), got.end(), 13), 1);
            EXPECT_EQ(got.size(), 1u + 13u);  // 1013, 1113, 1130-1139, 1213
            continue;
        }
        EXPECT_EQ(got, c.hits) << c.text;
    }
    // More than the cap: the first 200 in catalogue order, sorted by name.
    const std::vector<QuestId> errands = qids(lookup.search("zed errand"));
    ASSERT_EQ(errands.size(), QUEST_SEARCH_CAP);
    EXPECT_EQ(*std::min_element(errands.begin(), errands.end()), 1000);
    EXPECT_EQ(*std::max_element(errands.begin(), errands.end()), 1199);
}

}  // namespace
}  // namespace helmdeck
