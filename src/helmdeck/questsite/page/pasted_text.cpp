/*
 * Reads pasted text by splitting it into trimmed lines, choosing a name from the first few and
 * then offering every line to each recognizer in turn. Matching runs on a lower-cased copy of the
 * line, while stored text is cut from the original so that its case survives. The one piece of
 * state carried from line to line is whether the objectives section is open.
 */
#include "helmdeck/questsite/page/pasted_text.hpp"

#include <array>
#include <string>
#include <vector>

#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

using namespace page_scan;

namespace {

// Counts non-blank lines, because lines_of has already dropped the blank ones.
constexpr std::size_t NAME_LINES = 8;
constexpr std::size_t CUT_CHARS = 120;
constexpr std::size_t MAX_OBJECTIVES = 12;

// Either "\r" or "\n" ends a line, so "\r\n" yields an extra empty line that is dropped like any
// other blank one. The views point into `text`.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == npos) end = text.size();
        const std::string_view line = trim(text.substr(pos, end - pos));
        if (!line.empty()) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

// Returns the dash's length in bytes: 1 for a hyphen, 3 for an en or em dash in UTF-8, 0 for none.
// `pos` must not exceed the text's size, or substr throws.
std::size_t dash_at(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] == '-') return 1;
    if (text.substr(pos, 3) == "\u2013" || text.substr(pos, 3) == "\u2014") return 3;
    return 0;
}

// The shortest text at the line's start followed by blanks, a dash, blanks and "Quest".
std::optional<std::string_view> name_before_quest(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        const std::size_t dash = dash_at(line, pos);
        if (!dash) continue;
        if (line.substr(skip_blanks(line, pos + dash), 5) == "Quest") return trim(line.substr(0, pos));
    }
    return std::nullopt;
}

// After `pos`: blanks, an optional ":" or ".", blanks.
std::size_t after_label(std::string_view low, std::size_t pos) {
    pos = skip_blanks(low, pos);
    if (pos < low.size() && (low[pos] == ':' || low[pos] == '.')) ++pos;
    return skip_blanks(low, pos);
}

// The number after "level" at `pos` of the lower-cased line, or none.
std::optional<std::int64_t> level_after(std::string_view low, std::size_t pos) {
    if (!iat(low, pos, "level")) return std::nullopt;
    const std::size_t digits = after_label(low, pos + 5);
    const std::size_t end = digits_end(low, digits);
    if (end == digits) return std::nullopt;
    return int64_from_digits(low.substr(digits, end - digits));
}

// Accepts "quest level 42" and "level: 42" alike. Both forms must start the line, so "requires
// level 10" is left to required_level.
std::optional<std::int64_t> quest_level(std::string_view low) {
    std::size_t pos = 0;
    if (iat(low, 0, "quest")) {
        const std::size_t after = skip_blanks(low, 5);
        if (auto n = level_after(low, after)) return n;
    }
    return level_after(low, pos);
}

std::optional<std::int64_t> required_level(std::string_view low) {
    std::size_t pos = 0;
    // The longer word is tested first: "require" also matches "requires" and would leave the "s"
    // where a blank is expected.
    if (iat(low, 0, "requires")) pos = 8;
    else if (iat(low, 0, "require")) pos = 7;
    else return std::nullopt;
    const std::size_t blanks = skip_blanks(low, pos);
    if (blanks == pos) return std::nullopt;
    return level_after(low, blanks);
}

struct SideLine {
    bool pickup = false;
    std::string name;
};

// Offsets found in `low` are applied to `line`, which works because ASCII lower-casing keeps every
// byte in place. "Start: Old Mill" matches "start", after_label moves from 5 to 7, and the name is
// "Old Mill".
std::optional<SideLine> side_line(std::string_view line, std::string_view low) {
    // Longer forms stand before their prefixes; with "start" first, "Starts: Old Mill" would give
    // the name "s: Old Mill".
    static constexpr std::array<std::pair<std::string_view, bool>, 7> labels{{{"starts", true},
                                                                             {"start", true},
                                                                             {"ends", false},
                                                                             {"end", false},
                                                                             {"turn in", false},
                                                                             {"turnin", false},
                                                                             {"completion", false}}};
    for (const auto& [label, pickup] : labels) {
        if (!iat(low, 0, label)) continue;
        const std::size_t rest = after_label(low, label.size());
        // A label with nothing after it is a heading, not a side line, which leaves a bare
        // "Completion" to closes_section.
        if (rest >= line.size()) return std::nullopt;
        return SideLine{pickup, std::string(head_code_points(trim(line.substr(rest)), CUT_CHARS))};
    }
    return std::nullopt;
}

bool closes_section(std::string_view low) {
    static constexpr std::array<std::string_view, 6> words{"description", "rewards",  "gains",
                                                           "details",     "progress", "completion"};
    for (const std::string_view w : words)
        if (low == w) return true;
    return iat(low, 0, "see also");
}

// Removes one leading bullet and the blanks after it: "- Collect 5 pelts" becomes "Collect 5
// pelts". The round bullet takes three bytes in UTF-8.
std::string objective_item(std::string_view line) {
    if (!line.empty() && (line[0] == '-' || line[0] == '*')) line.remove_prefix(1);
    else if (line.substr(0, 3) == "\u2022") line.remove_prefix(3);
    else return std::string(line);
    return std::string(line.substr(skip_blanks(line, 0)));
}

}  // namespace

ParsedFields parse_text(std::string_view text) {
    ParsedFields fields;
    const std::vector<std::string_view> lines = lines_of(text);
    if (lines.empty()) return fields;
    for (std::size_t i = 0; i < lines.size() && i < NAME_LINES && !fields.name; ++i) {
        const auto name = name_before_quest(lines[i]);
        // Names of one or two characters are refused, counted in code points, and the search goes
        // on to the next line.
        if (name && utf8::length(*name) > 2) fields.name = std::string(*name);
    }
    if (!fields.name) fields.name = std::string(head_code_points(lines.front(), CUT_CHARS));
    bool in_objectives = false;
    std::vector<std::string> objectives;
    for (const std::string_view line : lines) {
        const std::string low = lower_copy(line);
        // A later level line replaces an earlier one, whereas the first start or end line keeps
        // its slot below.
        if (auto n = quest_level(low)) fields.level = n;
        if (auto n = required_level(low)) fields.minLevel = n;
        if (auto side = side_line(line, low)) {
            std::optional<EndpointEntity>& slot = side->pickup ? fields.pickup : fields.turnin;
            // Pasted text shows a name but no link, so kind, id and client stay unset.
            if (!slot) slot = EndpointEntity{"", std::nullopt, std::move(side->name), std::nullopt};
        }
        if (in_objectives && closes_section(low)) {
            in_objectives = false;
            continue;
        }
        if (low == "objectives" || low == "requirements") {
            in_objectives = true;
            continue;
        }
        // Lines past the limit are dropped. A section that is opened again adds to the same list
        // and shares that limit.
        if (in_objectives && objectives.size() < MAX_OBJECTIVES) objectives.push_back(objective_item(line));
    }
    // The field stays absent when nothing was collected, so readers do not meet an empty list.
    if (!objectives.empty()) fields.objectives = std::move(objectives);
    return fields;
}

}  // namespace helmdeck
