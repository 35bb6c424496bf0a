/*
 * Decodes the largest mipmap of a BLP2 texture into an RGBA picture. The file entry point reads
 * the header and palette first, works out where that mipmap ends and reads only that far before
 * handing the bytes to the in-memory decoder. That one checks format, dimensions and data length
 * before it allocates the picture, then passes the mipmap to one of three decoders: DXT blocks,
 * palette indices or plain four-byte pixels. Malformed or unsupported input that these checks
 * catch ends in a CascError.
 */
#include "helmdeck/archive/blp_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {
namespace {

// Byte positions in the file: sixteen 4-byte mipmap offsets from 20, sixteen 4-byte sizes from 84,
// then the palette from 148 to 1172. Only the first entry of each table is read, which is the
// full-size mipmap.
constexpr std::size_t kMipOffsets = 20;
constexpr std::size_t kMipSizes = 84;
constexpr std::size_t kPalette = 148;
constexpr std::size_t kPaletteBytes = 256 * 4;

enum class Dxt { dxt1, dxt3, dxt5 };

using Rgba = std::array<std::uint8_t, 4>;

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Refills the low bits from the high ones so that the full range is reached: red 31 becomes 248 +
// 7 = 255 and green 63 becomes 252 + 3 = 255, where a plain shift would stop at 248 and 252.
Rgba widen565(std::uint16_t c) {
    const unsigned r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return {static_cast<std::uint8_t>(r * 8 + r / 4), static_cast<std::uint8_t>(g * 4 + g / 16),
            static_cast<std::uint8_t>(b * 8 + b / 4), 255};
}

// The four colours of a DXT colour block (8 bytes at p). DXT1 blocks whose
// first colour is not greater than the second use three colours and a
// transparent black; DXT3 and DXT5 always use four.
std::array<Rgba, 4> colour_table(const unsigned char* p, bool dxt1) {
    const std::uint16_t c0 = le16(p), c1 = le16(p + 2);
    const Rgba a = widen565(c0), b = widen565(c1);
    std::array<Rgba, 4> t{a, b, {}, {}};
    // The order of the two packed values selects the mode, so they are compared before widening.
    // With channel values 255 and 0 the four-colour mode adds 170 and 85, the other one only 127.
    if (!dxt1 || c0 > c1) {
        for (int ch = 0; ch < 3; ++ch) {
            t[2][ch] = static_cast<std::uint8_t>((2 * a[ch] + b[ch]) / 3);
            t[3][ch] = static_cast<std::uint8_t>((a[ch] + 2 * b[ch]) / 3);
        }
        t[2][3] = t[3][3] = 255;
    } else {
        for (int ch = 0; ch < 3; ++ch) t[2][ch] = static_cast<std::uint8_t>((a[ch] + b[ch]) / 2);
        t[2][3] = 255;
        t[3] = {0, 0, 0, 0};
    }
    return t;
}

// Sixteen 4-bit alphas in eight little-endian bytes, pixel 0 in the lowest four bits. Multiplying
// by 17 spreads 0..15 over 0..255, so 15 becomes 255.
std::array<std::uint8_t, 16> dxt3_alpha(const unsigned char* p) {
    std::array<std::uint8_t, 16> out{};
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(17 * ((bits >> (4 * i)) & 0xF));
    return out;
}

std::array<std::uint8_t, 16> dxt5_alpha(const unsigned char* p) {
    const unsigned a0 = p[0], a1 = p[1];
    std::array<unsigned, 8> t{a0, a1};
    // A greater first alpha gives six steps between the two: 255 and 0 yield 218 down to 36.
    // Otherwise there are four steps, and the last two entries are fixed at 0 and 255; for 0 and
    // 255 the steps are 51, 102, 153 and 204.
    if (a0 > a1) {
        for (unsigned i = 1; i <= 6; ++i) t[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (unsigned i = 1; i <= 4; ++i) t[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        t[6] = 0;
        t[7] = 255;
    }
    // Bytes 2 to 7 form one 48-bit little-endian number, three bits a pixel with pixel 0 lowest.
    std::uint64_t bits = 0;
    for (int i = 7; i >= 2; --i) bits = (bits << 8) | p[i];
    std::array<std::uint8_t, 16> out{};
    for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(t[(bits >> (3 * i)) & 7]);
    return out;
}

void decode_dxt(std::string_view image, unsigned width, unsigned height, Dxt kind, RgbaImage& out) {
    const std::size_t block = kind == Dxt::dxt1 ? 8 : 16;
    // Sides are rounded up to whole 4x4 blocks: a width of 5 takes two blocks in each row.
    const std::size_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    if (image.size() < bw * bh * block) throw CascError("BLP image data too short");
    const auto* data = reinterpret_cast<const unsigned char*>(image.data());
    for (std::size_t by = 0; by < bh; ++by) {
        for (std::size_t bx = 0; bx < bw; ++bx) {
            const unsigned char* p = data + (by * bw + bx) * block;
            std::array<std::uint8_t, 16> alpha{};
            bool has_alpha = false;
            if (kind == Dxt::dxt3) alpha = dxt3_alpha(p), has_alpha = true;
            if (kind == Dxt::dxt5) alpha = dxt5_alpha(p), has_alpha = true;
            // The 16-byte kinds store eight bytes of alpha ahead of the colour block.
            const unsigned char* colour = kind == Dxt::dxt1 ? p : p + 8;
            const auto table = colour_table(colour, kind == Dxt::dxt1);
            std::uint32_t indices = 0;
            // Two bits a pixel in row order, pixel 0 in the lowest bits of byte 4.
            for (int i = 7; i >= 4; --i) indices = (indices << 8) | colour[i];
            for (int i = 0; i < 16; ++i) {
                const std::size_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                // Blocks at the right and bottom edges can reach past the picture; their surplus
                // pixels must be skipped or they would be written outside it.
                if (x >= width || y >= height) continue;
                Rgba px = table[(indices >> (2 * i)) & 3];
                // Replaces the opaque alpha of the table. DXT1 keeps the table's own, which is 0
                // for its transparent black.
                if (has_alpha) px[3] = alpha[i];
                std::uint8_t* dst = out.at(static_cast<int>(x), static_cast<int>(y));
                dst[0] = px[0], dst[1] = px[1], dst[2] = px[2], dst[3] = px[3];
            }
        }
    }
}

// The mipmap holds one palette index a pixel and, at alpha depth 8, a second plane of one alpha
// byte a pixel after all the indices. At other depths the picture comes out opaque. The palette
// lies outside the mipmap, hence the need for the whole `data`.
void decode_palette(std::string_view data, std::string_view image, unsigned width, unsigned height,
                    unsigned alpha_depth, RgbaImage& out) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const std::string_view palette = casc::slice(data, kPalette, kPaletteBytes, "BLP palette");
    const std::size_t need = alpha_depth == 8 ? 2 * pixels : pixels;
    if (image.size() < need) throw CascError("BLP image data too short");
    for (std::size_t i = 0; i < pixels; ++i) {
        // The cast keeps indices above 127 from turning negative where char is signed. Entries are
        // four bytes in the order blue, green, red, and the fourth is ignored.
        const std::size_t entry = static_cast<unsigned char>(image[i]) * 4;
        std::uint8_t* dst = out.pixels.data() + i * 4;
        dst[0] = static_cast<std::uint8_t>(palette[entry + 2]);
        dst[1] = static_cast<std::uint8_t>(palette[entry + 1]);
        dst[2] = static_cast<std::uint8_t>(palette[entry + 0]);
        dst[3] = alpha_depth == 8 ? static_cast<std::uint8_t>(image[pixels + i]) : 255;
    }
}

// Pixels are stored as blue, green, red, alpha; the first and third bytes change places on the way
// out.
void decode_argb(std::string_view image, unsigned width, unsigned height, RgbaImage& out) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (image.size() < pixels * 4) throw CascError("BLP image data too short");
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* dst = out.pixels.data() + i * 4;
        dst[0] = static_cast<std::uint8_t>(image[i * 4 + 2]);
        dst[1] = static_cast<std::uint8_t>(image[i * 4 + 1]);
        dst[2] = static_cast<std::uint8_t>(image[i * 4 + 0]);
        dst[3] = static_cast<std::uint8_t>(image[i * 4 + 3]);
    }
}

}  // namespace

