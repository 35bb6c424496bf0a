/*
 * Decodes, writes and repairs UTF-8 and handles ASCII case and blanks without the locale.
 * decode_next is the one place that judges whether a sequence is valid; validation, repair and
 * counting loop over it and so agree on what a bad byte is. It moves forward on each call, which
 * is what ends those loops.
 */
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::utf8 {

// The caller must make sure that pos is below the text's size, since the lead byte is read
// unchecked.
char32_t decode_next(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Each branch keeps the lead's payload bits and the smallest value its length may encode. 0xC0
    // and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; min = 0x10000; }
    else { ++pos; return REPLACEMENT; }
    for (int i = 1; i <= extra; ++i) {
        // The bound is tested before the byte is read. Skipping just the lead keeps a good
        // character behind a broken one: E2 41 reads as U+FFFD, then "A".
        if (pos + i >= text.size() || (byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return REPLACEMENT;
        }
        // For C3 A9 this joins 3 and 0x29 into 0xE9, "é".
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // Refuses overlong forms such as E0 80 80, surrogates such as ED A0 80, and values past the
    // end such as F4 90 80 80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return REPLACEMENT;
    }
    pos += extra + 1;
    return cp;
}

// The lead byte carries the length and the top bits, each later byte six more: U+20AC becomes E2
// 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_valid(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = decode_next(text, pos);
        // A U+FFFD really written in the text takes three bytes, whereas a decoding failure
        // advances by one; only the latter makes the text invalid.
        if (cp == REPLACEMENT && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

std::string repaired(std::string_view text) {
    if (is_valid(text)) return std::string(text);
    std::string out;
    // Some room to grow, because each bad byte turns into the three bytes of U+FFFD.
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) append(out, decode_next(text, pos));
    return out;
}

std::size_t length(std::string_view text) {
    std::size_t pos = 0, n = 0;
    while (pos < text.size()) {
        decode_next(text, pos);
        ++n;
    }
    return n;
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string ascii_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string_view ascii_trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // The result points into the caller's text and must not outlive it. A non-blank was found
    // above, so the second search succeeds too.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace helmdeck::utf8
