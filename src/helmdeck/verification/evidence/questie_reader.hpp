#pragma once
// The field verification's reader of the QuestieDB files (quests, NPCs,
// objects, items). Each file declares its field positions once in a key
// table ("QuestieDB.questKeys = {...}") and then holds one row per line,
// `[id] = {cell, cell, ...},`. The reader turns that text into plain
// records with small hand scanners; it never evaluates anything, keeps no
// state and touches no file. What it does not recognise it skips: an absent
// declaration gives an empty map, a line that is not one whole row (a
// header, a comment, a row spread over several lines) is passed over, a
// cell of the wrong shape reads as none or an empty list, and a position
// the row lacks reads as "nil". Integers beyond 64 bits read as none, never
// wrapped; a spawn number that is not a decimal number ("1..2", ".") skips
// its pair.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace helmdeck {

// Records by id in the order of their first row; a later row of the same
// id replaces the record in place.
template <class T>
class IdOrderedMap {
public:
    void put(std::int64_t id, T value) {
        const auto [it, added] = index_.emplace(id, rows_.size());
        if (added) rows_.emplace_back(id, std::move(value));
        else rows_[it->second].second = std::move(value);
    }
    const T* find(std::int64_t id) const {
        const auto it = index_.find(id);
        return it == index_.end() ? nullptr : &rows_[it->second].second;
    }
    const std::vector<std::pair<std::int64_t, T>>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }

private:
    std::vector<std::pair<std::int64_t, T>> rows_;
    std::unordered_map<std::int64_t, std::size_t> index_;
};

// One spawn position as written: percent of the zone map (0 to 100), or
// -1,-1 where QuestieDB knows no position.
struct SpawnPair {
    double x = 0;
    double y = 0;
    bool operator==(const SpawnPair&) const = default;
};

// QuestieDB area (zone) id -> pairs, zones in order of appearance, only
// zones with at least one pair. A later occurrence of a zone with pairs
// replaces the earlier list in place.
struct SpawnMap {
    std::vector<std::pair<std::int64_t, std::vector<SpawnPair>>> zones;

    void put(std::int64_t zone, std::vector<SpawnPair> pairs);
    bool empty() const { return zones.empty(); }
    bool operator==(const SpawnMap&) const = default;
};

struct EntityGroup {
    std::vector<std::int64_t> creatures;
    std::vector<std::int64_t> objects;
    std::vector<std::int64_t> items;
    bool operator==(const EntityGroup&) const = default;
};

// The entity ids of a quest's objectives, by kind.
struct ObjectiveLists {
    std::vector<std::int64_t> creatures;
    std::vector<std::int64_t> objects;
    std::vector<std::int64_t> items;
    bool operator==(const ObjectiveLists&) const = default;
};

// One quest row.
struct QuestieQuestFacts {
    std::optional<std::string> name;
    std::optional<std::int64_t> requiredLevel;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> requiredRaces;
    std::optional<std::int64_t> requiredClasses;
    std::optional<std::int64_t> zoneOrSort;
    std::optional<std::int64_t> sourceItemId;
    std::vector<std::int64_t> preQuestSingle;
    std::vector<std::int64_t> exclusiveTo;
    EntityGroup startedBy;
    EntityGroup finishedBy;
    ObjectiveLists objectives;
    SpawnMap triggerSpawns;  // from the triggerEnd cell
    bool autoComplete = false;  // the objectives cell is "nil"
    bool operator==(const QuestieQuestFacts&) const = default;
};

// How an entity file's field is read.
enum class EntityFieldKind { spawns, ints, integer };

// One requested field of an entity row, of the kind asked for.
using EntityFieldValue = std::variant<SpawnMap, std::vector<std::int64_t>, std::optional<std::int64_t>>;

// One NPC, object or item row: its name and the requested fields.
struct QuestieEntityRow {
    std::optional<std::string> name;
    std::map<std::string, EntityFieldValue> fields;

    // The field read as spawns / an integer list; empty when not requested.
    const SpawnMap& spawns(const std::string& field) const;
    const std::vector<std::int64_t>& ints(const std::string& field) const;
    std::optional<std::int64_t> integer(const std::string& field) const;
    bool operator==(const QuestieEntityRow&) const = default;
};

using QuestieQuestMap = IdOrderedMap<QuestieQuestFacts>;
using QuestieEntityMap = IdOrderedMap<QuestieEntityRow>;

// The quest file ("questKeys"); empty without that declaration.
QuestieQuestMap parse_questie_full(std::string_view text);

// An NPC, object or item file with the named declaration ("npcKeys",
// "objectKeys", "itemKeys") and the fields asked for; empty without it.
QuestieEntityMap parse_questie_spawns(std::string_view text, std::string_view declaration,
                                      const std::map<std::string, EntityFieldKind>& field_kinds);

// "spawns", "ints" or "int"; none for any other text.
std::optional<EntityFieldKind> entity_field_kind(std::string_view text);

// The scanners behind the two readers, open for their tests.
namespace questie {

// Field name -> 1-based position of the named declaration; empty when the
// text lacks it or its braces never balance.
std::map<std::string, std::int64_t> _declared_keys(std::string_view text, std::string_view declaration);

// Cells split at commas outside quoted texts and nested braces or square
// brackets, each stripped of surrounding blanks.
std::vector<std::string_view> _split_top(std::string_view body);

// `open` at "{": the position of its matching "}", counting braces outside
// quoted texts; none when it never balances or nests deeper than the limit.
std::optional<std::size_t> _balanced_from(std::string_view text, std::size_t open);

SpawnMap _spawns(std::string_view cell);
std::optional<std::string> _lua_string(std::string_view cell);
std::vector<std::int64_t> _lua_ints(std::string_view cell);
EntityGroup _entity_group(std::string_view cell);
ObjectiveLists _objective_lists(std::string_view cell);
std::optional<std::int64_t> _lua_int(std::string_view cell);

// How deep braces may nest inside one spawn block.
inline constexpr int MAX_SPAWN_DEPTH = 64;

}  // namespace questie

}  // namespace helmdeck
