#pragma once
// The quest records that the provider file parsers produce, one type per
// provider file form, and their JSON forms (field order as listed; absent
// values are left out where a record says "present only when found", else
// written as null).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using QuestId = std::int64_t;

// A QuestieDB quest row; each field only when found.
struct QuestieQuestRecord {
    std::optional<std::string> name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> requiredLevel;
    std::optional<std::string> startedByRaw;
    std::optional<std::string> finishedByRaw;
    std::optional<std::string> preQuestSingleRaw;
    bool operator==(const QuestieQuestRecord&) const = default;
};

// One decoded EverythingQuests turn-in value. Its map id is always unknown,
// its position is percent of the zone map and its status reference only.
struct EqTurninPoint {
    std::optional<std::int64_t> sourceID;   // none when 0
    std::optional<std::string> entityType;  // "NPC", "OBJECT" or none
    double x = 0;
    double y = 0;
    bool dungeonEntrance = false;
    bool operator==(const EqTurninPoint&) const = default;
};

struct EqQuestRecord {
    std::optional<std::string> name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::optional<std::vector<EqTurninPoint>> turnin;  // none, or at least one point
    bool operator==(const EqQuestRecord&) const = default;
};

struct MarkerWaypoint {
    std::int64_t mapID = 0;
    double x = 0;  // percent
    double y = 0;
    bool operator==(const MarkerWaypoint&) const = default;
};

struct MarkerRecord {
    std::optional<std::string> name;  // the attTitle text
    MarkerWaypoint waypoint;
    std::optional<std::int64_t> pickupNpc;
    std::optional<std::string> faction;
    std::optional<std::int64_t> minLevel;
    bool operator==(const MarkerRecord&) const = default;
};

struct BuildsPoint {
    std::string zone;
    double x = 0;
    double y = 0;
    bool operator==(const BuildsPoint&) const = default;
};

struct BuildsQuestRecord {
    std::string name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::string faction;
    std::optional<std::int64_t> xp;
    std::optional<std::int64_t> prereq;
    std::optional<std::int64_t> next;
    std::optional<BuildsPoint> startAt;
    std::optional<BuildsPoint> turnInAt;
    bool operator==(const BuildsQuestRecord&) const = default;
};

// A field of a generic record: a whole number or a text.
using GenericValue = std::variant<std::int64_t, std::string>;
using GenericRecord = std::map<std::string, GenericValue>;

OrderedJson to_json(const QuestieQuestRecord& record);
OrderedJson to_json(const EqTurninPoint& point);
OrderedJson to_json(const EqQuestRecord& record);
OrderedJson to_json(const MarkerRecord& record);
OrderedJson to_json(const BuildsQuestRecord& record);
OrderedJson to_json(const GenericValue& value);
OrderedJson to_json(const GenericRecord& record);

// Records by quest id as one JSON object keyed by the decimal id, ascending.
template <class Record>
OrderedJson records_to_json(const std::map<QuestId, Record>& records) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [qid, record] : records) append_member(out, std::to_string(qid), to_json(record));
    return out;
}

}  // namespace helmdeck
