#include <gtest/gtest.h>

#include <string>

#include "helmdeck/support/codec/zlib_codec.hpp"

using helmdeck::InflateStatus;
using helmdeck::zlib_compress;
using helmdeck::zlib_decompress_bounded;

TEST(ZlibCodec, RoundTripsAndStopsOneByteBeyondTheCap) {
    const std::string data(64000, ' ');
    const std::string packed = zlib_compress(data, 9);
    ASSERT_LT(packed.size(), 1000u);  // a bomb: tiny input, large output

    const auto exact = zlib_decompress_bounded(packed, 64000);
    EXPECT_EQ(exact.status, InflateStatus::ok);
    EXPECT_EQ(exact.data, data);

    const auto capped = zlib_decompress_bounded(packed, 63999);
    EXPECT_EQ(capped.status, InflateStatus::too_large);
    EXPECT_EQ(capped.data.size(), 64000u);

    // A far larger bomb still produces no more than cap + 1 bytes.
    const auto bomb = zlib_decompress_bounded(zlib_compress(std::string(5'000'000, 'a')), 1000);
    EXPECT_EQ(bomb.status, InflateStatus::too_large);
    EXPECT_EQ(bomb.data.size(), 1001u);
}

TEST(ZlibCodec, BrokenStreamsAreCorrupt) {
    const std::string packed = zlib_compress("the quick brown fox jumps over the lazy dog", 9);
    std::string flipped = packed;
    flipped[packed.size() - 2] ^= 0x55;  // Adler-32 trailer
    const std::string cases[] = {
        "",
        "not zlib at all",
        packed.substr(0, packed.size() - 3),  // truncated
        flipped,
        packed + "x",  // bytes after the end of the stream
    };
    for (const auto& c : cases) EXPECT_EQ(zlib_decompress_bounded(c, 1000).status, InflateStatus::corrupt);
}

// Appending inflates onto what the output holds and counts the cap from
// there: the output never grows by more than cap + 1 bytes.
TEST(ZlibCodec, AppendingCountsTheCapFromTheEndOfTheOutput) {
    const std::string packed = zlib_compress(std::string(5'000'000, 'a'));
    const struct {
        std::size_t cap;
        InflateStatus status;
        std::size_t grown;
    } cases[] = {
        {5'000'000, InflateStatus::ok, 5'000'000},
        {4'999'999, InflateStatus::too_large, 5'000'000},
        {10, InflateStatus::too_large, 11},
        {0, InflateStatus::too_large, 1},
    };
    for (const auto& c : cases) {
        std::string out = "head";
        EXPECT_EQ(helmdeck::zlib_decompress_append(packed, c.cap, out), c.status) << c.cap;
        EXPECT_EQ(out.size(), 4 + c.grown) << c.cap;
        EXPECT_EQ(out.substr(0, 5), "heada") << c.cap;
    }
    std::string out = "head";
    EXPECT_EQ(helmdeck::zlib_decompress_append("not zlib", 100, out), InflateStatus::corrupt);
    EXPECT_EQ(out.substr(0, 4), "head");
}
