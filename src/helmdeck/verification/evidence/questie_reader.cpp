/*
 * Reads QuestieDB's Lua tables by scanning their text, without running Lua. A key declaration
 * gives each field its column position, then each line that is a whole row is split into cells,
 * and small converters turn the cells into strings, integers, id lists or spawn maps. A malformed
 * part yields none, an empty list or a skipped row and does not stop the rest. Rows and cells are
 * views into the input text, so that text must live through the parse; the results hold their own
 * copies.
 */
#include "helmdeck/verification/evidence/questie_reader.hpp"

#include <charconv>

#include "helmdeck/online/parsers/lua_text_scan.hpp"

namespace helmdeck {

namespace {

using luascan::is_blank;
using luascan::is_digit;
using luascan::skip_blanks;
using luascan::trim_blanks;
constexpr auto npos = std::string_view::npos;

// An optional minus sign and a digit run as an integer; none beyond 64 bits.
std::optional<std::int64_t> signed_run(std::string_view text) { return luascan::to_int64(text); }

// A spawn number as written (an optional minus sign, digits and points);
// none when the run is not one decimal number.
std::optional<double> spawn_number(std::string_view run) {
    double value = 0;
    const char* first = run.data();
    const char* last = run.data() + run.size();
    // Fixed format refuses exponents, and the result does not depend on the locale. "1.2.3" is
    // read up to its second point, so stop is not the end and the number is refused.
    const auto [stop, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec != std::errc() || stop != last) return std::nullopt;
    return value;
}

// The end of a spawn number's run at pos (a minus sign, then at least one
// digit or point), or npos.
std::size_t number_run_end(std::string_view text, std::size_t pos) {
    // Checks shape only: "1.2.3" is one run here and is refused later by spawn_number. A lone
    // minus sign gives npos.
    std::size_t e = pos;
    if (e < text.size() && text[e] == '-') ++e;
    const std::size_t digits = e;
    while (e < text.size() && (is_digit(text[e]) || text[e] == '.')) ++e;
    return e == digits ? npos : e;
}

// `{` blanks number blanks `,` blanks number blanks `}` at pos: the pair
// and the position after it. `valid` is false when a number is malformed.
struct PairMatch {
    // When the shape fits but a number is malformed, end is still set and pair is none, so the
    // scan can go on after the closing brace.
    std::size_t end = 0;
    std::optional<SpawnPair> pair;
};
// The caller must pass the position of a "{", which is not checked here. In "{ 45.2, 60 }" the
// runs are "45.2" and "60". A third value or a trailing comma before the brace is no match.
std::optional<PairMatch> pair_at(std::string_view text, std::size_t pos) {
    std::size_t i = skip_blanks(text, pos + 1);
    const std::size_t xe = number_run_end(text, i);
    if (xe == npos) return std::nullopt;
    const std::string_view xs = text.substr(i, xe - i);
    i = skip_blanks(text, xe);
    if (i >= text.size() || text[i] != ',') return std::nullopt;
    i = skip_blanks(text, i + 1);
    const std::size_t ye = number_run_end(text, i);
    if (ye == npos) return std::nullopt;
    const std::string_view ys = text.substr(i, ye - i);
    i = skip_blanks(text, ye);
    if (i >= text.size() || text[i] != '}') return std::nullopt;
    PairMatch match;
    match.end = i + 1;
    const auto x = spawn_number(xs), y = spawn_number(ys);
    if (x && y) match.pair = SpawnPair{*x, *y};
    return match;
}

// A stripped line that is one whole row: its id digits and its body.
struct RowText {
    // Both are views into the line, so they are valid as long as the text being parsed.
    std::string_view digits;
    std::string_view body;
};
// The line "[12] = {"A",3}," gives the digits 12 and the body "A",3 without the outer braces. The
// comma after the row is optional, but other text after the closing brace makes the line no row.
std::optional<RowText> row_of(std::string_view line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    const std::string_view digits = luascan::digit_run(line, 1);
    if (digits.empty()) return std::nullopt;
    std::size_t i = 1 + digits.size();
    if (i >= line.size() || line[i] != ']') return std::nullopt;
    i = skip_blanks(line, i + 1);
    if (i >= line.size() || line[i] != '=') return std::nullopt;
    i = skip_blanks(line, i + 1);
    if (i >= line.size() || line[i] != '{') return std::nullopt;
    std::size_t end = line.size();
    if (line[end - 1] == ',') --end;
    // The closing brace has to lie after the opening one. For "[1]={" both would be the same
    // character, and the line is refused.
    if (end == 0 || end - 1 <= i || line[end - 1] != '}') return std::nullopt;
    return RowText{digits, line.substr(i + 1, end - 1 - (i + 1))};
}

// Every stripped line of the text that is a whole row, with its id.
template <class F>
void for_each_row(std::string_view text, F&& on_row) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == npos) end = text.size();
        const auto row = row_of(trim_blanks(text.substr(start, end - start)));
        // Advances before the checks below, because their continue statements would otherwise
        // repeat the same line forever.
        start = end + 1;
        if (!row) continue;
        const auto id = signed_run(row->digits);
        // An id too large for 64 bits drops its row.
        if (!id) continue;
        on_row(*id, row->body);
    }
}

