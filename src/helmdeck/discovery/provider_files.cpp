/*
 * Reads provider and repository tables written as Lua text by scanning for known shapes instead of
 * running them. The load functions read a file and hand its text to the matching parse function;
 * marker and NPC rows go line by line through for_each_line_row, and MarkerFields or npc_row picks
 * the fields out of a row's body. Text that does not fit a shape is mostly skipped, but a
 * malformed marker number or an area table with invalid UTF-8 throws. read_entity_groups works on
 * a single field instead of a file.
 */
#include "helmdeck/discovery/provider_files.hpp"

#include <charconv>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

using namespace luascan;
constexpr std::size_t npos = std::string_view::npos;

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Calls `row(id digits, body)` for every line of the form
// `[id] = { body }` followed only by an optional comma and blanks, the body
// running to the last closing brace of the line.
template <class Row>
void for_each_line_row(std::string_view text, Row row) {
    std::size_t start = 0;
    // The last line needs no newline: its end is the text's size, and start then moves past that
    // size, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        // Moved on before the checks, so that a `continue` below goes to the next line instead of
        // repeating this one.
        start = end + 1;
        const std::size_t open_bracket = skip_blanks(line, 0);
        const auto head = keyed_brace_at(line, open_bracket);
        if (!head) continue;
        // The last brace is taken so that nested tables stay in the body: `[7] = {1,{2}},` gives
        // the digits 7 and the body `1,{2}`.
        const std::size_t close = line.rfind('}');
        if (close == npos || close <= head->brace) continue;
        std::size_t tail = close + 1;
        if (tail < line.size() && line[tail] == ',') ++tail;
        // Other text after the optional comma, such as a Lua comment, means the line is not taken
        // as a row.
        if (skip_blanks(line, tail) != line.size()) continue;
        row(head->digits, line.substr(head->brace + 1, close - head->brace - 1));
    }
}

// `key` as a whole word, blanks, "=", blanks: the position of the value of
// each occurrence in turn, until `take` accepts one (returns true).
template <class Take>
void for_each_key_value(std::string_view body, std::string_view key, Take take) {
    for (std::size_t at = find_word(body, key); at != npos; at = find_word(body, key, at + 1)) {
        const std::size_t value = match_tokens(body, at + key.size(), {"", "="});
        if (value == npos) continue;
        if (take(skip_blanks(body, value))) return;
    }
}

// A decimal number: an optional minus sign, digits with at most one point.
std::optional<double> decimal(std::string_view run) {
    std::string_view digits = run;
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    std::size_t points = 0, figures = 0;
    for (char c : digits) {
        if (c == '.') ++points;
        else if (is_digit(c)) ++figures;
        else return std::nullopt;
    }
    if (points > 1 || figures == 0) return std::nullopt;
    double value = 0;
    // The check above has already shut out exponents and words such as `inf`, which from_chars
    // would accept; a number too large for a double is refused here.
    const auto result = std::from_chars(run.data(), run.data() + run.size(), value);
    if (result.ec != std::errc() || result.ptr != run.data() + run.size()) return std::nullopt;
    return value;
}

// Reads named fields from one row's body, each from the first occurrence of the key whose value
// has the wanted form. It holds only views and a reference, so the body, the label and the digits
// must outlive it.
class MarkerFields {
public:
    MarkerFields(std::string_view body, const std::string& label, std::string_view qid)
        : body_(body), label_(label), qid_(qid) {}

    std::optional<double> number(std::string_view key) const {
        std::optional<double> out;
        for_each_key_value(body_, key, [&](std::size_t pos) {
            std::size_t end = pos;
            while (end < body_.size() && (is_digit(body_[end]) || body_[end] == '-' || body_[end] == '.')) ++end;
            // A value that does not start like a number, such as `nil`, is passed over, and a
            // later occurrence of the key may still supply one.
            if (end == pos) return false;
            out = decimal(body_.substr(pos, end - pos));
            // A run of number characters that forms no number ends the whole parse: `x = 1.2.3`
            // throws, naming the label, the quest and the key.
            if (!out)
                throw ValueError(label_ + ": quest " + std::string(qid_) + ": " + std::string(key) +
                                 " is not a decimal number: " + std::string(body_.substr(pos, end - pos)));
            return true;
        });
        return out;
    }

