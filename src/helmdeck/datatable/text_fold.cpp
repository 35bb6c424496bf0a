/*
 * Folds text into a form that can be compared byte by byte, by case alone or by case and accents.
 * Pure ASCII is lower-cased directly and the rest goes to the Unicode routines; the accent fold
 * then walks the result letter by letter to respell what decomposition left whole.
 */
#include "helmdeck/datatable/text_fold.hpp"

#include <algorithm>

#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::textfold {
namespace {

bool all_ascii(std::string_view text) {
    // Without the cast, a signed char of 0x80 or more would be negative and pass as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letters that NFKD leaves whole, after case folding (so lower case only).
const char* plain_spelling(char32_t cp) {
    switch (cp) {
        case U'ø': return "o";
        case U'æ': return "ae";
        case U'œ': return "oe";
        case U'ł': return "l";
        case U'đ': return "d";
        case U'ð': return "d";
        case U'þ': return "th";
        case U'ħ': return "h";
        case U'ŧ': return "t";
        case U'ı': return "i";
        default: return nullptr;
    }
}

}  // namespace

std::string fold_case(std::string_view text) {
    if (all_ascii(text)) return utf8::ascii_lower(std::string(text));
    return unicode::casefold(text);
}

std::string fold_match(std::string_view text) {
    if (all_ascii(text)) return utf8::ascii_lower(std::string(text));
    const std::string folded = unicode::fold_for_match(text);
    std::string out;
    out.reserve(folded.size());
    for (std::size_t pos = 0; pos < folded.size();) {
        const std::size_t start = pos;
        // decode_next moves pos past the letter, so start to pos spans its bytes, which are copied
        // unchanged when there is no plain spelling. "Łódź" arrives as "łodz" and leaves as
        // "lodz".
        const char32_t cp = utf8::decode_next(folded, pos);
        if (const char* plain = plain_spelling(cp)) out += plain;
        else out.append(folded, start, pos - start);
    }
    return out;
}

}  // namespace helmdeck::textfold