// The cells of a row and the cell at a declared position ("nil" when the
// declaration lacks the field or the row is shorter).
class RowCells {
public:
    // Keeps a reference to the key map, so the map must outlive this object.
    RowCells(std::string_view body, const std::map<std::string, std::int64_t>& keys)
        : cells_(questie::_split_top(body)), keys_(keys) {}
    std::string_view cell(const std::string& field) const {
        const auto it = keys_.find(field);
        // Declared positions count from 1, so 0 names no cell. The text "nil" makes the converters
        // give none or an empty list, so callers need no separate check for a missing field.
        if (it == keys_.end() || it->second <= 0) return "nil";
        const auto at = static_cast<std::uint64_t>(it->second);
        // With 3 cells, position 3 reads cells_[2] and position 4 gives "nil".
        if (at > cells_.size()) return "nil";
        return cells_[at - 1];
    }

private:
    std::vector<std::string_view> cells_;
    const std::map<std::string, std::int64_t>& keys_;
};

// The inside of a cell's outer brace pair.
std::string_view inside_braces(std::string_view cell) {
    // The cell must not be empty, since the first character is removed unchecked; callers test for
    // a leading "{" first. A missing closing brace is tolerated.
    cell.remove_prefix(1);
    if (!cell.empty() && cell.back() == '}') cell.remove_suffix(1);
    return cell;
}

}  // namespace

// A zone put again has its pairs replaced, not extended, and keeps its place in the list. The
// order of first appearance is therefore the order in which points are made later.
void SpawnMap::put(std::int64_t zone, std::vector<SpawnPair> pairs) {
    for (auto& [id, list] : zones)
        if (id == zone) {
            list = std::move(pairs);
            return;
        }
    zones.emplace_back(zone, std::move(pairs));
}

// An unknown field and a field stored as another kind both give the shared empty map, so the
// caller cannot tell them from a field with no spawns.
const SpawnMap& QuestieEntityRow::spawns(const std::string& field) const {
    static const SpawnMap none;
    const auto it = fields.find(field);
    if (it == fields.end()) return none;
    const auto* value = std::get_if<SpawnMap>(&it->second);
    return value ? *value : none;
}

const std::vector<std::int64_t>& QuestieEntityRow::ints(const std::string& field) const {
    static const std::vector<std::int64_t> none;
    const auto it = fields.find(field);
    if (it == fields.end()) return none;
    const auto* value = std::get_if<std::vector<std::int64_t>>(&it->second);
    return value ? *value : none;
}

std::optional<std::int64_t> QuestieEntityRow::integer(const std::string& field) const {
    const auto it = fields.find(field);
    if (it == fields.end()) return std::nullopt;
    // The stored alternative is itself an optional, so a field of the right kind can still hold
    // none.
    const auto* value = std::get_if<std::optional<std::int64_t>>(&it->second);
    return value ? *value : std::nullopt;
}

std::optional<EntityFieldKind> entity_field_kind(std::string_view text) {
    if (text == "spawns") return EntityFieldKind::spawns;
    if (text == "ints") return EntityFieldKind::ints;
    if (text == "int") return EntityFieldKind::integer;
    return std::nullopt;
}

