/*
 * Builds the fixed inputs from which the tests derive their expected rows. point and quest fill
 * single records, small_world assembles them into a snapshot, and priest and route_of supply a
 * profile and a draft that share the id P-TEST. Every call returns a new value, so a test can
 * alter its own copy freely. Changing a value here also changes the golden strings in the compiler
 * and Lua tests.
 */
#pragma once
// A tiny hand-made world for the route tests: a few quests on two maps.

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/gamedata/game_data.hpp"

namespace route_test {

using namespace helmdeck;

inline CanonicalEndpoint point(std::int64_t map, double x, double y, std::string entity = "NPC:1",
                               std::string name = "Giver", std::string confidence = "HIGH") {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    e.entity = std::move(entity);
    e.name = std::move(name);
    e.confidence = std::move(confidence);
    return e;
}

// The faction is set to Alliance; a caller wanting another overwrites it afterwards, as quest 104
// does.
inline CatalogRecord quest(QuestId id, std::string name, std::optional<std::int64_t> min_level,
                           std::optional<std::int64_t> quest_level, std::vector<QuestId> prereqs = {}) {
    CatalogRecord r;
    r.id = id;
    r.name = std::move(name);
    r.minLevel = min_level;
    r.questLevel = quest_level;
    r.prereqs = std::move(prereqs);
    r.faction = "Alliance";
    return r;
}

// 101, 102 on map 1429 (Elwynn), 103 on map 1436 (Westfall, requires 101),
// 104 Horde-only on 1436, 105 without endpoints.
inline GameDataSnapshot small_world() {
    GameDataSnapshot g;
    g.catalog[101] = quest(101, "A Threat Within", 1, 1);
    // The bar in the name is the row separator, so it shows that compilation replaces it with "/".
    g.catalog[102] = quest(102, "Kobold Camp|Cleanup", 2, 3);
    g.catalog[103] = quest(103, "The Westfall Stew", 10, 12, {101});
    g.catalog[104] = quest(104, "Horde Errand", 5, 6);
    g.catalog[104].faction = "Horde";
    g.catalog[105] = quest(105, "Lost Letter", std::nullopt, std::nullopt);
    g.endpoints[101] = {point(1429, 0.5, 0.25), point(1429, 0.5, 0.25, "NPC:2", "Marshal")};
    g.endpoints[102] = {point(1429, 0.4, 0.3, "OBJECT:9", "Sign", "CANDIDATE"), point(1429, 0.41, 0.31)};
    // Seven decimals exercise the rounding to 0.123457, and y = 1.0 sits on the map's edge, which
    // still counts as located.
    g.endpoints[103] = {point(1436, 0.1234567, 1.0, "NPC:5", "Salma"), point(1436, 0.2, 0.2)};
    g.endpoints[104] = {point(1436, 0.6, 0.6), point(1436, 0.6, 0.6)};
    g.zones.u2n.add_first(1429, "Elwynn Forest");
    // This name becomes the title of the TRAVEL row to map 1436.
    g.zones.u2n.add_first(1436, "Westfall");
    return g;
}

inline PersonalProfile priest() {
    PersonalProfile p = make_profile("Main", "HUMAN", "PRIEST", 1, 20);
    p.profile_id = "P-TEST";
    return p;
}

inline RouteDraft route_of(std::vector<QuestId> ids, int start = 1, int end = 20) {
    RouteDraft r = make_route("P-TEST", "Westfall loop", start, end, "R-TEST");
    // Ids are not checked against a catalog, which lets a test include the unknown quest 999.
    for (QuestId id : ids) r.quests.push_back({id, ""});
    return r;
}

}  // namespace route_test
