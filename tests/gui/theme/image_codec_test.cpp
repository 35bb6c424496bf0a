// TGA reading and writing and the slicing arithmetic.

#include <gtest/gtest.h>

#include "helmdeck/support/image/image_ops.hpp"
#include "helmdeck/support/image/image_slicing.hpp"
#include "helmdeck/support/image/image_stretch.hpp"
#include "helmdeck/support/image/tga.hpp"
#include "helmdeck/support/file_io.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

RgbaImage checker(int w, int h) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 40);
            p[1] = static_cast<std::uint8_t>(y * 40);
            p[2] = (x / 3) % 2 ? 200 : 10;  // runs of three equal pixels
            p[3] = static_cast<std::uint8_t>(255 - x);
        }
    return image;
}

TEST(Tga, RoundTripsRawAndRunLength) {
    const RgbaImage image = checker(7, 5);
    for (bool rle : {false, true}) {
        auto back = decode_tga(encode_tga(image, rle));
        ASSERT_TRUE(back) << rle;
        EXPECT_EQ(back->width, 7);
        EXPECT_EQ(back->height, 5);
        EXPECT_EQ(back->pixels, image.pixels) << rle;
    }
    // A solid row compresses into one run per row.
    const RgbaImage flat = testing_ui::solid(100, 2, 0x123456);
    EXPECT_EQ(encode_tga(flat, true).size(), 18u + 2 * 5);
}

// A hand-made 2 x 2, 24-bit, bottom-up file: the first stored row is the bottom one.
TEST(Tga, ReadsBottomUpTwentyFourBit) {
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = 2;
    file[14] = 2;
    file[16] = 24;
    file[17] = 0;  // bottom-left origin
    // Stored as BGR: bottom row red, green; top row blue, white.
    file += std::string("\x00\x00\xff" "\x00\xff\x00" "\xff\x00\x00" "\xff\xff\xff", 12);
    auto image = decode_tga(file);
    ASSERT_TRUE(image);
    auto px = [&](int x, int y) {
        const auto* p = image->at(x, y);
        return (unsigned(p[0]) << 24) | (unsigned(p[1]) << 16) | (unsigned(p[2]) << 8) | p[3];
    };
    EXPECT_EQ(px(0, 0), 0x0000ffffu);  // blue on top
    EXPECT_EQ(px(1, 0), 0xffffffffu);
    EXPECT_EQ(px(0, 1), 0xff0000ffu);  // red at the bottom
    EXPECT_EQ(px(1, 1), 0x00ff00ffu);
}

TEST(Tga, RefusesBrokenFiles) {
    const std::string good = encode_tga(checker(4, 4), true);
    std::string bad_kind = good;
    bad_kind[2] = 1;  // colour-mapped
    std::string zero_width = good;
    zero_width[12] = zero_width[13] = 0;
    std::string overrun = encode_tga(testing_ui::solid(4, 1, 0), true);
    overrun[18] = static_cast<char>(0x80 | 9);  // a run of 10 in a 4-pixel image
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 18)},
        {"truncated raw", encode_tga(checker(4, 4), false).substr(0, 40)},
        {"truncated rle", good.substr(0, good.size() - 3)},
        {"colour-mapped", bad_kind},
        {"zero width", zero_width},
        {"run past the end", overrun},
    };
    for (const auto& c : cases) EXPECT_FALSE(decode_tga(c.bytes)) << c.name;
}

TEST(Slicing, BorderAndCapArithmetic) {
    const struct {
        int w, h, border, expected;
    } borders[] = {
        {300, 200, 10, 10}, {20, 200, 10, 9}, {8, 8, 10, 4}, {6, 6, 10, 4}, {100, 100, 2, 4}, {200, 7, 10, 4},
    };
    for (const auto& c : borders)
        EXPECT_EQ(nine_slice_border(c.w, c.h, c.border), c.expected) << c.w << "x" << c.h << " b" << c.border;
    const struct {
        int w, cap;
    } caps[] = {{168, 18}, {40, 13}, {54, 18}, {53, 17}, {96, 18}, {2, 0}};
    for (const auto& c : caps) EXPECT_EQ(button_cap_width(c.w), c.cap) << c.w;
}