namespace questie {

// Maps field names to column positions. "QuestieDB.npcKeys = { ['name'] = 1, ['spawns'] = 7 }"
// read for "npcKeys" gives name 1 and spawns 7. An empty result means no usable declaration, and
// the parsers then return no rows.
std::map<std::string, std::int64_t> _declared_keys(std::string_view text, std::string_view declaration) {
    std::map<std::string, std::int64_t> keys;
    // "QuestieDB." name blanks "=" blanks "{"
    const std::string head = "QuestieDB." + std::string(declaration);
    std::size_t open = npos;
    // The name may also appear in other uses or as the start of a longer name. Only an occurrence
    // followed by "=" and "{" counts, and the first such one is taken.
    for (std::size_t at = text.find(head); at != npos; at = text.find(head, at + 1)) {
        std::size_t i = skip_blanks(text, at + head.size());
        if (i >= text.size() || text[i] != '=') continue;
        i = skip_blanks(text, i + 1);
        if (i >= text.size() || text[i] != '{') continue;
        open = i;
        break;
    }
    if (open == npos) return keys;
    // Braces counted plainly, quotes included.
    int depth = 0;
    std::size_t close = npos;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) {
            close = i;
            break;
        }
    }
    // An unclosed block gives no keys at all rather than a partial set.
    if (close == npos) return keys;
    const std::string_view block = text.substr(open, close - open + 1);
    // "['" name "']" blanks "=" blanks digits; the name holds no single quote.
    for (std::size_t at = block.find("['"); at != npos; at = block.find("['", at + 1)) {
        const std::size_t name_start = at + 2;
        const std::size_t name_end = block.find('\'', name_start);
        if (name_end == npos || name_end == name_start) continue;
        if (name_end + 1 >= block.size() || block[name_end + 1] != ']') continue;
        std::size_t i = skip_blanks(block, name_end + 2);
        if (i >= block.size() || block[i] != '=') continue;
        i = skip_blanks(block, i + 1);
        const std::string_view digits = luascan::digit_run(block, i);
        if (digits.empty()) continue;
        if (const auto position = signed_run(digits))
            keys[std::string(block.substr(name_start, name_end - name_start))] = *position;
    }
    return keys;
}

// Splits at commas outside quotes and brackets, so 1,{2,3},"a,b" gives three cells.
std::vector<std::string_view> _split_top(std::string_view body) {
    std::vector<std::string_view> cells;
    std::size_t cell_start = 0;
    long depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (quote) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') --depth;
        else if (c == ',' && depth == 0) {
            // Empty cells are kept: "1,,2" gives three. Dropping them would shift the later cells
            // away from their declared positions.
            cells.push_back(trim_blanks(body.substr(cell_start, i - cell_start)));
            cell_start = i + 1;
        }
    }
    // Adds the last cell, which has no comma after it. A comma as the very last character adds no
    // extra cell.
    if (cell_start < body.size()) cells.push_back(trim_blanks(body.substr(cell_start)));
    return cells;
}

