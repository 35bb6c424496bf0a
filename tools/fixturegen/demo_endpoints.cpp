/*
 * Invents pickup and turn-in places for catalogue quests, choosing their entities from the
 * creatures and objects of the quest's own zone. The row builder walks the world's quests in order
 * and asks for one pair at a time, dropping some. One random stream runs through it all, and how
 * many values a quest takes depends on earlier rolls, so an added, removed or reordered draw
 * changes every row after it.
 */
#include "demo_endpoints.hpp"

#include <algorithm>

namespace fixturegen {

namespace {

using helmdeck::CanonicalEndpoint;
using helmdeck::EndpointPair;

// Repeated letters act as weights: of five equally likely slots, A and B hold two each and C one.
const char* const kGrades[] = {"A", "A", "B", "B", "C"};
const char* const kFamilies[] = {"questie", "wowhead", "everythingquests", "client"};

double coordinate(DemoRandom& rng) { return rng.uniform(800, 9200) / 10000.0; }

std::vector<std::string> families(DemoRandom& rng) {
    std::vector<std::string> out;
    for (const char* f : kFamilies)
        if (rng.chance(0.5)) out.emplace_back(f);
    // Taken when all four tosses fail; this costs a fifth draw.
    if (out.empty()) out.emplace_back(kFamilies[rng.uniform(0, 1)]);
    return out;
}

// The pickup is a creature of the quest's zone; the turn-in is the same
// creature, another one nearby, or now and then one of the zone's objects.
EndpointPair endpoints_for(const Quest& q, const QuestWorld& world, DemoRandom& rng) {
    EndpointPair pair;
    const Zone* zone = world.zone(q.area_id);
    if (!zone) return pair;
    std::vector<const Creature*> npcs;
    for (const Creature& c : world.creatures)
        if (c.area_id == q.area_id) npcs.push_back(&c);
    std::vector<const GameObjectDef*> objects;
    for (const GameObjectDef& o : world.objects)
        if (o.area_id == q.area_id) objects.push_back(&o);
    if (npcs.empty()) return pair;

    CanonicalEndpoint pickup;
    const Creature* giver = npcs[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(npcs.size()) - 1))];
    pickup.mapID = zone->ui_map_id;
    pickup.x = coordinate(rng);
    pickup.y = coordinate(rng);
    pickup.entity = "NPC:" + std::to_string(giver->id);
    pickup.name = giver->name;
    pickup.confidence = kGrades[rng.uniform(0, 4)];
    pickup.families = families(rng);

    CanonicalEndpoint turnin = pickup;
    const int roll = rng.uniform(0, 9);
    // Rolls 0 to 4 keep the pickup's creature and place, as does a 9 in a zone without objects.
    if (roll >= 5 && roll < 9) {
        const Creature* taker = npcs[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(npcs.size()) - 1))];
        turnin.entity = "NPC:" + std::to_string(taker->id);
        turnin.name = taker->name;
        // Shifts by at most 0.09: 0.90 + 0.09 gives 0.99, clamped to 0.95.
        turnin.x = std::clamp(*pickup.x + rng.uniform(-900, 900) / 10000.0, 0.05, 0.95);
        turnin.y = std::clamp(*pickup.y + rng.uniform(-900, 900) / 10000.0, 0.05, 0.95);
    } else if (roll == 9 && !objects.empty()) {
        const GameObjectDef* obj = objects[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(objects.size()) - 1))];
        turnin.entity = "OBJECT:" + std::to_string(obj->id);
        turnin.name = obj->name;
        turnin.x = coordinate(rng);
        turnin.y = coordinate(rng);
    }
    turnin.families = families(rng);
    // Moved from here on, so the turn-in must have finished reading it.
    pair.pickup = std::move(pickup);
    // A few quests are known only by where they start, a few only by an
    // entity without a place.
    const int shape = rng.uniform(0, 99);
    if (shape < 3) return pair;
    if (shape < 5) {
        turnin.mapID.reset();
        turnin.x.reset();
        turnin.y.reset();
    }
    pair.turnin = std::move(turnin);
    return pair;
}

}  // namespace

std::vector<std::pair<int, EndpointPair>> demo_endpoint_rows(const QuestWorld& world, DemoRandom& rng) {
    std::vector<std::pair<int, EndpointPair>> rows;
    for (const Quest& q : world.quests) {
        if (!q.in_catalog) continue;
        EndpointPair pair = endpoints_for(q, world, rng);
        // An empty pair skips the 2% draw; swapping the tests would shift the stream.
        if (pair.empty() || rng.chance(0.02)) continue;  // a few catalogue quests have no endpoint row
        rows.emplace_back(q.id, std::move(pair));
    }
    return rows;
}

}  // namespace fixturegen
