#pragma once
// The demo quest world: a deterministic, invented set of zones, creatures,
// game objects and quests built from one seed. It is the seed of every demo
// and test data set that involves quests: the addon repository's quest
// catalogue ("DB/zozezod/quest.lua"), the game client's quest cache and
// whatever later generators add (endpoints, zone tables, solo policy).
//
// Everything here is demo data: names are invented and every description
// says so. The same options always give the same world, byte for byte, on
// every platform (no standard-library distributions are used).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixturegen {

inline constexpr std::uint64_t kDefaultWorldSeed = 20261221;

// A small portable random source (splitmix64).
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    int uniform(int lo, int hi);      // inclusive bounds
    bool chance(double probability);  // true with the given probability
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(uniform(0, static_cast<int>(items.size()) - 1))];
    }

private:
    std::uint64_t state_;
};

// Planner race and class bits used for the quests' masks.
namespace masks {
inline constexpr std::uint64_t kAllianceAll = 4294967373ULL;
inline constexpr std::uint64_t kHordeAll = 8589934770ULL;
inline constexpr std::uint64_t kClassBits[] = {1, 2, 4, 8, 16, 64, 128, 256, 1024};
}  // namespace masks

struct Zone {
    int area_id = 0;     // the catalogue's zoneId and the cache's zone-or-sort
    int ui_map_id = 0;   // the map the zone is drawn on
    std::string name;
    int min_level = 1;
    int max_level = 1;
    std::string faction;  // "Alliance", "Horde" or empty for contested zones
};

struct Creature {
    int id = 0;
    std::string name;
    int area_id = 0;
};

struct GameObjectDef {
    int id = 0;
    std::string name;
    int area_id = 0;
};

struct Item {
    int id = 0;
    std::string name;
};

// Objective types as the client cache stores them: 0 creature, 1 item,
// 2 game object; other types (such as 3, an area to explore) carry a plain id.
struct QuestObjective {
    int type = 0;
    int target_id = 0;
    int amount = 1;
    std::string text;
};

// Which fields a quest's catalogue record writes. Ordinary quests write all
// of them; a few edge records leave some out.
struct CatalogForm {
    bool name = true;
    bool levels = true;
    bool zone_name = true;
    bool zone_id = true;
    bool empty_body = false;  // "[id] = {}"
};

struct Quest {
    int id = 0;
    std::string name;
    int quest_level = 1;       // -1 for a quest that scales to the player
    int min_level = 1;
    std::string faction;       // "Alliance", "Horde" or empty (both)
    std::uint64_t race_mask = 0;   // planner bits, 0 = every race
    std::uint64_t class_mask = 0;  // planner bits, 0 = every class
    std::vector<int> prereqs;  // quest ids that must be done first
    int next_in_chain = 0;     // the quest this one leads to, 0 = none
    int area_id = 0;
    std::string zone;
    int reward_xp = 0;
    std::vector<QuestObjective> objectives;
    std::string objective_text;
    std::string description;

    // Where the quest shows up.
    bool in_catalog = true;       // false: new in the client, unknown to the catalogue
    bool in_client_cache = true;  // the demand-filled client cache has seen it
    // The live client's values where they differ from the catalogue's.
    std::optional<std::string> client_name;
    std::optional<int> client_quest_level;
    std::optional<int> client_min_level;

    CatalogForm form;

    const std::string& cache_name() const { return client_name ? *client_name : name; }
    int cache_quest_level() const { return client_quest_level.value_or(quest_level); }
    int cache_min_level() const { return client_min_level.value_or(min_level); }
};

struct QuestWorldOptions {
    std::uint64_t seed = kDefaultWorldSeed;
    int catalog_quests = 4200;  // catalogue records, edge records included
    int new_quests = 12;        // quests only the client knows
    bool edge_records = true;   // add the catalogue's edge records
    int cache_share_percent = 85;  // share of catalogue quests the client cache has seen
};

struct QuestWorld {
    QuestWorldOptions options;
    std::vector<Zone> zones;
    std::vector<Creature> creatures;
    std::vector<GameObjectDef> objects;
    std::vector<Item> items;
    std::vector<Quest> quests;  // ascending by id

    const Quest* quest(int id) const;
    const Zone* zone(int area_id) const;
    const Creature* creature(int id) const;
    const GameObjectDef* object(int id) const;
    int catalog_count() const;
};

// Builds the world; throws std::invalid_argument on impossible options.
QuestWorld build_quest_world(const QuestWorldOptions& options = {});

// The catalogue file's text: one global `questCatalog` table of records
// "[id] = { name = ..., questLevel = ..., ... }", readable both by the
// baseline loader's patterns and by a plain Lua data reader.
std::string quest_catalog_lua(const QuestWorld& world);

// Writes "DB/zozezod/quest.lua" under the repository root; returns its path.
std::filesystem::path write_quest_catalog(const QuestWorld& world, const std::filesystem::path& repo_root);

// A Lua double-quoted string literal of the text.
std::string lua_string(const std::string& text);

}  // namespace fixturegen