namespace {

// _balanced_from with a budget of characters it may still look at; the
// budget bounds the rescans of nested zone heads in one hostile cell.
std::optional<std::size_t> balanced_within(std::string_view text, std::size_t open, std::size_t& budget) {
    // Braces inside quotes are not counted. The budget is passed by reference, so what one call
    // uses up is gone for the next call with the same budget.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (budget == 0) return std::nullopt;
        --budget;
        const char c = text[i];
        if (quote) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (c == '{') {
            // Nesting beyond the limit gives none, as an unclosed block does.
            if (++depth > MAX_SPAWN_DEPTH) return std::nullopt;
        } else if (c == '}' && --depth == 0) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> _balanced_from(std::string_view text, std::size_t open) {
    if (open >= text.size() || text[open] != '{') return std::nullopt;
    // One scan looks at each character at most once, so this budget cannot run out before the text
    // does.
    std::size_t budget = text.size();
    return balanced_within(text, open, budget);
}

// Reads zone entries such as "[12]={{45.2,60},{46,61}}", which gives zone 12 with two pairs. Heads
// are found at whatever depth they stand, so a cell may wrap them in further tables.
SpawnMap _spawns(std::string_view cell) {
    SpawnMap out;
    // A cell of 100 characters allows 7424 looks in total over all its zone heads. Once that is
    // spent, the remaining zones are skipped and those already read are kept.
    std::size_t budget = 64 * cell.size() + 1024;
    for (std::size_t at = cell.find('['); at != npos; at = cell.find('[', at + 1)) {
        // "[" digits "]" blanks "=" blanks, then the zone's "{".
        const std::string_view digits = luascan::digit_run(cell, at + 1);
        if (digits.empty()) continue;
        std::size_t i = at + 1 + digits.size();
        if (i >= cell.size() || cell[i] != ']') continue;
        i = skip_blanks(cell, i + 1);
        if (i >= cell.size() || cell[i] != '=') continue;
        i = skip_blanks(cell, i + 1);
        at = i - 1;  // the next zone head is looked for after this one
        if (i >= cell.size() || cell[i] != '{') continue;
        const auto close = balanced_within(cell, i, budget);
        if (!close) continue;
        const auto zone = signed_run(digits);
        if (!zone) continue;
        const std::string_view block = cell.substr(i, *close - i + 1);
        std::vector<SpawnPair> pairs;
        // The first brace is the block's own. In "{{45,60}}" it is followed by another brace, so
        // pair_at fails and the scan moves one brace on. A flat "{45,60}" is itself taken as one
        // pair.
        for (std::size_t p = block.find('{'); p != npos;) {
            if (const auto match = pair_at(block, p)) {
                // A malformed pair is dropped alone, and its neighbours are kept.
                if (match->pair) pairs.push_back(*match->pair);
                p = block.find('{', match->end);
            } else {
                p = block.find('{', p + 1);
            }
        }
        // A zone without a usable pair is not stored, so it cannot replace pairs read earlier for
        // the same zone.
        if (!pairs.empty()) out.put(*zone, std::move(pairs));
    }
    return out;
}

// Accepts double quotes only. A cell of "nil" gives none, while a pair of quotes with nothing
// between them gives an empty string.
std::optional<std::string> _lua_string(std::string_view cell) {
    cell = trim_blanks(cell);
    if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') return std::nullopt;
    const std::string_view inner = cell.substr(1, cell.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Unescapes quotes alone. Other escapes keep their backslash, so a backslash and "n" stay
        // two characters.
        if (inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == '"' || inner[i + 1] == '\'')) {
            out += inner[++i];
            continue;
        }
        out += inner[i];
    }
    return out;
}

// The whole cell must be one integer: "-7" gives -7, while "12.5", "nil" and a lone minus give
// none.
std::optional<std::int64_t> _lua_int(std::string_view cell) {
    cell = trim_blanks(cell);
    const std::size_t digits = !cell.empty() && cell[0] == '-' ? 1 : 0;
    if (cell.size() == digits) return std::nullopt;
    for (std::size_t i = digits; i < cell.size(); ++i)
        if (!is_digit(cell[i])) return std::nullopt;
    return signed_run(cell);
}

// Flattens nesting: "{12,{-3}}" gives 12 and -3. A cell that is no table, such as "nil", gives an
// empty list, and a number beyond 64 bits is left out.
std::vector<std::int64_t> _lua_ints(std::string_view cell) {
    std::vector<std::int64_t> out;
    cell = trim_blanks(cell);
    if (cell.empty() || cell[0] != '{') return out;
    for (std::size_t i = 0; i < cell.size();) {
        if (!is_digit(cell[i])) {
            ++i;
            continue;
        }
        const std::string_view run = luascan::digit_run(cell, i);
        // Looking one character back is possible because the cell starts with "{". The minus has
        // to touch the digits to count.
        const bool negative = i > 0 && cell[i - 1] == '-';
        const std::string_view text = negative ? cell.substr(i - 1, run.size() + 1) : run;
        if (const auto value = signed_run(text)) out.push_back(*value);
        // Jumps over the whole run; a single step would read 12 again as 2.
        i += run.size();
    }
    return out;
}

// The part's position decides its meaning: creatures, objects, items. "{{12},nil,{7}}" gives
// creature 12, no objects and item 7, and missing parts at the end stay empty.
EntityGroup _entity_group(std::string_view cell) {
    EntityGroup group;
    cell = trim_blanks(cell);
    if (cell.empty() || cell[0] != '{') return group;
    const auto parts = _split_top(inside_braces(cell));
    if (parts.size() > 0) group.creatures = _lua_ints(parts[0]);
    if (parts.size() > 1) group.objects = _lua_ints(parts[1]);
    if (parts.size() > 2) group.items = _lua_ints(parts[2]);
    return group;
}

namespace {

// The entity id of every objective entry: "{" blanks digits blanks then
// "," or "}".
std::vector<std::int64_t> objective_ids(std::string_view cell) {
    std::vector<std::int64_t> out;
    // Only a number directly after a brace is an id, so "{{12,5},{13}}" gives 12 and 13 but not 5.
    // _lua_ints would take all three, which is why objectives have their own reader.
    for (std::size_t at = cell.find('{'); at != npos; at = cell.find('{', at + 1)) {
        const std::size_t d = skip_blanks(cell, at + 1);
        const std::string_view digits = luascan::digit_run(cell, d);
        if (digits.empty()) continue;
        const std::size_t after = skip_blanks(cell, d + digits.size());
        // The number has to end its field, so an entry starting "{12.5," or "{12 5" gives no id.
        if (after >= cell.size() || (cell[after] != ',' && cell[after] != '}')) continue;
        if (const auto id = signed_run(digits)) out.push_back(*id);
    }
    return out;
}

}  // namespace

// Parts after the third are ignored. A part that is "nil" has no brace and gives an empty list.
ObjectiveLists _objective_lists(std::string_view cell) {
    ObjectiveLists lists;
    cell = trim_blanks(cell);
    if (cell.empty() || cell[0] != '{') return lists;
    const auto parts = _split_top(inside_braces(cell));
    if (parts.size() > 0) lists.creatures = objective_ids(parts[0]);
    if (parts.size() > 1) lists.objects = objective_ids(parts[1]);
    if (parts.size() > 2) lists.items = objective_ids(parts[2]);
    return lists;
}

}  // namespace questie

