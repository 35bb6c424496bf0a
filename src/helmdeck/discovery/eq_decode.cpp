/*
 * Decodes quest tables kept as Lua text by scanning the characters, without running any Lua. A
 * named table's body is cut out, its rows are visited, and packed numbers are split by their
 * decimal digits into pins and gates. Rows that do not fit are passed over, so odd text yields
 * fewer entries and not an error from the scan. The folder loader ties this together for up to
 * three files and the JSON writers give the result its stored form. The scanners hand around views
 * into the text, which must outlive them; the finished tables own copies.
 */
#include "helmdeck/discovery/eq_decode.hpp"

#include <optional>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

using namespace luascan;
constexpr std::size_t npos = std::string_view::npos;

// The body of the first table `name = {` where the name stands as a whole
// word: the text after the brace up to the brace that closes it, every
// brace counted (also inside quoted texts); an unclosed table runs to the
// end. Empty when the name never opens a table.
std::string_view table_body(std::string_view text, std::string_view name) {
    for (std::size_t at = find_word(text, name); at != npos; at = find_word(text, name, at + 1)) {
        const std::size_t after = at + name.size();
        // A hit that runs on into another identifier character belongs to a longer name: a search
        // for "pre" must not open "preAll".
        if (after < text.size() && is_ident(text[after])) continue;
        const std::size_t open = match_tokens(text, after, {"", "=", "{"});
        if (open == npos) continue;
        // The opening brace is already behind `open`, so the count starts at 1. For the text
        // 1,{2}} it goes 1, 2, 1, 0 and the body is 1,{2} without the closing brace.
        std::size_t depth = 1;
        for (std::size_t i = open; i < text.size(); ++i) {
            if (text[i] == '{') ++depth;
            else if (text[i] == '}' && --depth == 0) return text.substr(open, i - open);
        }
        return text.substr(open);
    }
    return {};
}

// `[digits]`, blanks, "=", blanks at pos: the digits and the position of
// the value.
struct RowHead {
    std::string_view digits;
    std::size_t value = 0;
};
// The digits stay text, so the caller can step over a row whose id is too large for 64 bits and
// still know where its value starts. For "[12] = 7" the digits are "12" and the value position is
// that of the 7.
std::optional<RowHead> row_head(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '[') return std::nullopt;
    const std::string_view digits = digit_run(text, pos + 1);
    if (digits.empty()) return std::nullopt;
    const std::size_t value = match_tokens(text, pos + 1 + digits.size(), {"]", "="});
    if (value == npos) return std::nullopt;
    return RowHead{digits, skip_blanks(text, value)};
}

// Every digit run of the text that fits 64 bits, in order.
std::vector<std::uint64_t> digit_values(std::string_view text) {
    std::vector<std::uint64_t> out;
    // Everything that is not a digit only separates runs. A run has at least one digit here, so
    // the position moves on in each pass.
    for (std::size_t i = 0; i < text.size();) {
        if (!is_digit(text[i])) {
            ++i;
            continue;
        }
        const std::string_view run = digit_run(text, i);
        // A run too large for the type is left out without a trace, so the positions in the result
        // need not match those in the text.
        if (const auto v = to_uint64(run)) out.push_back(*v);
        i += run.size();
    }
    return out;
}

std::vector<QuestId> id_values(std::string_view text) {
    std::vector<QuestId> out;
    // Ids are signed, so a value that fits the unsigned type but not the signed one is dropped
    // here as well.
    for (std::uint64_t v : digit_values(text))
        if (const auto id = int64_from_unsigned(v)) out.push_back(*id);
    return out;
}

// `{` at pos followed by a body without braces and `}`: the body and the
// position after the closing brace.
std::optional<std::pair<std::string_view, std::size_t>> flat_braces(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '{') return std::nullopt;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        // A nested table means this is not a flat list; refusing it keeps inner ids from being
        // taken for entries of the outer list.
        if (text[i] == '{') return std::nullopt;
        if (text[i] == '}') return std::make_pair(text.substr(pos + 1, i - pos - 1), i + 1);
    }
    return std::nullopt;
}

// Visits every row `[id] = VALUE` of the body, left to right; `read` looks
// at the value and gives the position after the row, or npos when the row
// does not fit (the scan then goes on at the next "[").
template <class Read>
void for_each_row(std::string_view body, Read read) {
    std::size_t at = body.find('[');
    while (at != npos) {
        std::size_t next = npos;
        if (const auto head = row_head(body, at)) next = read(*head);
        // After a row that fits, the search resumes behind its value, so a "[" inside a quoted
        // name or a map row does not start a row of its own. After a misfit it moves one character
        // on, which also guarantees progress.
        at = body.find('[', next == npos ? at + 1 : next);
    }
}