    // Goes through number, so it throws for the same input; a fraction is cut off, 12.9 giving 12.
    std::optional<std::int64_t> whole(std::string_view key) const {
        const auto value = number(key);
        if (!value) return std::nullopt;
        return int64_from_real(*value, RealFraction::truncated);  // none beyond 64 bits
    }

    std::optional<std::string> text(std::string_view key) const {
        std::optional<std::string> out;
        for_each_key_value(body_, key, [&](std::size_t pos) {
            if (pos >= body_.size() || body_[pos] != '"') return false;
            const std::size_t close = body_.find('"', pos + 1);
            if (close == npos) return false;
            out = std::string(body_.substr(pos + 1, close - pos - 1));
            return true;
        });
        return out;
    }

    // Collects the digit runs of the first flat `{...}` list, keeping order and duplicates. An
    // empty list is accepted too and ends the search with no ids; a list with an inner brace is
    // passed over.
    std::vector<QuestId> ids(std::string_view key) const {
        std::vector<QuestId> out;
        for_each_key_value(body_, key, [&](std::size_t pos) {
            if (pos >= body_.size() || body_[pos] != '{') return false;
            std::size_t close = pos + 1;
            while (close < body_.size() && body_[close] != '}' && body_[close] != '{') ++close;
            if (close >= body_.size() || body_[close] != '}') return false;
            const std::string_view list = body_.substr(pos + 1, close - pos - 1);
            for (std::size_t i = 0; i < list.size();) {
                const std::string_view run = digit_run(list, i);
                if (run.empty()) {
                    ++i;
                    continue;
                }
                if (const auto id = to_int64(run)) out.push_back(*id);
                i += run.size();
            }
            return true;
        });
        return out;
    }

private:
    std::string_view body_;
    const std::string& label_;
    std::string_view qid_;
};

// `{` at pos holding texts and brace pairs without inner braces, then `}`:
// the position of that closing brace.
std::size_t one_level_braces(std::string_view text, std::size_t pos) {
    // For `{{1,2},{3,4}}` from position 0 the result is 12. A further level of nesting or a
    // missing closing brace gives npos.
    if (pos >= text.size() || text[pos] != '{') return npos;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '}') return i;
        if (text[i] != '{') continue;
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != '{' && text[j] != '}') ++j;
        if (j >= text.size() || text[j] != '}') return npos;
        i = j;
    }
    return npos;
}

bool digit_or_point(char c) { return is_digit(c) || c == '.'; }

// Every `{a,b}` of digits and points (no blanks) in the text.
std::vector<std::pair<double, double>> spawn_points(std::string_view part) {
    // `{45.2,60}` gives (45.2, 60) as written, without the division by 100 that parse_markers
    // does. A blank, a minus sign or a third number keeps a pair from matching, and the scan goes
    // on at the next brace.
    std::vector<std::pair<double, double>> out;
    for (std::size_t at = part.find('{'); at != npos; at = part.find('{', at + 1)) {
        std::size_t i = at + 1, a = i;
        while (i < part.size() && digit_or_point(part[i])) ++i;
        if (i == a || i >= part.size() || part[i] != ',') continue;
        const std::string_view first = part.substr(a, i - a);
        std::size_t b = ++i;
        while (i < part.size() && digit_or_point(part[i])) ++i;
        if (i == b || i >= part.size() || part[i] != '}') continue;
        const auto x = decimal(first);
        const auto y = decimal(part.substr(b, i - b));
        if (x && y) out.emplace_back(*x, *y);
    }
    return out;
}

// The zone field: the first `}` followed by `, nil|number, number,`.
std::optional<std::int64_t> zone_of(std::string_view body) {
    // In `{{1,2}},nil,12,` the first `}` is followed by another brace and does not fit; the second
    // leads past `nil` to the zone 12.
    for (std::size_t at = body.find('}'); at != npos; at = body.find('}', at + 1)) {
        std::size_t i = match_tokens(body, at + 1, {"", ","});
        if (i == npos) continue;
        i = skip_blanks(body, i);
        if (body.substr(i, 3) == "nil") i += 3;
        else {
            const std::string_view run = digit_run(body, i);
            if (run.empty()) continue;
            i += run.size();
        }
        i = match_tokens(body, i, {"", ","});
        if (i == npos) continue;
        i = skip_blanks(body, i);
        const std::string_view zone = digit_run(body, i);
        if (zone.empty() || match_tokens(body, i + zone.size(), {"", ","}) == npos) continue;
        return to_int64(zone);
    }
    return std::nullopt;
}