QuestieQuestMap parse_questie_full(std::string_view text) {
    QuestieQuestMap out;
    // The declaration and the rows are read from the same text. Without the declaration the
    // columns have no names, so no row is read.
    const auto keys = questie::_declared_keys(text, "questKeys");
    if (keys.empty()) return out;
    for_each_row(text, [&](std::int64_t id, std::string_view body) {
        const RowCells row(body, keys);
        QuestieQuestFacts q;
        q.name = questie::_lua_string(row.cell("name"));
        q.requiredLevel = questie::_lua_int(row.cell("requiredLevel"));
        q.questLevel = questie::_lua_int(row.cell("questLevel"));
        q.requiredRaces = questie::_lua_int(row.cell("requiredRaces"));
        q.requiredClasses = questie::_lua_int(row.cell("requiredClasses"));
        q.zoneOrSort = questie::_lua_int(row.cell("zoneOrSort"));
        q.sourceItemId = questie::_lua_int(row.cell("sourceItemId"));
        q.preQuestSingle = questie::_lua_ints(row.cell("preQuestSingle"));
        q.exclusiveTo = questie::_lua_ints(row.cell("exclusiveTo"));
        q.startedBy = questie::_entity_group(row.cell("startedBy"));
        q.finishedBy = questie::_entity_group(row.cell("finishedBy"));
        const std::string_view objectives = trim_blanks(row.cell("objectives"));
        q.objectives = questie::_objective_lists(objectives);
        // Also true when the field is not declared or the row ends before it, because cell() gives
        // "nil" there. An empty table "{}" gives false.
        q.autoComplete = objectives == "nil";
        const std::string_view trigger = row.cell("triggerEnd");
        // The cell may hold other values before the zone table, since _spawns searches for zone
        // heads. Without a brace there can be no spawns.
        if (trigger.find('{') != npos) q.triggerSpawns = questie::_spawns(trigger);
        out.put(id, std::move(q));
    });
    return out;
}

QuestieEntityMap parse_questie_spawns(std::string_view text, std::string_view declaration,
                                      const std::map<std::string, EntityFieldKind>& field_kinds) {
    QuestieEntityMap out;
    const auto keys = questie::_declared_keys(text, declaration);
    if (keys.empty()) return out;
    for_each_row(text, [&](std::int64_t id, std::string_view body) {
        const RowCells row(body, keys);
        QuestieEntityRow entity;
        entity.name = questie::_lua_string(row.cell("name"));
        // Every requested field gets an entry, even when it is not declared; it then holds the
        // empty value of its kind.
        for (const auto& [field, kind] : field_kinds) {
            const std::string_view cell = row.cell(field);
            // The kind chosen here fixes which type the field holds, and so which of spawns(),
            // ints() and integer() can read it back.
            switch (kind) {
                case EntityFieldKind::spawns: entity.fields[field] = questie::_spawns(cell); break;
                case EntityFieldKind::ints: entity.fields[field] = questie::_lua_ints(cell); break;
                case EntityFieldKind::integer: entity.fields[field] = questie::_lua_int(cell); break;
            }
        }
        out.put(id, std::move(entity));
    });
    return out;
}

}  // namespace helmdeck
