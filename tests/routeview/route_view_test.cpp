// What the route pages show of a draft without widgets: the route table's
// rows and state cells, the route map's points and chosen map, the default
// map of an empty route, the selected quest's info lines, and the labels
// the choices match records by.

#include <gtest/gtest.h>

#include "helmdeck/routeview/route_labels.hpp"
#include "helmdeck/routeview/route_view.hpp"

namespace helmdeck {
namespace {

CanonicalEndpoint point(std::int64_t map, double x, double y, std::string name, std::string confidence = "HIGH") {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    e.name = std::move(name);
    e.confidence = std::move(confidence);
    return e;
}

CatalogRecord quest(QuestId id, std::string name, std::string zone, std::optional<std::int64_t> level,
                    std::optional<std::int64_t> xp) {
    CatalogRecord r;
    r.id = id;
    r.name = std::move(name);
    r.zone = std::move(zone);
    r.questLevel = level;
    r.minLevel = level ? std::optional<std::int64_t>(*level - 1) : std::nullopt;
    r.rewardXP = xp;
    return r;
}

struct Fixture {
    GameDataSnapshot game;
    std::map<QuestId, EndpointPair> sides;
    RouteDraft route;

    Fixture() {
        game.catalog[10] = quest(10, "Wolves", "Durotar", 3, 250);
        game.catalog[20] = quest(20, "Boars", "Mulgore", 5, std::nullopt);
        game.catalog[30] = quest(30, "Letters", "Durotar", std::nullopt, 90);
        sides[10] = {point(1411, 0.5, 0.25, "Grunt"), point(1411, 0.6, 0.3, "Chief")};
        sides[20] = {point(1412, 0.1, 0.2, "Brave"), std::nullopt};
        // A pickup outside the map counts as unknown; the turn-in is located.
        sides[30] = {point(1411, 1.5, 0.2, "Far"), point(1411, 0.7, 0.7, "Post")};
        route = make_route("P-1", "Test", 1, 10);
        for (QuestId q : {10, 20, 30, 99}) route.quests.push_back({q, ""});
    }
    SidesLookup lookup() const {
        return [this](QuestId qid) {
            const auto it = sides.find(qid);
            return it == sides.end() ? EndpointPair{} : it->second;
        };
    }
};

std::vector<std::string> cells(const std::vector<TableRow>& rows, const char* key) {
    std::vector<std::string> out;
    for (const TableRow& r : rows) out.push_back(table_cell_text(r, key));
    return out;
}

TEST(RouteTableRows, OneRowPerQuestInRouteOrder) {
    Fixture f;
    const auto rows = route_table_rows(f.route, f.game, f.lookup());
    EXPECT_EQ(cells(rows, "id"), (std::vector<std::string>{"10", "20", "30", "99"}));
    EXPECT_EQ(cells(rows, "n"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(cells(rows, "name"), (std::vector<std::string>{"Wolves", "Boars", "Letters", "Quest 99"}));
    EXPECT_EQ(cells(rows, "zone"), (std::vector<std::string>{"Durotar", "Mulgore", "Durotar", ""}));
    // Absent values stay absent (empty cells), never 0.
    EXPECT_EQ(cells(rows, "xp"), (std::vector<std::string>{"250", "", "90", ""}));
    EXPECT_EQ(rows[2].find("questLevel"), nullptr);
    EXPECT_EQ(cells(rows, "minLevel"), (std::vector<std::string>{"2", "4", "", ""}));
    // ✓ needs both sides located: no turn-in, an off-map pickup and an unknown quest give "!".
    EXPECT_EQ(cells(rows, "state"), (std::vector<std::string>{"\u2713", "!", "!", "!"}));
}

TEST(RouteMap, PointsAndTheLastLocatedPickupsMap) {
    Fixture f;
    const auto points = route_points(f.route, f.game, f.lookup());
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (RoutePoint{"pickup", 0.5, 0.25, "Wolves \u2014 Grunt", 1, 1411}));
    EXPECT_EQ(points[1].kind, "turnin");
    EXPECT_EQ(points[2], (RoutePoint{"pickup", 0.1, 0.2, "Boars \u2014 Brave", 2, 1412}));
    // Quest 30's off-map pickup is left out, its turn-in kept with its position.
    EXPECT_EQ(points[3], (RoutePoint{"turnin", 0.7, 0.7, "Letters \u2014 Post", 3, 1411}));
    // Quests 99 and 30 have no located pickup: quest 20's map is shown.
    EXPECT_EQ(route_map_id(f.route, f.lookup()), 1412);
    f.route.quests.erase(f.route.quests.begin() + 1);
    EXPECT_EQ(route_map_id(f.route, f.lookup()), 1411);
    f.route.quests.clear();
    EXPECT_EQ(route_map_id(f.route, f.lookup()), std::nullopt);
}

TEST(RouteMap, DefaultMapByPreferredZoneThenRace) {
    const auto all_art = [](std::int64_t) { return true; };
    const auto no_art = [](std::int64_t) { return false; };
    PersonalProfile elf = make_profile("Ael", "NIGHTELF", "DRUID", 1, 10);
    EXPECT_EQ(default_route_map(&elf, all_art), 1438);
    elf.preferred_zones = {"  the barrens ", "Durotar"};
    EXPECT_EQ(default_route_map(&elf, all_art), 1411);  // zone-table order: Durotar comes first
    // A preferred zone without artwork is passed over.
    EXPECT_EQ(default_route_map(&elf, [](std::int64_t id) { return id == 1413; }), 1413);
    EXPECT_EQ(default_route_map(&elf, no_art), 1438);
    const PersonalProfile sky = make_profile("Sky", "HIGH_ORDER_SKYBORNE", "MAGE", 1, 10);
    EXPECT_EQ(default_route_map(&sky, all_art), 1412);
    const PersonalProfile undead = make_profile("U", "UNDEAD", "MAGE", 1, 10);
    EXPECT_EQ(default_route_map(&undead, all_art), 1420);
    EXPECT_EQ(default_route_map(nullptr, all_art), 1412);
}

TEST(QuestView, LinesMarkersAndMap) {
    Fixture f;
    const Translator tr("en");
    const QuestView wolves = quest_view(10, f.game, f.lookup(), tr);
    EXPECT_EQ(wolves.lines, (std::vector<std::string>{
                                "Wolves  (QID 10)",
                                "Quest pickup: Grunt  map 1411  (0.500, 0.250)  [HIGH]",
                                "Quest turn-in: Chief  map 1411  (0.600, 0.300)  [HIGH]",
                            }));
    ASSERT_EQ(wolves.points.size(), 2u);
    EXPECT_EQ(wolves.points[0].label, "Quest pickup");
    EXPECT_EQ(wolves.map_id, 1411);

    // Only the turn-in is located: its map is shown.
    const QuestView letters = quest_view(30, f.game, f.lookup(), tr);
    EXPECT_EQ(letters.lines[1], "Quest pickup: Location unknown \u2014 no verified coordinates.");
    EXPECT_EQ(letters.map_id, 1411);
    ASSERT_EQ(letters.points.size(), 1u);
    EXPECT_EQ(letters.points[0].kind, "turnin");

    const QuestView unknown = quest_view(99, f.game, f.lookup(), tr);
    EXPECT_EQ(unknown.lines[0], "Quest  (QID 99)");
    EXPECT_FALSE(unknown.map_id);
    EXPECT_TRUE(unknown.points.empty());
}

TEST(RouteLabels, ProfileAndRouteLabelsInEachLanguage) {
    const PersonalProfile orc = make_profile("Thrall", "ORC", "WARRIOR", 1, 12);
    EXPECT_EQ(profile_label(orc, Translator("en")), "Thrall \u2014 Horde Orc Warrior 1\u201312");
    EXPECT_EQ(profile_label(orc, Translator("de")), "Thrall \u2014 Horde Orc Krieger 1\u201312");
    PersonalProfile odd = orc;
    odd.level_end.reset();
    EXPECT_EQ(profile_label(odd, Translator("en")), "Thrall \u2014 Horde Orc Warrior 1\u2013?");
    EXPECT_EQ(new_route_name(orc), "Thrall 1\u201312");
    const RouteDraft route = make_route("P-1", "Valley run", 3, 9);
    EXPECT_EQ(route_label(route), "Valley run  (3\u20139)");
}

}  // namespace
}  // namespace helmdeck
