/*
 * Converts reals, unsigned values, JSON numbers and text to signed 64-bit integers, testing the
 * range before a cast is made. The checked readers give no value for input they refuse, while the
 * clamping one always yields a number. JSON and text readers pass reals on to the shared real
 * conversion, so finiteness and range are judged in one place.
 */
#include "helmdeck/support/text/checked_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace helmdeck {
namespace {

// 2^63: the first real above the signed 64-bit range. Every real below it
// and at or above -2^63 converts exactly once it is whole.
constexpr double TWO_POW_63 = 9223372036854775808.0;

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::int64_t> int64_from_real(double value, RealFraction fraction) {
    if (!std::isfinite(value)) return std::nullopt;
    const double whole = std::trunc(value);
    if (whole != value && fraction == RealFraction::refused) return std::nullopt;
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
    if (!(whole >= -TWO_POW_63 && whole < TWO_POW_63)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

namespace {

double rounded(double value, Rounding rounding) {
    switch (rounding) {
        case Rounding::toward_zero: return std::trunc(value);
        case Rounding::down: return std::floor(value);
        case Rounding::nearest: return std::round(value);
        case Rounding::nearest_even: {
            const double r = std::round(value);
            // A half rounded away from zero to an odd neighbour goes back one.
            if (std::fabs(r - value) == 0.5 && std::fmod(r, 2.0) != 0.0) return r - std::copysign(1.0, value);
            return r;
        }
    }
    return value;
}

}  // namespace

// `low` must not exceed `high`, as std::clamp requires. Infinities pass through rounding unchanged
// and are caught by the two range tests before the cast.
std::int64_t clamped_int64(double value, Rounding rounding, std::int64_t low, std::int64_t high) {
    if (std::isnan(value)) return low;
    const double r = rounded(value, rounding);
    if (r < -TWO_POW_63) return low;
    if (r >= TWO_POW_63) return high;
    return std::clamp(static_cast<std::int64_t>(r), low, high);
}

std::optional<std::int64_t> int64_from_unsigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> int64_from_json(const Json& value, JsonReals reals) {
    switch (value.type()) {
        case Json::value_t::number_integer: return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: return int64_from_unsigned(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            if (reals == JsonReals::refused) return std::nullopt;
            return int64_from_real(value.get<double>(),
                                   reals == JsonReals::whole ? RealFraction::refused : RealFraction::truncated);
        // Booleans, strings, null and containers are not converted.
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> int64_from_number_text(std::string_view text) {
    text = trim_blanks(text);
    if (text.empty()) return std::nullopt;
    // Whole numbers are read exactly; only other forms go through a real.
    std::int64_t whole = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    // from_chars stops at the first character it cannot use, so the end is compared too: "12.7"
    // stops at the point and goes on to the real, giving 12, while "12abc" fails both times. Going
    // through a double first would lose digits above 2^53.
    if (error == std::errc() && end == text.data() + text.size()) return whole;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return int64_from_real(d, RealFraction::truncated);
}

}  // namespace helmdeck
