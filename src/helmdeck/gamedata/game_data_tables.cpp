// The two repository files read by text patterns: the solo-policy
// exclusions and the zone table.

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <utf8proc.h>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A reading position in borrowed text; the views it hands out are valid only while that text is.
// eat() and digits() stay put when they fail, but quoted() may already be past the opening quote,
// so a cursor is dropped after a failed read.
struct Cursor {
    std::string_view text;
    std::size_t pos;

    bool eat(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    void blanks() {
        while (pos < text.size() && is_space(text[pos])) ++pos;
    }
    std::optional<std::string_view> digits() {
        const std::size_t start = pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        if (pos == start) return std::nullopt;
        return text.substr(start, pos - start);
    }
    // A double-quoted run of one or more characters other than a double quote.
    std::optional<std::string_view> quoted() {
        if (!eat('"')) return std::nullopt;
        const std::size_t end = text.find('"', pos);
        // An empty pair of quotes counts as no match, so [5] = "" yields no entry.
        if (end == std::string_view::npos || end == pos) return std::nullopt;
        const std::string_view inner = text.substr(pos, end - pos);
        pos = end + 1;
        return inner;
    }
};

// A digit run beyond the 64-bit range gives nothing, and the callers then skip that entry:
// 9223372036854775807 is read, 9223372036854775808 is not.
std::optional<std::int64_t> to_int(std::string_view digits) {
    std::int64_t v = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (res.ec != std::errc()) return std::nullopt;
    return v;
}

// "[<key>]", blanks, "=", blanks and a value at `at`; the key and value
// readers decide their forms. Returns the position after the match.
template <class Key, class Val, class Sink>
std::optional<std::size_t> entry_at(std::string_view text, std::size_t at, Key key, Val val, Sink sink) {
    Cursor c{text, at};
    if (!c.eat('[')) return std::nullopt;
    const auto k = key(c);
    if (!k || !c.eat(']')) return std::nullopt;
    c.blanks();
    if (!c.eat('=')) return std::nullopt;
    c.blanks();
    const auto v = val(c);
    if (!v) return std::nullopt;
    // Reached only after the whole entry has matched, so the sink never sees half an entry. Blanks
    // are accepted only around the equals sign: [ 5 ] = 7 does not match.
    sink(*k, *v);
    return c.pos;
}

// Every entry in the text, left to right, without overlap.
template <class Key, class Val, class Sink>
void each_entry(std::string_view text, Key key, Val val, Sink sink) {
    std::size_t i = text.find('[');
    while (i != std::string_view::npos) {
        const auto after = entry_at(text, i, key, val, sink);
        // After a failure the search moves on by one byte only, since an entry may start inside:
        // in [[12] = 7 the bracket at 0 fails and the one at 1 gives 12 and 7. After a match it
        // continues behind the value, so brackets inside a quoted reason are not taken for
        // entries.
        i = text.find('[', after ? *after : i + 1);
    }
}

const auto digits_of = [](Cursor& c) { return c.digits(); };
const auto quoted_of = [](Cursor& c) { return c.quoted(); };

std::string read_repaired(const std::filesystem::path& path, bool& found) {
    auto bytes = try_read_file(path);
    found = bytes.has_value();
    return found ? utf8::repaired(*bytes) : std::string();
}

}  // namespace

std::map<QuestId, std::string> solo_exclusions_text(std::string_view text) {
    std::map<QuestId, std::string> out;
    const std::string_view opener = "excluded = {";
    const std::size_t start = text.find(opener);
    if (start == std::string_view::npos) return out;
    std::string_view section = text.substr(start + opener.size());
    // Without a closing "}," find gives npos and substr keeps the rest of the text.
    section = section.substr(0, section.find("},"));
    each_entry(section, digits_of, quoted_of, [&](std::string_view id, std::string_view reason) {
        // A repeated id takes the last reason, unlike the zone names, where the first stays.
        if (const auto qid = to_int(id)) out[*qid] = std::string(reason);
    });
    return out;
}

std::map<QuestId, std::string> solo_exclusions(const std::filesystem::path& path) {
    bool found = false;
    const std::string text = read_repaired(path, found);
    return found ? solo_exclusions_text(text) : std::map<QuestId, std::string>{};
}

ZoneTables load_zone_names_text(std::string_view text) {
    ZoneTables tables;
    // Area table: the block after the first "areaToUiMap = {" up to the
    // first closing brace.
    for (std::size_t at = text.find("areaToUiMap"); at != std::string_view::npos;
         at = text.find("areaToUiMap", at + 1)) {
        Cursor c{text, at + std::string_view("areaToUiMap").size()};
        c.blanks();
        // A mention without "= {" behind it, such as an indexing expression, sends the loop on to
        // the next occurrence; the first real block ends the loop.
        if (!c.eat('=')) continue;
        c.blanks();
        if (!c.eat('{')) continue;
        std::string_view block = text.substr(c.pos);
        block = block.substr(0, block.find('}'));
        each_entry(block, digits_of, digits_of, [&](std::string_view area, std::string_view map) {
            const auto a = to_int(area);
            const auto m = to_int(map);
            if (a && m) tables.a2u[*a] = *m;
        });
        break;
    }
    // Name table: every ["name"] = uiMap anywhere; the first name of an id stays.
    each_entry(text, quoted_of, digits_of, [&](std::string_view name, std::string_view map) {
        // The area block is scanned again here, but its bare numeric keys fail the quoted-key
        // reader.
        if (const auto m = to_int(map)) tables.u2n.add_first(*m, std::string(name));
    });
    return tables;
}

ZoneTables load_zone_names(const std::filesystem::path& path) {
    bool found = false;
    const std::string text = read_repaired(path, found);
    return found ? load_zone_names_text(text) : ZoneTables{};
}

std::string fold_case(std::string_view text) {
    // Plain ASCII folds to its lower case alone: no call into utf8proc for
    // the common names.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return utf8::ascii_lower(std::string(text));
    utf8proc_uint8_t* folded = nullptr;
    // utf8proc reports an error for malformed UTF-8, hence the repair first. Folding can change
    // the spelling: "Straße" becomes "strasse", the same key that "STRASSE" gets on the ASCII
    // path.
    const std::string valid = utf8::repaired(text);
    const auto len = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()),
                                  static_cast<utf8proc_ssize_t>(valid.size()), &folded,
                                  static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_CASEFOLD));
    if (len < 0) return valid;
    std::string out(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(len));
    // utf8proc_map allocates the result with malloc, so it is released with free once it has been
    // copied.
    std::free(folded);
    return out;
}

void ZoneNames::add_first(std::int64_t ui_map, std::string name) {
    if (index_.count(ui_map)) return;
    // Taken before the append, the size is the index of the new entry. Positions are kept instead
    // of pointers because a growing vector moves its strings.
    index_.emplace(ui_map, ordered_.size());
    ordered_.emplace_back(ui_map, std::move(name));
}

// The pointer leads into ordered_, so a later add_first() can invalidate it.
const std::string* ZoneNames::find(std::int64_t ui_map) const {
    const auto it = index_.find(ui_map);
    return it == index_.end() ? nullptr : &ordered_[it->second].second;
}

}  // namespace helmdeck
