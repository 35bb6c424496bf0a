/*
 * Converts between TGA bytes and straight-alpha RGBA pixels. Decoding checks the header before
 * anything else, steps over the id field and any colour map, and expands the stored pixels in file
 * order into a linear buffer; only afterwards are they moved to their places by the descriptor's
 * origin bits, so the packet loop knows nothing of orientation. Encoding goes the other way with
 * one fixed layout, 32-bit BGRA from the top-left corner, as plain pixels or as packets built row
 * by row.
 */
#include "helmdeck/support/image/tga.hpp"

#include <array>
#include <cstring>

namespace helmdeck {
namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;

// Little-endian, so the bytes 0x2C 0x01 give 300. The casts keep bytes from 0x80 up from turning
// negative. Nothing is checked here: the caller must know that at + 1 lies inside the data.
unsigned u16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// One pixel of the file in its stored form to RGBA.
void to_rgba(const unsigned char* p, int depth, bool grey, bool has_alpha, std::uint8_t* out) {
    if (grey) {
        out[0] = out[1] = out[2] = p[0];
        // In 16-bit grey the second byte is the alpha value, whatever `has_alpha` says.
        out[3] = depth == 16 ? p[1] : 255;
        return;
    }
    switch (depth) {
    case 16: {
        unsigned v = p[0] | (p[1] << 8);
        // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255,
        // 16 becomes 132 and 0 stays 0.
        auto expand = [](unsigned five) { return static_cast<std::uint8_t>((five << 3) | (five >> 2)); };
        out[0] = expand((v >> 10) & 31);
        out[1] = expand((v >> 5) & 31);
        out[2] = expand(v & 31);
        out[3] = has_alpha ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
    }
    case 24:
        out[0] = p[2]; out[1] = p[1]; out[2] = p[0]; out[3] = 255;
        break;
    default:
        // Of the depths decode_tga lets through, only 32 arrives here.
        out[0] = p[2]; out[1] = p[1]; out[2] = p[0]; out[3] = has_alpha ? p[3] : 255;
        break;
    }
}

}  // namespace

std::optional<RgbaImage> decode_tga(std::string_view b) {
    if (b.size() < kHeaderSize) return std::nullopt;
    const unsigned id_length = static_cast<unsigned char>(b[0]);
    const unsigned map_type = static_cast<unsigned char>(b[1]);
    const unsigned kind = static_cast<unsigned char>(b[2]);
    const unsigned map_length = u16(b, 5);
    const unsigned map_depth = static_cast<unsigned char>(b[7]);
    const int width = static_cast<int>(u16(b, 12));
    const int height = static_cast<int>(u16(b, 14));
    const int depth = static_cast<unsigned char>(b[16]);
    const unsigned descriptor = static_cast<unsigned char>(b[17]);

    const bool rle = kind == 10 || kind == 11;
    const bool grey = kind == 3 || kind == 11;
    if (!(kind == 2 || kind == 3 || kind == 10 || kind == 11)) return std::nullopt;
    if (map_type > 1) return std::nullopt;
    if (grey ? (depth != 8 && depth != 16) : (depth != 16 && depth != 24 && depth != 32)) return std::nullopt;
    // The product is taken in 64 bits because two 16-bit sides can exceed an int: 65535 x 65535 is
    // over four thousand million.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) return std::nullopt;

    // 32-bit pixels always carry alpha (some writers leave the descriptor's
    // alpha bits at 0); 16-bit colour pixels only when the descriptor says so.
    const bool has_alpha = depth == 32 || (grey && depth == 16) || (descriptor & 0x0f) != 0;
    const bool top_down = (descriptor & 0x20) != 0;
    const bool right_to_left = (descriptor & 0x10) != 0;

    std::size_t pos = kHeaderSize + id_length;
    // Entry sizes round up to whole bytes: 256 entries of 15 bits take 512 bytes. The map is
    // skipped, as the accepted kinds store their colours directly.
    if (map_type == 1) pos += static_cast<std::size_t>(map_length) * ((map_depth + 7) / 8);
    // Keeps the later `b.size() - pos` from wrapping round, since both are unsigned.
    if (pos > b.size()) return std::nullopt;

    const int bpp = depth / 8;
    const long long count = static_cast<long long>(width) * height;
    std::vector<std::uint8_t> linear(static_cast<std::size_t>(count) * 4);
    const auto* data = reinterpret_cast<const unsigned char*>(b.data());

    long long done = 0;
    if (!rle) {
        if (b.size() - pos < static_cast<std::size_t>(count) * bpp) return std::nullopt;
        for (; done < count; ++done, pos += bpp) to_rgba(data + pos, depth, grey, has_alpha, &linear[done * 4]);
    } else {
        while (done < count) {
            if (pos >= b.size()) return std::nullopt;
            const unsigned packet = data[pos++];
            // The low seven bits hold the length less one: 0x83 is one pixel repeated 4 times,
            // 0x03 is 4 separate pixels.
            const long long run = (packet & 0x7f) + 1;
            // Stops a packet from writing past `linear`: with 10 pixels in all and 8 done, a run
            // of 3 is refused. A packet may still cross from one row into the next.
            if (run > count - done) return std::nullopt;
            if (packet & 0x80) {
                if (b.size() - pos < static_cast<std::size_t>(bpp)) return std::nullopt;
                std::array<std::uint8_t, 4> px{};
                to_rgba(data + pos, depth, grey, has_alpha, px.data());
                pos += bpp;
                for (long long i = 0; i < run; ++i, ++done) std::memcpy(&linear[done * 4], px.data(), 4);
            } else {
                if (b.size() - pos < static_cast<std::size_t>(run) * bpp) return std::nullopt;
                for (long long i = 0; i < run; ++i, ++done, pos += bpp)
                    to_rgba(data + pos, depth, grey, has_alpha, &linear[done * 4]);
            }
        }
    }

    RgbaImage image(width, height);
    for (int row = 0; row < height; ++row) {
        // Without the top-down bit the file's first row is the bottom one, so in a picture 10 high
        // row 0 lands in row 9.
        const int target_row = top_down ? row : height - 1 - row;
        for (int col = 0; col < width; ++col) {
            const int target_col = right_to_left ? width - 1 - col : col;
            std::memcpy(image.at(target_col, target_row), &linear[(static_cast<std::size_t>(row) * width + col) * 4], 4);
        }
    }
    return image;
}

