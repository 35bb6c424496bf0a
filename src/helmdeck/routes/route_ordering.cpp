/*
 * Orders a route's quests greedily. Each quest first becomes an item holding its in-route
 * prerequisites, pickup, gate flag and level. Then every round collects the items whose
 * prerequisites are placed and takes the cheapest one. The pickup of the quest just placed feeds
 * the next round's distances, so each choice depends on the ones before it. The starting level is
 * resolved once, before the items are built, because it decides which of them are gated. The
 * experience estimate is separate and does not depend on the order.
 */
#include "helmdeck/gamedata/level_gate.hpp"
#include "helmdeck/routes/route_ordering.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

namespace helmdeck {
namespace {

struct PickupPoint {
    std::optional<std::int64_t> map;
    double x = 0;
    double y = 0;
};

// Both coordinates must be present, but the map may be missing; two missing maps compare equal in
// distance().
std::optional<PickupPoint> pickup_point(const GameDataSnapshot& game, QuestId qid) {
    const auto& pair = game.endpoint(qid);
    if (!pair.pickup || !pair.pickup->x || !pair.pickup->y) return std::nullopt;
    return PickupPoint{pair.pickup->mapID, *pair.pickup->x, *pair.pickup->y};
}

// An unknown place costs 0, so a quest without a pickup competes as if it were at the current
// spot. Different maps cost a flat 10 because their coordinates cannot be compared. On one map,
// (0.1, 0.1) to (0.4, 0.5) gives 0.5.
double distance(const std::optional<PickupPoint>& a, const std::optional<PickupPoint>& b) {
    if (!a || !b) return 0.0;
    if (a->map != b->map) return 10.0;
    return std::hypot(a->x - b->x, a->y - b->y);
}

std::optional<int> positive_level(const Json& value) {
    const auto level = level_from_json(value);
    if (level && *level > 0) return level;
    return std::nullopt;
}

}  // namespace

int route_starting_level(const RouteDraft& route, const PersonalProfile* profile) {
    if (route.level_start > 0) return route.level_start;
    if (auto l = positive_level(route.extra.value("level", Json()))) return *l;
    if (profile) {
        if (profile->level_start && *profile->level_start > 0) return *profile->level_start;
        if (auto l = positive_level(profile->extra.value("level", Json()))) return *l;
    }
    return 1;
}

std::vector<QuestId> optimized_order(const RouteDraft& route, const PersonalProfile* profile,
                                     const GameDataSnapshot& game) {
    const std::vector<QuestId> ids = quest_ids(route);
    if (ids.empty()) return {};
    const int start_level = route_starting_level(route, profile);
    const std::unordered_set<QuestId> in_route(ids.begin(), ids.end());

    struct Item {
        QuestId qid;
        std::vector<QuestId> prereqs;  // those also in the route
        std::optional<PickupPoint> point;
        int gated;
        std::int64_t level;
    };
    std::vector<Item> items;
    items.reserve(ids.size());
    for (QuestId qid : ids) {
        // A quest missing from the catalogue keeps these defaults: not gated, no prerequisites,
        // level 99.
        Item item{qid, {}, pickup_point(game, qid), 0, 99};
        if (const CatalogRecord* rec = game.quest(qid)) {
            for (QuestId p : rec->prereqs)
                if (in_route.count(p)) item.prereqs.push_back(p);
            const auto gate = level_gate(*rec);
            // With a starting level of 10, a gate of 12 gives 1, while a gate of 10 or no gate
            // gives 0.
            item.gated = gate && *gate > start_level ? 1 : 0;
            const auto min_level = given_min_level(*rec);
            item.level = rec->questLevel ? *rec->questLevel : min_level ? *min_level : 99;
        }
        items.push_back(std::move(item));
    }

    // Remaining ids as a multiset, so a repeated id holds back its dependents
    // until every copy is placed.
    std::multiset<QuestId> remaining(ids.begin(), ids.end());
    std::vector<bool> placed(items.size(), false);
    // The draft's first quest anchors the route. If it has no pickup, distances stay 0 until a
    // quest with one is placed.
    std::optional<PickupPoint> last = items.front().point;
    std::vector<QuestId> order;
    order.reserve(items.size());
    while (order.size() < items.size()) {
        std::vector<std::size_t> frontier;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (placed[i]) continue;
            bool ready = true;
            for (QuestId p : items[i].prereqs)
                if (remaining.count(p)) ready = false;
            if (ready) frontier.push_back(i);
        }
        if (frontier.empty())  // a cycle of prerequisites: everything remaining may go
            for (std::size_t i = 0; i < items.size(); ++i)
                if (!placed[i]) frontier.push_back(i);

        // The frontier cannot be empty here: the loop runs only while something is unplaced, and
        // the fallback above adds all of that.
        std::size_t best = frontier.front();
        auto cost = [&](std::size_t i) {
            // Tuples compare left to right, so an ungated quest at distance 10 still beats a gated
            // one at distance 0.
            return std::make_tuple(items[i].gated, distance(last, items[i].point), items[i].level, items[i].qid);
        };
        for (std::size_t i : frontier)
            if (cost(i) < cost(best)) best = i;
        placed[best] = true;
        // Erasing through the iterator drops one copy; erasing by value would drop all copies and
        // release dependents too early.
        remaining.erase(remaining.find(items[best].qid));
        order.push_back(items[best].qid);
        // A quest without a pickup leaves the previous position in force.
        if (items[best].point) last = items[best].point;
    }
    return order;
}

std::pair<std::int64_t, std::size_t> xp_estimate(const RouteDraft& route, const GameDataSnapshot& game) {
    std::int64_t total = 0;
    std::size_t counted = 0;
    for (QuestId qid : quest_ids(route)) {
        const CatalogRecord* rec = game.quest(qid);
        // A repeated id is added and counted once per row.
        if (rec && rec->rewardXP && *rec->rewardXP > 0) {
            total += *rec->rewardXP;
            ++counted;
        }
    }
    return {total, counted};
}

}  // namespace helmdeck
