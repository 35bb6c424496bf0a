/*
 * Converts between bytes and Base85 text, one group at a time, through a number built from the
 * group's bytes or digits. Encoding and decoding share one alphabet, which is turned into a
 * reverse lookup table at compile time, and neither keeps state between calls.
 */
#include "helmdeck/support/codec/base85.hpp"

#include <array>
#include <cstdint>

namespace helmdeck::base85 {

namespace {

// Character to digit value; -1 outside the alphabet.
constexpr std::array<int, 256> make_digits() {
    std::array<int, 256> digits{};
    for (int& d : digits) d = -1;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) digits[static_cast<unsigned char>(ALPHABET[i])] = static_cast<int>(i);
    return digits;
}

constexpr std::array<int, 256> DIGITS = make_digits();

}  // namespace

std::string encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 3) / 4 * 5);
    for (std::size_t pos = 0; pos < bytes.size(); pos += 4) {
        const std::size_t n = std::min<std::size_t>(4, bytes.size() - pos);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t byte = i < n ? static_cast<unsigned char>(bytes[pos + i]) : 0;
            value = (value << 8) | byte;
        }
        char group[5];
        for (int i = 4; i >= 0; --i) {
            group[i] = ALPHABET[value % 85];
            value /= 85;
        }
        // The single byte 1 is padded to 16777216, whose digits start with 0 and 27, so "0R" is
        // written.
        out.append(group, n + 1);
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve((text.size() + 4) / 5 * 4);
    for (std::size_t pos = 0; pos < text.size(); pos += 5) {
        const std::size_t n = std::min<std::size_t>(5, text.size() - pos);
        // Five digits reach 85^5 - 1 = 4437053124, which would wrap in 32 bits and slip past the
        // range test below.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            // The highest digit makes up for the low digits that encode dropped: "0R" becomes
            // 17195499, whose top byte is 1, while padding with '0' would give 16581375 and a top
            // byte of 0.
            int digit = 84;  // '~' pads a short final group
            if (i < n) {
                digit = DIGITS[static_cast<unsigned char>(text[pos + i])];
                if (digit < 0) return std::nullopt;
            }
            value = value * 85 + static_cast<std::uint64_t>(digit);
        }
        if (value > 0xFFFFFFFFull) return std::nullopt;
        const char group[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                               static_cast<char>(value >> 8), static_cast<char>(value)};
        // A group of n characters carries n - 1 bytes (one lone character: none).
        out.append(group, n - 1);
    }
    return out;
}

}  // namespace helmdeck::base85
