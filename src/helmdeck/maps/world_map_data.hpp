#pragma once
// What the world map page lists, worked out without widgets: the zones that
// canonical quest endpoints use, with their names, whether each can be shown
// and whether its artwork is a partial client extraction; the quests of a
// zone; and the quest search by name or quest id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/maps/map_artwork.hpp"

namespace helmdeck {

// Search hits collected at most.
inline constexpr std::size_t QUEST_SEARCH_CAP = 200;

struct ZoneEntry {
    long long map_id = 0;
    std::string name;
    std::string folded;  // the case-folded name, for sorting and filtering
    // Not an instance interior, named by the canonical data or the zone
    // tables, and with artwork.
    bool supported = false;
    // Client artwork whose provenance says it is not complete.
    bool partial = false;
};

// One entry per uiMap id that a canonical pickup or turn-in uses, ordered by
// the case-folded name (then the id).
std::vector<ZoneEntry> world_map_zones(const GameDataSnapshot& game_data, const MapFolders& folders);

// "Name", "Name  ⚠" (unsupported) or "Name  ◐ partial".
std::string zone_label(const ZoneEntry& zone, const Translator& tr);

// "Name  (123)", then "  ·  Lv 12" when the record has an integer quest
// level; a quest without a name is called "Quest <qid>".
std::string quest_label(const CatalogRecord& record);
// "Name  (QID 123)" with the same level suffix; "Quest" without a name.
std::string quest_heading(const CatalogRecord& record);

struct QuestEntry {
    QuestId qid = 0;
    std::string label;
};

// The catalogue prepared for the page's lookups (folded names, quests by map).
class QuestLookup {
public:
    explicit QuestLookup(std::shared_ptr<const GameDataSnapshot> game_data);

    const GameDataSnapshot& game_data() const { return *game_data_; }
    // Every quest whose canonical pickup or turn-in lies on the map, by folded name.
    std::vector<QuestEntry> quests_on_map(long long map_id) const;
    // The hits of a search text (trimmed and case-folded by the caller's
    // text): a quest whose id the text spells first, then in catalogue
    // order every quest whose folded name holds the text, QUEST_SEARCH_CAP
    // at most, each once; the hits sorted by folded name.
    std::vector<QuestEntry> search(std::string_view text) const;

private:
    QuestEntry entry(QuestId qid) const;
    std::vector<QuestEntry> sorted(std::vector<QuestId> qids) const;

    std::shared_ptr<const GameDataSnapshot> game_data_;
    std::unordered_map<QuestId, std::string> folded_;
    std::vector<QuestId> order_;  // catalogue order
    std::unordered_map<long long, std::vector<QuestId>> by_map_;
};

// Text trimmed of white space at both ends.
std::string trim_text(std::string_view text);

}  // namespace helmdeck