RgbaImage decode_blp_file(const std::filesystem::path& file) {
    const std::string head = read_file_head(file, kPalette + kPaletteBytes);
    if (head.size() < 4 || head.substr(0, 4) != "BLP2") throw CascError("not a BLP2 file");
    // A file no longer than the header is all read already.
    if (head.size() < kPalette + kPaletteBytes) return decode_blp(head);
    // Added in 64 bits, since two 32-bit header values could wrap to a small end and slip under
    // the limit below.
    const std::uint64_t end = std::uint64_t{casc::le32(head, kMipOffsets, "BLP header")} +
                              casc::le32(head, kMipSizes, "BLP header");
    // The largest full-size mipmap: MAX_BLP_EDGE squared in four bytes a pixel.
    constexpr std::uint64_t most = kPalette + kPaletteBytes + std::uint64_t{MAX_BLP_EDGE} * MAX_BLP_EDGE * 4;
    if (end > most) throw CascError("BLP mipmap ends past " + std::to_string(most) + " bytes");
    // At least the head is read again, so the palette is still there when the mipmap ends before
    // it does.
    return decode_blp(read_file_head(file, std::max<std::uint64_t>(end, head.size())));
}

RgbaImage decode_blp(std::string_view data) {
    if (data.size() < 4 || data.substr(0, 4) != "BLP2") throw CascError("not a BLP2 file");
    const unsigned encoding = static_cast<unsigned>(casc::read_le(data, 8, 1, "BLP header"));
    const unsigned alpha_depth = static_cast<unsigned>(casc::read_le(data, 9, 1, "BLP header"));
    const unsigned alpha_encoding = static_cast<unsigned>(casc::read_le(data, 10, 1, "BLP header"));
    const std::uint32_t width = casc::le32(data, 12, "BLP header");
    const std::uint32_t height = casc::le32(data, 16, "BLP header");
    if (width == 0 || height == 0) throw CascError("empty BLP");
    const std::uint32_t mip_offset = casc::le32(data, kMipOffsets, "BLP header");
    const std::uint32_t mip_size = casc::le32(data, kMipSizes, "BLP header");
    if (encoding != 1 && encoding != 2 && encoding != 3)
        throw CascError("unsupported BLP color enc " + std::to_string(encoding));
    std::optional<Dxt> dxt;
    // The order of the tests matters: alpha depths 0 and 1 mean DXT1 whatever the alpha encoding
    // says, and encoding 7 is tried before depth 8, which would otherwise claim DXT5 pictures as
    // DXT3.
    if (encoding == 2) {
        if (alpha_depth == 0 || alpha_depth == 1) dxt = Dxt::dxt1;
        else if (alpha_encoding == 7) dxt = Dxt::dxt5;
        else if (alpha_depth == 8) dxt = Dxt::dxt3;
        else throw CascError("unsupported BLP alpha enc " + std::to_string(alpha_encoding));
    }
    // Must come before the size arithmetic: near the 32-bit maximum `width + 3` would wrap to a
    // tiny block count.
    if (width > MAX_BLP_EDGE || height > MAX_BLP_EDGE)
        throw CascError("BLP of " + std::to_string(width) + "x" + std::to_string(height) + " exceeds " +
                        std::to_string(MAX_BLP_EDGE) + " pixels");
    if (!casc::fits(mip_offset, mip_size, data.size())) throw CascError("BLP image data too short");
    const std::string_view image = data.substr(mip_offset, mip_size);
    // The image data must be all there before the picture is allocated.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t blocks = std::uint64_t{(width + 3) / 4} * ((height + 3) / 4);
    // A 5x5 picture needs 2 x 2 blocks, 32 bytes as DXT1 or 64 as DXT3 and DXT5; as palette
    // indices it needs 25 bytes, or 50 with alpha, and as plain pixels 100.
    const std::uint64_t need = dxt ? blocks * (*dxt == Dxt::dxt1 ? 8 : 16)
                               : encoding == 1 ? pixels * (alpha_depth == 8 ? 2 : 1)
                                               : pixels * 4;
    if (image.size() < need) throw CascError("BLP image data too short");
    // Only palette pictures depend on these bytes; the other encodings are accepted from shorter
    // data.
    if (encoding == 1 && data.size() < kPalette + kPaletteBytes) throw CascError("BLP palette runs past the end");
    RgbaImage out(static_cast<int>(width), static_cast<int>(height));
    if (dxt) decode_dxt(image, width, height, *dxt, out);
    else if (encoding == 1) decode_palette(data, image, width, height, alpha_depth, out);
    else decode_argb(image, width, height, out);
    return out;
}

}  // namespace helmdeck