// A repeated map replaces the earlier list but keeps its place, so the maps stay in the order of
// first appearance and each occurs once. The search is linear.
template <class Value>
void keep_later(PerMap<Value>& lists, std::int64_t map, std::vector<Value> values) {
    for (auto& [key, list] : lists)
        if (key == map) {
            list = std::move(values);
            return;
        }
    lists.emplace_back(map, std::move(values));
}

// A quest row's value at pos: "{", map rows with flat bodies separated by
// commas and blanks, "}".
std::optional<std::pair<PerMap<std::uint64_t>, std::size_t>> map_rows(std::string_view body, std::size_t pos) {
    if (pos >= body.size() || body[pos] != '{') return std::nullopt;
    PerMap<std::uint64_t> lists;
    std::size_t i = pos + 1;
    while (true) {
        while (i < body.size() && (is_blank(body[i]) || body[i] == ',')) ++i;
        if (i >= body.size()) return std::nullopt;
        if (body[i] == '}') {
            // A quest row without a stored map counts as no fit, so the quest gets no entry at all
            // instead of an empty one.
            if (lists.empty()) return std::nullopt;
            return std::make_pair(std::move(lists), i + 1);
        }
        const auto head = row_head(body, i);
        if (!head) return std::nullopt;
        const auto flat = flat_braces(body, head->value);
        if (!flat) return std::nullopt;
        // A map id beyond 64 bits loses its list, but the scan still steps over the row and goes
        // on with the next map.
        if (const auto map = to_int64(head->digits)) keep_later(lists, *map, digit_values(flat->first));
        i = flat->second;
    }
}

// A later row with the same id replaces the earlier name. A row whose value is not a double-quoted
// text is skipped, and the scan looks for the next bracket.
std::map<QuestId, std::string> quoted_rows(std::string_view body) {
    std::map<QuestId, std::string> out;
    for_each_row(body, [&](const RowHead& head) -> std::size_t {
        const auto quoted = double_quoted_at(body, head.value);
        if (!quoted) return npos;
        if (const auto id = to_int64(head.digits)) out[*id] = std::string(quoted->content);
        return quoted->end;
    });
    return out;
}

// Rows whose value is a run of digits.
template <class Store>
void number_rows(std::string_view body, Store store) {
    for_each_row(body, [&](const RowHead& head) -> std::size_t {
        const std::string_view run = digit_run(body, head.value);
        if (run.empty()) return npos;
        const auto id = to_int64(head.digits);
        const auto value = to_uint64(run);
        // Either number may be too large; the row is then not stored but still counts as read, so
        // the scan resumes behind it.
        if (id && value) store(*id, *value);
        return head.value + run.size();
    });
}

// Unlike the map rows, an empty "{}" is stored here as an empty list: "[12] = {3,4}" gives 12 the
// list 3, 4 and "[13] = {}" gives 13 no ids. A repeated id keeps its last list.
IdLists list_rows(std::string_view body) {
    IdLists out;
    for_each_row(body, [&](const RowHead& head) -> std::size_t {
        const auto flat = flat_braces(body, head.value);
        if (!flat) return npos;
        if (const auto id = to_int64(head.digits)) out[*id] = id_values(flat->first);
        return flat->second;
    });
    return out;
}

// Narrows the search to the body of the named table, so that short names such as "start" are not
// found in front of it or behind it. When the name opens no table the whole text is returned, and
// a text that holds just the inner tables can still be read.
std::string_view root_of(std::string_view text, std::string_view name) {
    for (std::size_t at = find_word(text, name); at != npos; at = find_word(text, name, at + 1)) {
        const std::size_t after = at + name.size();
        if (after < text.size() && is_ident(text[after])) continue;
        if (match_tokens(text, after, {"", "=", "{"}) != npos) return table_body(text.substr(at), name);
    }
    return text;
}

// Quests, maps and pins keep the order and number they have in the raw table; `shift` is handed
// unchanged to each pin. Maps can be appended without a search because a raw row holds each map
// once.
PinTable decode_table(const RawPinTable& raw, bool shift) {
    PinTable out;
    for (const auto& [qid, lists] : raw) {
        PerMap<EqPin>& decoded = out[qid];
        for (const auto& [map, values] : lists) {
            std::vector<EqPin> pins;
            pins.reserve(values.size());
            for (std::uint64_t v : values) pins.push_back(decode_pin(v, shift));
            decoded.emplace_back(map, std::move(pins));
        }
    }
    return out;
}

