#pragma once
// A proposed order for a route draft's quests: prerequisites first, quests
// above the character's starting level held back while others can go, then
// the pickup nearest to the previous one, the lower level and the lower id.
// Equal inputs give equal orders. Also the route's experience estimate.

#include <cstdint>
#include <utility>
#include <vector>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/gamedata/game_data.hpp"

namespace helmdeck {

// The first value above 0 of the route's levelStart, its "level", the
// profile's levelStart, its "level"; 1 when none.
int route_starting_level(const RouteDraft& route, const PersonalProfile* profile);

// A permutation of the draft's quest ids. Reads the canonical pickups only
// (the player's corrections are not consulted for ordering).
std::vector<QuestId> optimized_order(const RouteDraft& route, const PersonalProfile* profile,
                                     const GameDataSnapshot& game);

// (sum of the positive integer rewardXP values, number of such quests).
std::pair<std::int64_t, std::size_t> xp_estimate(const RouteDraft& route, const GameDataSnapshot& game);

}  // namespace helmdeck
