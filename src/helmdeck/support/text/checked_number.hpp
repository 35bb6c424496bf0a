#pragma once
// Checked conversions of outside numbers to 64-bit integers. A real becomes
// an integer only when it is finite, in range and whole (or cut toward zero
// where the reader asks for that); an unsigned value above the signed range
// is refused. Every refusal reads as "no number", which each reader maps to
// its own "not a number" case, so no cast of an out-of-range value is ever
// made. JSON numbers go through int64_from_json
// (support/json/json_number.hpp), which uses these.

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

// An unsigned value in the signed range; none above it.
std::optional<std::int64_t> int64_from_unsigned(std::uint64_t value);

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