std::string encode_tga(const RgbaImage& image, bool rle) {
    // The bytes left at zero declare no id field and no colour map, so the pixels follow the
    // header directly.
    std::string out(kHeaderSize, '\0');
    out[2] = static_cast<char>(rle ? 10 : 2);
    out[12] = static_cast<char>(image.width & 0xff);
    out[13] = static_cast<char>((image.width >> 8) & 0xff);
    out[14] = static_cast<char>(image.height & 0xff);
    out[15] = static_cast<char>((image.height >> 8) & 0xff);
    out[16] = 32;
    out[17] = 0x28;  // 8 alpha bits, top-left origin
    auto put = [&out](const std::uint8_t* px) {
        const char bgra[4] = {static_cast<char>(px[2]), static_cast<char>(px[1]), static_cast<char>(px[0]),
                              static_cast<char>(px[3])};
        out.append(bgra, 4);
    };
    for (int y = 0; y < image.height; ++y) {
        if (!rle) {
            for (int x = 0; x < image.width; ++x) put(image.at(x, y));
            continue;
        }
        // Packets never cross rows, as the format recommends.
        int x = 0;
        while (x < image.width) {
            int run = 1;
            while (x + run < image.width && run < 128 && std::memcmp(image.at(x, y), image.at(x + run, y), 4) == 0) ++run;
            if (run > 1) {
                out.push_back(static_cast<char>(0x80 | (run - 1)));
                put(image.at(x, y));
                x += run;
                continue;
            }
            int raw = 1;
            // A raw packet ends before a pixel that equals its successor, leaving that pair to a
            // repeat packet. For A B C C the output is a raw packet with A and B, then C repeated
            // twice.
            while (x + raw < image.width && raw < 128 &&
                   !(x + raw + 1 < image.width && std::memcmp(image.at(x + raw, y), image.at(x + raw + 1, y), 4) == 0))
                ++raw;
            out.push_back(static_cast<char>(raw - 1));
            for (int i = 0; i < raw; ++i) put(image.at(x + i, y));
            x += raw;
        }
    }
    return out;
}

}  // namespace helmdeck