std::optional<std::string> read_if_present(const fs::path& file) {
    std::error_code ec;
    // With the error code a failed lookup gives false instead of an exception, so an unreachable
    // file is treated like an absent one.
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return utf8::repaired(read_file(file));
}

// JSON keys are texts, so the ids are written in decimal, in the order in which the map yields
// them.
template <class Map, class Each>
OrderedJson keyed_json(const Map& map, Each each) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [key, value] : map) append_member(out, std::to_string(key), each(value));
    return out;
}

OrderedJson pin_table_json(const PinTable& table) {
    return keyed_json(table, [](const PerMap<EqPin>& lists) {
        OrderedJson maps = OrderedJson::object();
        for (const auto& [map, pins] : lists) {
            OrderedJson list = OrderedJson::array();
            for (const EqPin& p : pins) list.push_back(to_json(p));
            append_member(maps, std::to_string(map), std::move(list));
        }
        return maps;
    });
}

}  // namespace

// Splits the number by decimal places: the last four digits are y, the four before them x, the
// next one the kind and the rest the source id. 1234145678901 gives source 1234, kind 1, x 0.4567,
// y 0.8901 and the entity "NPC:1234". Coordinates therefore run from 0 to 0.9999.
EqPin decode_pin(std::uint64_t value, bool dungeon_shift) {
    EqPin pin;
    pin.srcId = *int64_from_unsigned(value / 1000000000ull);  // at most 1.9e10
    pin.kind = static_cast<int>((value / 100000000ull) % 10);
    pin.x = static_cast<double>((value / 10000ull) % 10000ull) / 10000.0;
    pin.y = static_cast<double>(value % 10000ull) / 10000.0;
    // With the shift, kinds 5 to 9 stand for 1 to 5 at a dungeon entrance: 6 becomes 2 with the
    // flag set. This has to come before the entity text is built, or a shifted object would be
    // labelled "KIND6". Without the shift such a kind stays as it is.
    if (dungeon_shift && pin.kind >= 5) {
        pin.kind -= 4;
        pin.dungeonEntrance = true;
    }
    const std::string src = std::to_string(pin.srcId);
    switch (pin.kind) {
    case 1: pin.entity = "NPC:" + src; break;
    case 2: pin.entity = "OBJECT:" + src; break;
    // Pins of this kind share one entity text whatever their source; the id is left in `srcId`
    // alone.
    case 3: pin.entity = "ITEM:drop-location"; break;
    default: pin.entity = "KIND" + std::to_string(pin.kind) + ":" + src; break;
    }
    return pin;
}

// From the right: four digits of classes, four of races, one of flags, two of quest level, and the
// rest is the required level. 1012100770000 gives required level 10, quest level 12, flags 1,
// races 77 and classes 0. The field widths cap a quest level at 99 and each mask at 9999.
EqGate decode_gate(std::uint64_t value) {
    EqGate gate;
    gate.requiredLevel = *int64_from_unsigned(value / 100000000000ull);
    gate.questLevel = static_cast<std::int64_t>((value / 1000000000ull) % 100);
    gate.specialFlags = static_cast<std::int64_t>((value / 100000000ull) % 10);
    gate.requiredRaces = static_cast<std::int64_t>((value / 10000ull) % 10000);
    gate.requiredClasses = static_cast<std::int64_t>(value % 10000);
    return gate;
}

RawPinTable parse_pin_table(std::string_view body) {
    RawPinTable out;
    for_each_row(body, [&](const RowHead& head) -> std::size_t {
        auto rows = map_rows(body, head.value);
        // When a quest row does not fit, the scan goes on inside it. Its map rows are not mistaken
        // for quests, since their braces hold plain numbers where a map row would have to start.
        if (!rows) return npos;
        // A second row for the same quest replaces the first one whole; the maps of the two are
        // not merged.
        if (const auto qid = to_int64(head.digits)) out[*qid] = std::move(rows->first);
        return rows->second;
    });
    return out;
}

