/*
 * Converts personal profiles between their struct and JSON forms, builds new ones and checks them.
 * Building and checking are separate steps: make_profile cleans up its input without refusing
 * anything, and validate_profile reports problems as codes without changing the profile. Reading
 * and writing form a pair tied together by `extra`, which carries unknown keys and unreadable
 * levels from profile_from_json back out through profile_to_json. The race, class and faction
 * vocabulary is drawn from the legal set rather than listed here.
 */
#include "helmdeck/profiles/personal_profile.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// Anything but an array gives an empty list, and items that are not strings are dropped: ["A", 3,
// "B"] becomes A, B. The dropped item is not kept in `extra`, since both keys read this way are
// known ones.
std::vector<std::string> string_list(const Json& value) {
    std::vector<std::string> out;
    if (!value.is_array()) return out;
    for (const auto& item : value)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// The cast is needed where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative there and count as below 32.
bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

}  // namespace

std::optional<int> level_from_json(const Json& value) {
    if (value.is_number()) {
        const auto v = int64_from_json(value, JsonReals::whole);
        return v ? narrow_int<int>(*v) : std::nullopt;
    }
    if (value.is_string()) {
        const std::string text = unicode::trim(value.get<std::string>());
        int out = 0;
        // from_chars takes a minus sign but no plus, so a leading plus is stepped over here. A
        // lone "+" is left in place and then fails to parse.
        const char* begin = text.data() + (text.size() > 1 && text[0] == '+' ? 1 : 0);
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(begin, end, out);
        // The parse must use up the whole text: "12a" stops at the "a" and gives nothing, as does
        // a number too large for int.
        if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
        return out;
    }
    return std::nullopt;
}

// Wraps the text as a JSON string so that typed levels and stored levels go through the same
// rules; " +12 " gives 12 both ways.
int parse_level(std::string_view text) {
    const auto level = level_from_json(Json(std::string(text)));
    if (!level) throw ValueError("not an integer level: '" + std::string(text) + "'");
    return *level;
}

Json profile_to_json(const PersonalProfile& p) {
    // The extra keys go in first so that the fields set below win over an extra key of the same
    // name. A level that is empty sets nothing, which lets an unreadable stored value kept in
    // `extra` reach the output.
    Json out = p.extra.is_object() ? p.extra : Json::object();
    out["profileId"] = p.profile_id;
    out["name"] = p.name;
    out["race"] = p.race;
    out["klass"] = p.klass;
    out["faction"] = p.faction;
    if (p.level_start) out["levelStart"] = *p.level_start;
    if (p.level_end) out["levelEnd"] = *p.level_end;
    out["preferredZones"] = p.preferred_zones;
    out["playstyle"] = p.playstyle;
    out["professions"] = p.professions;
    out["createdUtc"] = p.created_utc;
    out["updatedUtc"] = p.updated_utc;
    return out;
}

PersonalProfile profile_from_json(const Json& record) {
    // Must list every key that profile_to_json writes. A key left out would also be copied into
    // `extra` on reading.
    static const std::array<const char*, 12> KNOWN{"profileId", "name",       "race",           "klass",
                                                   "faction",   "levelStart", "levelEnd",       "preferredZones",
                                                   "playstyle", "professions", "createdUtc",    "updatedUtc"};
    PersonalProfile p;
    if (!record.is_object()) return p;
    for (auto it = record.begin(); it != record.end(); ++it)
        if (std::find(KNOWN.begin(), KNOWN.end(), it.key()) == KNOWN.end()) p.extra[it.key()] = it.value();
    p.profile_id = json_text(record, "profileId");
    p.name = json_text(record, "name");
    p.race = json_text(record, "race");
    p.klass = json_text(record, "klass");
    p.faction = json_text(record, "faction");
    for (const char* key : {"levelStart", "levelEnd"}) {
        const auto it = record.find(key);
        // A missing level key leaves the level empty and adds nothing to `extra`, so it stays
        // missing when written. A key holding null is different: it is kept and written back as
        // null.
        if (it == record.end()) continue;
        auto level = level_from_json(*it);
        if (!level) p.extra[key] = *it;  // written back as it was
        (std::string_view(key) == "levelStart" ? p.level_start : p.level_end) = level;
    }
    p.preferred_zones = string_list(record.value("preferredZones", Json()));
    p.playstyle = json_text(record, "playstyle");
    p.professions = string_list(record.value("professions", Json()));
    p.created_utc = json_text(record, "createdUtc");
    p.updated_utc = json_text(record, "updatedUtc");
    return p;
}

