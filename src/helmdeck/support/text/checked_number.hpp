#pragma once
// Checked conversions of outside numbers to 64-bit integers. A real becomes
// an integer only when it is finite, in range and whole (or cut toward zero
// where the reader asks for that); an unsigned value above the signed range
// is refused. Every refusal reads as "no number", which each reader maps to
// its own "not a number" case, so no cast of an out-of-range value is ever
// made.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// How a reader takes a real that has a fraction.
enum class RealFraction {
    refused,    // only whole reals count
    truncated,  // cut toward zero
};

// The integer a real stands for; none when it is not finite, out of range
// or (with `refused`) not whole. -0.0 reads as 0.
std::optional<std::int64_t> int64_from_real(double value, RealFraction fraction);

// How a real reaches a whole number.
enum class Rounding {
    toward_zero,
    down,          // toward minus infinity
    nearest,       // halves away from zero
    nearest_even,  // halves to the even neighbour
};

// The real rounded as `rounding` says and held to [low, high] (infinities
// to the nearer end); NaN reads as `low`. For values the program computes
// itself (sizes, colours, times), where any real has an integer to stand for.
std::int64_t clamped_int64(double value, Rounding rounding, std::int64_t low, std::int64_t high);

// clamped_int64 into a smaller type, within its range unless narrower bounds are given.
template <class T>
T clamped_int(double value, Rounding rounding, T low = std::numeric_limits<T>::min(),
              T high = std::numeric_limits<T>::max()) {
    static_assert(std::numeric_limits<T>::is_integer && (sizeof(T) < sizeof(std::int64_t) || std::numeric_limits<T>::is_signed));
    return static_cast<T>(clamped_int64(value, rounding, static_cast<std::int64_t>(low), static_cast<std::int64_t>(high)));
}

// An unsigned value in the signed range; none above it.
std::optional<std::int64_t> int64_from_unsigned(std::uint64_t value);

// Whether JSON numbers that are reals count at all.
enum class JsonReals {
    refused,    // integers only
    whole,      // whole reals count
    truncated,  // reals are cut toward zero
};

// A JSON number as a 64-bit integer: signed integers as they are, unsigned
// ones through int64_from_unsigned, reals as `reals` says. Anything that is
// not a number (booleans included) reads as none.
std::optional<std::int64_t> int64_from_json(const Json& value, JsonReals reals);

// Text holding a decimal number (blanks around it allowed; a real cut toward
// zero); none when it is no number or out of range.
std::optional<std::int64_t> int64_from_number_text(std::string_view text);

// An integer narrowed to a smaller type; none outside its range.
template <class T>
std::optional<T> narrow_int(std::int64_t value) {
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return std::nullopt;
    if constexpr (sizeof(T) < sizeof(std::int64_t) || std::numeric_limits<T>::is_signed) {
        if (value > static_cast<std::int64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    }
    return static_cast<T>(value);
}

}  // namespace helmdeck