// The theme's own resampler: exact sizes up, down and mixed, flat colours
// kept, a transparent half whose colour never bleeds into the opaque one,
// and libvips' bicubic result within a level or two on a smooth ramp.
TEST(ImageOps, StretchGivesExactSizesWithoutBleedingAndAsLibvips) {
    const RgbaImage source = testing_ui::solid(32, 32, 0x8c1d18);
    RgbaImage half = source;
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x) {
            auto* p = half.at(x, y);
            p[0] = p[1] = p[2] = 255;  // white, but fully transparent
            p[3] = 0;
        }
    RgbaImage ramp(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            auto* p = ramp.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[3] = 255;
        }
    for (auto [w, h] : {std::pair{10, 10}, {1, 300}, {977, 3}, {33, 31}, {300, 10}}) {
        auto out = stretch_rgba(source, w, h);
        ASSERT_TRUE(out) << w << "x" << h;
        EXPECT_EQ(out->width, w);
        EXPECT_EQ(out->height, h);
        for (auto [x, y] : {std::pair{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}}) {
            const auto* p = out->at(x, y);
            EXPECT_EQ(p[0], 0x8c);
            EXPECT_EQ(p[1], 0x1d);
            EXPECT_EQ(p[3], 255);
        }
        auto translucent = stretch_rgba(half, w, h);
        ASSERT_TRUE(translucent);
        for (int x = 0; x < w; ++x) {
            const auto* p = translucent->at(x, h / 2);
            // No white (faint pixels carry their colour with less precision).
            if (p[3] >= 16) EXPECT_NEAR(p[0], 0x8c, 6) << w << "x" << h << " at " << x;
        }
    }
    for (auto [w, h] : {std::pair{200, 100}, {20, 12}}) {
        auto ours = stretch_rgba(ramp, w, h);
        auto theirs = resize_rgba(ramp, w, h, Resample::bicubic);
        ASSERT_TRUE(ours && theirs);
        for (std::size_t i = 0; i < ours->pixels.size(); ++i)
            ASSERT_NEAR(ours->pixels[i], theirs->pixels[i], 2) << w << "x" << h << " byte " << i;
    }
    // Written into a smaller picture across its edges: the part that lands
    // inside, pixel for pixel, and nothing else touched.
    const auto whole = stretch_rgba(ramp, 10, 10);
    ASSERT_TRUE(whole);
    const RgbaImage backdrop = testing_ui::solid(5, 5, 0x123456);
    for (auto [x, y] : {std::pair{-3, -2}, {2, 1}, {-12, 0}}) {
        RgbaImage target = backdrop;
        ASSERT_TRUE(stretch_into(ramp, target, x, y, 10, 10));
        for (int ty = 0; ty < 5; ++ty)
            for (int tx = 0; tx < 5; ++tx) {
                const bool inside = tx - x >= 0 && tx - x < 10 && ty - y >= 0 && ty - y < 10;
                const std::uint8_t* want = inside ? whole->at(tx - x, ty - y) : backdrop.at(tx, ty);
                EXPECT_TRUE(std::equal(want, want + 4, target.at(tx, ty))) << x << "," << y << " at " << tx << "," << ty;
            }
    }
    EXPECT_FALSE(stretch_rgba(source, 0, 5));
    EXPECT_FALSE(stretch_rgba(RgbaImage(), 5, 5));
}

