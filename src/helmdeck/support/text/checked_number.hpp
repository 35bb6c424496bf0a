#pragma once
// Checked conversions of outside numbers to 64-bit integers. A real becomes
// an integer only when it is finite, in range and whole (or cut toward zero
// where the reader asks for that); an unsigned value above the signed range
// is refused. Every refusal reads as "no number", which each reader maps to
// its own "not a number" case, so no cast of an out-of-range value is ever
// made. JSON numbers go through int64_from_json
// (support/json/json_number.hpp), which uses these.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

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

// clamped_int<std::uint8_t>(value, Rounding::nearest) for a real of a pixel
// loop, inline and without a branch: 0-255, NaN as 0, halves up.
inline std::uint8_t clamped_byte(float value) {
    // std::max(0, NaN) is 0: the comparison fails and the first stands.
    return static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, value + 0.5f)));
}

// An unsigned value in the signed range; none above it.
std::optional<std::int64_t> int64_from_unsigned(std::uint64_t value);

// Text holding a decimal number (blanks around it allowed; a real cut toward
// zero); none when it is no number or out of range.
std::optional<std::int64_t> int64_from_number_text(std::string_view text);

// Text that is nothing but ASCII digits (no sign, no blanks, at least one
// digit) as an integer: ids typed by the user or used as keys; none for
// any other text and when out of range.
std::optional<std::int64_t> int64_from_digits(std::string_view text);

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
