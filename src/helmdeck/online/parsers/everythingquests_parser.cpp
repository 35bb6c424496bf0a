// The EverythingQuests files: quest names and packed level gates in the
// "available" file, packed turn-in values in the "turnin" file.

#include <algorithm>
#include <limits>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

namespace {

using namespace luascan;

// Digits, commas and blanks from pos up to a "}": the packed values and
// the position of the "}". None when anything else stands there.
std::optional<std::pair<std::vector<std::uint64_t>, std::size_t>> packed_list(std::string_view text, std::size_t pos) {
    std::vector<std::uint64_t> values;
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '}') return std::make_pair(std::move(values), i);
        if (is_digit(c)) {
            const std::string_view run = digit_run(text, i);
            if (const auto v = to_uint64(run)) values.push_back(*v);  // a run beyond 64 bits is no value
            i += run.size();
        } else if (c == ',' || is_blank(c)) {
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The per-map form from pos (just after the row's "{"): one or more
// `[map] = { values }` lists separated by commas and blanks, then "}".
std::optional<std::pair<std::vector<std::uint64_t>, std::size_t>> per_map_lists(std::string_view text, std::size_t pos) {
    std::vector<std::uint64_t> values;
    std::size_t i = skip_blanks(text, pos);
    bool any = false;
    while (i < text.size()) {
        if (text[i] == '}') {
            if (!any) return std::nullopt;
            return std::make_pair(std::move(values), i);
        }
        if (text[i] == ',') {
            i = skip_blanks(text, i + 1);
            continue;
        }
        const auto inner = keyed_brace_at(text, i);
        if (!inner) return std::nullopt;
        auto list = packed_list(text, inner->brace + 1);
        if (!list) return std::nullopt;
        values.insert(values.end(), list->first.begin(), list->first.end());
        any = true;
        i = skip_blanks(text, list->second + 1);
    }
    return std::nullopt;
}

struct Gate {
    std::optional<std::int64_t> min_level, quest_level;
};

// Calls `fn(id, value)` for every `[digits] = value` of a table body, the
// value from the first character after the blanks following "=". Every "["
// is tried, as a row may follow anything.
template <class Fn>
void for_each_keyed_value(std::string_view block, Fn&& fn) {
    for (std::size_t at = block.find('['); at != std::string_view::npos; at = block.find('[', at + 1)) {
        const std::string_view digits = digit_run(block, at + 1);
        if (digits.empty()) continue;
        std::size_t i = at + 1 + digits.size();
        if (i >= block.size() || block[i] != ']') continue;
        i = skip_blanks(block, i + 1);
        if (i >= block.size() || block[i] != '=') continue;
        const auto qid = to_int64(digits);
        if (!qid) continue;
        fn(*qid, block.substr(skip_blanks(block, i + 1)));
    }
}

// Rows in id order, only the last row of each id kept (as a later
// assignment of a Lua table key replaces an earlier one).
template <class Value>
void last_row_per_id(std::vector<std::pair<QuestId, Value>>& rows) {
    const auto by_id = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(rows.begin(), rows.end(), by_id)) std::stable_sort(rows.begin(), rows.end(), by_id);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + 1 < rows.size() && rows[i + 1].first == rows[i].first) continue;
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
}

void read_turnins(std::string_view text, std::vector<std::pair<QuestId, std::vector<EqTurninPoint>>>& out) {
    std::size_t at = text.find('[');
    while (at != std::string_view::npos) {
        const auto head = keyed_brace_at(text, at);
        if (!head) {
            at = text.find('[', at + 1);
            continue;
        }
        auto values = packed_list(text, head->brace + 1);
        if (!values) values = per_map_lists(text, head->brace + 1);
        if (!values) {
            at = text.find('[', at + 1);
            continue;
        }
        if (const auto qid = to_int64(head->digits)) {
            std::vector<EqTurninPoint> points;
            points.reserve(values->first.size());
            for (std::uint64_t v : values->first) points.push_back(decode_eq_turnin(v));
            out.emplace_back(*qid, std::move(points));
        }
        // Continue after the row, so its inner per-map lists are never rows.
        at = text.find('[', values->second + 1);
    }
}

}  // namespace

