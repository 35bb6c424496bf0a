/*
 * Turns stored status, change, confidence and source texts into codes, by table lookup or by
 * cutting off a fixed prefix or suffix. Unknown text is not an error: a status or source comes
 * back unchanged, a change or confidence gives an empty result.
 */
#include "helmdeck/online/statusmap.hpp"

#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

template <std::size_t N>
std::optional<std::string> lookup(const std::array<LiteralCode, N>& table, std::string_view text) {
    for (const LiteralCode& entry : table)
        if (entry.literal == text) return std::string(entry.code);
    return std::nullopt;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string status_code(std::string_view raw) { return lookup(LEGACY_STATUS, raw).value_or(std::string(raw)); }

ChangeCode change_code(std::string_view raw) {
    // The table is searched in lower case, but the prefix test below uses the raw text, and what
    // follows the prefix keeps its case.
    if (auto code = lookup(LEGACY_CHANGE, unicode::lower(raw))) return {std::move(code), std::nullopt};
    if (raw.substr(0, LEGACY_CHANGE_PREFIX.size()) == LEGACY_CHANGE_PREFIX)
        return {std::string(FIELD_CHANGE_CODE), std::string(raw.substr(LEGACY_CHANGE_PREFIX.size()))};
    return {};
}

ConfidenceCode confidence_code(std::string_view raw) {
    // Strictly longer, so that at least one character precedes the suffix: "3" plus the suffix
    // gives AGREE with 3.
    if (raw.size() > AGREEMENT_SUFFIX.size() && raw.substr(raw.size() - AGREEMENT_SUFFIX.size()) == AGREEMENT_SUFFIX) {
        const std::string_view digits = raw.substr(0, raw.size() - AGREEMENT_SUFFIX.size());
        if (all_digits(digits))
            if (const auto n = int64_from_number_text(digits)) return {std::string("AGREE"), *n};
    }
    if (raw.substr(0, SINGLE_SOURCE_PREFIX.size()) == SINGLE_SOURCE_PREFIX) return {std::string("SINGLE"), std::nullopt};
    if (auto code = lookup(LEGACY_CONF, raw)) return {std::move(code), std::nullopt};
    return {};
}

// A text that is just the suffix gives an empty name and true.
std::pair<std::string, bool> source_parts(std::string_view raw) {
    if (raw.size() >= UNSUPPORTED_SUFFIX.size() && raw.substr(raw.size() - UNSUPPORTED_SUFFIX.size()) == UNSUPPORTED_SUFFIX)
        return {std::string(raw.substr(0, raw.size() - UNSUPPORTED_SUFFIX.size())), true};
    return {std::string(raw), false};
}

}  // namespace helmdeck
