// The QuestieDB quest file: the key table `QuestieDB.questKeys = {...}`
// gives the 1-based position of each field, then every line that is one
// whole row `[id] = {...}` (an optional comma after it) is one quest.

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"

namespace helmdeck {

namespace {

using namespace luascan;

// The position of every `['name'] = digits` of the key table.
std::map<std::string_view, std::size_t> key_positions(std::string_view keys) {
    // A malformed entry is skipped and the search resumes one character on, so it costs only
    // itself. The result holds views into the caller's text and must not outlive it.
    std::map<std::string_view, std::size_t> out;
    for (std::size_t at = keys.find("['"); at != std::string_view::npos; at = keys.find("['", at + 1)) {
        const std::size_t name_start = at + 2;
        std::size_t e = name_start;
        while (e < keys.size() && is_ident(keys[e])) ++e;
        if (e == name_start) continue;
        const std::size_t after = match_tokens(keys, e, {"']", "="});
        if (after == std::string_view::npos) continue;
        const std::size_t d = skip_blanks(keys, after);
        // Position 0 is dropped because the lookup in `parse_questiedb_quest` uses 0 to mean that
        // a key is absent.
        const auto position = to_uint64(digit_run(keys, d));
        if (!position || *position == 0) continue;
        // A name that occurs twice keeps its last position.
        out[keys.substr(name_start, e - name_start)] = static_cast<std::size_t>(*position);
    }
    return out;
}

// A trimmed line that is a whole row: the quest id digits and the body
// between the row's braces.
struct Row {
    std::string_view digits;
    std::string_view body;
};
// For `[5] = {"A",2},` the brace is at index 6. Without the comma the line has 13 characters, so
// the body starts at 7 and is 13 - 6 - 2 = 5 long: `"A",2`.
std::optional<Row> whole_row(std::string_view line) {
    const auto head = keyed_brace_at(line, 0);
    if (!head) return std::nullopt;
    std::string_view rest = line;
    if (!rest.empty() && rest.back() == ',') rest = trim_blanks(rest.substr(0, rest.size() - 1));
    // When both tests pass, the closing brace lies after the opening one, so the length computed
    // below cannot wrap below zero.
    if (rest.size() <= head->brace || rest.back() != '}') return std::nullopt;
    return Row{head->digits, rest.substr(head->brace + 1, rest.size() - head->brace - 2)};
}

// The string must fill the whole piece. Text after the closing quote gives no value, not a partial
// name.
std::optional<std::string> quoted_field(std::string_view piece) {
    const auto quoted = double_quoted_at(piece, 0);
    if (!quoted || quoted->end != piece.size()) return std::nullopt;
    return unescape_lua_text(quoted->content);
}

}  // namespace

std::map<QuestId, QuestieQuestRecord> parse_questiedb_quest(std::string_view text) {
    std::size_t declaration = std::string_view::npos;
    // The word may occur earlier without being the key table, so the search goes on until all the
    // tokens match.
    for (std::size_t at = find_word(text, "QuestieDB"); at != std::string_view::npos;
         at = find_word(text, "QuestieDB", at + 1)) {
        if (match_tokens(text, at, {"QuestieDB.questKeys", "=", "{"}) != std::string_view::npos) {
            declaration = at;
            break;
        }
    }
    if (declaration == std::string_view::npos) throw ValueError("questKeys declaration not found");
    // The match above ended on a brace, so this search finds one.
    const std::size_t open = text.find('{', declaration);
    const std::size_t close = matching_brace(text, open);
    if (close == std::string_view::npos) throw ValueError("questKeys table unterminated");
    const auto keys = key_positions(text.substr(open + 1, close - open - 1));
    if (keys.empty()) throw ValueError("questKeys empty");
    const auto position_of = [&](std::string_view name) -> std::size_t {
        const auto it = keys.find(name);
        return it == keys.end() ? 0 : it->second;
    };
    const std::size_t p_name = position_of("name"), p_level = position_of("questLevel"),
                      p_required = position_of("requiredLevel"), p_started = position_of("startedBy"),
                      p_finished = position_of("finishedBy"), p_pre = position_of("preQuestSingle");

    std::map<QuestId, QuestieQuestRecord> records;
    bool any_row = false;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text, and `start` then passes the
        // size and stops the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim_blanks(text.substr(start, end - start));
        start = end + 1;
        const auto row = whole_row(line);
        if (!row) continue;
        const auto qid = to_int64(row->digits);
        if (!qid) continue;
        any_row = true;
        const auto pieces = split_top_level(row->body);
        // Positions are 1-based: position 5 reads `pieces[4]`. A row that stops early has no piece
        // for its later keys, and those fields stay empty.
        const auto piece = [&](std::size_t position) -> std::optional<std::string_view> {
            if (position == 0 || position > pieces.size()) return std::nullopt;
            return pieces[position - 1];
        };
        QuestieQuestRecord record;
        if (auto p = piece(p_name)) record.name = quoted_field(*p);
        if (auto p = piece(p_level)) record.questLevel = to_int64(*p);
        if (auto p = piece(p_required)) record.requiredLevel = to_int64(*p);
        // These three fields keep the Lua source text of their piece, so nested tables are passed
        // on unparsed.
        if (auto p = piece(p_started)) record.startedByRaw = std::string(*p);
        if (auto p = piece(p_finished)) record.finishedByRaw = std::string(*p);
        if (auto p = piece(p_pre)) record.preQuestSingleRaw = std::string(*p);
        // When an id has several rows, the last one replaces the earlier ones.
        records[*qid] = std::move(record);
    }
    if (!any_row) throw ValueError("no quest rows parsed from zozezodQuestDB");
    return records;
}

}  // namespace helmdeck