// Clipped: inside the clip (and the target) each pixel as the whole stretch
// writes it, outside it the backdrop untouched; translucent and opaque
// sources, clips across the stretch's and the target's edges.
TEST(ImageOps, ClippedStretchWritesTheWholeStretchsPixelsInsideTheClipOnly) {
    const RgbaImage backdrop = testing_ui::solid(40, 30, 0x123456);
    for (const RgbaImage& source : {checker(7, 5), testing_ui::solid(6, 6, 0x8c1d18)}) {
        RgbaImage whole = backdrop;
        ASSERT_TRUE(stretch_into(source, whole, 3, 2, 33, 25));
        for (const PixelRect clip : {PixelRect{0, 0, 40, 30}, PixelRect{5, 4, 7, 9}, PixelRect{-4, 20, 50, 30},
                                     PixelRect{30, 0, 3, 3}, PixelRect{38, 28, 9, 9}}) {
            RgbaImage target = backdrop;
            ASSERT_TRUE(stretch_into(source, target, 3, 2, 33, 25, clip));
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool inside = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
                    const std::uint8_t* want = inside ? whole.at(x, y) : backdrop.at(x, y);
                    ASSERT_TRUE(std::equal(want, want + 4, target.at(x, y)))
                        << "clip " << clip.x << "," << clip.y << " " << clip.width << "x" << clip.height << " at " << x << ","
                        << y;
                }
        }
    }
}

// A panel with a covered centre: every pixel outside the covered part as the
// whole panel has it, the covered part transparent (a cover inside the
// border hides the whole centre); a cover wider than the panel leaves the
// whole panel.
TEST(Slicing, CoveredCentreLeavesOnlyTheHiddenPixelsOut) {
    const RgbaImage corner = checker(10, 10), edge = checker(9, 10), side = checker(10, 9), centre = checker(12, 11);
    const SkinPieces pieces = {&corner, &edge, &corner, &side, &centre, &side, &corner, &edge, &corner};
    const struct {
        int w, h, border, covered;
    } cases[] = {{120, 80, 10, 17}, {60, 200, 10, 14}, {90, 50, 10, 5}, {30, 30, 10, 16}, {200, 60, 6, 10}};
    for (const auto& c : cases) {
        const auto whole = compose_nine_slice(pieces, c.w, c.h, c.border);
        const auto cut = compose_nine_slice(pieces, c.w, c.h, c.border, c.covered);
        ASSERT_TRUE(whole && cut);
        const int hole = std::max(c.covered, nine_slice_border(c.w, c.h, c.border));
        const bool any_hole = c.w - 2 * hole > 0 && c.h - 2 * hole > 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool hidden = any_hole && x >= hole && x < c.w - hole && y >= hole && y < c.h - hole;
                const std::uint8_t none[4] = {0, 0, 0, 0};
                const std::uint8_t* want = hidden ? none : whole->at(x, y);
                ASSERT_TRUE(std::equal(want, want + 4, cut->at(x, y)))
                    << c.w << "x" << c.h << " covered " << c.covered << " at " << x << "," << y;
            }
    }
}

TEST(ImageOps, ResizeGivesExactSizesAndKeepsSolidColours) {
    const RgbaImage source = testing_ui::solid(32, 32, 0x8c1d18);
    for (auto [w, h] : {std::pair{10, 10}, {1, 300}, {977, 3}, {33, 31}}) {
        auto out = resize_rgba(source, w, h);
        ASSERT_TRUE(out) << w << "x" << h;
        EXPECT_EQ(out->width, w);
        EXPECT_EQ(out->height, h);
        const auto* p = out->at(w / 2, h / 2);
        EXPECT_NEAR(p[0], 0x8c, 1);
        EXPECT_NEAR(p[1], 0x1d, 1);
        EXPECT_EQ(p[3], 255);
    }
    EXPECT_FALSE(resize_rgba(source, 0, 5));
    auto fitted = fit_square(testing_ui::solid(256, 128, 0), 52);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 52);
    EXPECT_EQ(fitted->height, 26);
}

TEST(ImageOps, LoadsPngAndReportsMissingFiles) {
    auto compass = load_rgba(testing_ui::shipped_assets() / "wayloft_compass_original.png");
    ASSERT_TRUE(compass);
    EXPECT_EQ(compass->width, 256);
    EXPECT_FALSE(load_rgba(testing_ui::shipped_assets() / "no_such_file.png"));
    testing_ui::TempDir dir;
    write_file_atomic(dir.path() / "broken.png", "not a picture");
    EXPECT_FALSE(load_rgba(dir.path() / "broken.png"));
}

}  // namespace
}  // namespace helmdeck
