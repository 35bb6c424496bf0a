// The EverythingQuests files: quest names and packed level gates in the
// "available" file, packed turn-in values in the "turnin" file.

#include <set>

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

void read_turnins(std::string_view text, std::map<QuestId, std::vector<EqTurninPoint>>& out) {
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
            for (std::uint64_t v : values->first) points.push_back(decode_eq_turnin(v));
            if (points.empty()) out.erase(*qid);
            else out[*qid] = std::move(points);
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

    std::map<QuestId, std::string> names;
    if (const auto block = extract_table_block(available, {"names", "=", "{"})) {
        for (std::size_t at = block->find('['); at != std::string_view::npos; at = block->find('[', at + 1)) {
            const std::string_view digits = digit_run(*block, at + 1);
            const std::size_t value = match_tokens(*block, at + 1 + digits.size(), {"]", "="});
            if (digits.empty() || value == std::string_view::npos) continue;
            const auto quoted = double_quoted_at(*block, skip_blanks(*block, value));
            const auto qid = to_int64(digits);
            if (!quoted || !qid) continue;
            names[*qid] = unescaped(quoted->content);
        }
    }
    struct Gate {
        std::optional<std::int64_t> min_level, quest_level;
    };
    std::map<QuestId, Gate> gates;
    if (const auto block = extract_table_block(available, {"gates", "=", "{"})) {
        for (std::size_t at = block->find('['); at != std::string_view::npos; at = block->find('[', at + 1)) {
            const std::string_view digits = digit_run(*block, at + 1);
            const std::size_t value = match_tokens(*block, at + 1 + digits.size(), {"]", "="});
            if (digits.empty() || value == std::string_view::npos) continue;
            const std::size_t d = skip_blanks(*block, value);
            const std::string_view gate_digits = digit_run(*block, d);
            const auto qid = to_int64(digits);
            if (gate_digits.empty() || !qid) continue;
            Gate gate;  // a packed value beyond 64 bits leaves both levels absent
            if (const auto g = to_uint64(gate_digits)) {
                gate.min_level = int64_from_unsigned(*g / 100000000000ull);
                gate.quest_level = int64_from_unsigned((*g / 1000000000ull) % 100);
            }
            gates[*qid] = gate;
        }
    }
    std::map<QuestId, std::vector<EqTurninPoint>> turnins;
    read_turnins(text_of("turnin"), turnins);

    std::set<QuestId> ids;
    for (const auto& [qid, _] : names) ids.insert(qid);
    for (const auto& [qid, _] : gates) ids.insert(qid);
    for (const auto& [qid, _] : turnins) ids.insert(qid);
    if (ids.empty()) throw ValueError("EverythingQuests parse produced no quests");

    std::map<QuestId, EqQuestRecord> records;
    for (QuestId qid : ids) {
        EqQuestRecord record;
        if (auto it = names.find(qid); it != names.end()) record.name = it->second;
        if (auto it = gates.find(qid); it != gates.end()) {
            record.minLevel = it->second.min_level;
            record.questLevel = it->second.quest_level;
        }
        if (auto it = turnins.find(qid); it != turnins.end()) record.turnin = it->second;
        records.emplace_hint(records.end(), qid, std::move(record));
    }
    return records;
}

}  // namespace helmdeck
