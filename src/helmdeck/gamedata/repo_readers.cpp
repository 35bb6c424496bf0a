/*
 * Loads the addon repository's quest catalogue, endpoint file and frozen route bundle into the
 * program's own records. Both Lua files take the same path: the text is read whole,
 * find_assigned_table locates the opening brace, table_at parses from there, and the entries are
 * converted one by one under the id from quest_key. Parsed strings are views of the text, so the
 * text has to live until the conversion is done. Entries with an unusable key or value type are
 * skipped, while an unreadable file, bad Lua, a malformed endpoint row or bad JSON becomes a
 * RepositoryDataError.
 */
#include "helmdeck/gamedata/repo_readers.hpp"

#include <charconv>
#include <cmath>

#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {

namespace {

// The repository's files are large literal tables; the node limit only
// guards against a runaway file.
constexpr lua::Limits kRepoLimits{50000000, lua::DEFAULT_MAX_DEPTH};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A whole number written in decimal, blanks around it allowed.
std::optional<std::int64_t> int_from_text(std::string_view s) {
    s = trim(s);
    // from_chars takes a minus sign but no plus sign, so "+12" needs its sign removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must use up the whole text: "12a" stops at the letter and is refused, as are
    // empty text and a value too large for int64.
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Reals are cut to whole numbers, 12.7 to 12. Text is not converted here, so a field stored as
// "60" counts as absent in int_field.
std::optional<std::int64_t> int_of(const lua::Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_float()) return int64_from_real(v.as_float(), RealFraction::truncated);
    return std::nullopt;
}

std::optional<std::int64_t> int_field(const lua::Table& t, const char* key) {
    const lua::Value* v = t.find(key);
    return v ? int_of(*v) : std::nullopt;
}

std::optional<std::string> text_field(const lua::Table& t, const char* key) {
    const lua::Value* v = t.find(key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->as_string());
}

std::size_t skip_long_bracket(std::string_view text, std::size_t at) {
    // at: '['; returns the index after the close marker, or npos when this
    // is no long bracket.
    std::size_t i = at + 1;
    while (i < text.size() && text[i] == '=') ++i;
    // Having no second '[' gives npos, which the caller must tell apart from an unclosed bracket,
    // which gives the text's end.
    if (i >= text.size() || text[i] != '[') return std::string_view::npos;
    // The close marker repeats the number of '=' signs. In "[=[a]=]" i stops at 2, so one '=' is
    // used, "]=]" is found at 4 and the result is 7.
    const std::string close = "]" + std::string(i - at - 1, '=') + "]";
    const std::size_t end = text.find(close, i + 1);
    return end == std::string_view::npos ? text.size() : end + close.size();
}

std::string read_text(const std::filesystem::path& path, const std::string& label) {
    auto text = try_read_file(path);
    if (!text) throw RepositoryDataError(label + ": cannot read " + path.string());
    return std::move(*text);
}

// Picks the typed fields out of one catalogue entry. A missing field and one of the wrong type
// look the same in the record; r.fields still shows the difference.
CatalogRecord record_from(QuestId id, const lua::Table& t) {
    CatalogRecord r;
    r.id = id;
    r.name = text_field(t, "name").value_or("");
    r.questLevel = int_field(t, "questLevel");
    r.minLevel = int_field(t, "minLevel");
    r.faction = text_field(t, "faction");
    // An absent mask becomes 0, which quest_legal_for reads as open to every race or class.
    r.raceMask = static_cast<Mask>(int_field(t, "raceMask").value_or(0));
    r.classMask = static_cast<Mask>(int_field(t, "classMask").value_or(0));
    const lua::Value* prereqs = t.find("prereqs");
    // Keeps "no prerequisites" apart from "not recorded". The presence of prereqEdges is enough to
    // count as known, but its content reaches only r.fields, not r.prereqs.
    r.prereqs_known = prereqs != nullptr || t.find("prereqEdges") != nullptr;
    r.prereqs = prereqs ? parse_prereqs(*prereqs) : std::vector<QuestId>{};
    r.zone = text_field(t, "zone");
    r.zoneId = int_field(t, "zoneId");
    r.categoryId = int_field(t, "categoryId");
    r.zoneOrSort = int_field(t, "zoneOrSort");
    r.rewardXP = int_field(t, "rewardXP");
    // The entire entry is kept as JSON, including the fields that have no member of their own.
    r.fields = lua::to_json(t);
    return r;
}

// [12] and ["12"] name the same quest. Keys of other kinds, reals included, give no id.
std::optional<QuestId> quest_key(const lua::Key& key) {
    if (key.is_int()) return key.as_int();
    if (key.is_string()) return int_from_text(key.as_string());
    return std::nullopt;
}

// The table read from `brace`; its strings view `text`.
lua::ParsedValue table_at(std::string_view text, std::size_t brace, const std::string& label) {
    // Callers then have a single error type to handle, with the file's label in front of the
    // parser's message.
    try {
        return lua::parse_value_at(text, brace, kRepoLimits);
    } catch (const lua::LuaDataError& e) {
        throw RepositoryDataError(label + ": " + e.what());
    }
}

// Empty pieces are kept and there is at least one piece: "a,,b" gives three and "" gives one.
// Decoding an endpoint row relies on this, as its empty fields must still count towards nine.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// to_chars ignores the locale, so the decimal mark is a point everywhere: 0.5 becomes "0.5000" and
// 0.51237 becomes "0.5124".
std::string fixed4(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return std::string(buf, res.ptr);
}

}  // namespace

