/*
 * Turns a picture into a single-level texture held in one string: a fixed-size header, a 1024-byte
 * palette area and then the pixel data. encode_blp picks the layout from the kind, builds the data
 * first because the header needs its size, and puts the header in front. The DXT kinds walk the
 * picture in 4 x 4 blocks and repeat the edge pixels where a block sticks out. No state is kept
 * between calls.
 */
#include "casc/blp_writer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace fixturegen::casc {
namespace {

void put_le(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::string header(const helmdeck::RgbaImage& image, std::uint8_t enc, std::uint8_t depth, std::uint8_t alpha_enc,
                   std::size_t image_size, const std::string& palette) {
    std::string out = "BLP2";
    put_le(out, 1, 4);
    out.push_back(static_cast<char>(enc));
    out.push_back(static_cast<char>(depth));
    out.push_back(static_cast<char>(alpha_enc));
    out.push_back(0);
    put_le(out, image.width, 4);
    put_le(out, image.height, 4);
    // The fields add up to 148 bytes: 20 up to the height, then sixteen 4-byte offsets and sixteen
    // 4-byte sizes. The palette area follows even for kinds without a palette, so the data starts
    // at 1172 in each texture.
    const std::size_t data_at = 148 + 1024;
    put_le(out, data_at, 4);
    out.append(15 * 4, '\0');
    put_le(out, image_size, 4);
    out.append(15 * 4, '\0');
    std::string pal = palette;
    pal.resize(1024, '\0');
    return out + pal;
}

std::uint16_t to565(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

std::array<int, 3> widen(std::uint16_t c) {
    // Repeats the top bits in the low ones so that full scale is reached: 31 gives 248 + 7 = 255,
    // and green 63 gives 252 + 3 = 255.
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {r * 8 + r / 4, g * 4 + g / 16, b * 8 + b / 4};
}

// The 8-byte colour block of the 4 x 4 pixels at (bx, by), four-colour form.
std::string colour_block(const helmdeck::RgbaImage& image, int bx, int by) {
    // The end points are the largest and smallest packed values, so red weighs most in the choice,
    // then green, then blue.
    std::uint16_t hi = 0, lo = 0xFFFF;
    for (int i = 0; i < 16; ++i) {
        // Clamping repeats the last column and row: with width 5, block 1 would cover x = 4 to 7
        // and reads x = 4 instead each time.
        const int x = std::min(bx * 4 + i % 4, image.width - 1), y = std::min(by * 4 + i / 4, image.height - 1);
        const std::uint16_t c = to565(image.at(x, y));
        hi = std::max(hi, c), lo = std::min(lo, c);
    }
    // A decoder takes the four-colour form only when the first end point is the greater, so a flat
    // block needs two different values. The true colour stays one of them: 500 gives hi 500 and lo
    // 499, black gives hi 1 and lo 0.
    if (hi == lo) lo = hi > 0 ? hi - 1 : 0, hi = std::max<std::uint16_t>(hi, 1);
    const auto a = widen(hi), b = widen(lo);
    std::array<std::array<int, 3>, 4> table{a, b, {}, {}};
    for (int ch = 0; ch < 3; ++ch) {
        table[2][ch] = (2 * a[ch] + b[ch]) / 3;
        table[3][ch] = (a[ch] + 2 * b[ch]) / 3;
    }
    std::uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        const int x = std::min(bx * 4 + i % 4, image.width - 1), y = std::min(by * 4 + i / 4, image.height - 1);
        const std::uint8_t* p = image.at(x, y);
        int best = 0, best_d = 1 << 30;
        for (int k = 0; k < 4; ++k) {
            int d = 0;
            for (int ch = 0; ch < 3; ++ch) d += (p[ch] - table[k][ch]) * (p[ch] - table[k][ch]);
            if (d < best_d) best_d = d, best = k;
        }
        indices |= static_cast<std::uint32_t>(best) << (2 * i);
    }
    std::string out;
    put_le(out, hi, 2);
    put_le(out, lo, 2);
    put_le(out, indices, 4);
    return out;
}

std::uint8_t alpha_at(const helmdeck::RgbaImage& image, int bx, int by, int i) {
    const int x = std::min(bx * 4 + i % 4, image.width - 1), y = std::min(by * 4 + i / 4, image.height - 1);
    return image.at(x, y)[3];
}

std::string dxt3_alpha(const helmdeck::RgbaImage& image, int bx, int by) {
    std::uint64_t bits = 0;
    // Rounds 8 bits to 4 in steps of 17: 8 gives 0, 9 gives 1 and 255 gives 15.
    for (int i = 0; i < 16; ++i) bits |= std::uint64_t{static_cast<std::uint8_t>((alpha_at(image, bx, by, i) + 8) / 17)} << (4 * i);
    std::string out;
    put_le(out, bits, 8);
    return out;
}

std::string dxt5_alpha(const helmdeck::RgbaImage& image, int bx, int by) {
    int a0 = 0, a1 = 255;
    for (int i = 0; i < 16; ++i) a0 = std::max<int>(a0, alpha_at(image, bx, by, i)), a1 = std::min<int>(a1, alpha_at(image, bx, by, i));
    // The first value must be the greater to select the form with six steps between the ends;
    // equal values would select the one with four.
    if (a0 == a1) a1 = a0 > 0 ? a0 - 1 : 0, a0 = std::max(a0, 1);
    std::array<int, 8> table{a0, a1};
    for (int i = 1; i <= 6; ++i) table[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const int a = alpha_at(image, bx, by, i);
        int best = 0;
        for (int k = 1; k < 8; ++k)
            if (std::abs(table[k] - a) < std::abs(table[best] - a)) best = k;
        bits |= std::uint64_t(best) << (3 * i);
    }
    std::string out;
    out.push_back(static_cast<char>(a0));
    out.push_back(static_cast<char>(a1));
    put_le(out, bits, 6);
    return out;
}

}  // namespace

const char* blp_kind_name(BlpKind kind) {
    switch (kind) {
    case BlpKind::palette: return "palette";
    case BlpKind::palette_alpha8: return "palette+alpha8";
    case BlpKind::dxt1: return "dxt1";
    case BlpKind::dxt3: return "dxt3";
    case BlpKind::dxt5: return "dxt5";
    case BlpKind::argb8888: return "argb8888";
    }
    return "?";
}

std::string encode_blp(const helmdeck::RgbaImage& image, BlpKind kind) {
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    std::string data;
    if (kind == BlpKind::palette || kind == BlpKind::palette_alpha8) {
        std::string palette;
        for (int i = 0; i < 256; ++i) {
            // The index itself holds the colour as rrrgggbb, so the palette does not depend on the
            // picture. Its bytes go out blue first.
            const int r = (i >> 5) & 7, g = (i >> 2) & 7, b = i & 3;
            palette.push_back(static_cast<char>(b * 255 / 3));
            palette.push_back(static_cast<char>(g * 255 / 7));
            palette.push_back(static_cast<char>(r * 255 / 7));
            palette.push_back(static_cast<char>(0x7F));  // not used by the reader
        }
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = image.pixels.data() + i * 4;
            // Rounds each channel to the nearest step of the cube: (255, 128, 0) gives 7, 4 and 0,
            // so index 224 + 16 = 240, which the palette shows as (255, 145, 0).
            data.push_back(static_cast<char>(((p[0] * 7 + 127) / 255) << 5 | ((p[1] * 7 + 127) / 255) << 2 |
                                             ((p[2] * 3 + 127) / 255)));
        }
        const bool alpha = kind == BlpKind::palette_alpha8;
        if (alpha)
            for (std::size_t i = 0; i < pixels; ++i) data.push_back(static_cast<char>(image.pixels[i * 4 + 3]));
        return header(image, 1, alpha ? 8 : 0, 0, data.size(), palette) + data;
    }
    if (kind == BlpKind::argb8888) {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = image.pixels.data() + i * 4;
            data += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]), static_cast<char>(p[3])};
        }
        return header(image, 3, 8, 0, data.size(), "") + data;
    }
    const int bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            // The alpha half has to come before the colour half of a 16-byte block; DXT1 has only
            // the 8 colour bytes.
            if (kind == BlpKind::dxt3) data += dxt3_alpha(image, bx, by);
            if (kind == BlpKind::dxt5) data += dxt5_alpha(image, bx, by);
            data += colour_block(image, bx, by);
        }
    const std::uint8_t depth = kind == BlpKind::dxt1 ? 0 : 8;
    // This byte tells DXT5 and DXT3 apart, since both use colour encoding 2 and depth 8.
    const std::uint8_t alpha_enc = kind == BlpKind::dxt5 ? 7 : kind == BlpKind::dxt3 ? 1 : 0;
    return header(image, 2, depth, alpha_enc, data.size(), "") + data;
}

std::string encode_blp_raw(const helmdeck::RgbaImage& image, std::uint8_t colour_encoding, std::uint8_t alpha_depth,
                           std::uint8_t alpha_encoding) {
    const std::string data(image.pixels.begin(), image.pixels.end());
    return header(image, colour_encoding, alpha_depth, alpha_encoding, data.size(), "") + data;
}

}  // namespace fixturegen::casc
