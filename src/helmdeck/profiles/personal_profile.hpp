#pragma once
// The player's own character presets: the profile record, its constructor
// and validation, and the vocabulary derived from the legal race/class set.
// Profile ids ("P-" and ten hex digits) never look like a canonical
// profile key "RACE:CLASS".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr std::array<std::string_view, 2> PLAYSTYLES{"SOLO", "GROUP"};
inline constexpr std::array<std::string_view, 12> PROFESSIONS{
    "ALCHEMY", "BLACKSMITHING", "ENCHANTING", "ENGINEERING", "HERBALISM", "LEATHERWORKING",
    "MINING",  "SKINNING",      "TAILORING",  "COOKING",     "FIRST_AID", "FISHING"};
inline constexpr std::size_t PROFILE_NAME_MAX = 60;

struct PersonalProfile {
    std::string profile_id;
    std::string name;
    std::string race;
    std::string klass;
    std::string faction;  // "Alliance", "Horde", or empty for an unknown race
    // Nothing when a stored level could not be read as an integer; the
    // stored value is then kept in `extra` and written back unchanged.
    std::optional<int> level_start;
    std::optional<int> level_end;
    std::vector<std::string> preferred_zones;
    std::string playstyle = "SOLO";
    std::vector<std::string> professions;
    std::string created_utc;
    std::string updated_utc;
    // Keys of a stored record that this program does not know, kept as read.
    Json extra = Json::object();

    bool operator==(const PersonalProfile&) const = default;
};

// The record in its stored JSON form, and back. Reading accepts levels as
// numbers or decimal text.
Json profile_to_json(const PersonalProfile& profile);
PersonalProfile profile_from_json(const Json& record);

// An integer level from a JSON number or decimal text; nothing otherwise
// (booleans and fractional numbers included).
std::optional<int> level_from_json(const Json& value);
// A level from decimal text; throws ValueError naming the text otherwise.
int parse_level(std::string_view text);

// The current UTC time, "2026-12-21T15:50:14.123456+00:00" (the one
// definition lives with the correction records, which share the form).
std::string now_utc();
// "P-" followed by ten random upper-case hex digits.
std::string new_profile_id();
// "<prefix>" followed by ten random upper-case hex digits.
std::string new_random_id(std::string_view prefix);

// Race tokens of the legal set, sorted; class tokens, sorted.
std::vector<std::string> profile_races();
std::vector<std::string> profile_classes();
// The faction of a race token (upper-cased first); nothing when unknown.
std::optional<std::string> faction_of(std::string_view race);
// The legal classes of a race (upper-cased first), sorted; empty when unknown.
std::vector<std::string> classes_for_race(std::string_view race);

struct ProfileOptions {
    std::vector<std::string> preferred_zones;
    std::string playstyle = "SOLO";
    std::vector<std::string> professions;
    std::string profile_id;   // empty: a fresh id
    std::string created_utc;  // empty: now
};

// A new profile: the name stripped, race, class and playstyle upper-cased
// (an empty playstyle is "SOLO"), the faction derived from the race,
// professions upper-cased and kept only when known. Validates nothing.
PersonalProfile make_profile(std::string_view name, std::string_view race, std::string_view klass, int level_start,
                             int level_end, const ProfileOptions& options = {});

// Problem codes in their fixed order; empty for a valid profile.
std::vector<std::string> validate_profile(const PersonalProfile& profile);

// Whether the name, stripped, has 1 to `max_chars` characters and none below code 32.
bool is_valid_display_name(std::string_view name, std::size_t max_chars);

}  // namespace helmdeck