QuestieNpcRecord npc_row(std::string_view body) {
    QuestieNpcRecord record;
    const std::size_t first = skip_blanks(body, 0);
    // The name is read only when the row's first value is a single-quoted text; otherwise it stays
    // unset.
    if (first < body.size() && body[first] == '\'') {
        const std::size_t close = body.find('\'', first + 1);
        if (close != npos) record.name = std::string(body.substr(first + 1, close - first - 1));
    }
    // Looks for `[area] = {...}` entries throughout the row. After a bracket that starts no such
    // entry the search resumes one character on; a matched entry is skipped whole.
    std::size_t at = body.find('[');
    while (at != npos) {
        std::size_t next = at + 1;
        const std::string_view digits = digit_run(body, at + 1);
        const std::size_t value =
            digits.empty() ? npos : match_tokens(body, at + 1 + digits.size(), {"]", "="});
        if (value != npos) {
            const std::size_t open = skip_blanks(body, value);
            const std::size_t close = one_level_braces(body, open);
            if (close != npos) {
                auto points = spawn_points(body.substr(open + 1, close - open - 1));
                const auto area = to_int64(digits);
                // An area without a readable point is not stored, so spawns_of returns null for it
                // rather than an empty list.
                if (area && !points.empty()) {
                    bool replaced = false;
                    // A repeated area replaces the earlier points but keeps its first place. Areas
                    // thus stay unique in spawns, which matters because to_json uses them as
                    // object keys.
                    for (auto& [key, list] : record.spawns)
                        if (key == *area) {
                            list = std::move(points);
                            replaced = true;
                        }
                    if (!replaced) record.spawns.emplace_back(*area, std::move(points));
                }
                next = close + 1;
            }
        }
        at = body.find('[', next);
    }
    record.zoneID = zone_of(body);
    return record;
}

}  // namespace

// The pointer leads into this record and is valid only until its spawns change or the record is
// destroyed.
const std::vector<std::pair<double, double>>* QuestieNpcRecord::spawns_of(std::int64_t area) const {
    for (const auto& [key, points] : spawns)
        if (key == area) return &points;
    return nullptr;
}

std::map<QuestId, QuestMarkerRow> parse_markers(std::string_view text, const std::string& label) {
    std::map<QuestId, QuestMarkerRow> out;
    for_each_line_row(text, [&](std::string_view digits, std::string_view body) {
        // A cheap filter on the text alone: a row that passes can still end up without a mapID
        // when the value is not a number.
        if (body.find("mapID") == npos) return;
        const auto qid = to_int64(digits);
        if (!qid) return;
        const MarkerFields fields(body, label, digits);
        QuestMarkerRow row;
        row.mapID = fields.whole("mapID");
        // A written 45.5 is stored as 0.455. A missing coordinate becomes 0 and cannot be told
        // from a written 0 afterwards.
        row.x = fields.number("x").value_or(0) / 100.0;
        row.y = fields.number("y").value_or(0) / 100.0;
        row.qg = fields.whole("qg");
        row.sourceQuests = fields.ids("sourceQuests");
        row.faction = fields.text("faction");
        row.minLevel = fields.whole("minLevel");
        row.attTitle = fields.text("attTitle");
        // A later row with the same quest id replaces the earlier one as a whole; the two are not
        // merged.
        out[*qid] = std::move(row);
    });
    return out;
}

std::map<QuestId, QuestMarkerRow> load_markers(const fs::path& path) {
    if (!is_file(path)) return {};
    return parse_markers(utf8::repaired(read_file(path)), path.string());
}

std::map<std::int64_t, QuestieNpcRecord> parse_questie_npc(std::string_view text) {
    std::map<std::int64_t, QuestieNpcRecord> out;
    for_each_line_row(text, [&](std::string_view digits, std::string_view body) {
        if (const auto id = to_int64(digits)) out[*id] = npc_row(body);
    });
    return out;
}

std::map<std::int64_t, QuestieNpcRecord> load_questie_npc(const fs::path& folder) {
    const fs::path file = folder / QUESTIE_NPC_FILE;
    if (!is_file(file)) return {};
    return parse_questie_npc(utf8::repaired(read_file(file)));
}

