#pragma once
// Unicode rules the quest cache scan applies to names and titles: white
// space as Python-style string methods see it, full lower case, printable
// characters, and strict UTF-8 decoding with a readable error text.

#include <optional>
#include <string>
#include <string_view>

namespace helmdeck::cache_text {

// White space: the ASCII controls 9-13 and 28-31, blank, U+0085, U+00A0,
// U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_space(char32_t cp);

// Printable: not a control, format, surrogate, private-use or unassigned
// character and not a line, paragraph or space separator, U+0020 excepted.
bool is_printable(char32_t cp);

// The text without leading and trailing white space (valid UTF-8 expected).
std::string strip(std::string_view text);

// Full Unicode lower case (with the final-sigma rule).
std::string lower(std::string_view text);

// Nothing when the bytes are valid UTF-8, else the decoder's error text:
// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte".
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace helmdeck::cache_text