// A light scan that knows just enough Lua to pass over comments and strings, so that a name quoted
// in them is not taken for an assignment. It does not track braces, so an assignment nested inside
// another table can match too.
std::size_t find_assigned_table(std::string_view text, std::string_view name) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            i += 2;
            // Tells a block comment from a line comment. "--[x" opens no long bracket and falls
            // through to the end-of-line skip.
            if (i < text.size() && text[i] == '[') {
                const std::size_t after = skip_long_bracket(text, i);
                if (after != std::string_view::npos) {
                    i = after;
                    continue;
                }
            }
            const std::size_t nl = text.find('\n', i);
            i = nl == std::string_view::npos ? text.size() : nl + 1;
        } else if (c == '"' || c == '\'') {
            // A backslash steps over two characters, so the inner quote of "a\"b" does not end the
            // string. The index may pass the end of the text, which ends the outer loop.
            ++i;
            while (i < text.size() && text[i] != c) i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '[') {
            const std::size_t after = skip_long_bracket(text, i);
            // A plain '[' such as the one in [12] moves on by one character, so what follows it is
            // still scanned.
            i = after == std::string_view::npos ? i + 1 : after;
        } else if (is_name_start(c)) {
            std::string_view last;
            for (;;) {
                const std::size_t start = i;
                while (i < text.size() && is_name_char(text[i])) ++i;
                // After the dotted parts are read, last holds the final one: addon.questCatalog
                // leaves questCatalog. The word local is read as a name of its own and rejected
                // because no '=' follows it.
                last = text.substr(start, i - start);
                if (i + 1 < text.size() && text[i] == '.' && is_name_start(text[i + 1])) {
                    ++i;
                    continue;
                }
                break;
            }
            // The look ahead uses its own index. Without a match the scan resumes right after the
            // name, so nothing between the two positions is missed.
            std::size_t j = i;
            while (j < text.size() && is_space(text[j])) ++j;
            // A second '=' makes this a comparison, not an assignment.
            if (j < text.size() && text[j] == '=' && (j + 1 >= text.size() || text[j + 1] != '=')) {
                ++j;
                while (j < text.size() && is_space(text[j])) ++j;
                if (j < text.size() && text[j] == '{' && (name.empty() || last == name)) return j;
            }
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

std::vector<QuestId> parse_prereqs(const lua::Value& raw) {
    std::vector<QuestId> out;
    if (raw.is_nil()) return out;
    if (raw.is_table()) {
        // as_list puts the elements in key order, so the ids keep the list's order even when the
        // table is not a plain array. Elements that are neither numbers nor text are skipped.
        for (const lua::Value& v : lua::as_list(raw)) {
            if (v.is_number()) {
                if (auto id = int_of(v)) out.push_back(*id);
            } else if (v.is_string()) {
                if (auto id = int_from_text(v.as_string())) out.push_back(*id);
            }
        }
        return out;
    }
    std::string text;
    if (raw.is_string()) text = raw.as_string();
    else if (raw.is_int()) text = std::to_string(raw.as_int());
    else return out;  // a real or a boolean as text is never a whole number
    // "{12, 34}" loses its braces and splits into "12" and " 34"; int_from_text trims the blank,
    // giving 12 and 34. A bare integer passes through the same steps as a single piece.
    std::string_view s = trim(text);
    while (!s.empty() && (s.front() == '{' || s.front() == '}')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '{' || s.back() == '}')) s.remove_suffix(1);
    for (const std::string_view piece : split(s, ','))
        if (auto id = int_from_text(piece)) out.push_back(*id);
    return out;
}

