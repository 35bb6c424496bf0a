// The rules that validation, compilation, ordering and the recommendation
// share: when a side has a location, and how a zero minimum level reads.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "helmdeck/compilation/route_compiler.hpp"
#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/gamedata/endpoint_location.hpp"
#include "helmdeck/gamedata/level_gate.hpp"
#include "helmdeck/routes/route_ordering.hpp"
#include "route_test_world.hpp"

using namespace helmdeck;
using namespace route_test;

namespace {

// Puts one altered quest through validation, compilation, recommendation and, for levels,
// ordering, and expects the same verdict from each. Compiled rows are split by fields_of so that
// single columns can be checked by index, and has_issue searches the validation result for one
// code, quest and side. The location test swaps the pickup of quest 101 case by case; the level
// test adds quest 110 with a minimum of 0 and a quest level of 30.
std::vector<std::string> fields_of(const std::string& row) {
    std::vector<std::string> out;
    std::stringstream in(row);
    // getline yields no field after a final separator, so "a|b|" gives two fields, not three. The
    // padding to 18 below restores such empty columns and keeps the fixed indexes used by the
    // tests in range.
    for (std::string f; std::getline(in, f, '|');) out.push_back(f);
    while (out.size() < 18) out.push_back("");
    return out;
}

// An issue without a side parameter reads as an empty side, so it cannot match "pickup".
bool has_issue(const ValidationResult& r, const std::string& code, QuestId qid, const std::string& side) {
    for (const auto& i : r.issues)
        if (i.code == code && i.qid == qid && i.params.value("side", std::string()) == side) return true;
    return false;
}

// NaN compares false with everything, so a check written as "below 0 or above 1" would let it pass
// as a valid coordinate.
const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(EndpointLocation, OneRuleForValidationCompilationAndRecommendation) {
    CanonicalEndpoint no_map = point(1429, 0.5, 0.5);
    no_map.mapID.reset();
    CanonicalEndpoint no_x = point(1429, 0.5, 0.5);
    no_x.x.reset();
    CanonicalEndpoint name_only;
    name_only.name = "Somebody";
    // Coordinates are fractions of the map with both ends included: 0.0 and 1.0 are located, 1.5
    // and -0.01 are not. The last three cases lack a map id, an x, or everything except a name.
    const struct {
        const char* what;
        CanonicalEndpoint pickup;
        bool located;
    } cases[] = {
        {"inside", point(1429, 0.5, 0.25), true},
        {"corners", point(1429, 0.0, 1.0), true},
        {"x 1.5", point(1429, 1.5, 0.25), false},
        {"y below 0", point(1429, 0.5, -0.01), false},
        {"x not finite", point(1429, NaN, 0.25), false},
        {"y infinite", point(1429, 0.5, std::numeric_limits<double>::infinity()), false},
        {"no map id", no_map, false},
        {"no x", no_x, false},
        {"a name without a point", name_only, false},
    };
    for (const auto& c : cases) {
        // A fresh world for each case keeps one altered pickup from leaking into the next. The
        // turn-in stays located, so validation.ok depends on the pickup alone.
        auto world = small_world();
        world.endpoints[101].pickup = c.pickup;
        EXPECT_EQ(has_location(c.pickup), c.located) << c.what;

        // Validation: an unlocated side is the endpoint issue, and blocks.
        const PersonalProfile profile = priest();
        const auto validation = validate_route(route_of({101}), &profile, world, {});
        EXPECT_EQ(has_issue(validation, "val.ENDPOINT", 101, "pickup"), !c.located) << c.what;
        EXPECT_EQ(validation.ok, c.located) << c.what;

        // Compilation writes the side by the same rule.
        const CompiledRoute compiled = compile_route(route_of({101}), profile, world);
        const auto pickup = fields_of(compiled.lines.front());
        // Stops before the columns are read if the first row is another kind. Column 4 is the map
        // id and column 14 the comma-separated flags.
        ASSERT_EQ(pickup[0], "PICKUP");
        EXPECT_EQ(pickup[4].empty(), !c.located) << c.what << ": " << compiled.lines.front();
        EXPECT_EQ(pickup[14].find("OBJECTIVE_LOCATION_UNKNOWN") != std::string::npos, !c.located) << c.what;

        // The recommendation sees the same side.
        const RecommendationRow row = evaluate_quest(world, 101, world.catalog.at(101), profile);
        EXPECT_EQ(row.pickup.has_value(), c.located) << c.what;
    }
}

TEST(LevelGate, AZeroMinimumIsNoMinimumEverywhere) {
    // A positive minimum wins, otherwise the quest level is the gate: 0 with 30 gives 30, 8 with
    // 30 gives 8. With neither there is no gate.
    EXPECT_EQ(level_gate(quest(1, "a", 0, 30)), 30);
    EXPECT_EQ(level_gate(quest(1, "a", 8, 30)), 8);
    EXPECT_EQ(level_gate(quest(1, "a", std::nullopt, 30)), 30);
    EXPECT_EQ(level_gate(quest(1, "a", 0, std::nullopt)), std::nullopt);
    // Unlike level_gate, this does not fall back to the quest level, so a minimum of 0 yields
    // nothing.
    EXPECT_EQ(given_min_level(quest(1, "a", 0, 30)), std::nullopt);
    EXPECT_EQ(given_min_level(quest(1, "a", 4, 30)), 4);

    auto world = small_world();
    world.catalog[110] = quest(110, "High Errand", 0, 30);
    // Both sides are located, so the level is what makes validation fail below. The point lies
    // just 0.05 from quest 101 on the same map, so distance gives ordering no reason to postpone
    // it.
    world.endpoints[110] = {point(1429, 0.45, 0.25), point(1429, 0.45, 0.25)};
    PersonalProfile profile = priest();
    profile.level_end = 12;
    const RouteDraft route = route_of({101, 110}, 1, 12);

    // Validation gates on the quest level: 30 is above the route's end, 12.
    const auto validation = validate_route(route, &profile, world, {});
    const auto level = std::find_if(validation.issues.begin(), validation.issues.end(),
                                    [](const auto& i) { return i.code == "val.LEVEL" && i.qid == 110; });
    ASSERT_NE(level, validation.issues.end());
    EXPECT_EQ(level->severity, "error");
    EXPECT_EQ(level->params["level"], 30);
    EXPECT_FALSE(validation.ok);

    // Ordering holds it back as gated even beside the starting point.
    const RouteDraft stored_first = route_of({110, 101}, 1, 12);
    EXPECT_EQ(optimized_order(stored_first, &profile, world), (std::vector<QuestId>{101, 110}));

    // Compilation writes no minimum for it and does not claim a verified gate.
    const CompiledRoute compiled = compile_route(route_of({110}), profile, world);
    for (const std::string& row : compiled.lines) {
        const auto f = fields_of(row);
        if (f[0] == "TRAVEL") continue;
        // Column 11 is the minimum level. The gate of 30 is derived from the quest level, so it
        // must not appear here as if the catalog had given it.
        EXPECT_EQ(f[11], "") << row;
        EXPECT_EQ(f[14].find("LEVEL_GATE_VERIFIED"), std::string::npos) << row;
    }

    // The recommendation blocks it with the same gate.
    const auto rows = scan(profile, world);
    const auto row = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.qid == 110; });
    ASSERT_NE(row, rows.end());
    // The gate of 30 lies above the profile's end level, 12.
    EXPECT_EQ(row->gate, 30);
    EXPECT_EQ(row->status, RecommendationStatus::BLOCKED);
}
