/*
 * Scans text for patch tags by jumping from one 'T' to the next and testing the few characters
 * behind it, and checks a known tag set by plain substring search.
 */
#include "helmdeck/routebundle/patch_tags.hpp"

namespace helmdeck {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the tag at text[i] (which is 'T'), or 0.
std::size_t tag_at(std::string_view t, std::size_t i) {
    // Past the end this gives a NUL, which matches none of the tests, so a text ending in "T1"
    // needs no bounds check of its own.
    const auto at = [&](std::size_t k) { return i + k < t.size() ? t[i + k] : '\0'; };
    const char a = at(1), b = at(2);
    if (a == '6' && (b == '0' || b == '5')) return 3;
    if (a == '7' && digit(b)) return 3;
    if (a == '8' && b == '4') return 3;
    if (a == '9' && (b == '0' || b == '2')) return 3;
    if (a == '1' && b == '0' && at(3) == '4') return 4;
    return 0;
}

}  // namespace

std::set<std::string> patch_tags_in(std::string_view text) {
    std::set<std::string> tags;
    for (std::size_t i = text.find('T'); i != std::string_view::npos; i = text.find('T', i)) {
        const std::size_t n = tag_at(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        tags.emplace(text.substr(i, n));
        // A tag holds no second 'T', so skipping it whole loses no match.
        i += n;
    }
    return tags;
}

bool all_tags_in(const std::set<std::string>& tags, std::string_view text) {
    for (const std::string& tag : tags)
        if (text.find(tag) == std::string_view::npos) return false;
    return true;
}

}  // namespace helmdeck
