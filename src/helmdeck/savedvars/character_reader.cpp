/*
 * Turns the text of a saved-variables file into a CharacterSnapshot. read_character loads the file
 * under the size limit; read_character_text repairs and parses it, finds the character table and
 * fills in the identity, with the scan row as fallback. Progress then comes from one of two
 * sources: the export table when there is one, else the traces in the guide and candidate tables.
 * Both ways take completed quests out of the active and ready sets. A file that cannot be read or
 * parsed yields a reading with an error text and no snapshot.
 */
#include "helmdeck/savedvars/character_reader.hpp"

#include <algorithm>
#include <cctype>

#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

using lua::Table;
using lua::Value;

std::string upper(std::string_view text) {
    std::string out(text);
    // toupper is undefined for negative values, which bytes of non-ASCII text are where char is
    // signed, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Reduces spellings to one comparable form: "Night Elf" and "night_elf" both become "NIGHTELF".
// Bytes outside ASCII letters and digits vanish, so the result can be empty.
std::string letters_and_digits(std::string_view text) {
    std::string out;
    for (char c : upper(text))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
    return out;
}

// The table under `name`, a view valid while the parsed document lives.
std::optional<Table> table_field(const Table& table, const char* name) {
    const Value* v = table.find(name);
    if (v && v->is_table()) return v->as_table();
    return std::nullopt;
}

// A text or number value as text (integers in decimal, reals in the
// shortest form that reads back, "1.5" rather than "1.500000").
std::optional<std::string> scalar_text(const Value* v) {
    if (!v) return std::nullopt;
    if (v->is_string()) return std::string(v->as_string());
    if (v->is_int()) return std::to_string(v->as_int());
    if (v->is_float()) {
        // A real without a fraction is written like an integer, so 5.0 gives "5" and the text does
        // not depend on which number type the parser produced.
        const auto whole = int64_from_real(v->as_float(), RealFraction::refused);
        return whole ? std::to_string(*whole) : value_text(Json(v->as_float()));
    }
    return std::nullopt;
}

// Numbers only: 12.9 gives 12, while the text "12" gives nothing.
std::optional<std::int64_t> int_field(const Table& table, const char* name) {
    const Value* v = table.find(name);
    if (!v) return std::nullopt;
    if (v->is_int()) return v->as_int();
    if (v->is_float()) return int64_from_real(v->as_float(), RealFraction::truncated);
    return std::nullopt;
}

// The quest id of the first "QUEST TURNED IN:" in a change line that is
// followed by optional blanks and digits. A plain scan: the line comes from
// the game and may be any length.
std::optional<std::int64_t> turned_in_quest(std::string_view line) {
    static constexpr std::string_view marker = "QUEST TURNED IN:";
    // A marker without digits does not end the search, so "QUEST TURNED IN: ? QUEST TURNED IN: 42"
    // still gives 42.
    for (auto at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
        std::size_t pos = at + marker.size();
        while (pos < line.size() && std::string_view(" \t\n\v\f\r").find(line[pos]) != std::string_view::npos) ++pos;
        const std::size_t digits = pos;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
        if (pos > digits) return int64_from_number_text(line.substr(digits, pos - digits));
    }
    return std::nullopt;
}

// Follows Lua's notion of truth: nil and false are false, while 0 and an empty string count as
// true.
bool truthy(const Value* v) {
    if (!v || v->is_nil()) return false;
    if (v->is_bool()) return v->as_bool();
    return true;
}

// Completion wins, because evidence from different moments can list one quest in several sets.
void drop_completed(CharacterSnapshot& snap) {
    for (auto id : snap.completed_quest_ids) {
        snap.active_quest_ids.erase(id);
        snap.ready_quest_ids.erase(id);
    }
}

// Route engine evidence when there is no full export.
void gather_route_evidence(const Table& db, CharacterSnapshot& snap) {
    std::optional<std::int64_t> level_hint;
    if (const auto guide = table_field(db, "guideProgress")) {
        for (const auto& [key, value] : guide->entries()) {
            if (!value.is_table()) continue;
            const auto entry = table_field(value.as_table(), "entry");
            if (!entry) continue;
            const Value* level = entry->find("level");
            if (level && level->is_number()) {
                const auto lv = int_field(*entry, "level");
                // The highest level of all the guide entries is kept: 12 and 14 give 14.
                if (lv && (!level_hint || *lv > *level_hint)) level_hint = lv;
            }
            // The previous signature is read as well and the sets are united. A quest active in
            // one and turned in in the other ends up as completed only, through drop_completed
            // below.
            for (const char* field : {"sig", "prevSig"}) {
                const Value* sig = entry->find(field);
                if (!sig || !sig->is_string()) continue;
                const auto sets = parse_sig(sig->as_string());
                snap.completed_quest_ids.insert(sets.turned_in.begin(), sets.turned_in.end());
                snap.ready_quest_ids.insert(sets.ready.begin(), sets.ready.end());
                snap.active_quest_ids.insert(sets.active.begin(), sets.active.end());
            }
            if (const Value* changes = entry->find("changes")) {
                for (const Value& line : lua::as_list(*changes)) {
                    const auto text = scalar_text(&line);
                    if (!text) continue;
                    const auto id = turned_in_quest(*text);
                    if (id && *id > 0) snap.completed_quest_ids.insert(*id);
                }
            }
        }
    }
    if (const auto states = table_field(db, "candidateState")) {
        for (const auto& [key, value] : states->entries()) {
            // The key may be an integer or a real: 15.0 counts as quest 15, whereas 15.5 is
            // refused.
            std::optional<std::int64_t> id;
            if (key.is_int()) id = key.as_int();
            else if (key.is_float()) id = int64_from_real(key.as_float(), RealFraction::refused);
            if (!id || *id <= 0) continue;
            const auto state = scalar_text(&value);
            if (state && upper(*state) == "ACCEPTED") snap.active_quest_ids.insert(*id);
        }
    }
    // This has to wait until both tables are read, as only then are all the completed ids known.
    drop_completed(snap);
    if (level_hint) {
        snap.level = level_hint;
        snap.level_source = "route_sig";
    }
    // A level on its own does not count as evidence: without a single quest id the snapshot stays
    // "IDENTITY_ONLY" even if a level was found.
    const bool any = !snap.completed_quest_ids.empty() || !snap.active_quest_ids.empty() ||
                     !snap.ready_quest_ids.empty();
    snap.history_source = any ? "route_sig" : "none";
    snap.completeness = any ? "PARTIAL" : "IDENTITY_ONLY";
    snap.complete_history = false;
}

void read_export(const Table& exp, CharacterSnapshot& snap) {
    snap.level = int_field(exp, "level");
    snap.xp = int_field(exp, "xp");
    snap.xp_max = int_field(exp, "xpMax");
    snap.saved_at = int_field(exp, "savedAt");
    // scalar_text has no form for booleans, so they are spelled out here; nil, like a table,
    // leaves the build absent.
    if (const Value* build = exp.find("build"); build && !build->is_nil()) {
        if (auto text = scalar_text(build)) snap.build = *text;
        else if (build->is_bool()) snap.build = build->as_bool() ? "True" : "False";
    }
    // Stands in for a missing field, so absent and nil sets take the same path through as_int_set.
    // It lives outside the lambda because the conditional refers to it on each call.
    const Value none;
    auto set_of = [&](const char* name) {
        const Value* v = exp.find(name);
        return lua::as_int_set(v ? *v : none);
    };
    snap.completed_quest_ids = set_of("completedQuestIDs");
    snap.active_quest_ids = set_of("activeQuestIDs");
    snap.ready_quest_ids = set_of("readyQuestIDs");
    drop_completed(snap);
    snap.complete_history = truthy(exp.find("completeHistory"));
    snap.history_source = "progressExport";
    if (snap.level) snap.level_source = "progressExport";
    const Value* version = exp.find("schemaVersion");
    // Both 1 and 1.0 pass, the text "1" does not. Another version adds an error, but the values
    // already read are kept.
    const bool version_one = version && version->is_number() && version->as_number() == 1.0;
    if (!version_one) {
        const auto found = scalar_text(version);
        snap.errors.push_back("unsupported progressExport schemaVersion " + found.value_or("None"));
    }
    // The history flag alone is not enough: with no completed quest the export counts as "PARTIAL"
    // even when it declares its history complete.
    snap.completeness = snap.complete_history && !snap.completed_quest_ids.empty() ? "FULL" : "PARTIAL";
}

}  // namespace

