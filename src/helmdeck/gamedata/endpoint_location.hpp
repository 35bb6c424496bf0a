#pragma once
// The one rule that decides whether a quest side (pickup or turn-in) has a
// location: an integer uiMap id with x and y finite fractions of the map,
// each from 0 to 1 inclusive. Validation, compilation and the
// recommendation all ask here, so a side that one of them treats as
// unlocated is unlocated for all of them.

#include <cstdint>
#include <optional>

#include "helmdeck/gamedata/repo_records.hpp"

namespace helmdeck {

// A valid map point: integer uiMap id, x and y from 0 to 1.
struct MapPoint {
    std::int64_t map_id = 0;
    double x = 0, y = 0;
    bool operator==(const MapPoint&) const = default;
};

// A coordinate that lies on the map: finite, from 0 to 1 inclusive.
bool is_map_fraction(double value);

// The side as a valid map point, or nothing (missing side, missing map id or
// coordinate, a coordinate outside 0..1 or not finite).
std::optional<MapPoint> valid_map_point(const std::optional<CanonicalEndpoint>& side);
inline bool has_location(const std::optional<CanonicalEndpoint>& side) { return valid_map_point(side).has_value(); }

}  // namespace helmdeck
