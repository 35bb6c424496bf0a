#pragma once
// Base85 with the RFC 1924 alphabet (digits, upper-case letters, lower-case
// letters, then "!#$%&()*+-;<=>?@^_`{|}~"). Every 4 bytes, read as a
// big-endian unsigned number, become 5 characters, most significant first;
// a final group of n < 4 bytes is zero-padded and written as its first n + 1
// characters. Decoding pads a short final group with '~' and drops as many
// bytes as characters were added.

#include <optional>
#include <string>
#include <string_view>

namespace helmdeck::base85 {

inline constexpr std::string_view ALPHABET =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&()*+-;<=>?@^_`{|}~";

std::string encode(std::string_view bytes);

// The bytes, or nothing when a character lies outside the alphabet or a
// group's value exceeds 32 bits.
std::optional<std::string> decode(std::string_view text);

}  // namespace helmdeck::base85