// Text up to the first bar is ignored, and id=state pairs follow, separated by semicolons.
// "x|12=T:3;15=a;9=Q" gives turned_in {12} and active {15}; 9 is dropped for its unknown state.
// Without a bar the sets stay empty.
SignatureSets parse_sig(std::string_view sig) {
    SignatureSets sets;
    const auto bar = sig.find('|');
    if (bar == std::string_view::npos) return sets;
    std::string_view rest = sig.substr(bar + 1);
    while (!rest.empty()) {
        const auto semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        // The rest is shortened before the pair is examined, so the continue statements below
        // cannot loop forever on a malformed pair.
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const auto id = int64_from_number_text(pair.substr(0, eq));
        std::string_view state = pair.substr(eq + 1);
        state = state.substr(0, state.find(':'));
        while (!state.empty() && std::isspace(static_cast<unsigned char>(state.front()))) state.remove_prefix(1);
        if (!id || *id <= 0 || state.empty()) continue;
        // Just the first letter decides, in either case, so "t" and "Turned" mean the same.
        switch (std::toupper(static_cast<unsigned char>(state.front()))) {
        case 'T': sets.turned_in.insert(*id); break;
        case 'R': sets.ready.insert(*id); break;
        case 'A': sets.active.insert(*id); break;
        default: break;
        }
    }
    return sets;
}