std::string new_random_id(std::string_view prefix) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::random_device device;
    std::string id(prefix);
    // 16 divides the generator's range evenly, so the remainder favours no digit. Ten digits give
    // 16^10, about 1.1 trillion, ids; nothing here checks for one already in use.
    for (int i = 0; i < 10; ++i) id.push_back(HEX[device() % 16]);
    return id;
}

std::string new_profile_id() { return new_random_id("P-"); }

std::vector<std::string> profile_races() {
    std::vector<std::string> out;
    for (const auto& entry : legal_by_race()) out.emplace_back(entry.race);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> profile_classes() {
    std::vector<std::string> out;
    // A class may occur under several races, so only its first occurrence is taken.
    for (const auto& p : legal_profiles())
        if (std::find(out.begin(), out.end(), p.cls) == out.end()) out.push_back(p.cls);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> faction_of(std::string_view race) {
    const auto faction = faction_of_race(unicode::upper(race));
    if (!faction) return std::nullopt;
    return std::string(*faction);
}

std::vector<std::string> classes_for_race(std::string_view race) {
    std::vector<std::string> out;
    for (const auto cls : legal_classes(unicode::upper(race))) out.emplace_back(cls);
    std::sort(out.begin(), out.end());
    return out;
}

PersonalProfile make_profile(std::string_view name, std::string_view race, std::string_view klass, int level_start,
                             int level_end, const ProfileOptions& options) {
    PersonalProfile p;
    p.name = unicode::trim(name);
    p.race = unicode::upper(race);
    p.klass = unicode::upper(klass);
    // Uses the race already upper-cased above. An unknown race leaves the faction empty instead of
    // failing.
    p.faction = faction_of(p.race).value_or("");
    p.level_start = level_start;
    p.level_end = level_end;
    p.preferred_zones = options.preferred_zones;
    p.playstyle = unicode::upper(options.playstyle);
    if (p.playstyle.empty()) p.playstyle = "SOLO";
    for (const auto& profession : options.professions) {
        // Unknown professions are dropped silently, but repeats are kept: "mining" and "Mining"
        // give MINING twice.
        std::string token = unicode::upper(profession);
        if (std::find(PROFESSIONS.begin(), PROFESSIONS.end(), token) != PROFESSIONS.end())
            p.professions.push_back(std::move(token));
    }
    p.profile_id = options.profile_id.empty() ? new_profile_id() : options.profile_id;
    p.created_utc = options.created_utc.empty() ? now_utc() : options.created_utc;
    // Copied, not read from the clock again, so a new profile starts with two identical stamps.
    p.updated_utc = p.created_utc;
    return p;
}

bool is_valid_display_name(std::string_view name, std::size_t max_chars) {
    const std::string stripped = unicode::trim(name);
    // The limit is inclusive and counts characters of the stripped name, not bytes, so "é" counts
    // as one although it takes two bytes.
    return !stripped.empty() && utf8::length(stripped) <= max_chars && !has_control(stripped);
}

std::vector<std::string> validate_profile(const PersonalProfile& p) {
    std::vector<std::string> codes;
    if (!is_valid_display_name(p.name, PROFILE_NAME_MAX)) codes.emplace_back("profile.name_required");
    // Upper-casing works on temporaries: a lower-case race can pass, yet the profile keeps its
    // spelling.
    if (!is_legal_profile(unicode::upper(p.race), unicode::upper(p.klass))) codes.emplace_back("profile.invalid");
    // The emptiness tests come first because reading an empty optional is undefined. 60 to 60
    // passes; 10 to 5 and 0 to 5 do not.
    if (!p.level_start || !p.level_end || !(1 <= *p.level_start && *p.level_start <= *p.level_end && *p.level_end <= 60))
        codes.emplace_back("profile.level_bad");
    // An empty playstyle counts as SOLO, the same default make_profile fills in.
    const std::string playstyle = p.playstyle.empty() ? "SOLO" : unicode::upper(p.playstyle);
    if (std::find(PLAYSTYLES.begin(), PLAYSTYLES.end(), playstyle) == PLAYSTYLES.end())
        codes.emplace_back("profile.playstyle_bad");
    return codes;
}

}  // namespace helmdeck
