/*
 * Provides the column declarations and builders that the verification tests share. A test puts a
 * key declaration in front of its own rows to get a database text, and can wrap such texts as a
 * provider's files without touching the disk. The game data starts with two zones and no quests;
 * the test adds catalogue records and endpoints before it runs the verification. Each call builds
 * a new game, so changes in one test do not reach another.
 */
#pragma once
// A small world for the verification tests: game data built in memory and
// provider snapshot texts in each provider's file form.

#include <memory>
#include <string>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/verification/evidence/source_snapshots.hpp"

namespace helmdeck::verification::testing {

// Rows must place their cells by these positions, for example objectives sixth and zoneOrSort
// ninth.
inline const char* const kQuestKeys =
    "QuestieDB.questKeys = { ['name'] = 1, ['startedBy'] = 2, ['finishedBy'] = 3, ['requiredLevel'] = 4,\n"
    "  ['questLevel'] = 5, ['objectives'] = 6, ['triggerEnd'] = 7, ['sourceItemId'] = 8, ['zoneOrSort'] = 9 }\n";
inline const char* const kNpcKeys = "QuestieDB.npcKeys = { ['name'] = 1, ['spawns'] = 2 }\n";
inline const char* const kObjectKeys = "QuestieDB.objectKeys = { ['name'] = 1, ['spawns'] = 2 }\n";
inline const char* const kItemKeys =
    "QuestieDB.itemKeys = { ['name'] = 1, ['npcDrops'] = 2, ['objectDrops'] = 3, ['vendors'] = 4 }\n";

// The hash is a readable label, not a digest: the key quest gives "sha-quest". The map is taken by
// value so that its texts can be moved out.
inline ProviderSnapshot snapshot_of(const std::string& revision, std::map<std::string, std::string> texts) {
    ProviderSnapshot s;
    s.revision = revision;
    for (auto& [key, text] : texts) s.files[key] = SnapshotFile{key + ".lua", "sha-" + key, std::move(text)};
    return s;
}

// Areas 9415 -> map 1415 and 9416 -> map 1416; "Demo Vale" is map 1415.
inline std::shared_ptr<GameDataSnapshot> small_game() {
    auto game = std::make_shared<GameDataSnapshot>();
    game->zones.a2u = {{9415, 1415}, {9416, 1416}};
    game->zones.u2n.add_first(1415, "Demo Vale");
    game->zones.u2n.add_first(1416, "Demo Hills");
    // Names are stored folded, so a lookup has to fold its name as well.
    game->zone_to_map[fold_case("Demo Vale")] = 1415;
    game->zone_to_map[fold_case("Demo Hills")] = 1416;
    return game;
}

// Quest level comes before minimum level; both are integers, so swapped arguments would still
// compile.
inline CatalogRecord quest_record(QuestId id, const std::string& name, std::int64_t level, std::int64_t min_level) {
    CatalogRecord r;
    r.id = id;
    r.name = name;
    r.questLevel = level;
    r.minLevel = min_level;
    return r;
}

// x and y are fractions of the map, while spawn rows use percent: 0.5 here matches 50 there.
inline CanonicalEndpoint endpoint(std::int64_t map, double x, double y, const std::string& entity,
                                  std::vector<std::string> families) {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    e.entity = entity;
    e.name = "Canonical " + entity;
    e.confidence = "HIGH";
    e.families = std::move(families);
    return e;
}

}  // namespace helmdeck::verification::testing
