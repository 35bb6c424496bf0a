#pragma once
// Race and class masks of the route planner and the game-rule tables built
// on them: faction lists, the legal race/class combinations (profiles) and
// the canonical level bands. All constants; nothing here touches a file.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck {

// Masks are 64-bit; a quest mask of 0 admits every race or class.
using Mask = std::uint64_t;

struct TokenBit {
    std::string_view token;
    Mask bit;
};

// Race token to planner bit, in planner order.
inline constexpr std::array<TokenBit, 10> RACE_BIT{{
    {"HUMAN", 1},
    {"ORC", 2},
    {"DWARF", 4},
    {"NIGHTELF", 8},
    {"UNDEAD", 16},
    {"TAUREN", 32},
    {"GNOME", 64},
    {"TROLL", 128},
    {"HIGH_ORDER_SKYBORNE", Mask{1} << 32},
    {"WINDSHAPER_SKYBORNE", Mask{1} << 33},
}};

// Class token to planner bit, in planner order (bits 32 and 512 are unused).
inline constexpr std::array<TokenBit, 9> CLASS_BIT{{
    {"WARRIOR", 1},
    {"PALADIN", 2},
    {"HUNTER", 4},
    {"ROGUE", 8},
    {"PRIEST", 16},
    {"SHAMAN", 64},
    {"MAGE", 128},
    {"WARLOCK", 256},
    {"DRUID", 1024},
}};

inline constexpr Mask ALLIANCE_CLASSIC = 1 | 4 | 8 | 64;   // 77
inline constexpr Mask HORDE_CLASSIC = 2 | 16 | 32 | 128;   // 178
inline constexpr Mask ALLIANCE_ALL = ALLIANCE_CLASSIC | (Mask{1} << 32);
inline constexpr Mask HORDE_ALL = HORDE_CLASSIC | (Mask{1} << 33);
inline constexpr Mask CLASSIC_8 = 255;
inline constexpr Mask ALL_RACES = ALLIANCE_ALL | HORDE_ALL;  // 12884902143
inline constexpr Mask ALL_CLASSES = 1503;

inline constexpr std::string_view ALLIANCE = "Alliance";
inline constexpr std::string_view HORDE = "Horde";

// Races by faction, in profile order.
inline constexpr std::array<std::string_view, 5> RACES_ALLIANCE{
    "HUMAN", "DWARF", "NIGHTELF", "GNOME", "HIGH_ORDER_SKYBORNE"};
inline constexpr std::array<std::string_view, 5> RACES_HORDE{
    "ORC", "UNDEAD", "TAUREN", "TROLL", "WINDSHAPER_SKYBORNE"};

// One race with its legal classes in their fixed order.
struct RaceClasses {
    std::string_view race;
    std::span<const std::string_view> classes;
};

// The legal classes of every race, races in alphabetical order. The race
// tokens here are also the race vocabulary that imports match against.
std::span<const RaceClasses> legal_by_race();

// The legal classes of a race (empty for an unknown race).
std::span<const std::string_view> legal_classes(std::string_view race);

// Planner bit of a token; 0 for an unknown token.
Mask race_bit(std::string_view race);
Mask class_bit(std::string_view cls);

// "Alliance" or "Horde" by the faction race lists; nothing for an unknown race.
std::optional<std::string_view> faction_of_race(std::string_view race);

// True unless a non-zero race mask lacks the race's bit or a non-zero class
// mask lacks the class's bit. Unknown tokens have bit 0.
bool quest_legal_for(std::string_view race, std::string_view cls, Mask race_mask, Mask class_mask);

// A race mask of the EverythingQuests provider (classic eight bits) as a
// planner mask: a whole classic faction gains its skyborne race, 0 or all
// eight classic races means every race of both factions.
Mask eq_race_mask_to_planner(Mask mask);
// That provider's class mask already uses planner bits.
Mask eq_class_mask_to_planner(Mask mask);

// "Alliance" when the mask holds races of the Alliance only, "Horde" for the
// Horde only, nothing otherwise (0, or races of both).
std::optional<std::string_view> faction_from_race_mask(Mask mask);

// The tokens whose bits are set, in RACE_BIT / CLASS_BIT order.
std::vector<std::string> race_names(Mask mask);
std::vector<std::string> class_names(Mask mask);

// A legal (race, class, faction) combination.
struct Profile {
    std::string race;
    std::string cls;
    std::string faction;
    // "RACE:CLASS"
    std::string key() const { return race + ":" + cls; }
    bool operator==(const Profile&) const = default;
};

// The 56 legal combinations: Alliance races, then Horde races (faction list
// order), each race's classes in their fixed order. Built afresh per call.
std::vector<Profile> legal_profiles();

// The same 56 combinations numbered with races alphabetical, each race's
// classes in their fixed order (the order of the playable export and the
// catalogue audit).
std::vector<Profile> legal_profiles_alphabetical();

// Whether the race/class pair is one of the legal combinations.
bool is_legal_profile(std::string_view race, std::string_view cls);

// "RACE:CLASS" split into its tokens when it names a legal combination.
std::optional<Profile> profile_from_key(std::string_view key);

// A canonical level band; neighbouring bands share their boundary level.
struct LevelBand {
    int low;
    int high;
    // "low-high", such as "1-7"
    std::string text() const;
    bool operator==(const LevelBand&) const = default;
};

inline constexpr std::array<LevelBand, 13> CANONICAL_BANDS{{
    {1, 7}, {7, 12}, {12, 17}, {17, 22}, {22, 25}, {25, 26}, {26, 30},
    {30, 35}, {35, 40}, {40, 45}, {45, 50}, {50, 55}, {55, 60},
}};

}  // namespace helmdeck