std::string race_token(std::string_view raw_race, const std::optional<std::string>& faction) {
    const std::string stripped = letters_and_digits(raw_race);
    // This one race name is shared by two tokens, and the faction tells them apart; a missing or
    // different faction falls to the second.
    if (stripped == "SKYBORNE")
        return faction && upper(*faction) == "HORDE" ? "WINDSHAPER_SKYBORNE" : "HIGH_ORDER_SKYBORNE";
    for (const auto& entry : legal_by_race())
        if (letters_and_digits(entry.race) == stripped) return std::string(entry.race);
    // A race not in the table comes back in its stripped form instead of failing, so callers may
    // meet tokens the table does not list.
    return stripped;
}

CharacterReading read_character(const std::filesystem::path& path, const CharacterScanRow& meta) {
    std::string text;
    try {
        text = read_file(path, MAX_SAVED_VARIABLES_BYTES);
    } catch (const HelmdeckError& e) {
        // The scan row goes along with the error, so the caller can still tell which file failed.
        return {std::nullopt, std::string("unreadable: ") + e.what(), meta};
    }
    return read_character_text(text, meta);
}

CharacterReading read_character_text(std::string_view bytes, const CharacterScanRow& meta) {
    lua::ParsedTable globals;  // keeps the repaired text its strings view
    try {
        // Repair comes before parsing because the parsed strings are copied into the snapshot and
        // may later be written as JSON, which has to be UTF-8.
        globals = lua::parse(utf8::repaired(bytes));
    } catch (const lua::LuaDataError& e) {
        return {std::nullopt, std::string("unreadable: ") + e.what(), meta};
    }
    const auto db = table_field(globals, "WayloftCharDB");
    if (!db) return {std::nullopt, "no WayloftCharDB table in file", meta};

    const auto exp = table_field(*db, "progressExport");
    const auto ident = table_field(*db, "charIdentity");
    auto lookup = [&](const char* name) -> std::optional<std::string> {
        // The export is asked first, but field by field: an export without a guid still gets it
        // from the identity table. A value that is neither text nor number is passed over in the
        // same way.
        for (const auto& t : {exp, ident}) {
            if (!t) continue;
            const Value* v = t->find(name);
            if (v && (v->is_string() || v->is_number())) return scalar_text(v);
        }
        return std::nullopt;
    };

    CharacterSnapshot snap;
    snap.account = meta.account;
    snap.realm_dir = meta.realm_dir;
    snap.char_dir = meta.char_dir;
    snap.source = meta;

    std::optional<std::string> folder_name;
    // "Bob-Realm" gives "Bob"; without a hyphen the whole folder name is kept. A name that starts
    // with a hyphen leaves nothing and is discarded on the next line.
    if (!meta.char_dir.empty()) folder_name = meta.char_dir.substr(0, meta.char_dir.find('-'));
    if (folder_name && folder_name->empty()) folder_name.reset();
    snap.name = lookup("name");
    if (!snap.name) snap.name = folder_name;
    else if (upper(*snap.name) == "UNKNOWN" && folder_name) snap.name = folder_name;
    snap.realm = lookup("realm");
    if (!snap.realm) snap.realm = meta.realm_dir;
    // Read ahead of the race, because race_token needs it.
    snap.faction = lookup("faction");
    snap.race_raw = lookup("race");
    if (!snap.race_raw) snap.race_raw = lookup("raceRaw");
    if (auto cls = lookup("class")) snap.klass = upper(*cls);
    snap.guid = lookup("guid");
    if (snap.race_raw) {
        // A race with no letters or digits names no race.
        auto token = race_token(*snap.race_raw, snap.faction);
        if (!token.empty()) snap.race = std::move(token);
    }
    // Works the other way round once the race is settled: a missing faction is derived from it,
    // while one found in the file is left as it is.
    if (!snap.faction && snap.race) {
        if (auto f = faction_of_race(*snap.race)) snap.faction = std::string(*f);
    }

    // The two sources are not mixed: an export table, however sparse, keeps the guide traces from
    // being read.
    if (exp) read_export(*exp, snap);
    else gather_route_evidence(*db, snap);

    // Realm and guid play no part in this grade.
    if (snap.name && snap.race && snap.klass && snap.faction) snap.identity = "full";
    else if (snap.name) snap.identity = "partial";
    else snap.identity = "name_only";
    // Means that the file could be interpreted, not that it was free of complaints: an unsupported
    // export version still ends here, with its message in errors.
    snap.ok = true;
    return {std::move(snap), {}, meta};
}

}  // namespace helmdeck
