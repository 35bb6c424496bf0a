/*
 * Collects map pins from the script text of a quest page and removes repeats. Calls of the form
 * new Mapper({...}) are scanned as plain text, since such a literal needn't be valid JSON, while
 * g_mapperData objects are cut out by their braces and parsed as JSON. extract_mapper_blocks runs
 * both, literals first, and merges the results by zone and rounded position. The order matters:
 * the first pin at a place keeps its block and position, and a later one can at most lend it an
 * entity and a hint.
 */
#include "helmdeck/questsite/page/mapper_blocks.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

using namespace page_scan;

namespace {

// Data objects nest at most this deep; a deeper one is skipped whole.
constexpr std::size_t MAX_DATA_DEPTH = 64;

bool is_quote(char c) { return c == '"' || c == '\''; }

// A finite number that is the whole token.
std::optional<double> number_token(std::string_view token) {
    if (token.empty()) return std::nullopt;
    // from_chars accepts a minus sign but no plus, so "+5" would fail without this.
    if (token.front() == '+') token.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Demanding that the whole token was read rejects "12px". from_chars also reads "inf" and
    // "nan", hence the finite test.
    if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// After a key name at `pos` (its closing quote optional): blanks, ":" and
// blanks; the position after them, or npos.
std::size_t after_key(std::string_view body, std::size_t pos) {
    if (pos < body.size() && is_quote(body[pos])) ++pos;
    pos = skip_blanks(body, pos);
    // Telling a key from the same word elsewhere in the text rests on this colon; callers move on
    // to the next occurrence on npos.
    if (pos >= body.size() || body[pos] != ':') return npos;
    return skip_blanks(body, pos + 1);
}

// The first key `key` whose value is a whole number (optionally quoted).
std::optional<std::int64_t> whole_key(std::string_view body, std::string_view key) {
    // An occurrence without a colon or without digits is passed over, so zone: "x", zone: "14"
    // yields 14. The first one with digits decides, and nothing after it is read.
    for (std::size_t at = body.find(key); at != npos; at = body.find(key, at + 1)) {
        std::size_t pos = after_key(body, at + key.size());
        if (pos == npos) continue;
        if (pos < body.size() && is_quote(body[pos])) ++pos;
        const std::size_t end = digits_end(body, pos);
        if (end == pos) continue;
        return int64_from_digits(body.substr(pos, end - pos));
    }
    return std::nullopt;
}

// The first key "name" with a quoted text.
std::optional<std::string> name_key(std::string_view body) {
    static constexpr std::string_view key = "name";
    for (std::size_t at = body.find(key); at != npos; at = body.find(key, at + 1)) {
        const std::size_t pos = after_key(body, at + key.size());
        if (pos == npos || pos >= body.size() || !is_quote(body[pos])) continue;
        // The text ends at the same kind of quote that opened it, so an apostrophe inside double
        // quotes doesn't cut the name.
        const std::size_t end = body.find(body[pos], pos + 1);
        if (end == npos) continue;
        return strip_tags(body.substr(pos + 1, end - pos - 1));
    }
    return std::nullopt;
}

bool is_number_char(char c) { return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'; }

// Every "[number, number]" of the text.
std::vector<std::pair<double, double>> bracket_pairs(std::string_view text) {
    std::vector<std::pair<double, double>> pairs;
    // The search resumes one character after each "[", which lets nested lists work: in
    // [[61.6,20.2],[50,40]] the outer bracket fails at once for want of a number and comma, then
    // both inner pairs match.
    for (std::size_t at = text.find('['); at != npos; at = text.find('[', at + 1)) {
        std::size_t pos = skip_blanks(text, at + 1);
        std::size_t end = pos;
        while (end < text.size() && is_number_char(text[end])) ++end;
        const std::string_view first = text.substr(pos, end - pos);
        pos = skip_blanks(text, end);
        if (pos >= text.size() || text[pos] != ',') continue;
        pos = skip_blanks(text, pos + 1);
        end = pos;
        while (end < text.size() && is_number_char(text[end])) ++end;
        const std::string_view second = text.substr(pos, end - pos);
        pos = skip_blanks(text, end);
        if (pos >= text.size() || text[pos] != ']') continue;
        // The scan above accepts any run of number characters, even an empty one; whether it is a
        // number is settled here, and a pair with one bad half is dropped.
        const auto x = number_token(first);
        const auto y = number_token(second);
        if (x && y) pairs.emplace_back(*x, *y);
    }
    return pairs;
}

// A block needs a zone and at least one readable pair, otherwise the call yields nothing; floor
// and name are optional.
std::optional<PinBlock> literal_block(std::string_view body) {
    const std::optional<std::int64_t> zone = whole_key(body, "zone");
    if (!zone) return std::nullopt;
    std::optional<std::string_view> coords;
    static constexpr std::string_view key = "coords";
    for (std::size_t at = body.find(key); at != npos && !coords; at = body.find(key, at + 1)) {
        const std::size_t pos = after_key(body, at + key.size());
        // The two brackets must stand directly together; a single pair such as [61.6,20.2] is not
        // taken as a list.
        if (pos == npos || body.substr(pos, 2) != "[[") continue;
        const std::size_t end = body.find("]]", pos + 2);
        if (end == npos) continue;
        // Drops the outer brackets and keeps the inner ones that bracket_pairs looks for:
        // "[[61.6,20.2]]" leaves "[61.6,20.2]".
        coords = body.substr(pos + 1, end + 1 - (pos + 1));
    }
    if (!coords) return std::nullopt;
    PinBlock block;
    block.zone = *zone;
    block.coords = bracket_pairs(*coords);
    if (block.coords.empty()) return std::nullopt;
    block.floor = whole_key(body, "floor");
    block.name = name_key(body);
    // These pins carry no entity or hint, so the merge can later fill them from a data pin at the
    // same place.
    for (const auto& [x, y] : block.coords) {
        MapperPin pin;
        pin.x = x;
        pin.y = y;
        pin.floor = block.floor;
        pin.zone = block.zone;
        block.pins.push_back(std::move(pin));
    }
    return block;
}

// The end of the object that opens at `open` ("{" there): the position of
// its balancing "}", quotes and escapes respected; npos when unbalanced.
std::size_t balanced_end(std::string_view doc, std::size_t open) {
    std::size_t depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < doc.size(); ++i) {
        const char c = doc[i];
        if (quote) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string, and braces within strings aren't counted.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (is_quote(c)) quote = c;
        else if (c == '{') ++depth;
        else if (c == '}' && --depth == 0) return i;
    }
    return npos;
}

// Coordinates may be written as numbers or as text, so 61.6 and " 61.6 " give the same value;
// other JSON types give none.
std::optional<double> json_coordinate(const Json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (value.is_string()) return number_token(trim(value.get_ref<const std::string&>()));
    return std::nullopt;
}

// Keys are tried in the order given, and an absent or null one passes the turn on: {"floor": null,
// "level": 2} gives 2. The first key with a value decides, even if that value isn't a whole
// number.
std::optional<std::int64_t> json_whole(const Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) continue;
        return int64_from_json(*it, JsonReals::whole);
    }
    return std::nullopt;
}

