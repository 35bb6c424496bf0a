#include "helmdeck/support/text/checked_number.hpp"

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
    if (!(whole >= -TWO_POW_63 && whole < TWO_POW_63)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> int64_from_unsigned(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> int64_from_number_text(std::string_view text) {
    text = trim_blanks(text);
    if (text.empty()) return std::nullopt;
    // Whole numbers are read exactly; only other forms go through a real.
    std::int64_t whole = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (error == std::errc() && end == text.data() + text.size()) return whole;
    double d = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return int64_from_real(d, RealFraction::truncated);
}

}  // namespace helmdeck
