#include <gtest/gtest.h>

#include "helmdeck/routes/route_ordering.hpp"
#include "route_test_world.hpp"

using namespace helmdeck;
using namespace route_test;

TEST(RouteOrdering, PrerequisitesGatesDistanceLevelAndId) {
    auto world = small_world();
    // Quests on map 1429 unless said: 201 level 10 on map 1436 (far), 202
    // gated at 12 right beside the start, 203/204 equal distance (unlocated).
    world.catalog[201] = quest(201, "Far ten", 10, 10);
    world.endpoints[201] = {point(1436, 0.9, 0.9), std::nullopt};
    world.catalog[202] = quest(202, "Gated near", 12, 12);
    world.endpoints[202] = {point(1429, 0.5, 0.25), std::nullopt};
    world.catalog[203] = quest(203, "Unlocated high", 4, 4);
    world.catalog[204] = quest(204, "Unlocated low", 2, 2);
    world.catalog[205] = quest(205, "Loop A", 3, 3, {206});
    world.catalog[206] = quest(206, "Loop B", 3, 3, {205});

    struct Case {
        std::vector<QuestId> stored;
        int start;
        std::vector<QuestId> expected;
    };
    const Case cases[] = {
        {{}, 1, {}},
        {{103, 101}, 10, {101, 103}},               // prerequisite first whatever the distances
        {{103}, 10, {103}},                         // a prerequisite outside the route holds nothing back
        {{101, 202, 201}, 10, {101, 201, 202}},     // the gated quest waits for a level-10 quest elsewhere
        {{203, 204}, 10, {204, 203}},               // equal distance: lower level first
        {{206, 205}, 10, {205, 206}},               // a cycle is placed in cost order
    };
    for (const auto& c : cases) {
        RouteDraft route = route_of(c.stored, c.start);
        EXPECT_EQ(optimized_order(route, nullptr, world), c.expected);
    }
}

TEST(RouteOrdering, StartingLevelSourcesAndExperience) {
    auto world = small_world();
    RouteDraft route = route_of({101, 102, 103}, 0);
    PersonalProfile p = priest();
    p.level_start = 7;
    EXPECT_EQ(route_starting_level(route, &p), 7);
    route.extra["level"] = "5";
    EXPECT_EQ(route_starting_level(route, &p), 5);
    route.level_start = 3;
    EXPECT_EQ(route_starting_level(route, &p), 3);
    EXPECT_EQ(route_starting_level(route_of({}, 0), nullptr), 1);

    world.catalog[101].rewardXP = 500;
    world.catalog[102].rewardXP = 0;
    EXPECT_EQ(xp_estimate(route, world), (std::pair<std::int64_t, std::size_t>{500, 1}));
}