std::optional<EndpointEntity> pin_entity(const Json& object) {
    for (const char* key : {"url", "link", "tooltip_link"}) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) continue;
        const std::optional<EntityLink> link = find_entity_link(it->get_ref<const std::string&>());
        // The first key holding text decides. If that text is no entity link, the pin has no
        // entity and the later keys aren't tried.
        if (!link) return std::nullopt;
        EndpointEntity entity;
        entity.entityType = link->kind;
        entity.entityId = link->id;
        const auto name = object.find("name");
        if (name != object.end() && name->is_string()) entity.name = strip_tags(name->get_ref<const std::string&>());
        entity.client = link->client;
        return entity;
    }
    return std::nullopt;
}

std::optional<std::string> object_hint(const Json& object) {
    for (const char* key : {"point", "type", "kind", "menu"}) {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) continue;
        // Unlike in pin_entity, text that isn't recognised moves on to the next key, so an
        // unrelated "type" doesn't hide a usable "menu".
        if (auto hint = pin_hint(it->get_ref<const std::string&>())) return hint;
    }
    return std::nullopt;
}

// The keys of the outermost object of a balanced JSON object text, in the
// order written (the parsed object keeps them sorted). Keys with escapes
// are left out; they are no zone ids.
std::vector<std::string> top_level_keys(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Strings are consumed whole, values included, so brackets inside them don't disturb the
        // depth.
        if (c == '"') {
            std::size_t end = i + 1;
            bool escaped = false;
            while (end < text.size() && text[end] != '"') {
                if (text[end] == '\\') {
                    escaped = true;
                    // Steps over the escaped character as well, so that \" doesn't end the string.
                    ++end;
                }
                ++end;
            }
            if (end >= text.size()) break;
            const std::size_t after = skip_blanks(text, end + 1);
            // Depth 1 and a following colon mark an outer key. In {"14":[{"zone":15}],"12":[]}
            // that gives "14" and "12", while "zone" sits at depth 3.
            if (depth == 1 && !escaped && after < text.size() && text[after] == ':')
                keys.emplace_back(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return keys;
}

// Adds one parsed object to `zones`, which may already hold pins of earlier objects: the same zone
// id gets its pins appended, so each id has one entry, in order of first appearance.
void add_data_object(const Json& data, std::string_view text,
                     std::vector<std::pair<std::int64_t, std::vector<MapperPin>>>& zones) {
    if (!data.is_object()) return;
    std::set<std::string> seen;
    for (const std::string& key : top_level_keys(text)) {
        // The parsed object holds one value per key, so a key written twice would otherwise add
        // the same pins twice.
        if (!seen.insert(key).second) continue;
        const std::optional<std::int64_t> zone = int64_from_digits(key);
        const auto found = data.find(key);
        if (!zone || found == data.end() || !found->is_array()) continue;
        const Json& list = *found;
        // Points into `zones`, whose growth can move its elements. It is looked up anew for each
        // key, and the one place that grows the list sets it again right away.
        std::vector<MapperPin>* pins = nullptr;
        for (auto& [id, kept] : zones)
            if (id == *zone) pins = &kept;
        for (const Json& object : list) {
            if (!object.is_object()) continue;
            const auto coords = object.find("coords");
            if (coords == object.end() || !coords->is_array()) continue;
            // Entity, hint, floor and own zone belong to the object, so they are read once and
            // copied to every pin of its coordinate list.
            const std::optional<EndpointEntity> entity = pin_entity(object);
            const std::optional<std::string> hint = object_hint(object);
            const std::optional<std::int64_t> floor = json_whole(object, {"floor", "level"});
            const std::optional<std::int64_t> own_zone = json_whole(object, {"map", "uiMapId", "zone"});
            for (const Json& pair : *coords) {
                if (!pair.is_array() || pair.size() < 2) continue;
                const auto x = json_coordinate(pair[0]);
                const auto y = json_coordinate(pair[1]);
                if (!x || !y) continue;
                // The entry is made at the first readable pair, so a zone without usable pins
                // leaves no empty entry behind.
                if (!pins) {
                    zones.emplace_back(*zone, std::vector<MapperPin>{});
                    pins = &zones.back().second;
                }
                MapperPin pin;
                pin.x = *x;
                pin.y = *y;
                pin.entity = entity;
                pin.hint = hint;
                pin.floor = floor;
                // A map named by the object itself wins over the key it is filed under; the
                // surrounding block still keeps the key's zone.
                pin.zone = own_zone.value_or(*zone);
                pins->push_back(std::move(pin));
            }
        }
    }
}

// Makes positions comparable as whole numbers: 61.6 and 61.60001 both become 616000 and count as
// one place. The bounds keep an extreme value within the integer type.
std::int64_t four_places(double value) {
    return clamped_int64(value * 10000.0, Rounding::nearest, INT64_MIN / 2, INT64_MAX / 2);
}

}  // namespace

// Only the entire label counts, after trimming and lowering: " Turn-In " gives TURNIN, "start
// here" gives none.
std::optional<std::string> pin_hint(std::string_view label) {
    const std::string low = lower_copy(trim(label));
    static const std::map<std::string, std::string, std::less<>> table{
        {"start", "PICKUP"},       {"starts", "PICKUP"},   {"pickup", "PICKUP"},         {"end", "TURNIN"},
        {"ends", "TURNIN"},        {"turnin", "TURNIN"},   {"turn-in", "TURNIN"},        {"turn in", "TURNIN"},
        {"completion", "TURNIN"},  {"objective", "OBJECTIVE"}, {"objectives", "OBJECTIVE"}};
    const auto it = table.find(low);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::vector<PinBlock> extract_mapper_literals(std::string_view doc) {
    std::vector<PinBlock> blocks;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = doc.find("new", from);
        if (at == npos) break;
        // Moves on first, so each `continue` below resumes after this "new" and the loop can't
        // stall.
        from = at + 3;
        std::size_t pos = skip_blanks(doc, at + 3);
        if (doc.substr(pos, 6) != "Mapper") continue;
        pos = skip_blanks(doc, pos + 6);
        if (pos >= doc.size() || doc[pos] != '(') continue;
        pos = skip_blanks(doc, pos + 1);
        if (pos >= doc.size() || doc[pos] != '{') continue;
        const std::size_t body = pos + 1;
        std::size_t close = npos;
        // A closing brace counts only if ")" follows, apart from blanks. In {a:{b:1},zone:14}) the
        // first "}" is followed by a comma and passed over, the second ends the call.
        for (std::size_t brace = doc.find('}', body); brace != npos; brace = doc.find('}', brace + 1)) {
            const std::size_t after = skip_blanks(doc, brace + 1);
            if (after < doc.size() && doc[after] == ')') {
                close = brace;
                break;
            }
        }
        // No call closes after this one: none later can either.
        if (close == npos) break;
        if (auto block = literal_block(doc.substr(body, close - body))) blocks.push_back(std::move(*block));
        // Calls do not overlap: the next one starts after this one's end.
        from = close + 1;
    }
    return blocks;
}

std::vector<std::pair<std::int64_t, std::vector<MapperPin>>> extract_mapper_data(std::string_view doc) {
    std::vector<std::pair<std::int64_t, std::vector<MapperPin>>> zones;
    static constexpr std::string_view key = "g_mapperData";
    std::size_t from = 0;
    while (true) {
        const std::size_t at = doc.find(key, from);
        if (at == npos) break;
        std::size_t pos = at + key.size();
        // With the closing quote optional, both an assignment g_mapperData = {...} and a quoted
        // key "g_mapperData": {...} are recognised.
        if (pos < doc.size() && is_quote(doc[pos])) ++pos;
        pos = skip_blanks(doc, pos);
        // A mere use of the name, such as g_mapperData[12], has no ":" or "=" here and is skipped.
        if (pos >= doc.size() || (doc[pos] != ':' && doc[pos] != '=')) {
            from = at + 1;
            continue;
        }
        const std::size_t open = doc.find('{', pos);
        if (open == npos) break;
        const std::size_t close = balanced_end(doc, open);
        // An object that never closes reaches the end of the page; every
        // later occurrence lies inside it, so the scan ends here.
        if (close == npos) break;
        JsonReadLimits limits;
        limits.max_depth = MAX_DATA_DEPTH;
        const std::string_view text = doc.substr(open, close + 1 - open);
        // An object that can't be parsed within the limits is dropped alone; the scan goes on
        // after its closing brace.
        if (const auto data = read_json_bounded(text, limits)) add_data_object(*data, text, zones);
        from = close + 1;
    }
    return zones;
}

std::vector<PinBlock> extract_mapper_blocks(std::string_view doc) {
    std::vector<PinBlock> input = extract_mapper_literals(doc);
    for (auto& [zone, pins] : extract_mapper_data(doc)) {
        PinBlock block;
        block.zone = zone;
        std::set<std::int64_t> floors;
        for (const MapperPin& pin : pins)
            if (pin.floor) floors.insert(*pin.floor);
        // The block gets a floor only if its pins name a single one: 1, 1 and none give 1, while 1
        // and 2 give none. Each pin keeps its own floor either way.
        if (floors.size() == 1) block.floor = *floors.begin();
        block.pins = std::move(pins);
        input.push_back(std::move(block));
    }
    using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    // Maps a place to the block and pin index of its first pin. Indexes stay right while `out` and
    // the pin lists grow, where pointers could dangle.
    std::map<Key, std::pair<std::size_t, std::size_t>> kept;
    std::vector<PinBlock> out;
    for (PinBlock& block : input) {
        PinBlock merged;
        merged.zone = block.zone;
        merged.floor = block.floor;
        merged.name = block.name;
        // The block goes in before its pins so that its index exists for repeats within the same
        // block. Name and floor stay its own even if pins are dropped.
        out.push_back(std::move(merged));
        const std::size_t index = out.size() - 1;
        for (MapperPin& pin : block.pins) {
            // The pin's own zone comes first, so a pin filed under another zone still meets its
            // twin there.
            const Key key{pin.zone.value_or(block.zone), four_places(pin.x), four_places(pin.y)};
            const auto found = kept.find(key);
            if (found == kept.end()) {
                kept.emplace(key, std::make_pair(index, out[index].pins.size()));
                // Filled in step with `pins`, so entry i of both lists describes the same place
                // after repeats are gone.
                out[index].coords.emplace_back(pin.x, pin.y);
                out[index].pins.push_back(std::move(pin));
                continue;
            }
            MapperPin& first = out[found->second.first].pins[found->second.second];
            // Fills in only a pin that has neither, so entity and hint come from one repeat and
            // are never mixed from two. The repeat's floor and exact position are dropped.
            if ((pin.entity || pin.hint) && !first.entity && !first.hint) {
                if (pin.entity) first.entity = std::move(pin.entity);
                if (pin.hint) first.hint = std::move(pin.hint);
            }
        }
        // A block whose pins were all repeats is removed. No index in `kept` can refer to it,
        // because entries are made only when a pin is added.
        if (out[index].pins.empty()) out.pop_back();
    }
    return out;
}

}  // namespace helmdeck
