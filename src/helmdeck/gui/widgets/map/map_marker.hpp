#pragma once
// A marker of the map viewer and the look of each kind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace helmdeck {

inline constexpr const char* MARKER_PICKUP = "pickup";
inline constexpr const char* MARKER_TURNIN = "turnin";
inline constexpr const char* MARKER_OBJECTIVE = "objective";

struct MapMarker {
    std::string kind;  // "pickup", "turnin" or "objective"; any other kind looks like an objective
    std::optional<double> x;  // zone fractions; a marker without both is dropped by the viewer
    std::optional<double> y;
    std::string label;
    std::optional<long long> order;  // shown in numbered mode
    // The uiMap the point lies on, when the caller knows it (pages use it to
    // hand a zone only its own markers); it travels with the marker.
    std::optional<std::int64_t> map_id;
    bool operator==(const MapMarker&) const = default;
};

struct MarkerStyle {
    std::string_view kind;
    std::string_view symbol;
    std::string_view fill;
    std::string_view outline;
    std::string_view symbol_color;
    int radius;
};

inline constexpr MarkerStyle MARKER_STYLE[] = {
    {"pickup", "!", "#14310f", "#35e04a", "#5dff7a", 8},
    {"turnin", "?", "#33260a", "#ffd332", "#ffd332", 8},
    {"objective", "\u25c6", "#0a2433", "#58c8ff", "#58c8ff", 7},
};

// The style of a kind; the objective style for any kind not in the table.
const MarkerStyle& marker_style(std::string_view kind);

}  // namespace helmdeck
