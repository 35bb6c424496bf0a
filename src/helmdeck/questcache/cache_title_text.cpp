/*
 * Supplies character tests, lower-casing and UTF-8 checking for cache text. Lower-casing decodes
 * the whole text to code points first, because the right form of a sigma depends on the letters
 * around it, and then encodes the result again. The UTF-8 check works on raw bytes on its own and
 * stops at the first fault.
 */
#include "helmdeck/questcache/cache_title_text.hpp"

#include <cstdio>
#include <vector>

#include <utf8proc.h>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::cache_text {

bool is_printable(char32_t cp) {
    // The plain space belongs to the space separator category refused below, so it has to be let
    // through first.
    if (cp == 0x20) return true;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
        case UTF8PROC_CATEGORY_CC: case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO: case UTF8PROC_CATEGORY_CN: case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: case UTF8PROC_CATEGORY_ZS:
            return false;
        default:
            return true;
    }
}

namespace {

// The mapping tests catch characters that have case but are not letters by category, such as the
// circled letter U+24B6.
bool is_cased(char32_t cp) {
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT ||
           utf8proc_tolower(static_cast<utf8proc_int32_t>(cp)) != static_cast<utf8proc_int32_t>(cp) ||
           utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)) != static_cast<utf8proc_int32_t>(cp);
}

// These are looked through when searching for a sigma's neighbours, so an apostrophe or combining
// accent does not end a word.
bool is_case_ignorable(char32_t cp) {
    const auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
    return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF ||
           cat == UTF8PROC_CATEGORY_LM || cat == UTF8PROC_CATEGORY_SK || cp == '\'' || cp == 0x2019 ||
           cp == '.' || cp == ':' || cp == 0xB7;
}

}  // namespace

std::string lower(std::string_view text) {
    std::vector<char32_t> cps;
    // decode_next moves `pos` forward itself, which is why the loop has no step of its own.
    for (std::size_t pos = 0; pos < text.size();) cps.push_back(utf8::decode_next(text, pos));
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        // Handled apart because utf8proc_tolower returns a single code point and this result needs
        // two.
        if (cp == 0x130) {  // capital I with dot above: "i" and a combining dot
            utf8::append(out, 'i');
            utf8::append(out, 0x307);
            continue;
        }
        if (cp == 0x3A3) {  // capital sigma: final form after a cased letter and not before one
            bool before = false, after = false;
            // Testing before decrementing lets the unsigned index stop at zero without wrapping;
            // for the first character the loop does not run at all.
            for (std::size_t j = i; j-- > 0;) {
                if (is_case_ignorable(cps[j])) continue;
                before = is_cased(cps[j]);
                break;
            }
            for (std::size_t j = i + 1; j < cps.size(); ++j) {
                if (is_case_ignorable(cps[j])) continue;
                after = is_cased(cps[j]);
                break;
            }
            // In "ΣΑΣ" the first sigma has no cased letter before it and becomes σ, while the last
            // has one before and none after and becomes ς. A space is neither cased nor ignorable,
            // so it ends the search and each word is judged by itself.
            utf8::append(out, before && !after ? 0x3C2 : 0x3C3);
            continue;
        }
        utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

std::optional<std::string> utf8_error(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const unsigned char lead = at(pos);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        // Stays 0 for bytes that cannot start a sequence: stray continuation bytes, C0 and C1, and
        // F5 upwards.
        int extra = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            // The narrowed ranges refuse overlong forms (after E0 and F0), surrogates (after ED)
            // and values above U+10FFFF (after F4). They concern only the first continuation byte.
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        }
        std::string reason;
        std::size_t good = 1;  // bytes of the sequence that were acceptable
        if (extra == 0) {
            reason = "invalid start byte";
        } else {
            for (int k = 1; k <= extra; ++k) {
                // Must come before the byte is read, since a truncated sequence would otherwise be
                // read past its end.
                if (pos + static_cast<std::size_t>(k) >= bytes.size()) {
                    reason = "unexpected end of data";
                    break;
                }
                const unsigned char c = at(pos + static_cast<std::size_t>(k));
                const bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
                if (!ok) {
                    reason = "invalid continuation byte";
                    break;
                }
                ++good;
            }
        }
        if (reason.empty()) {
            pos += static_cast<std::size_t>(extra) + 1;
            continue;
        }
        char buf[160];
        // For E2 82 41 the second byte is fine and the third is not, so `good` is 2 and the
        // message names positions 0-1. If the second byte fails already, `good` stays 1 and the
        // single-byte form with the hex value is used.
        if (good == 1)
            std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s", lead, pos,
                          reason.c_str());
        else
            std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", pos,
                          pos + good - 1, reason.c_str());
        return std::string(buf);
    }
    return std::nullopt;
}

}  // namespace helmdeck::cache_text
