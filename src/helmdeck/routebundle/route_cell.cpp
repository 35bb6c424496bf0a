/*
 * Reads the identity of route sections and actions out of loosely shaped JSON. Both route_cell and
 * action_quest get their numbers through whole_number, directly or by way of integer_member, so a
 * number that is absent, of another type or not convertible ends as an empty optional.
 */
#include "helmdeck/routebundle/route_cell.hpp"

#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

namespace {

// A whole JSON number as an integer, through the checked conversions.
std::optional<std::int64_t> whole_number(const OrderedJson& v) {
    // is_number_integer also holds for unsigned values; they are left to the checked conversion
    // below, since a plain get would wrap above the int64 maximum.
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) return int64_from_unsigned(v.get<std::uint64_t>());
    if (v.is_number_float()) return int64_from_real(v.get<double>(), RealFraction::refused);
    return std::nullopt;
}

std::optional<std::int64_t> integer_member(const OrderedJson& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return whole_number(*it);
}

}  // namespace

std::optional<int> band_index_of_lo(std::int64_t lo) {
    for (std::size_t i = 0; i < CANONICAL_BAND_LO.size(); ++i)
        if (CANONICAL_BAND_LO[i] == lo) return static_cast<int>(i);
    return std::nullopt;
}

std::optional<RouteCell> route_cell(const OrderedJson& route) {
    if (!route.is_object()) return std::nullopt;
    const auto profile = route.find("profile");
    if (profile == route.end() || !profile->is_object()) return std::nullopt;
    const auto key = profile->find("key");
    if (key == profile->end() || !key->is_string()) return std::nullopt;
    const auto range = route.find("levelRange");
    if (range == route.end()) return std::nullopt;
    std::optional<std::int64_t> lo;
    // An empty list, or one starting with a non-number, falls to integer_member, which gives none
    // because a list is no object.
    if (range->is_array() && !range->empty() && (*range)[0].is_number())
        lo = whole_number((*range)[0]);
    else
        lo = integer_member(*range, "start");
    if (!lo) return std::nullopt;
    return RouteCell{key->get<std::string>(), *lo};
}

std::optional<std::int64_t> action_quest(const OrderedJson& action) {
    if (!action.is_object()) return std::nullopt;
    // A numeric questId settles the answer: if it does not convert, the result is none and
    // completionCondition is not consulted. A text or null questId does fall through.
    if (const auto it = action.find("questId"); it != action.end() && it->is_number())
        return whole_number(*it);
    const auto cc = action.find("completionCondition");
    if (cc == action.end()) return std::nullopt;
    return integer_member(*cc, "questId");
}

}  // namespace helmdeck