Catalog parse_quest_catalog_text(std::string_view text, const std::string& label) {
    const std::size_t brace = find_assigned_table(text, "questCatalog");
    if (brace == std::string_view::npos) throw RepositoryDataError(label + ": no questCatalog table");
    const lua::ParsedValue table = table_at(text, brace, label);
    Catalog catalog;
    for (const auto& [key, value] : table.as_table().entries()) {
        const auto id = quest_key(key);
        if (!id || !value.is_table()) continue;
        // Two keys that give the same id, such as 12 and "12", share one slot, and the one met
        // later replaces the other.
        catalog[*id] = record_from(*id, value.as_table());
    }
    return catalog;
}

Catalog parse_quest_catalog(const std::filesystem::path& path) {
    const std::string label = path.filename().string();
    // The text is a temporary that lives to the end of this full expression, long enough for the
    // parsed views. The catalogue returned must hold copies, not views.
    return parse_quest_catalog_text(read_text(path, label), label);
}

EndpointPair decode_packed_endpoints(std::string_view packed) {
    EndpointPair pair;
    if (packed.empty()) return pair;
    for (const std::string_view record : split(packed, '\x1e')) {
        // Skips the empty piece left by a leading, doubled or trailing record separator.
        if (record.empty()) continue;
        const auto f = split(record, '\x1f');
        // The count is checked before any field is indexed. It and the side letter are checked
        // ahead of the record kind, so a malformed row throws even if its kind would be skipped.
        if (f.size() != 9)
            throw RepositoryDataError("packed endpoint row has " + std::to_string(f.size()) + " fields (expected 9)");
        if (f[0] != "p" && f[0] != "t")
            throw RepositoryDataError("packed endpoint row has side '" + std::string(f[0]) + "'");
        if (f[1] != "E") continue;
        CanonicalEndpoint e;
        // Empty text means the map is unknown and leaves mapID unset; text that is present but not
        // a number is an error.
        if (!f[2].empty()) {
            e.mapID = int_from_text(f[2]);
            if (!e.mapID) throw RepositoryDataError("packed endpoint row has map '" + std::string(f[2]) + "'");
        }
        auto coord = [&](std::string_view s, std::optional<double>& out) {
            if (s.empty()) return;
            double v = 0;
            const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
            // from_chars also reads "inf" and "nan", which the finite test refuses. Stopping
            // early, as at the x of "0.5x", is an error as well.
            if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
                throw RepositoryDataError("packed endpoint row has coordinate '" + std::string(s) + "'");
            out = v;
        };
        coord(f[3], e.x);
        coord(f[4], e.y);
        e.entity = f[5];
        e.name = f[6];
        e.confidence = f[7];
        // Splitting empty text gives one empty piece; dropping it makes an empty field mean no
        // families.
        for (const std::string_view fam : split(f[8], '+'))
            if (!fam.empty()) e.families.emplace_back(fam);
        (f[0] == "p" ? pair.pickup : pair.turnin) = std::move(e);
    }
    return pair;
}

