#include "helmdeck/gamedata/baseline_catalog.hpp"

#include <vector>

#include "helmdeck/support/gate_error.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips white space (as the patterns' \s sees it) from pos, up to end.
std::size_t skip_space(std::string_view text, std::size_t pos, std::size_t end) {
    while (pos < end) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            if (!unicode::is_space(c)) break;
            ++pos;
            continue;
        }
        std::size_t next = pos;
        if (!unicode::is_space(utf8::decode_next(text.substr(0, end), next))) break;
        pos = next;
    }
    return pos;
}

// After a key at pos: optional blanks, "=", optional blanks. The position
// after them, or npos.
std::size_t after_equals(std::string_view text, std::size_t pos, std::size_t end) {
    pos = skip_space(text, pos, end);
    if (pos >= end || text[pos] != '=') return std::string_view::npos;
    return skip_space(text, pos + 1, end);
}

// Decimal digits at pos as a non-negative integer; nothing when there are
// none or when they do not fit 63 bits.
std::optional<std::int64_t> digits_at(std::string_view text, std::size_t pos, std::size_t end, std::size_t* after) {
    std::int64_t value = 0;
    std::size_t p = pos;
    bool overflow = false;
    while (p < end && is_digit(text[p])) {
        const int d = text[p] - '0';
        if (value > (INT64_MAX - d) / 10) overflow = true;
        else value = value * 10 + d;
        ++p;
    }
    if (p == pos || overflow) return std::nullopt;
    if (after) *after = p;
    return value;
}

std::optional<std::int64_t> int_field(std::string_view body, std::string_view key) {
    for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
        const std::size_t v = after_equals(body, at + key.size(), body.size());
        if (v == std::string_view::npos) continue;
        if (auto n = digits_at(body, v, body.size(), nullptr)) return n;
    }
    return std::nullopt;
}

std::optional<std::string> text_field(std::string_view body, std::string_view key) {
    for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
        const std::size_t v = after_equals(body, at + key.size(), body.size());
        if (v == std::string_view::npos || v >= body.size() || body[v] != '"') continue;
        const std::size_t close = body.find('"', v + 1);
        if (close == std::string_view::npos) continue;
        return std::string(body.substr(v + 1, close - v - 1));
    }
    return std::nullopt;
}

BaselineRow row_of(std::string_view body) {
    BaselineRow row;
    row.name = text_field(body, "name");
    row.questLevel = int_field(body, "questLevel");
    row.minLevel = int_field(body, "minLevel");
    row.zoneOrSort = int_field(body, "zoneId");
    row.zoneName = text_field(body, "zone");
    row.faction = text_field(body, "faction");
    return row;
}

// The position just after the `{` of the first `questCatalog = {`, or npos.
std::size_t catalog_open(std::string_view text) {
    constexpr std::string_view key = "questCatalog";
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const std::size_t v = after_equals(text, at + key.size(), text.size());
        if (v != std::string_view::npos && v < text.size() && text[v] == '{') return v + 1;
    }
    return std::string_view::npos;
}

}  // namespace

Baseline parse_wayloft_quest_db(std::string_view raw) {
    const std::string text = utf8::repaired(raw);
    const std::string_view all(text);
    Baseline baseline;
    const std::size_t begin = catalog_open(all);
    if (begin == std::string_view::npos) return baseline;
    std::size_t end = std::string_view::npos;
    int depth = 1;
    for (std::size_t i = begin; i < all.size(); ++i) {
        if (all[i] == '{') ++depth;
        else if (all[i] == '}' && --depth == 0) {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos) return baseline;
    const std::string_view section = all.substr(begin, end - begin);

    // Matching close brace of every open brace inside the section (npos when
    // it does not close there); counting from an open brace at depth 1 stops
    // exactly at its partner.
    std::vector<std::size_t> partner(section.size(), std::string_view::npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < section.size(); ++i) {
        if (section[i] == '{') open.push_back(i);
        else if (section[i] == '}' && !open.empty()) {
            partner[open.back()] = i;
            open.pop_back();
        }
    }

    // Every "[digits] = {" left to right; the search goes on right after the
    // brace, so records nested in a body are read as records too.
    std::size_t pos = 0;
    while ((pos = section.find('[', pos)) != std::string_view::npos) {
        std::size_t after_digits = 0;
        const auto id = digits_at(section, pos + 1, section.size(), &after_digits);
        if (!id || after_digits >= section.size() || section[after_digits] != ']') {
            ++pos;
            continue;
        }
        const std::size_t v = after_equals(section, after_digits + 1, section.size());
        if (v == std::string_view::npos || v >= section.size() || section[v] != '{') {
            ++pos;
            continue;
        }
        if (partner[v] != std::string_view::npos)
            baseline[*id] = row_of(section.substr(v + 1, partner[v] - v - 1));
        pos = v + 1;
    }
    return baseline;
}

Baseline load_wayloft_quest_db(const std::filesystem::path& path) { return parse_wayloft_quest_db(read_file(path)); }

void validate_baseline_size(const Baseline& baseline, std::size_t min_records) {
    if (baseline.size() < min_records)
        throw GateError("BASELINE_CATALOG_TOO_SMALL: quest.lua loaded " + std::to_string(baseline.size()) +
                        " records (expected >=" + std::to_string(min_records) + "). Comparison rejected.");
}

Baseline load_baseline(const std::filesystem::path& path) {
    Baseline baseline = load_wayloft_quest_db(path);
    validate_baseline_size(baseline, BASELINE_MIN_RECORDS);
    return baseline;
}

}  // namespace helmdeck
