// The forever-quest-markers rows: `[id] = {mapID=N,x=X,y=Y, ...}` with the
// three position fields first, written without blanks around their "=";
// the rest of the row, up to its first "}", may hold the quest giver, the
// faction, the minimum level and the title.

#include <charconv>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"

namespace helmdeck {

namespace {

using namespace luascan;

// A number of digits and points at pos, and the position after it.
std::optional<std::pair<double, std::size_t>> decimal_at(std::string_view text, std::size_t pos) {
    std::size_t e = pos;
    while (e < text.size() && (is_digit(text[e]) || text[e] == '.')) ++e;
    if (e == pos) return std::nullopt;
    double value = 0;
    const auto [stop, ec] = std::from_chars(text.data() + pos, text.data() + e, value);
    if (ec != std::errc() || stop != text.data() + e) return std::nullopt;  // "1.2.3" or "." is no number
    return std::make_pair(value, e);
}

// `name=` digits somewhere in the rest (the name starting a word).
std::optional<std::int64_t> int_field(std::string_view rest, std::string_view name) {
    const std::size_t at = find_word(rest, name);
    if (at == std::string_view::npos) return std::nullopt;
    return to_int64(digit_run(rest, at + name.size()));
}

}  // namespace

std::map<QuestId, MarkerRecord> parse_marker_records(std::string_view text) {
    std::map<QuestId, MarkerRecord> records;
    std::size_t next_close = 0;  // the first "}" at or after the last row's fields (rows come in order)
    for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
        const auto head = keyed_brace_at(text, at);
        if (!head) continue;
        std::size_t i = skip_blanks(text, head->brace + 1);
        if (text.substr(i, 6) != "mapID=") continue;
        const std::string_view map_digits = digit_run(text, i + 6);
        i += 6 + map_digits.size();
        if (map_digits.empty() || text.substr(i, 1) != ",") continue;
        i = skip_blanks(text, i + 1);
        if (text.substr(i, 2) != "x=") continue;
        const auto x = decimal_at(text, i + 2);
        if (!x || text.substr(x->second, 1) != ",") continue;
        i = skip_blanks(text, x->second + 1);
        if (text.substr(i, 2) != "y=") continue;
        const auto y = decimal_at(text, i + 2);
        if (!y || text.substr(y->second, 1) != ",") continue;
        const auto qid = to_int64(head->digits);
        const auto map_id = to_int64(map_digits);
        if (!qid || !map_id) continue;

        if (next_close != std::string_view::npos && next_close <= y->second) next_close = text.find('}', y->second + 1);
        const std::size_t rest_end = next_close == std::string_view::npos ? text.size() : next_close;
        const std::string_view rest = text.substr(y->second + 1, rest_end - y->second - 1);

        MarkerRecord record;
        record.waypoint = {*map_id, x->first, y->first};
        record.pickupNpc = int_field(rest, "qg=");
        record.minLevel = int_field(rest, "minLevel=");
        if (const std::size_t f = find_word(rest, "faction="); f != std::string_view::npos) {
            std::size_t v = f + 8;
            const bool quoted = v < rest.size() && (rest[v] == '"' || rest[v] == '\'');
            if (quoted) ++v;
            std::size_t e = v;
            while (e < rest.size() && ((rest[e] >= 'a' && rest[e] <= 'z') || (rest[e] >= 'A' && rest[e] <= 'Z') || rest[e] == '-'))
                ++e;
            if (e > v) record.faction = std::string(rest.substr(v, e - v));
        }
        if (const std::size_t t = find_word(rest, "attTitle="); t != std::string_view::npos)
            if (const auto title = double_quoted_at(rest, t + 9)) record.name = unescape_lua_text(title->content);
        records[*qid] = std::move(record);
        at = y->second;  // the next row starts after this one's position fields
    }
    return records;
}

}  // namespace helmdeck