// Writes the pickup record first, then the turn-in, and leaves out a side that is absent, so an
// empty pair gives empty text. The text fields go out unescaped and must not contain the separator
// bytes 0x1E and 0x1F, or decoding would split them.
std::string encode_packed_endpoints(const EndpointPair& pair) {
    std::string out;
    auto side = [&](const char* letter, const std::optional<CanonicalEndpoint>& e) {
        if (!e) return;
        if (!out.empty()) out += '\x1e';
        std::string families;
        for (const auto& fam : e->families) families += (families.empty() ? "" : "+") + fam;
        // The order must match the indexes used in decode_packed_endpoints. Absent optionals
        // become empty text, which decodes back to absent; coordinates come back rounded to four
        // decimals.
        const std::string fields[9] = {letter, "E", e->mapID ? std::to_string(*e->mapID) : "",
                                       e->x ? fixed4(*e->x) : "", e->y ? fixed4(*e->y) : "",
                                       e->entity, e->name, e->confidence, families};
        for (int i = 0; i < 9; ++i) out += (i ? "\x1f" : "") + fields[i];
    };
    side("p", pair.pickup);
    side("t", pair.turnin);
    return out;
}

EndpointMap parse_runtime_endpoints_text(std::string_view text, const std::string& label) {
    // The empty name accepts whichever table is assigned first, so this file's table may have any
    // name.
    const std::size_t brace = find_assigned_table(text, "");
    if (brace == std::string_view::npos) throw RepositoryDataError(label + ": no endpoint table");
    const lua::ParsedValue table = table_at(text, brace, label);
    EndpointMap map;
    for (const auto& [key, value] : table.as_table().entries()) {
        const auto id = quest_key(key);
        if (!id || !value.is_string()) continue;
        try {
            EndpointPair pair = decode_packed_endpoints(value.as_string());
            // A quest whose rows give neither side gets no entry, so finding an id in the map
            // means at least one endpoint is known.
            if (!pair.empty()) map[*id] = std::move(pair);
        } catch (const RepositoryDataError& e) {
            // The decoder knows only the row, so the file and quest are added here. One bad row
            // stops the whole load.
            throw RepositoryDataError(label + ": quest " + std::to_string(*id) + ": " + e.what());
        }
    }
    return map;
}

EndpointMap parse_runtime_endpoints(const std::filesystem::path& path) {
    const std::string label = path.filename().string();
    return parse_runtime_endpoints_text(read_text(path, label), label);
}

Catalog canonical_catalog(const std::filesystem::path& repo_root) {
    return parse_quest_catalog(RepoLayout{repo_root}.quest_catalog());
}

EndpointMap canonical_endpoints(const std::filesystem::path& repo_root) {
    return parse_runtime_endpoints(RepoLayout{repo_root}.endpoints());
}

Json frozen_bundle(const std::filesystem::path& repo_root) {
    const auto path = RepoLayout{repo_root}.frozen_bundle();
    const std::string text = read_text(path, "v3_route_sections.json");
    try {
        // Parse errors are turned into RepositoryDataError, so callers handle a broken bundle as
        // they do a missing one.
        return Json::parse(text);
    } catch (const Json::exception& e) {
        throw RepositoryDataError("v3_route_sections.json: " + std::string(e.what()));
    }
}

// All seven keys are written for each endpoint in this fixed order, whether or not the map and
// coordinates are known.
OrderedJson endpoint_to_json(const CanonicalEndpoint& e) {
    OrderedJson out = OrderedJson::object();
    out["mapID"] = optional_json(e.mapID);
    out["x"] = optional_json(e.x);
    out["y"] = optional_json(e.y);
    out["entity"] = e.entity;
    out["name"] = e.name;
    out["confidence"] = e.confidence;
    out["families"] = e.families;
    return out;
}

// An absent side leaves out its key altogether, so an empty pair becomes an empty object.
OrderedJson endpoint_pair_to_json(const EndpointPair& pair) {
    OrderedJson out = OrderedJson::object();
    if (pair.pickup) out["pickup"] = endpoint_to_json(*pair.pickup);
    if (pair.turnin) out["turnin"] = endpoint_to_json(*pair.turnin);
    return out;
}

}  // namespace helmdeck
