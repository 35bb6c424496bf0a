/*
 * Strips, upper-cases and folds UTF-8 text, with utf8proc supplying the data beyond ASCII. strip
 * and to_upper decode one code point at a time and pass invalid bytes through unchanged, while
 * casefold repairs the text before handing it over whole. No state is kept between calls.
 */
#include "helmdeck/support/unicode.hpp"

#include <cstdlib>
#include <vector>

#include <utf8proc.h>

#include "helmdeck/support/utf8.hpp"

namespace helmdeck::unicode {

bool is_space(char32_t cp) {
    if ((cp >= 9 && cp <= 13) || (cp >= 28 && cp <= 32) || cp == 0x85) return true;
    // The ASCII blanks are all settled above, so the rest of ASCII skips the table lookup.
    if (cp < 0x80) return false;
    const utf8proc_category_t cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// Remembers where the first non-blank starts and the last one ends: " ab " gives 1 and 3. The
// bytes between are copied as they are, inner blanks included.
std::string strip(std::string_view text) {
    std::size_t begin = 0;
    std::size_t pos = 0;
    std::size_t end = 0;
    bool seen = false;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t cp = utf8::decode_next(text, pos);
        if (!is_space(cp)) {
            if (!seen) begin = at;
            seen = true;
            end = pos;
        }
    }
    if (!seen) return {};
    return std::string(text.substr(begin, end - begin));
}

std::string to_upper(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t cp = utf8::decode_next(text, pos);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - 32 : cp));
        } else if (cp == utf8::REPLACEMENT && pos - at == 1) {
            out.append(text.substr(at, 1));  // keep an invalid byte as it was
        } else {
            utf8::append(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp))));
        }
    }
    return out;
}

std::string casefold(std::string_view text) {
    const std::string valid = utf8::repaired(text);
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t n =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                     &mapped, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD));
    // On failure the text comes back repaired but unfolded; utf8proc has then left no buffer to
    // free.
    if (n < 0) return valid;
    std::string out(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(n));
    // utf8proc allocates the buffer with malloc and leaves it to the caller, so it is freed once
    // copied.
    std::free(mapped);
    return out;
}

}  // namespace helmdeck::unicode