EqTurninPoint decode_eq_turnin(std::uint64_t v) {
    EqTurninPoint p;
    const std::uint64_t source = v / 1000000000ull;
    if (source != 0) p.sourceID = int64_from_unsigned(source);
    std::uint64_t kind = (v / 100000000ull) % 10;
    const std::uint64_t rest = v % 100000000ull;
    if (kind >= 5) {
        p.dungeonEntrance = true;
        kind -= 4;
    }
    if (kind == 1) p.entityType = "NPC";
    else if (kind == 2) p.entityType = "OBJECT";
    p.x = static_cast<double>(rest / 10000) / 100.0;
    p.y = static_cast<double>(rest % 10000) / 100.0;
    return p;
}

std::map<QuestId, EqQuestRecord> parse_everythingquests(const std::map<std::string, std::string>& texts_by_key) {
    const auto text_of = [&](const char* key) -> std::string_view {
        const auto it = texts_by_key.find(key);
        return it == texts_by_key.end() ? std::string_view() : std::string_view(it->second);
    };
    const std::string_view available = text_of("available");

    // Each table is read into (id, value) pairs in file order, then put in
    // id order with a later row of an id replacing an earlier one.
    std::vector<std::pair<QuestId, std::string>> names;
    if (const auto block = extract_table_block(available, {"names", "=", "{"})) {
        names.reserve(block->size() / 24);
        for_each_keyed_value(*block, [&](QuestId qid, std::string_view value) {
            if (const auto quoted = double_quoted_at(value, 0)) names.emplace_back(qid, unescape_lua_text(quoted->content));
        });
    }
    std::vector<std::pair<QuestId, Gate>> gates;
    if (const auto block = extract_table_block(available, {"gates", "=", "{"})) {
        gates.reserve(block->size() / 24);
        for_each_keyed_value(*block, [&](QuestId qid, std::string_view value) {
            const std::string_view gate_digits = digit_run(value, 0);
            if (gate_digits.empty()) return;
            Gate gate;  // a packed value beyond 64 bits leaves both levels absent
            if (const auto g = to_uint64(gate_digits)) {
                gate.min_level = int64_from_unsigned(*g / 100000000000ull);
                gate.quest_level = int64_from_unsigned((*g / 1000000000ull) % 100);
            }
            gates.emplace_back(qid, gate);
        });
    }
    std::vector<std::pair<QuestId, std::vector<EqTurninPoint>>> turnins;
    read_turnins(text_of("turnin"), turnins);
    last_row_per_id(names);
    last_row_per_id(gates);
    last_row_per_id(turnins);
    // An empty turn-in list removes what an earlier row of the id gave.
    std::erase_if(turnins, [](const auto& row) { return row.second.empty(); });
    if (names.empty() && gates.empty() && turnins.empty()) throw ValueError("EverythingQuests parse produced no quests");

    // The three id-ordered lists merged into one record per id.
    std::map<QuestId, EqQuestRecord> records;
    auto name = names.begin();
    auto gate = gates.begin();
    auto turnin = turnins.begin();
    constexpr QuestId kEnd = std::numeric_limits<QuestId>::max();
    for (;;) {
        const QuestId next_name = name != names.end() ? name->first : kEnd;
        const QuestId next_gate = gate != gates.end() ? gate->first : kEnd;
        const QuestId next_turnin = turnin != turnins.end() ? turnin->first : kEnd;
        const QuestId qid = std::min({next_name, next_gate, next_turnin});
        if (qid == kEnd && name == names.end() && gate == gates.end() && turnin == turnins.end()) break;
        EqQuestRecord record;
        if (name != names.end() && name->first == qid) record.name = std::move((name++)->second);
        if (gate != gates.end() && gate->first == qid) {
            record.minLevel = gate->second.min_level;
            record.questLevel = gate->second.quest_level;
            ++gate;
        }
        if (turnin != turnins.end() && turnin->first == qid) record.turnin = std::move((turnin++)->second);
        records.emplace_hint(records.end(), qid, std::move(record));
    }
    return records;
}

}  // namespace helmdeck
