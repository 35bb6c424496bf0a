#pragma once
// Small single-pass scanners over saved quest-site pages and pasted text:
// ASCII case-insensitive search, blanks, tags and their attributes, and
// code-point cuts. Pages are untrusted: every helper looks only forward
// from a position and never backtracks, so a scan over a page stays linear.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace helmdeck::page_scan {

inline constexpr std::size_t npos = std::string_view::npos;

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A character of a word as the page texts count it: ASCII letters, digits,
// "_" and every byte of a non-ASCII character.
inline bool is_word(char c) { return is_alpha(c) || is_digit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// The first position at or after `from` where `needle` (ASCII, any case)
// occurs in `text`; npos when none.
std::size_t ifind(std::string_view text, std::string_view needle, std::size_t from = 0);
// Whether `text` holds `word` (ASCII, any case) at `pos`.
bool iat(std::string_view text, std::size_t pos, std::string_view word);
// The position of the first non-blank at or after `pos`.
std::size_t skip_blanks(std::string_view text, std::size_t pos);
// The end of the run of digits starting at `pos` (pos itself without digits).
std::size_t digits_end(std::string_view text, std::size_t pos);

// One tag of a page: "<" at `begin`, its name in lower case, its
// attribute text and the position after its ">".
struct Tag {
    std::size_t begin = 0;
    std::size_t end = 0;  // after ">"
    std::string name;     // lower case; "/td" for a closing tag
    std::string_view attributes;
};
// The tag that starts at `pos` ("<" there); none when no ">" follows
// before the next "<".
std::optional<Tag> tag_at(std::string_view text, std::size_t pos);
// The value of attribute `name` (any case) of a tag's attribute text,
// quoted in double or single quotes or bare; none when absent.
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name);

// The first `count` code points of `text` (all of it when shorter).
std::string_view head_code_points(std::string_view text, std::size_t count);
// The text in ASCII lower case.
std::string lower_copy(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace helmdeck::page_scan
