/*
 * Replaces HTML character references in text with their UTF-8 characters in a single pass. The
 * main loop copies plain text up to each ampersand, then hands over to the numeric or the named
 * reader. A reader that succeeds appends the character and reports where it stopped; one that
 * fails leaves the output untouched, and the ampersand is kept as text.
 */
#include "helmdeck/support/text/html_references.hpp"

#include <algorithm>
#include <cstring>

#include "helmdeck/support/text/html_entities_table.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::html {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr std::size_t LONGEST_NAME = 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    // Setting bit 0x20 lowers the letter's case, so 'F' and 'f' both give 15. The caller must have
    // checked the character with is_hex.
    return (c | 0x20) - 'a' + 10;
}

// The binary search relies on the table being sorted in byte order. An exact match is needed,
// including a closing ";" in the name.
const char* lookup(std::string_view name) {
    const NamedReference* begin = NAMED_REFERENCES;
    const NamedReference* end = NAMED_REFERENCES + NAMED_REFERENCE_COUNT;
    const auto it = std::lower_bound(begin, end, name, [](const NamedReference& ref, std::string_view key) {
        return std::string_view(ref.name) < key;
    });
    if (it != end && std::string_view(it->name) == name) return it->value;
    return nullptr;
}

// The characters the HTML standard reads numbers 0x80 to 0x9F as (their
// windows-1252 meaning); 0 where the number stays itself.
constexpr char32_t C1_REPLACEMENTS[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// A numeric reference at text[pos] == '&', text[pos+1] == '#'; the end of
// what it consumed in `end`, false when it is none.
bool numeric_reference(std::string_view text, std::size_t pos, std::string& out, std::size_t& end) {
    std::size_t i = pos + 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits_start = i;
    char32_t value = 0;
    bool too_large = false;
    while (i < text.size() && (hex ? is_hex(text[i]) : is_digit(text[i]))) {
        const char32_t digit = hex ? hex_value(text[i]) : text[i] - '0';
        // Once past the last code point the value stops growing, so it cannot overflow, but the
        // remaining digits are still consumed as part of the reference.
        if (!too_large) {
            value = value * (hex ? 16 : 10) + digit;
            if (value > 0x10FFFF) too_large = true;
        }
        ++i;
    }
    // "&#;" or "&#x" without digits is no reference and stays as text.
    if (i == digits_start) return false;
    if (i < text.size() && text[i] == ';') ++i;
    end = i;
    // Zero, surrogates and too-large numbers become U+FFFD, so no invalid code point reaches the
    // UTF-8 encoder. "&#x80;" takes the other branch and gives 0x20AC.
    if (too_large || value == 0 || (value >= 0xD800 && value <= 0xDFFF)) value = REPLACEMENT;
    else if (value >= 0x80 && value <= 0x9F && C1_REPLACEMENTS[value - 0x80] != 0) value = C1_REPLACEMENTS[value - 0x80];
    utf8::append(out, value);
    return true;
}

bool name_char(char c) {
    return c != '\t' && c != '\n' && c != '\f' && c != ' ' && c != '<' && c != '&' && c != '#' && c != ';';
}

// A named reference at text[pos] == '&'.
bool named_reference(std::string_view text, std::size_t pos, std::string& out, std::size_t& end) {
    std::size_t i = pos + 1;
    while (i < text.size() && i - (pos + 1) < LONGEST_NAME && name_char(text[i])) ++i;
    if (i == pos + 1) return false;
    if (i < text.size() && text[i] == ';') ++i;
    const std::string_view candidate = text.substr(pos + 1, i - (pos + 1));
    if (const char* value = lookup(candidate)) {
        out += value;
        end = i;
        return true;
    }
    // The longest legacy name at the start, the rest kept as text.
    for (std::size_t n = candidate.size() - 1; n >= 2; --n) {
        if (const char* value = lookup(candidate.substr(0, n))) {
            out += value;
            end = pos + 1 + n;
            return true;
        }
    }
    return false;
}

}  // namespace

// Decoded output is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
std::string decode_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t amp = text.find('&', pos);
        if (amp == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, amp - pos));
        std::size_t end = 0;
        const bool numeric = amp + 1 < text.size() && text[amp + 1] == '#';
        if (numeric ? numeric_reference(text, amp, out, end) : named_reference(text, amp, out, end)) {
            pos = end;
        } else {
            out.push_back('&');
            // Scanning resumes right after the ampersand, so a reference starting later in the
            // same text is still found.
            pos = amp + 1;
        }
    }
    return out;
}

}  // namespace helmdeck::html
