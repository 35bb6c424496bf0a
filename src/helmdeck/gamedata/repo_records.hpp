#pragma once
// The records that the addon repository's data files give: catalogue
// quests and their canonical endpoints.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// A repository data file that is missing, unreadable or not in its form.
HELMDECK_ERROR_TYPE(RepositoryDataError, HelmdeckError);

using QuestId = std::int64_t;

// One quest of the catalogue. The typed fields are the ones the program
// reads; `fields` holds the whole record as written (every field passed
// through untouched, `prereqs` in its stored shape).
struct CatalogRecord {
    QuestId id = 0;
    std::string name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::optional<std::string> faction;  // "Alliance", "Horde" or absent
    Mask raceMask = 0;                   // 0 = unrestricted
    Mask classMask = 0;
    std::vector<QuestId> prereqs;        // normalised at load
    bool prereqs_known = false;          // the record carried prereqs or prereqEdges
    std::optional<std::string> zone;     // display name
    std::optional<std::int64_t> zoneId;
    std::optional<std::int64_t> categoryId;
    std::optional<std::int64_t> zoneOrSort;
    std::optional<std::int64_t> rewardXP;
    OrderedJson fields = OrderedJson::object();
};

using Catalog = std::map<QuestId, CatalogRecord>;

// One side of a quest: where it is picked up or turned in.
struct CanonicalEndpoint {
    std::optional<std::int64_t> mapID;  // uiMap id
    std::optional<double> x;            // fractions of the zone map, origin top left
    std::optional<double> y;
    std::string entity;                 // "TYPE:id", TYPE one of NPC, OBJECT, ITEM
    std::string name;                   // the entity's name
    std::string confidence;             // the repository's grade label
    std::vector<std::string> families;  // source families supporting the point

    bool has_coords() const { return mapID && x && y; }
    bool operator==(const CanonicalEndpoint&) const = default;
};

// {pickup, turnin}; either side may be missing.
struct EndpointPair {
    std::optional<CanonicalEndpoint> pickup;
    std::optional<CanonicalEndpoint> turnin;
    bool empty() const { return !pickup && !turnin; }
};

using EndpointMap = std::map<QuestId, EndpointPair>;

// JSON forms: an endpoint as {mapID, x, y, entity, name, confidence,
// families}; a pair as {"pickup": ..., "turnin": ...} with missing sides left out.
OrderedJson endpoint_to_json(const CanonicalEndpoint& endpoint);
OrderedJson endpoint_pair_to_json(const EndpointPair& pair);

}  // namespace helmdeck
