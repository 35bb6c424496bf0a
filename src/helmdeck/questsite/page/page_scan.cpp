/*
 * Provides the position-based primitives the page parsers are built from. They take a text and an
 * offset and hand back an offset, a view into the same text or npos/none, so callers chain them by
 * feeding one result into the next. The returned views, including Tag::attributes, own nothing,
 * and the scanned text must outlive them.
 */
#include "helmdeck/questsite/page/page_scan.hpp"

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::page_scan {

std::size_t ifind(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= text.size() ? from : npos;
    if (text.size() < needle.size()) return npos;
    const char first = lower(needle[0]);
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at)
        if (lower(text[at]) == first && iat(text, at, needle)) return at;
    return npos;
}

bool iat(std::string_view text, std::size_t pos, std::string_view word) {
    // The first test keeps the subtraction in the second from wrapping round when `pos` lies past
    // the end.
    if (pos > text.size() || text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[pos + i]) != lower(word[i])) return false;
    return true;
}

// May return text.size(), so callers compare the result with the size before reading a byte there.
std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

std::size_t digits_end(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos;
}

// For "<h1 class=x>" the name is "h1" and the attributes are " class=x". A ">" inside a quoted
// value also ends the tag, since quotes are not interpreted here.
std::optional<Tag> tag_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '<') return std::nullopt;
    // A tag ends at the first ">" with no "<" before it.
    const std::size_t close = text.find_first_of("<>", pos + 1);
    if (close == npos || text[close] != '>') return std::nullopt;
    Tag tag;
    tag.begin = pos;
    tag.end = close + 1;
    std::size_t i = pos + 1;
    if (i < close && text[i] == '/') tag.name.push_back(text[i++]);
    while (i < close && (is_alpha(text[i]) || is_digit(text[i]))) tag.name.push_back(lower(text[i++]));
    tag.attributes = text.substr(i, close - i);
    return tag;
}

// Walks name by name instead of searching for `name`, so "selected" is not found inside
// "data-selected". An attribute without a value gives an empty string, unlike an absent one, and
// an unclosed quote runs to the end.
std::optional<std::string_view> attribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    while (i < attributes.size()) {
        i = skip_blanks(attributes, i);
        const std::size_t name_begin = i;
        while (i < attributes.size() && !is_blank(attributes[i]) && attributes[i] != '=' && attributes[i] != '/')
            ++i;
        const std::string_view found = attributes.substr(name_begin, i - name_begin);
        std::size_t j = skip_blanks(attributes, i);
        std::optional<std::string_view> value;
        if (j < attributes.size() && attributes[j] == '=') {
            j = skip_blanks(attributes, j + 1);
            if (j < attributes.size() && (attributes[j] == '"' || attributes[j] == '\'')) {
                const std::size_t end = attributes.find(attributes[j], j + 1);
                const std::size_t stop = end == npos ? attributes.size() : end;
                value = attributes.substr(j + 1, stop - j - 1);
                j = end == npos ? attributes.size() : end + 1;
            } else {
                const std::size_t begin = j;
                while (j < attributes.size() && !is_blank(attributes[j])) ++j;
                value = attributes.substr(begin, j - begin);
            }
        }
        if (!found.empty() && found.size() == name.size() && iat(found, 0, name)) return value.value_or("");
        // Where nothing was consumed after the name, as at a "/", the step of one is what keeps
        // the loop moving.
        i = j > i ? j : i + 1;
    }
    return std::nullopt;
}

std::string_view head_code_points(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::decode_next(text, pos);
    return text.substr(0, pos);
}

std::string lower_copy(std::string_view text) { return utf8::ascii_lower(std::string(text)); }

std::string_view trim(std::string_view text) { return utf8::ascii_trim(text); }

}  // namespace helmdeck::page_scan