EqAvailable parse_eq_available(std::string_view text) {
    // The inner tables are looked up by name within this root, so their order in the text does not
    // matter, and one that is absent gives an empty result. The start pins stay packed here and
    // are decoded by the loader.
    const std::string_view root = root_of(text, "CLASSIC_QUEST_AVAILABLE");
    EqAvailable out;
    out.starts = parse_pin_table(table_body(root, "start"));
    number_rows(table_body(root, "gates"), [&](QuestId id, std::uint64_t v) { out.gates[id] = decode_gate(v); });
    out.names = quoted_rows(table_body(root, "names"));
    out.preOr = list_rows(table_body(root, "pre"));
    out.preAll = list_rows(table_body(root, "preAll"));
    out.excl = list_rows(table_body(root, "excl"));
    out.chain = list_rows(table_body(root, "chain"));
    out.skill = list_rows(table_body(root, "skill"));
    out.minRep = list_rows(table_body(root, "minRep"));
    out.maxRep = list_rows(table_body(root, "maxRep"));
    number_rows(table_body(root, "parent"), [&](QuestId id, std::uint64_t v) {
        // The row reader delivers unsigned values; a parent that no signed id can hold is left
        // out.
        if (const auto parent = int64_from_unsigned(v)) out.parent[id] = *parent;
    });
    return out;
}

PinTable parse_eq_turnin(std::string_view text) {
    // Here the root itself is the pin table, with quests directly under it. Turn-in pins use the
    // shifted kinds, unlike the start pins.
    return decode_table(parse_pin_table(root_of(text, "CLASSIC_QUEST_TURNIN")), true);
}

EqSources parse_eq_sources(std::string_view text) {
    EqSources out;
    out.npc = quoted_rows(table_body(text, "npc"));
    out.object = quoted_rows(table_body(text, "obj"));
    return out;
}

EqSnapshot load_eq_snapshot(const fs::path& folder) {
    EqSnapshot out;
    // Each file is optional: one that is absent leaves its fields empty and the others are still
    // read. The text lives for the whole block, as the parsers' views need.
    if (const auto text = read_if_present(folder / EQ_AVAILABLE_FILE)) {
        EqAvailable available = parse_eq_available(*text);
        // The start pins are decoded without the shift, so a kind of 5 or more keeps its number
        // and never sets the dungeon flag.
        out.starts = decode_table(available.starts, false);
        out.gates = std::move(available.gates);
        out.names = std::move(available.names);
        out.preOr = std::move(available.preOr);
        out.preAll = std::move(available.preAll);
        out.excl = std::move(available.excl);
        out.chain = std::move(available.chain);
        out.parent = std::move(available.parent);
    }
    if (const auto text = read_if_present(folder / EQ_TURNIN_FILE)) out.turnins = parse_eq_turnin(*text);
    if (const auto text = read_if_present(folder / EQ_SOURCES_FILE)) {
        EqSources sources = parse_eq_sources(*text);
        out.npcNames = std::move(sources.npc);
        out.objectNames = std::move(sources.object);
    }
    return out;
}

OrderedJson to_json(const EqPin& pin) {
    OrderedJson out = OrderedJson::object();
    out["entity"] = pin.entity;
    out["kind"] = pin.kind;
    out["srcId"] = pin.srcId;
    out["x"] = pin.x;
    out["y"] = pin.y;
    out["dungeonEntrance"] = pin.dungeonEntrance;
    return out;
}

OrderedJson to_json(const EqGate& gate) {
    OrderedJson out = OrderedJson::object();
    out["requiredLevel"] = gate.requiredLevel;
    out["questLevel"] = gate.questLevel;
    out["specialFlags"] = gate.specialFlags;
    out["requiredRaces"] = gate.requiredRaces;
    out["requiredClasses"] = gate.requiredClasses;
    return out;
}

OrderedJson to_json(const EqSnapshot& s) {
    const auto ids = [](const std::vector<QuestId>& list) { return OrderedJson(list); };
    const auto text = [](const std::string& t) { return OrderedJson(t); };
    OrderedJson out = OrderedJson::object();
    out["starts"] = pin_table_json(s.starts);
    out["turnins"] = pin_table_json(s.turnins);
    out["gates"] = keyed_json(s.gates, [](const EqGate& g) { return to_json(g); });
    out["names"] = keyed_json(s.names, text);
    out["preOr"] = keyed_json(s.preOr, ids);
    out["preAll"] = keyed_json(s.preAll, ids);
    out["excl"] = keyed_json(s.excl, ids);
    out["chain"] = keyed_json(s.chain, [](const std::vector<QuestId>& list) {
        // A chain with one quest is written as a bare number and any other as a list: 7 alone
        // gives 7, while 7 and 9 give [7,9]. A reader of this form has to accept both.
        return list.size() == 1 ? OrderedJson(list.front()) : OrderedJson(list);
    });
    out["parent"] = keyed_json(s.parent, [](QuestId id) { return OrderedJson(id); });
    out["npcNames"] = keyed_json(s.npcNames, text);
    out["objectNames"] = keyed_json(s.objectNames, text);
    return out;
}

}  // namespace helmdeck
