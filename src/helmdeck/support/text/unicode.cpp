/*
 * Maps and classifies UTF-8 text with utf8proc's tables. Whole-text forms go through map, which
 * repairs the input and lets the library write a new buffer, while lower and upper walk the text
 * one code point at a time. Matching keys are built in a fixed order: compatibility decomposition,
 * removal of combining marks, then case folding. Trimming and splitting share is_space, and the
 * functions keep no state between calls.
 */
#include "helmdeck/support/text/unicode.hpp"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::unicode {

namespace {

// The option bits choose the normal form or folding. The input is repaired first because utf8proc
// reports an error on invalid UTF-8 instead of replacing it.
std::string map(std::string_view text, int options) {
    const std::string valid = utf8::repaired(text);
    utf8proc_uint8_t* out = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                static_cast<utf8proc_ssize_t>(valid.size()), &out,
                                static_cast<utf8proc_option_t>(options));
    // utf8proc allocates the result with malloc, so it has to be released with free. Taking
    // ownership before the checks below covers each way out, including a throwing string
    // constructor.
    std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
    if (n < 0) return valid;  // cannot happen on repaired input
    // Built from the returned length, not up to a terminator, so a NUL inside the text survives.
    return std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
}

// The reserved size is only a first guess, as a mapping may change the byte length: the Kelvin
// sign takes three bytes and its lower case "k" one.
template <class F>
std::string per_code_point(std::string_view text, F f) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) utf8::append(out, f(utf8::decode_next(text, pos)));
    return out;
}

// utf8proc returns a default entry for a code point outside its range, so the pointer can be read
// without a null check.
const utf8proc_property_t* props(char32_t cp) { return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp)); }

utf8proc_category_t cat(char32_t cp) { return static_cast<utf8proc_category_t>(props(cp)->category); }

}  // namespace

std::string nfc(std::string_view text) { return map(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE); }
std::string nfd(std::string_view text) { return map(text, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE); }
std::string nfkc(std::string_view text) { return map(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT); }
std::string nfkd(std::string_view text) { return map(text, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT); }

std::string casefold(std::string_view text) { return map(text, UTF8PROC_CASEFOLD); }

std::string lower(std::string_view text) {
    return per_code_point(text, [](char32_t c) {
        return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
    });
}

std::string upper(std::string_view text) {
    return per_code_point(text, [](char32_t c) {
        return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
    });
}

std::string strip_marks(std::string_view text) {
    const std::string decomposed = nfkd(text);
    std::string out;
    out.reserve(decomposed.size());
    for (std::size_t pos = 0; pos < decomposed.size();) {
        const char32_t cp = utf8::decode_next(decomposed, pos);
        // The decomposition has split "é" into "e" and U+0301, whose class is 230, so just the "e"
        // is kept. The test is the combining class, not is_mark: a spacing mark of class 0 stays.
        if (combining_class(cp) == 0) utf8::append(out, cp);
    }
    return out;
}

std::string fold_for_match(std::string_view text) { return casefold(strip_marks(text)); }

std::string category(char32_t cp) { return utf8proc_category_string(static_cast<utf8proc_int32_t>(cp)); }

int combining_class(char32_t cp) { return props(cp)->combining_class; }

// Both tests are needed. The no-break space is Zs but has another bidirectional class, while a tab
// is a control character that only its class S reveals.
bool is_space(char32_t cp) {
    if (cat(cp) == UTF8PROC_CATEGORY_ZS) return true;
    const auto bidi = props(cp)->bidi_class;
    return bidi == UTF8PROC_BIDI_CLASS_WS || bidi == UTF8PROC_BIDI_CLASS_B || bidi == UTF8PROC_BIDI_CLASS_S;
}

bool is_alpha(char32_t cp) {
    switch (cat(cp)) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO: return true;
        default: return false;
    }
}

bool is_decimal(char32_t cp) { return cat(cp) == UTF8PROC_CATEGORY_ND; }

bool is_alnum(char32_t cp) {
    const auto c = cat(cp);
    return is_alpha(cp) || c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}

bool is_mark(char32_t cp) {
    const auto c = cat(cp);
    return c == UTF8PROC_CATEGORY_MN || c == UTF8PROC_CATEGORY_MC || c == UTF8PROC_CATEGORY_ME;
}

std::string trim(std::string_view text) {
    // The text's size stands for "nothing found yet", which no real start can equal. For " ab "
    // begin becomes 1 and end 3, so two bytes are kept; blank or empty text leaves begin at the
    // size and end at 0.
    std::size_t begin = text.size(), end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (!is_space(utf8::decode_next(text, pos))) {
            if (begin == text.size()) begin = start;
            end = pos;
        }
    }
    if (begin >= end) return {};
    // The cut falls on code point borders. Invalid bytes read as U+FFFD, which is no space, so
    // they are kept up to here and replaced now.
    return utf8::repaired(text.substr(begin, end - begin));
}

std::vector<std::string> split_white(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t cp = utf8::decode_next(text, pos);
        if (is_space(cp)) {
            if (!current.empty()) pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is collected.
            current.clear();
        } else {
            utf8::append(current, cp);
        }
    }
    // The last piece has no white space after it to push it out.
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

}  // namespace helmdeck::unicode
