/*
 * Checks the BLP2 decoder pixel by pixel and refusal by refusal. Hand-packed DXT, palette and
 * four-byte pixel data is wrapped by blp_bytes, decoded, and compared with values worked out from
 * the format's rules. A gradient picture then goes through the fixture writer's encodings and
 * back, within a tolerance for each. The last tests compare whole error messages, first for data
 * in memory and then for files, where a bad header must be refused before the bulk is read.
 */
#include <gtest/gtest.h>

#include "casc/blp_writer.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/blp_decoder.hpp"
#include "helpers/casc_support.hpp"
#include "helpers/scratch_dir.hpp"
#include "helmdeck/support/errors.hpp"

namespace fg = fixturegen::casc;
using helmdeck::CascError;
using helmdeck::RgbaImage;

namespace {

// Gives the text of the decoder's refusal, so that a test can compare the whole message.
std::string error_of(const std::string& bytes) {
    return casc_error_of([&] { helmdeck::decode_blp(bytes); });
}

// Appends the lowest byte first: 0xF800 with width 2 becomes the bytes 00 F8.
void put_le(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One 8-byte block of 4 x 4 pixels: two 5:6:5 end colours, then two index bits for each pixel with
// pixel 0 in the lowest bits. The decoder picks its colour table by comparing c0 with c1, so their
// order matters.
std::string colour_block(std::uint16_t c0, std::uint16_t c1, std::uint32_t indices) {
    std::string out;
    put_le(out, c0, 2);
    put_le(out, c1, 2);
    put_le(out, indices, 4);
    return out;
}

// The channels become int so that a failed comparison prints numbers and not characters.
std::array<int, 4> px(const RgbaImage& image, int x, int y) {
    const auto* p = image.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A picture in which all four channels vary, so swapped channels or axes show up. The max(1, ...)
// divisors keep a picture one pixel wide or high from dividing by zero.
RgbaImage gradient(int w, int h) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
            // Wraps at 256: x + y = 36 gives 252 and 37 gives 3, so blue has a sharp edge inside
            // the 37 x 22 picture.
            p[2] = static_cast<std::uint8_t>((x + y) * 7);
            // Falls from 255 to 147 over 37 columns, so a decoder that dropped the alpha would be
            // wrong by up to 108.
            p[3] = static_cast<std::uint8_t>(255 - x * 3);
        }
    return image;
}

}  // namespace

