#pragma once
// Unicode text operations on UTF-8 (through utf8proc): the blank stripping,
// upper-casing and case folding that names, tokens and sorting use.

#include <string>
#include <string_view>

namespace helmdeck::unicode {

// White space as the reference strips it: the ASCII controls 9-13 and
// 28-31, the space, U+0085, and every space, line or paragraph separator.
bool is_space(char32_t cp);

// The text without leading and trailing white space.
std::string strip(std::string_view text);

// Every code point upper-cased by its simple mapping.
std::string to_upper(std::string_view text);

// Full Unicode case folding, for comparing names without regard to case.
std::string casefold(std::string_view text);

}  // namespace helmdeck::unicode
