/*
 * Compiles small routes over the shared test world and compares the pipe-separated rows as whole
 * strings, so a change in column order, flag order or number format fails here. A catalogued quest
 * yields a PICKUP row, one or more OBJECTIVE rows and a TURNIN row, while an unknown quest yields
 * one NOTE. A change of map between pickups puts a TRAVEL row in between. The tests then vary the
 * source of the endpoints, damage them, or empty the route, and check the metadata beside the
 * rows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helmdeck/compilation/route_compiler.hpp"
#include "route_test_world.hpp"

using namespace helmdeck;
using namespace route_test;

namespace {

// Counts separators plus one, so trailing empty columns are included: 17 bars make 18 fields.
std::size_t fields(const std::string& row) { return static_cast<std::size_t>(std::count(row.begin(), row.end(), '|')) + 1; }

}  // namespace

TEST(RouteCompiler, GoldenRowsForTwoZonesAndAnUnknownQuest) {
    const auto world = small_world();
    const CompiledRoute c = compile_route(route_of({101, 999, 103}), priest(), world);
    // Coordinates are written with at most six decimals and no trailing zeros: 0.1234567 becomes
    // 0.123457 and 1.0 becomes 1. TRAVEL repeats the map and point of the next pickup, and the
    // last column of quest 103 carries its prerequisite, 101.
    const std::vector<std::string> expected = {
        "PICKUP|101|A Threat Within||1429|0.5|0.25|NPC:1|Giver|HIGH|quest pickup|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.5,0.25||",
        "OBJECTIVE|101|A Threat Within|||||||UNKNOWN|complete quest objective|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||",
        "TURNIN|101|A Threat Within||1429|0.5|0.25|NPC:2|Marshal|HIGH|quest lifecycle completion|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.5,0.25||",
        "NOTE||Quest 999|||||||UNKNOWN|quest facts unavailable in the catalog|||||||",
        "TRAVEL||Westfall||1436|0.123457|1|||HIGH|travel to next quest hub||||CUSTOM_ROUTE|||",
        "PICKUP|103|The Westfall Stew||1436|0.123457|1|NPC:5|Salma|HIGH|quest pickup|10|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1436,0.123457,1||101",
        "OBJECTIVE|103|The Westfall Stew|||||||UNKNOWN|complete quest objective|10|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||101",
        "TURNIN|103|The Westfall Stew||1436|0.2|0.2|NPC:1|Giver|HIGH|quest lifecycle completion|10|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1436,0.2,0.2||101",
    };
    EXPECT_EQ(c.lines, expected);
    for (const auto& row : c.lines) EXPECT_EQ(fields(row), 18u) << row;
    // An unknown quest is reported here and noted in the rows, but does not stop compilation of
    // the quests after it.
    EXPECT_EQ(c.unknown, (std::vector<QuestId>{999}));
    // Maps appear once each, in the order the route reaches them.
    EXPECT_EQ(c.zone_map_ids, (std::vector<std::int64_t>{1429, 1436}));
    EXPECT_EQ(c.meta.name, "1-20 Westfall loop");
    EXPECT_EQ(c.meta.enabled_for, "Alliance Human Priest");
    EXPECT_EQ(c.meta.default_for, "Human Priest");
    EXPECT_EQ(c.payload.find('\n') != std::string::npos, true);
    // Rows are joined by line breaks with none after the last; the Lua writer adds that one before
    // closing the string.
    EXPECT_NE(c.payload.back(), '\n');
}

TEST(RouteCompiler, ApprovedObjectivesAndCorrectionSides) {
    const auto world = small_world();
    // Starts from the world's own endpoints and overrides parts of them. An unset objectives list
    // means no correction, whereas a set but empty list is a correction without points, so the two
    // must stay distinct.
    EndpointResolver resolver = [&](QuestId qid) {
        EffectiveEndpoints e;
        e.pickup = world.endpoint(qid).pickup;
        e.turnin = world.endpoint(qid).turnin;
        if (qid == 101) {
            e.pickup = point(1429, 0.55, 0.2, "NPC:7", "Corrected", "USER_APPROVED");
            // The first point shows its text being trimmed. The second has no place and no text,
            // so it gets the UNKNOWN form and the numbered text "objective 2".
            e.objectives = std::vector<ObjectivePoint>{{1429, 0.6, 0.7, "  Kill wolves ", "USER_APPROVED"},
                                                      {std::nullopt, std::nullopt, std::nullopt, "", "USER_APPROVED"}};
        }
        if (qid == 102) e.objectives = std::vector<ObjectivePoint>{};
        return e;
    };
    const CompiledRoute c = compile_route(route_of({101, 102}), priest(), world, resolver);
    // Quest 101 gives four rows, with two objectives, and quest 102 gives three, so quest 102
    // starts at index 4.
    ASSERT_EQ(c.lines.size(), 7u);
    // USER_APPROVED is graded MEDIUM, below the HIGH of the world's own point. The USER_REVIEWED
    // flag is added to objective rows but not to this pickup.
    EXPECT_EQ(c.lines[0], "PICKUP|101|A Threat Within||1429|0.55|0.2|NPC:7|Corrected|MEDIUM|quest pickup|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.55,0.2||");
    EXPECT_EQ(c.lines[1], "OBJECTIVE|101|A Threat Within|1|1429|0.6|0.7|||MEDIUM|Kill wolves|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,USER_REVIEWED|1429,0.6,0.7||");
    EXPECT_EQ(c.lines[2], "OBJECTIVE|101|A Threat Within|2||||||UNKNOWN|objective 2|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN,USER_REVIEWED|||");
    // An approved correction with no objective points; "|" in the name becomes "/".
    EXPECT_EQ(c.lines[5], "OBJECTIVE|102|Kobold Camp/Cleanup|||||||UNKNOWN|complete quest objective|2|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN,USER_REVIEWED|||");
    EXPECT_EQ(c.lines[4].substr(0, 40), "PICKUP|102|Kobold Camp/Cleanup||1429|0.4");
    EXPECT_NE(c.lines[4].find("|LOW|"), std::string::npos);  // CANDIDATE grade
}

TEST(RouteCompiler, MissingAndDamagedLocationsGetTheUnknownForm) {
    auto world = small_world();
    world.endpoints[101].pickup = point(1429, 3.5, 0.2);  // off the map
    world.endpoints[101].turnin.reset();
    const CompiledRoute c = compile_route(route_of({101}), priest(), world);
    ASSERT_EQ(c.lines.size(), 3u);
    // An x of 3.5 discards the whole place: map, coordinates, entity and giver name are all blank,
    // just as for the missing turn-in below.
    EXPECT_EQ(c.lines[0], "PICKUP|101|A Threat Within|||||||UNKNOWN|quest pickup|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||");
    EXPECT_EQ(c.lines[2], "TURNIN|101|A Threat Within|||||||UNKNOWN|quest lifecycle completion|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||");
    // The damaged pickup still held map 1429, but a side without a usable location adds no map.
    EXPECT_TRUE(c.zone_map_ids.empty());
}

TEST(RouteCompiler, AQuestWithoutAPickupMapKeepsTheRememberedMap) {
    auto world = small_world();
    world.catalog[106] = quest(106, "Elwynn again", 1, 1);
    world.endpoints[106] = {point(1429, 0.3, 0.3), point(1429, 0.3, 0.3)};
    // 101 on 1429, 105 without endpoints, 106 on 1429 again: no travel row.
    const CompiledRoute c = compile_route(route_of({101, 105, 106}), priest(), world);
    // rfind with position 0 matches at the start of the row only, so this is a prefix test.
    for (const auto& row : c.lines) EXPECT_NE(row.rfind("TRAVEL", 0), 0u) << row;
    // Three rows for each of three quests; quest 105 gets its rows even without endpoints.
    EXPECT_EQ(c.lines.size(), 9u);
}

TEST(RouteCompiler, MetaForATitledProfileAndEmptyRoutes) {
    const auto world = small_world();
    PersonalProfile sky = make_profile("Sky", "HIGH_ORDER_SKYBORNE", "MAGE", 10, 15);
    RouteDraft route = route_of({}, 10, 15);
    route.name = "Elwynn";
    const CompiledRoute c = compile_route(route, sky, world);
    // Without quests there are no rows, yet the metadata is still filled in from the profile and
    // route.
    EXPECT_TRUE(c.payload.empty());
    EXPECT_TRUE(c.zone_map_ids.empty());
    EXPECT_EQ(c.meta.name, "10-15 Elwynn");
    // Underscores stay, and the letter after each one is a capital again.
    EXPECT_EQ(c.meta.enabled_for, "Alliance High_Order_Skyborne Mage");
    EXPECT_EQ(c.meta.default_for, "High_Order_Skyborne Mage");

    route.level_end = 0;  // unreadable stored level
    // The level range is checked even though the route has no quests.
    EXPECT_THROW(compile_route(route, sky, world), RouteCompileError);
}
