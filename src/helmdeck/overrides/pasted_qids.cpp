/*
 * Cuts the text into tokens in one pass and sorts each into ids or bad tokens. For example "12,
 * 7;12 x" gives the ids 12 and 7 and the bad token "x".
 */
#include "helmdeck/overrides/pasted_qids.hpp"

#include <unordered_set>

#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

PastedQids parse_pasted_qids(std::string_view text) {
    PastedQids out;
    std::unordered_set<std::int64_t> seen;
    std::string token;
    const auto flush = [&] {
        // Neighbouring separators, as in ", ", leave nothing between them and must not count as a
        // bad token.
        if (token.empty()) return;
        if (const std::optional<std::int64_t> qid = int64_from_digits(token)) {
            if (seen.insert(*qid).second) out.qids.push_back(*qid);
        } else {
            // Tokens collect the raw input bytes, so malformed UTF-8 is repaired only here, where
            // the text is handed out.
            out.badTokens.push_back(utf8::repaired(token));
        }
        token.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::decode_next(text, pos);
        if (cp == U',' || cp == U';' || unicode::is_space(cp)) flush();
        else token.append(text.substr(start, pos - start));
    }
    // The last token has no separator after it.
    flush();
    return out;
}

}  // namespace helmdeck
