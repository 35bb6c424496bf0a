#pragma once
// Small UTF-8 helpers that need no library: validation, repair and
// code-point iteration. Normalisation and case folding live in unicode.hpp.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace helmdeck::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at text[pos]; advances pos. An invalid or truncated
// sequence yields U+FFFD and advances by one byte.
char32_t decode_next(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a code point (surrogates and values past
// U+10FFFF become U+FFFD).
void append(std::string& out, char32_t cp);

bool is_valid(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD.
std::string repaired(std::string_view text);

// Number of code points (invalid bytes count one each).
std::size_t length(std::string_view text);

// The text with ASCII letters in lower or upper case; every other byte stays
// as it is (so UTF-8 stays intact), whatever the locale.
std::string ascii_lower(std::string text);
std::string ascii_upper(std::string text);

// The text without its leading and trailing ASCII white space (space, tab,
// line feed, vertical tab, form feed, carriage return).
std::string_view ascii_trim(std::string_view text);

}  // namespace helmdeck::utf8
