/*
 * Turns an endpoint into a MapPoint only when its map id and both coordinates are present and the
 * coordinates pass is_map_fraction, so callers need not repeat those checks.
 */
#include "helmdeck/gamedata/endpoint_location.hpp"

#include <cmath>

namespace helmdeck {

bool is_map_fraction(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

std::optional<MapPoint> valid_map_point(const std::optional<CanonicalEndpoint>& side) {
    if (!side || !side->mapID || !side->x || !side->y) return std::nullopt;
    const double x = *side->x, y = *side->y;
    if (!is_map_fraction(x) || !is_map_fraction(y)) return std::nullopt;
    return MapPoint{*side->mapID, x, y};
}

}  // namespace helmdeck
