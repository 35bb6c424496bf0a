#pragma once
// The EverythingQuests snapshot decoder. That provider publishes three Lua
// data files ("QuestAvailable_Zozezod.lua", "QuestTurnIn_Zozezod.lua",
// "QuestSources_Zozezod.lua") whose quest places and level gates are packed
// into decimal integers:
//
//   pin  = source id * 1e9 + kind * 1e8 + X * 1e4 + Y   (X, Y in 1/10000 of the map)
//   gate = required level * 1e11 + quest level * 1e9 + flags * 1e8
//          + races * 1e4 + classes
//
// The files are read as text in one forward pass per table and never run.
// Content never raises: a missing file, table or row leaves its map empty
// and a row that does not fit its form is skipped. A digit run beyond 64
// bits is no value (never wrapped).

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using QuestId = std::int64_t;

inline constexpr const char* EQ_PROVIDER_ID = "everythingquests";
inline constexpr const char* EQ_AVAILABLE_FILE = "QuestAvailable_Zozezod.lua";
inline constexpr const char* EQ_TURNIN_FILE = "QuestTurnIn_Zozezod.lua";
inline constexpr const char* EQ_SOURCES_FILE = "QuestSources_Zozezod.lua";

// One decoded pickup or turn-in place; its map id is the key of its list.
struct EqPin {
    std::string entity;  // "NPC:<id>", "OBJECT:<id>", "ITEM:drop-location" or "KIND<k>:<id>"
    int kind = 0;        // reduced by 4 when the dungeon-entrance shift applied
    std::int64_t srcId = 0;
    double x = 0;  // fractions of the zone map, at most 0.9999
    double y = 0;
    bool dungeonEntrance = false;
    bool operator==(const EqPin&) const = default;
};

struct EqGate {
    std::int64_t requiredLevel = 0;
    std::int64_t questLevel = 0;
    std::int64_t specialFlags = 0;  // 1 repeatable, 2 scripted or exploration, 4 monthly
    std::int64_t requiredRaces = 0;    // the eight classic race bits; 0 = every race
    std::int64_t requiredClasses = 0;  // planner class bits; 0 = every class
    bool operator==(const EqGate&) const = default;
};

// With the shift (turn-ins), a kind of 5 or more is a dungeon entrance of
// kind - 4.
EqPin decode_pin(std::uint64_t value, bool dungeon_shift = true);
EqGate decode_gate(std::uint64_t value);

// Lists per map id in file order; a map id given twice keeps the later
// list in the place of the first.
template <class Value>
using PerMap = std::vector<std::pair<std::int64_t, std::vector<Value>>>;
using RawPinTable = std::map<QuestId, PerMap<std::uint64_t>>;
using PinTable = std::map<QuestId, PerMap<EqPin>>;
using IdLists = std::map<QuestId, std::vector<QuestId>>;

// quest id -> map id -> the packed integers of that map, from the body of a
// pin table: rows `[qid] = { [map] = { v, v }, [map] = { ... } }`; a quest
// row holding anything else (a comment, a text) is skipped as a whole.
RawPinTable parse_pin_table(std::string_view body);

// The available file's tables. A `chain` row with exactly one id stands for
// that single id; with zero or several it is a list.
struct EqAvailable {
    RawPinTable starts;  // undecoded
    std::map<QuestId, EqGate> gates;
    std::map<QuestId, std::string> names;  // backslash escapes kept as written
    IdLists preOr;
    IdLists preAll;
    IdLists excl;
    IdLists chain;
    std::map<QuestId, QuestId> parent;
    IdLists skill;
    IdLists minRep;
    IdLists maxRep;
};
EqAvailable parse_eq_available(std::string_view text);

// The turn-in file, decoded with the dungeon-entrance shift.
PinTable parse_eq_turnin(std::string_view text);

struct EqSources {
    std::map<std::int64_t, std::string> npc;
    std::map<std::int64_t, std::string> object;
};
EqSources parse_eq_sources(std::string_view text);

// One snapshot folder, decoded: starts without the shift, turn-ins with it.
struct EqSnapshot {
    PinTable starts;
    PinTable turnins;
    std::map<QuestId, EqGate> gates;
    std::map<QuestId, std::string> names;
    IdLists preOr;
    IdLists preAll;
    IdLists excl;
    IdLists chain;
    std::map<QuestId, QuestId> parent;
    std::map<std::int64_t, std::string> npcNames;
    std::map<std::int64_t, std::string> objectNames;
};

// Reads the three files of the folder that exist, as UTF-8 with
// undecodable bytes replaced; throws IoError when one cannot be read.
EqSnapshot load_eq_snapshot(const std::filesystem::path& folder);

// JSON forms (keys in declaration order, ids as decimal texts, a single
// `chain` id as a number).
OrderedJson to_json(const EqPin& pin);
OrderedJson to_json(const EqGate& gate);
OrderedJson to_json(const EqSnapshot& snapshot);

}  // namespace helmdeck
