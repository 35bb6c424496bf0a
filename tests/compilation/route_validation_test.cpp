/*
 * Feeds short quest lists to validate_route and pins the issues that come back, their order and
 * parameters, and whether wire lines are compiled. The quest checks run first, then compilation if
 * nothing blocks it, and last the optional wire gate, so a refusal at the gate still leaves
 * compiled lines in the result. codes reduces a result to a list of strings for comparison, and
 * with_objectives keeps the missing-locations warning out of tests that look at something else.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helmdeck/compilation/route_validation.hpp"
#include "route_test_world.hpp"

using namespace helmdeck;
using namespace route_test;

namespace {

// Keeps the order of the issues, so comparing the list also fixes the sequence of the checks. The
// params and qid are left out and need expectations of their own.
std::vector<std::string> codes(const ValidationResult& r) {
    std::vector<std::string> out;
    for (const auto& i : r.issues) out.push_back(i.severity + ":" + i.code);
    return out;
}

// Captures the snapshot by reference, so world must outlive the resolver, and later edits to it
// are seen. Each quest gets the same single objective, which is enough to hold back
// val.OBJECTIVES_UNKNOWN.
EndpointResolver with_objectives(const GameDataSnapshot& world) {
    return [&world](QuestId qid) {
        EffectiveEndpoints e;
        e.pickup = world.endpoint(qid).pickup;
        e.turnin = world.endpoint(qid).turnin;
        e.objectives = std::vector<ObjectivePoint>{{1429, 0.5, 0.5, "do it", "USER_APPROVED"}};
        return e;
    };
}

}  // namespace

TEST(RouteValidation, EmptyNamelessRouteWithoutProfile) {
    const auto world = small_world();
    RouteDraft route = route_of({});
    route.name = "  ";
    const auto r = validate_route(route, nullptr, world, {});
    EXPECT_EQ(codes(r), (std::vector<std::string>{"error:val.PROFILE", "error:val.EMPTY", "error:val.NAME"}));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.compiled);
    EXPECT_EQ(r.errors, 3u);
    EXPECT_EQ(r.quests, 0u);
}

TEST(RouteValidation, QuestChecksInOrder) {
    auto world = small_world();
    world.solo[102] = "elite group quest";
    world.catalog[107] = quest(107, "Deep Dungeon", 30, 30);
    // Pickup and turn-in are both set, so quest 107 can fail on its level alone: 30 against a
    // route that ends at 25.
    world.endpoints[107] = {point(1429, 0.1, 0.1), point(1429, 0.1, 0.1)};
    const auto resolver = with_objectives(world);
    struct Case {
        std::vector<QuestId> ids;
        std::string playstyle;
        int end;
        std::vector<std::string> expected;
    };
    // Quest 103 depends on 101. With 101 placed after it the order is an error; with 101 absent
    // there is just a warning. Either way 103 opens the route at level 10 against a start of 1,
    // hence the gate warning. Quest 105 lacks a level and both endpoints, which makes one warning
    // and two errors.
    const Case cases[] = {
        {{101, 104}, "SOLO", 20, {"error:val.FACTION"}},
        {{101, 102}, "SOLO", 20, {"error:val.SOLO"}},
        {{101, 102}, "solo", 20, {"error:val.SOLO"}},  // stored in lower case: still checked
        {{101, 102}, "GROUP", 20, {}},
        {{101, 107}, "SOLO", 25, {"error:val.LEVEL"}},
        {{101, 105}, "SOLO", 20, {"warn:val.LEVEL", "error:val.ENDPOINT", "error:val.ENDPOINT"}},
        {{103, 101}, "SOLO", 20, {"error:val.ORDER", "warn:val.FIRST_STEP_GATE"}},
        {{103}, "SOLO", 20, {"warn:val.PREREQ_MISSING", "warn:val.FIRST_STEP_GATE"}},
        {{101, 101}, "SOLO", 20, {"error:val.DUPLICATE"}},
        {{101, 999}, "SOLO", 20, {"error:val.ENDPOINT"}},
    };
    for (const auto& c : cases) {
        PersonalProfile p = priest();
        p.playstyle = c.playstyle;
        const auto r = validate_route(route_of(c.ids, 1, c.end), &p, world, {resolver, nullptr});
        EXPECT_EQ(codes(r), c.expected) << c.ids.front() << " " << c.playstyle;
    }
    PersonalProfile p = priest();
    const auto prereq = validate_route(route_of({103}), &p, world, {resolver, nullptr});
    // Index 0 relies on the issue order fixed by the table above. Here "pre" holds a quest name,
    // whereas val.ORDER puts the id 101 under the same key.
    EXPECT_EQ(prereq.issues[0].params["pre"], "A Threat Within");
    const auto faction = validate_route(route_of({104}), &p, world, {resolver, nullptr});
    EXPECT_EQ(faction.issues[0].params["fac"], "Horde");
    EXPECT_EQ(faction.issues[0].qid, 104);
}

TEST(RouteValidation, WarningsOnlyCompileAndPassTheGate) {
    const auto world = small_world();
    PersonalProfile p = priest();
    // Without a resolver no quest has objective locations: one warning with a sample.
    const auto r = validate_route(route_of({101, 102}), &p, world, {nullptr, [](const RouteMeta&, const std::string&) {
                                                                          return std::vector<std::string>{};
                                                                      }});
    EXPECT_EQ(codes(r), (std::vector<std::string>{"warn:val.OBJECTIVES_UNKNOWN"}));
    EXPECT_EQ(r.issues[0].params["n"], 2);
    EXPECT_EQ(r.issues[0].params["sample"], "101, 102");
    EXPECT_TRUE(r.ok);
    ASSERT_TRUE(r.compiled);
    EXPECT_EQ(r.compiled->lines.size(), 6u);
}

TEST(RouteValidation, GateRefusalsAndUnreadableLevelsBlock) {
    auto world = small_world();
    PersonalProfile p = priest();
    int gate_calls = 0;
    WireGate refusing = [&](const RouteMeta&, const std::string&) {
        ++gate_calls;
        return std::vector<std::string>{"contract mirror unavailable: tool missing"};
    };
    const auto r = validate_route(route_of({101}), &p, world, {with_objectives(world), refusing});
    EXPECT_EQ(codes(r), (std::vector<std::string>{"error:val.WIRE"}));
    // Compilation comes before the gate, so the lines exist even though the refusal makes the
    // result not ok.
    EXPECT_TRUE(r.compiled);
    EXPECT_FALSE(r.ok);

    // A quest missing its turn-in is not compiled and never reaches the gate.
    world.endpoints[101].turnin.reset();
    // Cleared so that the count below covers the second run alone; the first has already called
    // the gate.
    gate_calls = 0;
    const auto blocked = validate_route(route_of({101}), &p, world, {with_objectives(world), refusing});
    EXPECT_FALSE(blocked.compiled);
    EXPECT_EQ(gate_calls, 0);

    RouteDraft unreadable = route_of({102});
    unreadable.level_start = 0;
    const auto levels = validate_route(unreadable, &p, world, {with_objectives(world), nullptr});
    // A start level of 0 is unreadable and stops compilation, yet the later quest checks still run
    // and add their warning.
    EXPECT_EQ(codes(levels), (std::vector<std::string>{"error:profile.level_bad", "warn:val.FIRST_STEP_GATE"}));
    EXPECT_FALSE(levels.compiled);
}

TEST(RouteValidation, IssueParametersAndTheSampleOfSixIds) {
    auto world = small_world();
    world.solo[102] = "elite group quest";
    world.catalog[107] = quest(107, "Deep Dungeon", 30, 30);
    world.endpoints[107] = {point(1429, 0.1, 0.1), point(1429, 0.1, 0.1)};
    PersonalProfile p = priest();
    const struct {
        std::vector<QuestId> ids;
        int end;
        std::string code;
        Json params;
    } cases[] = {
        {{101, 102}, 20, "val.SOLO", {{"name", "Kobold Camp|Cleanup"}, {"tier", "elite group quest"}}},
        {{101, 107}, 25, "val.LEVEL", {{"name", "Deep Dungeon"}, {"level", 30}, {"end", 25}}},
        {{101, 105}, 20, "val.LEVEL", {{"name", "Lost Letter"}, {"level", "?"}, {"end", 20}}},
        {{103, 101}, 20, "val.ORDER", {{"name", "The Westfall Stew"}, {"pre", 101}}},
        {{103, 101}, 20, "val.FIRST_STEP_GATE", {{"name", "The Westfall Stew"}, {"level", 10}, {"start", 1}}},
        {{101, 105}, 20, "val.ENDPOINT", {{"name", "Lost Letter"}, {"side", "pickup"}}},
    };
    for (const auto& c : cases) {
        const auto r = validate_route(route_of(c.ids, 1, c.end), &p, world, {with_objectives(world), nullptr});
        // Finds the first issue with the code. For 105 val.ENDPOINT occurs twice, and the pickup
        // side is the one reported first.
        const auto found = std::find_if(r.issues.begin(), r.issues.end(), [&](const auto& i) { return i.code == c.code; });
        ASSERT_NE(found, r.issues.end()) << c.code;
        // Compares the whole object, so a key added to or dropped from an issue fails here.
        EXPECT_EQ(found->params, c.params) << c.code;
    }

    // Seven quests without objective locations: one warning naming the first six.
    for (QuestId id = 301; id <= 307; ++id) {
        world.catalog[id] = quest(id, "Errand", 1, 1);
        world.endpoints[id] = {point(1429, 0.3, 0.3), point(1429, 0.3, 0.3)};
    }
    const auto seven = validate_route(route_of({301, 302, 303, 304, 305, 306, 307}), &p, world, {});
    ASSERT_EQ(codes(seven), (std::vector<std::string>{"warn:val.OBJECTIVES_UNKNOWN"}));
    // n and total count all seven quests, while sample stops after the sixth id.
    EXPECT_EQ(seven.issues[0].params, (Json{{"n", 7}, {"total", 7}, {"sample", "301, 302, 303, 304, 305, 306"}}));
    EXPECT_FALSE(seven.issues[0].qid);
    // With the wire gate off a valid route is still compiled.
    ASSERT_TRUE(seven.compiled);
    EXPECT_EQ(seven.compiled->lines.size(), 21u);  // 7 x 3 rows and no travel
    EXPECT_EQ(seven.warnings, 1u);
}
