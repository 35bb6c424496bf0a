/*
 * Reads OR-prerequisite groups either from the catalogue's Lua text or from one record's JSON
 * field, using small scanners over string views instead of a Lua parser. The catalogue path works
 * line by line: check the record head, take the id, find the orPrereqs brace, cut out the balanced
 * body and collect its innermost groups. The JSON path uses the same group scanner for texts and
 * walks lists directly. A line, group or item that does not fit the expected form is skipped
 * without an error.
 */
#include "helmdeck/catalogaudit/or_prereqs.hpp"

#include <system_error>

#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::catalogaudit {

namespace {

// A carriage return counts as blank because lines are split at the newline alone, so a CRLF text
// leaves one at each line's end.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// May return s.size(), so callers check the bound before they index.
std::size_t skip_blanks(std::string_view s, std::size_t i) {
    while (i < s.size() && is_blank(s[i])) ++i;
    return i;
}

// "[digits] = {" at the start of the line, blanks allowed between.
bool has_record_head(std::string_view line) {
    std::size_t i = skip_blanks(line, 0);
    if (i >= line.size() || line[i] != '[') return false;
    i = skip_blanks(line, i + 1);
    const std::size_t digits = i;
    while (i < line.size() && is_digit(line[i])) ++i;
    // At least one digit is needed, so "[] = {" and a quoted key such as ["name"] are both
    // refused.
    if (i == digits) return false;
    i = skip_blanks(line, i);
    if (i >= line.size() || line[i] != ']') return false;
    i = skip_blanks(line, i + 1);
    if (i >= line.size() || line[i] != '=') return false;
    i = skip_blanks(line, i + 1);
    return i < line.size() && line[i] == '{';
}

// Call only after has_record_head has accepted the line: the + 1 steps over the '[' without
// checking it. " [ 792 ] = {" gives 792.
std::optional<std::int64_t> record_id(std::string_view line) {
    std::size_t i = skip_blanks(line, 0) + 1;
    i = skip_blanks(line, i);
    std::size_t end = i;
    while (end < line.size() && is_digit(line[end])) ++end;
    return int64_from_digits(line.substr(i, end - i));
}

// The position of the brace that opens the first "orPrereqs = {" of the line.
std::optional<std::size_t> or_prereqs_brace(std::string_view line) {
    constexpr std::string_view key = "orPrereqs";
    // A hit not followed by "= {" does not end the search; it resumes one character later, so an
    // earlier mention of the name cannot hide the real field.
    for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
        std::size_t i = skip_blanks(line, at + key.size());
        if (i >= line.size() || line[i] != '=') continue;
        i = skip_blanks(line, i + 1);
        if (i < line.size() && line[i] == '{') return i;
    }
    return std::nullopt;
}

// The text from the opening brace to its match, braces counted plainly.
std::optional<std::string_view> balanced(std::string_view line, std::size_t open) {
    // For "{{1,2},{3}}, x" the depth runs 1, 2, 1, 2, 1, 0, and the text is cut there with both
    // outer braces kept. If the line ends before depth 0 there is no result, and the record is
    // skipped.
    int depth = 0;
    for (std::size_t i = open; i < line.size(); ++i) {
        if (line[i] == '{') ++depth;
        if (line[i] == '}' && --depth == 0) return line.substr(open, i - open + 1);
    }
    return std::nullopt;
}

// Every innermost brace pair holding only digits, commas and blanks, as a
// group of its digit items; empty groups dropped.
OrGroups innermost_groups(std::string_view text) {
    OrGroups groups;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            // Each '{' overwrites the last, so at a '}' this marks the innermost opener. It is
            // cleared after every close, which keeps outer pairs from counting: "{{1,2},{3}}"
            // gives {1,2} and {3}, while a flat "{5,6}" is its own innermost pair and gives one
            // group.
            open = i;
        } else if (c == '}' && open != std::string_view::npos) {
            const std::string_view inner = text.substr(open + 1, i - open - 1);
            open = std::string_view::npos;
            bool plain = true;
            for (char ch : inner)
                if (!is_digit(ch) && ch != ',' && !is_blank(ch) && ch != '\n') plain = false;
            if (!plain) continue;
            std::vector<std::int64_t> group;
            std::size_t start = 0;
            // The <= lets the item after a trailing comma, or an empty body, pass through once as
            // an empty text; start then becomes size + 1 and the loop ends.
            while (start <= inner.size()) {
                std::size_t comma = inner.find(',', start);
                if (comma == std::string_view::npos) comma = inner.size();
                std::string_view item = inner.substr(start, comma - start);
                while (!item.empty() && (is_blank(item.front()) || item.front() == '\n')) item.remove_prefix(1);
                while (!item.empty() && (is_blank(item.back()) || item.back() == '\n')) item.remove_suffix(1);
                if (auto id = int64_from_digits(item)) group.push_back(*id);
                start = comma + 1;
            }
            if (!group.empty()) groups.push_back(std::move(group));
        } else if (c == '}') {
            open = std::string_view::npos;
        }
    }
    return groups;
}

// Signs and separators are ignored, so "5 or 6" gives 5 and 6.
std::vector<std::int64_t> digit_runs(std::string_view text) {
    std::vector<std::int64_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_digit(text[end])) ++end;
        if (auto id = int64_from_digits(text.substr(i, end - i))) out.push_back(*id);
        i = end;
    }
    return out;
}

}  // namespace

OrMap parse_or_prereqs(std::string_view text) {
    OrMap map;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!has_record_head(line)) continue;
        const auto qid = record_id(line);
        const auto brace = or_prereqs_brace(line);
        if (!qid || !brace) continue;
        const auto body = balanced(line, *brace);
        if (!body) continue;
        OrGroups groups = innermost_groups(*body);
        // A quest without usable groups gets no entry, so a failed lookup means no OR requirement.
        // When an id occurs on several lines, the last one with groups wins.
        if (!groups.empty()) map[*qid] = std::move(groups);
    }
    return map;
}

OrMap load_or_prereqs(const std::filesystem::path& repo_root) {
    const auto file = RepoLayout{repo_root}.quest_catalog();
    std::error_code ec;
    // The error_code overload keeps a failed status query from throwing; it counts as a missing
    // file.
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    // Only ASCII braces, digits and names are looked at, so undecodable
    // bytes need no replacing before the scan.
    return parse_or_prereqs(read_file(file));
}

// Texts and lists differ for flat input: the text "{1,2}" is one group satisfied by either quest,
// but the list [1,2] becomes two one-member groups, both required. The list [[1,2],3] gives {1,2}
// and {3}.
OrGroups normalize_or_prereqs(const Json& field) {
    if (field.is_string()) {
        const auto& text = field.get_ref<const std::string&>();
        OrGroups groups = innermost_groups(text);
        if (!groups.empty()) return groups;
        auto all = digit_runs(text);
        if (all.empty()) return {};
        return OrGroups{std::move(all)};
    }
    if (!field.is_array()) return {};
    OrGroups groups;
    for (const auto& element : field) {
        std::vector<std::int64_t> group;
        if (element.is_array()) {
            for (const auto& member : element)
                if (auto id = int64_from_json(member, JsonReals::truncated)) group.push_back(*id);
        } else if (auto id = int64_from_json(element, JsonReals::truncated)) {
            group.push_back(*id);
        }
        // Empty groups must not get through: a group without members could never be satisfied and
        // would block its quest for good.
        if (!group.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace helmdeck::catalogaudit
