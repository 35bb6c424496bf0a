// The checked conversions of outside numbers, over the edge values, against
// the sanitized core: an unchecked cast of any of these would be reported.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "helmdeck/support/text/checked_number.hpp"

using namespace helmdeck;

namespace {

// 2^63 is exact as a double, but MAX64 is not and would round up to it. A range check on doubles
// therefore has to ask for value < TWO_63; comparing with <= MAX64 would let 2^63 through, and
// casting that to int64 is undefined.
constexpr double TWO_63 = 9223372036854775808.0;
constexpr std::int64_t MIN64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t MAXU64 = std::numeric_limits<std::uint64_t>::max();

}  // namespace

TEST(CheckedNumber, RealsBecomeIntegersOnlyWhenFiniteInRangeAndWhole) {
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles just below 2^63 lie 1024 apart, so the largest accepted one is 2^63 - 1024 =
    // 9223372036854774784. The lower end is not symmetric: -2^63 itself fits, and the next double
    // below it is refused.
    const struct {
        double value;
        std::optional<std::int64_t> whole;      // RealFraction::refused
        std::optional<std::int64_t> truncated;  // RealFraction::truncated
    } cases[] = {
        {0.0, 0, 0},
        {-0.0, 0, 0},
        {2.5, std::nullopt, 2},
        {-2.5, std::nullopt, -2},
        {0.999, std::nullopt, 0},
        {1e300, std::nullopt, std::nullopt},
        {-1e300, std::nullopt, std::nullopt},
        {TWO_63, std::nullopt, std::nullopt},               // one above the range
        {-TWO_63, MIN64, MIN64},                            // the lowest value is in range
        {std::nextafter(TWO_63, 0.0), 9223372036854774784, 9223372036854774784},
        {std::nextafter(-TWO_63, -inf), std::nullopt, std::nullopt},
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
        {std::nan(""), std::nullopt, std::nullopt},
        {1413.0, 1413, 1413},
    };
    // An empty optional means refusal, which keeps it apart from a true 0: 0.999 gives nothing
    // when fractions are refused and 0 when they are cut.
    for (const auto& c : cases) {
        EXPECT_EQ(int64_from_real(c.value, RealFraction::refused), c.whole) << c.value;
        EXPECT_EQ(int64_from_real(c.value, RealFraction::truncated), c.truncated) << c.value;
    }
}

TEST(CheckedNumber, ClampedRoundingByRuleWithinBounds) {
    const double inf = std::numeric_limits<double>::infinity();
    // The rules part at halves and below zero: 2.5 goes to 3 by nearest, which rounds halves away
    // from zero, and to 2 by nearest_even; -0.2 goes to -1 by down and to 0 by the others. Values
    // beyond the range and infinities take the bound on their side, and NaN takes the low bound.
    const struct {
        double value;
        std::int64_t toward_zero, down, nearest, nearest_even;  // within [MIN64, MAX64]
    } cases[] = {
        {2.5, 2, 2, 3, 2},
        {3.5, 3, 3, 4, 4},
        {-2.5, -2, -3, -3, -2},
        {-3.5, -3, -4, -4, -4},
        {2.4999, 2, 2, 2, 2},
        {-0.2, 0, -1, 0, 0},
        {0.5, 0, 0, 1, 0},
        {1e300, MAX64, MAX64, MAX64, MAX64},
        {-1e300, MIN64, MIN64, MIN64, MIN64},
        {TWO_63, MAX64, MAX64, MAX64, MAX64},
        {-TWO_63, MIN64, MIN64, MIN64, MIN64},
        {inf, MAX64, MAX64, MAX64, MAX64},
        {-inf, MIN64, MIN64, MIN64, MIN64},
        {std::nan(""), MIN64, MIN64, MIN64, MIN64},
        {4503599627370497.0, 4503599627370497, 4503599627370497, 4503599627370497, 4503599627370497},  // 2^52 + 1
    };
    // The last row, 2^52 + 1, catches rounding done by adding 0.5 and flooring: there the sum is a
    // tie between two doubles and lands on 4503599627370498, one too high. Numbers that are
    // already whole must come back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(clamped_int64(c.value, Rounding::toward_zero, MIN64, MAX64), c.toward_zero) << c.value;
        EXPECT_EQ(clamped_int64(c.value, Rounding::down, MIN64, MAX64), c.down) << c.value;
        EXPECT_EQ(clamped_int64(c.value, Rounding::nearest, MIN64, MAX64), c.nearest) << c.value;
        EXPECT_EQ(clamped_int64(c.value, Rounding::nearest_even, MIN64, MAX64), c.nearest_even) << c.value;
    }
    // Narrower bounds and smaller types: a colour channel, a side of at least one.
    const struct {
        // Rounding and bounds act together: 255.6 rounds to 256 and is held at 255, 0.4 rounds to
        // 0 and is lifted to 1, and 63.5 rounds to 64, which is still allowed. NaN again gives the
        // low bound.
        double value;
        int low, high, expected;
    } bounded[] = {
        {255.4, 0, 255, 255}, {255.6, 0, 255, 255}, {-3, 0, 255, 0}, {std::nan(""), 0, 255, 0},
        {0.4, 1, 64, 1},      {63.5, 1, 64, 64},    {1e12, 1, 64, 64},
    };
    for (const auto& b : bounded) {
        // The typed and the 64-bit form must agree on the same bounds.
        EXPECT_EQ(clamped_int<int>(b.value, Rounding::nearest, b.low, b.high), b.expected) << b.value;
        EXPECT_EQ(clamped_int64(b.value, Rounding::nearest, b.low, b.high), b.expected) << b.value;
    }
    // Without explicit bounds, the limits of the target type apply, so 300.0 becomes 255 instead
    // of wrapping to 44.
    EXPECT_EQ(clamped_int<std::uint8_t>(300.0, Rounding::nearest), 255);
    EXPECT_EQ(clamped_int<std::uint8_t>(-1.0, Rounding::nearest), 0);
    EXPECT_EQ(clamped_int<std::int32_t>(1e10, Rounding::down), std::numeric_limits<std::int32_t>::max());
}

