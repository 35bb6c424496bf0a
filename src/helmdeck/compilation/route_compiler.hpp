#pragma once
// Compilation of a route draft and its profile into what the route addon
// loads: the registration table and one wire row per step. Every quest
// becomes pickup, objective(s) and turn-in; a travel row marks a change of
// zone map between quests. Coordinates come only from the quest's endpoints
// (through the correction overlay when a resolver is given); a missing
// location is written as a row without coordinates and flagged, never made
// up.

#include <optional>
#include <string>
#include <vector>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/corrections/effective_endpoints.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/compilation/route_lua.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// A draft that cannot be compiled (its levels are missing).
HELMDECK_ERROR_TYPE(RouteCompileError, HelmdeckError);

// The wire confidence of an endpoint's grade label.
std::string wire_confidence(const std::optional<std::string>& grade);

// The rows of one quest from its record, endpoint pair, extra flags and the
// approved objectives (none without an approved correction).
std::vector<std::string> quest_rows(QuestId qid, const CatalogRecord& record, const EndpointPair& sides,
                                    const std::vector<std::string>& flags_extra,
                                    const std::optional<std::vector<ObjectivePoint>>& objectives);

// The registration table of a route for a profile (an empty profile when
// there is none).
RouteMeta build_route_meta(const RouteDraft& route, const PersonalProfile& profile,
                           const std::vector<std::int64_t>& zone_map_ids);

CompiledRoute compile_route(const RouteDraft& route, const PersonalProfile& profile, const GameDataSnapshot& game,
                            const EndpointResolver& resolver = nullptr);

}  // namespace helmdeck