// Pure red (0xF800) and pure blue (0x001F): the 5:6:5 widening gives 255 and
// the interpolated colours round down.
TEST(BlpDecoder, Dxt1FourColourBlock) {
    const std::uint32_t indices = 0b00'01'10'11;  // pixel 0: 3, pixel 1: 2, pixel 2: 1, pixel 3: 0
    // The arguments of blp_bytes are colour encoding, alpha depth, alpha encoding, width, height
    // and data. 0xF800 is greater than 0x001F, which selects the four-colour table.
    const RgbaImage image = helmdeck::decode_blp(blp_bytes(2, 0, 0, 4, 4, colour_block(0xF800, 0x001F, indices)));
    // Red is (255 + 2 * 0) / 3 = 85 and blue is (0 + 2 * 255) / 3 = 170.
    EXPECT_EQ(px(image, 0, 0), (std::array<int, 4>{85, 0, 170, 255}));   // (c0 + 2 c1) / 3
    EXPECT_EQ(px(image, 1, 0), (std::array<int, 4>{170, 0, 85, 255}));   // (2 c0 + c1) / 3
    EXPECT_EQ(px(image, 2, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(px(image, 3, 0), (std::array<int, 4>{255, 0, 0, 255}));
    // The index bits above the lowest eight are zero, so every pixel after the first row has index
    // 0, which is c0.
    EXPECT_EQ(px(image, 3, 3), (std::array<int, 4>{255, 0, 0, 255}));
}

// Equal colours use the three-colour table whatever the alpha depth:
// index 2 is the mean and index 3 transparent black.
TEST(BlpDecoder, Dxt1EqualColoursUseTheThreeColourTable) {
    const std::uint16_t c = (10 << 11) | (20 << 5) | 30;
    // Read from the right: pixels 0 to 3 take indices 0 to 3.
    const std::uint32_t indices = 0b11'10'01'00;
    for (std::uint8_t depth : {0, 1}) {
        const RgbaImage image = helmdeck::decode_blp(blp_bytes(2, depth, 0, 4, 4, colour_block(c, c, indices)));
        // Five bits widen as v * 8 + v / 4 and six bits as v * 4 + v / 16, which makes 82, 81 and
        // 247 here. The largest values, 31 and 63, both reach 255.
        const std::array<int, 4> widened{10 * 8 + 10 / 4, 20 * 4 + 20 / 16, 30 * 8 + 30 / 4, 255};
        EXPECT_EQ(px(image, 0, 0), widened);
        EXPECT_EQ(px(image, 2, 0), widened);
        // Only this pixel tells the two tables apart: with equal colours, index 3 of the
        // four-colour table would be the same opaque colour again.
        EXPECT_EQ(px(image, 3, 0), (std::array<int, 4>{0, 0, 0, 0}));
    }
    // c0 < c1 as 16-bit numbers: the mean of both, rounded down.
    const RgbaImage lower = helmdeck::decode_blp(blp_bytes(2, 0, 0, 4, 4, colour_block(0x0001, 0x0002, 0b10)));
    // The mean is 12; the four-colour table would give (2 * 8 + 16) / 3 = 10 for index 2.
    EXPECT_EQ(px(lower, 0, 0), (std::array<int, 4>{0, 0, (8 + 16) / 2, 255}));  // blue 1 and 2 widen to 8 and 16
}

TEST(BlpDecoder, Dxt3AlphaIsFourBitsTimesSeventeen) {
    std::string alpha;
    // Within each byte the low four bits belong to the earlier pixel: the first stored byte is
    // 0x10, so pixel 0 gets 0 and pixel 1 gets 1.
    put_le(alpha, 0xFEDCBA9876543210ull, 8);  // pixel i has alpha value i
    // DXT3 colour blocks always use four colours, even when c0 <= c1.
    const RgbaImage image = helmdeck::decode_blp(blp_bytes(2, 8, 1, 4, 4, alpha + colour_block(0x0000, 0xFFFF, 0xFFFFFFFF)));
    // Multiplying by 17 spreads 0 to 15 over the full range, as 15 * 17 = 255.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px(image, i % 4, i / 4)[3], 17 * i) << i;
    // The three-colour table, which DXT1 would use for c0 < c1, would give black here.
    EXPECT_EQ(px(image, 0, 0)[0], 170);  // index 3: (c0 + 2 c1) / 3 of black and white
}

TEST(BlpDecoder, Dxt5AlphaTables) {
    // An 8-byte alpha block: two end values, then 48 index bits, three for each pixel. With a0 >
    // a1 the other six values are steps between the ends; otherwise there are four steps, then 0
    // and 255.
    auto alpha_block = [](std::uint8_t a0, std::uint8_t a1, std::uint64_t indices) {
        std::string out{static_cast<char>(a0), static_cast<char>(a1)};
        put_le(out, indices, 6);
        return out;
    };
    std::uint64_t all = 0;
    // Eight indices fill 24 bits, the first two rows; pixels 8 to 15 keep index 0 and are not
    // checked.
    for (int i = 0; i < 8; ++i) all |= std::uint64_t(i) << (3 * i);  // pixels 0-7 take indices 0-7
    const std::string colour = colour_block(0xFFFF, 0x0000, 0);
    const RgbaImage eight = helmdeck::decode_blp(blp_bytes(2, 8, 7, 4, 4, alpha_block(200, 10, all) + colour));
    // The steps round down to 172, 145, 118, 91, 64 and 37; for example 1210 / 7 is 172.
    const int expect8[] = {200, 10, (6 * 200 + 10) / 7, (5 * 200 + 20) / 7, (4 * 200 + 30) / 7,
                           (3 * 200 + 40) / 7, (2 * 200 + 50) / 7, (200 + 60) / 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px(eight, i % 4, i / 4)[3], expect8[i]) << i;
    const RgbaImage six = helmdeck::decode_blp(blp_bytes(2, 8, 7, 4, 4, alpha_block(10, 200, all) + colour));
    // The four steps are 48, 86, 124 and 162, followed by the fixed 0 and 255.
    const int expect6[] = {10, 200, (40 + 200) / 5, (30 + 400) / 5, (20 + 600) / 5, (10 + 800) / 5, 0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px(six, i % 4, i / 4)[3], expect6[i]) << i;
}

TEST(BlpDecoder, PaletteTakesColourFromTheEntryAndAlphaFromTheAlphaBytes) {
    // 256 entries of four bytes each. Only entries 7 and 9 are filled, so an index read from the
    // wrong place gives black.
    std::string palette(1024, '\0');
    palette[4 * 7 + 0] = 30, palette[4 * 7 + 1] = 20, palette[4 * 7 + 2] = 10, palette[4 * 7 + 3] = 99;  // B G R A
    palette[4 * 9 + 0] = 3, palette[4 * 9 + 1] = 2, palette[4 * 9 + 2] = 1;
    const std::string indices{7, 9, 9, 7, 7, 9};  // 3 x 2
    // One byte for each pixel, stored after all the indices. Pixel (2, 1) is number 5, so it takes
    // entry 9 and alpha 60.
    const std::string alphas{10, 20, 30, 40, 50, 60};
    const RgbaImage with_alpha = helmdeck::decode_blp(blp_bytes(1, 8, 0, 3, 2, indices + alphas, palette));
    EXPECT_EQ(px(with_alpha, 0, 0), (std::array<int, 4>{10, 20, 30, 10}));
    EXPECT_EQ(px(with_alpha, 1, 0), (std::array<int, 4>{1, 2, 3, 20}));
    EXPECT_EQ(px(with_alpha, 2, 1), (std::array<int, 4>{1, 2, 3, 60}));
    // Any other depth is opaque; the palette's own alpha is not used.
    for (std::uint8_t depth : {0, 1, 4}) {
        // The alpha bytes stay in the data, so this also shows that bytes beyond the indices do no
        // harm.
        const RgbaImage opaque = helmdeck::decode_blp(blp_bytes(1, depth, 0, 3, 2, indices + alphas, palette));
        EXPECT_EQ(px(opaque, 0, 0), (std::array<int, 4>{10, 20, 30, 255})) << int(depth);
    }
}

TEST(BlpDecoder, Argb8888IsBlueGreenRedAlpha) {
    const RgbaImage image = helmdeck::decode_blp(blp_bytes(3, 8, 0, 2, 1, std::string{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(px(image, 0, 0), (std::array<int, 4>{3, 2, 1, 4}));
    EXPECT_EQ(px(image, 1, 0), (std::array<int, 4>{7, 6, 5, 8}));
}

// The writer's encodings decode back close to the picture, including edge
// blocks of a size that is not a multiple of 4.
TEST(BlpDecoder, EveryEncodingOfThePictureDecodesCloseToIt) {
    // 37 is 9 * 4 + 1 and 22 is 5 * 4 + 2, so the last block column has one used pixel across and
    // the last block row two down.
    const RgbaImage picture = gradient(37, 22);
    struct Case {
        fg::BlpKind kind;
        int colour_tolerance;
        // DXT3 alpha comes in steps of 17, so the nearest step is at most 8 away, within its limit
        // of 9.
        int alpha_tolerance;  // -1: opaque
    } cases[] = {{fg::BlpKind::argb8888, 0, 0}, {fg::BlpKind::palette_alpha8, 43, 0}, {fg::BlpKind::palette, 43, -1},
                 {fg::BlpKind::dxt1, 80, -1},   {fg::BlpKind::dxt3, 80, 9},         {fg::BlpKind::dxt5, 80, 20}};
    for (const Case& c : cases) {
        const RgbaImage image = helmdeck::decode_blp(fg::encode_blp(picture, c.kind));
        ASSERT_EQ(image.width, 37);
        ASSERT_EQ(image.height, 22);
        int worst_colour = 0, worst_alpha = 0;
        bool opaque = true;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 37; ++x) {
                for (int ch = 0; ch < 3; ++ch) worst_colour = std::max(worst_colour, std::abs(px(image, x, y)[ch] - px(picture, x, y)[ch]));
                worst_alpha = std::max(worst_alpha, std::abs(px(image, x, y)[3] - px(picture, x, y)[3]));
                // Kept apart from worst_alpha because the encodings marked -1 drop the alpha, and
                // its distance from the picture then says nothing.
                opaque = opaque && px(image, x, y)[3] == 255;
            }
        EXPECT_LE(worst_colour, c.colour_tolerance) << fg::blp_kind_name(c.kind);
        if (c.alpha_tolerance < 0) EXPECT_TRUE(opaque) << fg::blp_kind_name(c.kind);
        else EXPECT_LE(worst_alpha, c.alpha_tolerance) << fg::blp_kind_name(c.kind);
    }
}

TEST(BlpDecoder, Refusals) {
    // 8 x 8 pixels are four blocks of 8 bytes, exactly enough, so the case that cuts one byte is
    // short by the smallest amount. The palette case likewise has 16 indices but 15 of 16 alpha
    // bytes, and the four-byte case 63 of 64 bytes.
    const std::string dxt1 = blp_bytes(2, 0, 0, 8, 8, std::string(4 * 8, '\0'));
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"magic", "BLP1" + dxt1.substr(4), "not a BLP2 file"},
        {"empty width", blp_bytes(3, 8, 0, 0, 4, ""), "empty BLP"},
        {"empty height", blp_bytes(3, 8, 0, 4, 0, ""), "empty BLP"},
        {"colour encoding 0", blp_bytes(0, 8, 0, 4, 4, std::string(64, '\0')), "unsupported BLP color enc 0"},
        {"colour encoding 4", blp_bytes(4, 8, 0, 4, 4, std::string(64, '\0')), "unsupported BLP color enc 4"},
        {"DXT alpha depth 4", blp_bytes(2, 4, 1, 4, 4, std::string(16, '\0')), "unsupported BLP alpha enc 1"},
        {"DXT1 data short", dxt1.substr(0, dxt1.size() - 1), "BLP image data too short"},
        {"palette data short", blp_bytes(1, 8, 0, 4, 4, std::string(16 + 15, '\0')), "BLP image data too short"},
        {"argb data short", blp_bytes(3, 8, 0, 4, 4, std::string(63, '\0')), "BLP image data too short"},
        {"header cut", dxt1.substr(0, 50), "BLP header runs past the end"},
        {"too wide", blp_bytes(3, 8, 0, 5000, 1, ""), "BLP of 5000x1 exceeds 4096 pixels"},
        {"huge", blp_bytes(2, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, ""), "BLP of 4294967295x4294967295 exceeds 4096 pixels"},
    };
    // The cases with a zero or oversized side carry no image data, yet the message names the size:
    // the sides are checked before the data length.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.name;
    // A mipmap offset beyond the data.
    std::string moved = dxt1;
    // The offset of the first mipmap is a little-endian number starting at byte 20; this raises it
    // to at least 65535, far past the end.
    moved[20] = '\xFF', moved[21] = '\xFF';
    EXPECT_EQ(error_of(moved), "BLP image data too short");
}

// From a file the header is checked first, and only the bytes up to the end of
// the full-size mipmap are read: a huge file that is no texture, or one that
// declares more than the largest texture holds, is refused without reading it.
TEST(BlpDecoder, FilesAreCheckedBeforeTheyAreRead) {
    ScratchDir dir;
    const std::string dxt1 = blp_bytes(2, 0, 0, 8, 8, std::string(4 * 8, '\x55'));
    // The 1000 bytes after the mipmap must not change the pixels.
    const auto good = dir.write("good.blp", dxt1 + std::string(1000, 'x'));
    EXPECT_EQ(helmdeck::decode_blp_file(good).pixels, helmdeck::decode_blp(dxt1).pixels);

    // Gives a file a huge length behind a small head. The ull is needed because 3 << 30 does not
    // fit in an int. A decoder that loaded the whole file first would need 3 GiB of memory here.
    const auto sparse = [&](const char* name, const std::string& head) {
        const auto file = dir.write(name, head);
        std::filesystem::resize_file(file, 3ull << 30);  // 3 GiB, no blocks written
        return file;
    };
    std::string far = dxt1;
    // The offset lies inside the 3 GiB file, so the end of the file cannot be the reason for the
    // refusal; the size limit must be.
    far[20] = '\x00', far[21] = '\x00', far[22] = '\x00', far[23] = '\x40';  // mipmap at 1 GiB
    const struct {
        const char* name;
        std::filesystem::path file;
        std::string error;
    } cases[] = {
        {"no magic", sparse("magic.blp", "BLP1" + dxt1.substr(4)), "not a BLP2 file"},
        {"a mipmap past the largest texture", sparse("far.blp", far), "BLP mipmap ends past 67110036 bytes"},
        {"a cut header", dir.write("cut.blp", dxt1.substr(0, 50)), "BLP header runs past the end"},
        {"a short file refused as in memory", dir.write("short.blp", blp_bytes(3, 8, 0, 0, 4, "").substr(0, 60)), "empty BLP"},
        {"an empty file", dir.write("empty.blp", ""), "not a BLP2 file"},
    };
    // The file cut at 60 bytes is refused for its zero width and not as a cut header, so the sides
    // are checked before the rest of the header is needed.
    for (const auto& c : cases)
        EXPECT_EQ(casc_error_of([&] { helmdeck::decode_blp_file(c.file); }), c.error) << c.name;
    // A file that cannot be opened is an IoError, which callers can tell apart from a refused
    // texture.
    EXPECT_THROW(helmdeck::decode_blp_file(dir / "missing.blp"), helmdeck::IoError);
}
