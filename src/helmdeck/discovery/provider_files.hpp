#pragma once
// The provider files that the candidate pass reads besides the
// EverythingQuests snapshot: the forever-quest-markers rows, the QuestieDB
// NPC table, the repository's area-to-uiMap table and the entity groups of a
// QuestieDB quest. All are read as text in one pass per file, never run.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using QuestId = std::int64_t;

inline constexpr const char* MARKERS_PROVIDER_ID = "zozezod_quest_markers";
inline constexpr const char* MARKERS_FILE = "ZozezodQuests.lua";
inline constexpr const char* QUESTIE_PROVIDER_ID = "questiedb_zozezod";
inline constexpr const char* QUESTIE_QUEST_FILE = "zozezodQuestDB.lua";
inline constexpr const char* QUESTIE_NPC_FILE = "zozezodNpcDB.lua";
// Under the addon repository root.
inline constexpr const char* AREA_UIMAP_FILE =
    "audit/_questiedb_release_preview/QuestieDB/support/Zozezod/Zones/areaIdToUiMapId.lua";

// One forever-quest-markers row.
struct QuestMarkerRow {
    std::optional<std::int64_t> mapID;
    double x = 0;  // fractions (the row's percent / 100); 0 without the key
    double y = 0;
    std::optional<std::int64_t> qg;  // quest giver NPC id
    std::vector<QuestId> sourceQuests;
    std::optional<std::string> faction;
    std::optional<std::int64_t> minLevel;
    std::optional<std::string> attTitle;
    bool operator==(const QuestMarkerRow&) const = default;
};

// One QuestieDB NPC row; spawn points in percent of the zone map.
struct QuestieNpcRecord {
    std::optional<std::string> name;
    // area id -> points, areas in the row's order; only areas with points.
    std::vector<std::pair<std::int64_t, std::vector<std::pair<double, double>>>> spawns;
    std::optional<std::int64_t> zoneID;

    const std::vector<std::pair<double, double>>* spawns_of(std::int64_t area) const;
    bool operator==(const QuestieNpcRecord&) const = default;
};

// Rows on one line, `[id] = { ... },` with nothing but blanks after; only
// rows whose body mentions "mapID". Throws ValueError naming the file, the
// quest id and the key when a number field is not a decimal number. An
// empty map when the path is not a file.
std::map<QuestId, QuestMarkerRow> load_markers(const std::filesystem::path& path);
std::map<QuestId, QuestMarkerRow> parse_markers(std::string_view text, const std::string& label);

// "zozezodNpcDB.lua" of the folder; an empty map when it is missing.
std::map<std::int64_t, QuestieNpcRecord> load_questie_npc(const std::filesystem::path& folder);
std::map<std::int64_t, QuestieNpcRecord> parse_questie_npc(std::string_view text);

// The repository's area table; an empty map when the file is missing.
// Throws ValueError when it is not valid UTF-8.
std::map<std::int64_t, std::int64_t> load_area_uimap(const std::filesystem::path& repo_root);
std::map<std::int64_t, std::int64_t> parse_area_uimap(std::string_view text);

// A QuestieDB `startedBy`/`finishedBy` text as its NPC, object and item id
// lists. A "nil" in place of a group keeps that group's place.
struct EntityGroups {
    std::vector<std::int64_t> npcs;
    std::vector<std::int64_t> objects;
    std::vector<std::int64_t> items;
    bool operator==(const EntityGroups&) const = default;
};
EntityGroups read_entity_groups(const std::optional<std::string>& raw);

OrderedJson to_json(const QuestMarkerRow& row);
OrderedJson to_json(const QuestieNpcRecord& record);

}  // namespace helmdeck
