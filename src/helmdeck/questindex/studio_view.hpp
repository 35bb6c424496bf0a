#pragma once
// What the Waypoint Studio page shows of the quest index, without widgets:
// its search from the filter panel's texts, its table rows and the detail
// lines of one quest.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/questindex/quest_index.hpp"

namespace helmdeck {

// The class choices after "All", in alphabetical order.
inline constexpr std::array<std::string_view, 9> STUDIO_CLASSES{"DRUID",  "HUNTER",  "MAGE",    "PALADIN", "PRIEST",
                                                                "ROGUE",  "SHAMAN",  "WARLOCK", "WARRIOR"};
inline constexpr std::array<std::string_view, 2> STUDIO_FACTIONS{"Alliance", "Horde"};
inline constexpr std::array<std::string_view, 4> STUDIO_SOURCES{"baseline", "candidate", "review", "blocked"};
inline constexpr std::array<std::string_view, 5> STUDIO_ENDPOINTS{"SHIPPED", "CONSENSUS", "PARTIAL", "MIXED", "NONE"};
inline constexpr std::size_t STUDIO_LIMIT = 500;

// A level entry: its trimmed text as a whole number when it is digits only.
std::optional<std::int64_t> level_bound(std::string_view entry);

// The filter panel's values; an empty text is "All".
struct StudioFilters {
    std::string text;
    std::string zone;
    std::string faction;
    std::string cls;
    std::string source;
    std::string endpoint;
    std::string min_level;
    std::string max_level;
};
QuestSearch studio_search(const StudioFilters& filters);

// One table row: qid, name, questLevel, minLevel, faction, zone,
// endpointStatus, source.
TableRow studio_row(const QuestIndexRow& row);

// The detail lines of a quest, joined by line breaks.
std::string studio_detail(const QuestIndexRow& row, const EndpointMap& shipped);

}  // namespace helmdeck
