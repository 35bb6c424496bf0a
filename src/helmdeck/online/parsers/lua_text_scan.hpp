#pragma once
// Hand scanners over the text of provider Lua data files. The files are
// read as data, never run: these helpers find tokens, quoted texts, digit
// runs and balanced braces in one forward pass each, so every parser stays
// linear in the size of its file.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck::luascan {

// Spaces, tabs and line breaks (CR included).
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_ident(char c) { return is_ident_start(c) || is_digit(c); }

std::size_t skip_blanks(std::string_view text, std::size_t pos);
std::string_view trim_blanks(std::string_view text);

// `pos` at a quote (' or "): the position after its closing quote, where a
// backslash escapes the next character; npos when the text never closes.
std::size_t skip_quoted(std::string_view text, std::size_t pos);

// Whether a comment ("--") starts at pos.
inline bool is_comment_at(std::string_view text, std::size_t pos) {
    return pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] == '-';
}

// `pos` at "--": the position after the comment. A long comment
// ("--[[ ... ]]", "--[==[ ... ]==]") ends after its closing bracket (npos
// when it never closes); any other comment ends at its line break, which
// is not part of it. Scanners skip comments before they look at quotes, so
// an apostrophe in "-- Don't edit" opens no text.
std::size_t skip_comment(std::string_view text, std::size_t pos);

// A whole number from an optional minus sign and a digit run; none when the
// run is empty or beyond 64 bits (never wrapped).
std::optional<std::int64_t> to_int64(std::string_view text);
// A digit run as an unsigned number; none when empty, not all digits or
// beyond 64 bits.
std::optional<std::uint64_t> to_uint64(std::string_view digits);

// The run of digits starting at pos (possibly empty).
std::string_view digit_run(std::string_view text, std::size_t pos);

// Matches `tokens` at pos, with blanks allowed before each token but the
// first; the position after the last token, or npos.
std::size_t match_tokens(std::string_view text, std::size_t pos, std::initializer_list<std::string_view> tokens);

// A "[" digits "]" "=" "{" head at pos (blanks allowed around "="): the
// digits and the position of the "{". The digits may be too long for a
// number; the caller decides.
struct KeyedBrace {
    std::string_view digits;
    std::size_t brace = 0;
};
std::optional<KeyedBrace> keyed_brace_at(std::string_view text, std::size_t pos);

// `pos` at "{": the position of its matching "}", skipping quoted texts and
// comments; npos when it never balances.
std::size_t matching_brace(std::string_view text, std::size_t pos);

// The body inside the braces of the earliest table declaration that the
// header tokens find (blanks allowed between tokens; an identifier first
// token must start a word): from the match's last character the first "{",
// balanced with quoted texts and comments skipped, both braces excluded. None when there
// is no match, no brace or no balance.
std::optional<std::string_view> extract_table_block(std::string_view text, std::initializer_list<std::string_view> header);

// Splits a row body at every comma outside quoted texts, comments and nested
// braces;
// each piece trimmed; a last piece that is empty after trimming is dropped.
std::vector<std::string_view> split_top_level(std::string_view body);

// The first occurrence of `needle` at or after pos that starts a word (the
// character before it is not part of an identifier); npos when none.
std::size_t find_word(std::string_view text, std::string_view needle, std::size_t pos = 0);

// A double-quoted text at pos: its content (escapes kept as written) and
// the position after it.
struct QuotedText {
    std::string_view content;
    std::size_t end = 0;
};
std::optional<QuotedText> double_quoted_at(std::string_view text, std::size_t pos);

}  // namespace helmdeck::luascan

namespace helmdeck::luascan {

// The text a quoted Lua string stands for, from its content between the
// quotes: the escapes \a \b \f \n \r \t \v \\ \" \' and a backslash before a
// line break, \z (the blanks after it dropped), \xXX, \ddd (up to 255) and
// \u{XXX} (as UTF-8, up to U+10FFFF). An escape that Lua would refuse is kept
// as written.
std::string unescape_lua_text(std::string_view content);

}  // namespace helmdeck::luascan