TEST(CheckedNumber, UnsignedValuesAboveTheSignedRangeAreRefused) {
    EXPECT_EQ(int64_from_unsigned(0), 0);
    EXPECT_EQ(int64_from_unsigned(static_cast<std::uint64_t>(MAX64)), MAX64);
    // The 1 is added after the cast to unsigned; added to the signed MAX64 it would overflow,
    // which is undefined.
    EXPECT_EQ(int64_from_unsigned(static_cast<std::uint64_t>(MAX64) + 1), std::nullopt);
    EXPECT_EQ(int64_from_unsigned(MAXU64), std::nullopt);
}

TEST(CheckedNumber, JsonNumbersByKindAndRealsRule) {
    // Integers in range pass under each rule. The rule decides about reals: 12.0 is refused by the
    // first and taken by the other two, 2.5 is taken by truncated alone, as 2. Booleans, text,
    // null and arrays are not numbers here, so true does not become 1 and "12" is not parsed.
    const struct {
        Json value;
        std::optional<std::int64_t> refused, whole, truncated;
    } cases[] = {
        {Json(7), 7, 7, 7},
        {Json(MIN64), MIN64, MIN64, MIN64},
        {Json(MAX64), MAX64, MAX64, MAX64},
        {Json(MAXU64), std::nullopt, std::nullopt, std::nullopt},
        {Json(static_cast<std::uint64_t>(MAX64) + 1), std::nullopt, std::nullopt, std::nullopt},
        {Json(1e300), std::nullopt, std::nullopt, std::nullopt},
        {Json(-0.0), std::nullopt, 0, 0},
        {Json(2.5), std::nullopt, std::nullopt, 2},
        {Json(12.0), std::nullopt, 12, 12},
        {Json(TWO_63), std::nullopt, std::nullopt, std::nullopt},
        {Json(-TWO_63), std::nullopt, MIN64, MIN64},
        {Json(true), std::nullopt, std::nullopt, std::nullopt},
        {Json("12"), std::nullopt, std::nullopt, std::nullopt},
        {Json(nullptr), std::nullopt, std::nullopt, std::nullopt},
        {Json::array({1}), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int64_from_json(c.value, JsonReals::refused), c.refused) << c.value.dump();
        EXPECT_EQ(int64_from_json(c.value, JsonReals::whole), c.whole) << c.value.dump();
        EXPECT_EQ(int64_from_json(c.value, JsonReals::truncated), c.truncated) << c.value.dump();
    }
}

TEST(CheckedNumber, NumberTextExactForWholeNumbersCutForReals) {
    // Whole numbers are read digit by digit in effect: through a double, 9223372036854775807 would
    // round to 2^63 and be refused. Texts with a point or exponent are cut toward zero, so "-2.9"
    // gives -2. Blanks around the number are allowed, but leftover characters, as in "12abc" or
    // "0x10", refuse the whole text.
    const struct {
        const char* text;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"42", 42},
        {" \t-17 ", -17},
        {"9223372036854775807", MAX64},  // exact, no detour through a real
        {"-9223372036854775808", MIN64},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"1e300", std::nullopt},
        {"2.9", 2},
        {"-2.9", -2},
        {"1e3", 1000},
        {"-0.0", 0},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(int64_from_number_text(c.text), c.value) << '"' << c.text << '"';
}

// A value outside the target type gives an empty optional, not a wrapped number; a plain cast of
// -1 to uint32 would give 4294967295. Each limit is tested together with its neighbour just
// outside.
TEST(CheckedNumber, NarrowingKeepsOnlyValuesOfTheSmallerType) {
    EXPECT_EQ(narrow_int<int>(2147483647), 2147483647);
    EXPECT_EQ(narrow_int<int>(2147483648LL), std::nullopt);
    // The expected value is written as -2147483647 - 1 because 2147483648 does not fit an int, so
    // negating that literal would give a wider type.
    EXPECT_EQ(narrow_int<int>(-2147483648LL), -2147483647 - 1);
    EXPECT_EQ(narrow_int<int>(-2147483649LL), std::nullopt);
    EXPECT_EQ(narrow_int<std::uint32_t>(-1), std::nullopt);
    EXPECT_EQ(narrow_int<std::uint32_t>(4294967295LL), 4294967295u);
    EXPECT_EQ(narrow_int<std::uint32_t>(4294967296LL), std::nullopt);
    // The target reaches higher than the source here, so the sign is what can still be refused.
    EXPECT_EQ(narrow_int<std::uint64_t>(MAX64), static_cast<std::uint64_t>(MAX64));
    EXPECT_EQ(narrow_int<std::uint64_t>(-1), std::nullopt);
}
