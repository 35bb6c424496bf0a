#pragma once
// Unicode rules the quest cache scan applies to names and titles beyond
// support/unicode.hpp: full lower case, printable characters, and strict
// UTF-8 decoding with a readable error text.

#include <optional>
#include <string>
#include <string_view>

namespace helmdeck::cache_text {

// Printable: not a control, format, surrogate, private-use or unassigned
// character and not a line, paragraph or space separator, U+0020 excepted.
bool is_printable(char32_t cp);

// Full Unicode lower case: the per-character mapping plus the two special
// rules (capital I with dot above, final sigma).
std::string lower(std::string_view text);

// Nothing when the bytes are valid UTF-8, else the decoder's error text:
// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte".
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace helmdeck::cache_text