std::map<std::int64_t, std::int64_t> parse_area_uimap(std::string_view text) {
    std::map<std::int64_t, std::int64_t> out;
    // Scans the whole text rather than lines, so several entries may share a line. `[10] = 20`
    // maps 10 to 20, an entry whose value does not start with a digit is ignored, and the last
    // usable entry for an area wins.
    for (std::size_t at = text.find('['); at != npos; at = text.find('[', at + 1)) {
        const std::string_view area = digit_run(text, at + 1);
        if (area.empty()) continue;
        std::size_t i = match_tokens(text, at + 1 + area.size(), {"]", "="});
        if (i == npos) continue;
        i = skip_blanks(text, i);
        const std::string_view map = digit_run(text, i);
        if (map.empty()) continue;
        const auto a = to_int64(area);
        const auto m = to_int64(map);
        if (a && m) out[*a] = *m;
    }
    return out;
}

std::map<std::int64_t, std::int64_t> load_area_uimap(const fs::path& repo_root) {
    const fs::path file = repo_root / AREA_UIMAP_FILE;
    if (!is_file(file)) return {};
    const std::string bytes = read_file(file);
    // Unlike the provider files, which are repaired before parsing, this table is refused when its
    // bytes are not valid UTF-8.
    if (!utf8::is_valid(bytes)) throw ValueError("area table is not valid UTF-8: " + file.string());
    return parse_area_uimap(bytes);
}

// Splits a raw field into ids by the position of its groups: `{{12,34},nil,{56}}` puts 12 and 34
// into npcs, leaves objects empty and puts 56 into items.
EntityGroups read_entity_groups(const std::optional<std::string>& raw) {
    EntityGroups out;
    if (!raw) return out;
    std::string_view text = trim_blanks(*raw);
    if (text.empty() || text == "nil" || text == "0") return out;
    if (text.front() == '{') text.remove_prefix(1);
    if (!text.empty() && text.back() == '}') text.remove_suffix(1);
    // The group counter indexes this array, so its order must match the order of the groups in the
    // field; groups after the third are ignored.
    std::vector<std::int64_t>* const lists[] = {&out.npcs, &out.objects, &out.items};
    std::size_t group = 0;
    for (std::size_t i = 0; i < text.size() && group < 3;) {
        if (text[i] == '{') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '{' && text[j] != '}') ++j;
            // A brace that meets another opening brace is only a wrapper, and the scan restarts at
            // the inner one. Without a closing brace j is the text's end, so the loop stops and
            // the open group is dropped.
            if (j >= text.size() || text[j] == '{') {
                i = j;
                continue;
            }
            const std::string_view body = text.substr(i + 1, j - i - 1);
            for (std::size_t k = 0; k < body.size();) {
                const std::string_view run = digit_run(body, k);
                if (run.empty()) {
                    ++k;
                    continue;
                }
                if (const auto id = to_int64(run)) lists[group]->push_back(*id);
                k += run.size();
            }
            // An empty `{}` counts as a group too, which keeps the later groups on their own
            // lists.
            ++group;
            i = j + 1;
        } else if (text.compare(i, 3, "nil") == 0 && (i == 0 || !is_ident(text[i - 1])) &&
                   (i + 3 >= text.size() || !is_ident(text[i + 3]))) {
            ++group;  // an absent group keeps its place
            i += 3;
        } else {
            ++i;
        }
    }
    return out;
}

OrderedJson to_json(const QuestMarkerRow& row) {
    OrderedJson out = OrderedJson::object();
    out["mapID"] = optional_json(row.mapID);
    out["x"] = row.x;
    out["y"] = row.y;
    out["qg"] = optional_json(row.qg);
    out["sourceQuests"] = row.sourceQuests;
    out["faction"] = optional_json(row.faction);
    out["minLevel"] = optional_json(row.minLevel);
    out["attTitle"] = optional_json(row.attTitle);
    return out;
}

OrderedJson to_json(const QuestieNpcRecord& record) {
    OrderedJson out = OrderedJson::object();
    out["name"] = optional_json(record.name);
    OrderedJson spawns = OrderedJson::object();
    // Keys follow the order in which the areas first occurred in the row, and the points keep the
    // scale of the source.
    for (const auto& [area, points] : record.spawns) {
        OrderedJson list = OrderedJson::array();
        for (const auto& [x, y] : points) list.push_back(OrderedJson::array({x, y}));
        append_member(spawns, std::to_string(area), std::move(list));
    }
    out["spawns"] = std::move(spawns);
    out["zoneID"] = optional_json(record.zoneID);
    return out;
}

}  // namespace helmdeck
