#pragma once
// The endpoints a consumer uses for a quest: the canonical sides of the game
// data, with each side replaced by the player's APPROVED correction where
// that side has coordinates, and the approved objective points. Drafts,
// rejected records and records that need evidence never reach a consumer.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/corrections/quest_correction.hpp"

namespace helmdeck {

// One approved objective point: map and coordinates as the record holds
// them (also when absent; consumers skip those), its description and the
// confidence USER_APPROVED.
struct ObjectivePoint {
    std::optional<std::int64_t> mapID;
    std::optional<double> x;
    std::optional<double> y;
    std::string desc;
    std::string confidence;
    bool has_coords() const { return mapID && x && y; }
    bool operator==(const ObjectivePoint&) const = default;
};

struct EffectiveEndpoints {
    std::optional<CanonicalEndpoint> pickup;
    std::optional<CanonicalEndpoint> turnin;
    // Absent when the quest has no approved correction; an approved
    // correction without objectives gives an empty list.
    std::optional<std::vector<ObjectivePoint>> objectives;
};

// From a quest id to its effective endpoints.
using EndpointResolver = std::function<EffectiveEndpoints(QuestId)>;

// An approved correction side in canonical shape: map and coordinates,
// entity "TYPE:id" (empty when none), name (empty when none), confidence
// USER_APPROVED, no families.
CanonicalEndpoint endpoint_shape(const Json& side);
ObjectivePoint objective_shape(const Json& objective);

// The effective sides: the canonical pair, each side replaced by the
// correction's side when the correction is APPROVED and that side has
// coordinates.
EndpointPair effective_sides(const EndpointPair& canonical, const std::optional<QuestCorrection>& correction);

// The approved objective points, or nothing unless the record is APPROVED.
std::optional<std::vector<ObjectivePoint>> approved_objectives(const std::optional<QuestCorrection>& correction);

// JSON forms for tools and reports.
OrderedJson objective_point_to_json(const ObjectivePoint& point);
OrderedJson effective_endpoints_to_json(const EffectiveEndpoints& endpoints);

}  // namespace helmdeck
