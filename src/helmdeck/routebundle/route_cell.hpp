#pragma once
// The cells of an official route bundle: a route section belongs to the
// pair (profile key "RACE:CLASS", band lower bound), read from its
// `profile.key` and `levelRange.start` (or the first element of a
// `levelRange` list). The canonical bands' lower bounds map to band indexes.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr std::array<std::int64_t, 13> CANONICAL_BAND_LO{1, 7, 12, 17, 22, 25, 26, 30, 35, 40, 45, 50, 55};

// The band index of a lower bound; none when it is not a canonical one.
std::optional<int> band_index_of_lo(std::int64_t lo);

struct RouteCell {
    std::string key;
    std::int64_t lo = 0;
    auto operator<=>(const RouteCell&) const = default;
};

// The cell of a route section; none when it has no text key or no integer start.
std::optional<RouteCell> route_cell(const OrderedJson& route);

// The quest of a route action: its `questId`, else its
// `completionCondition`'s `questId`; none when neither is an integer.
std::optional<std::int64_t> action_quest(const OrderedJson& action);

}  // namespace helmdeck
