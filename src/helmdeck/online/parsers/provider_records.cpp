/*
 * Turns the parsed quest records into JSON, with one overload per record type so that
 * records_to_json can pick the right one for a whole map. Two styles of absence coexist: QuestieDB
 * rows leave a missing field out, while the EverythingQuests, marker and builds forms keep the key
 * and write null. Generic records carry whatever names were found.
 */
#include "helmdeck/online/parsers/provider_records.hpp"

#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {

namespace {

// A missing point becomes null, so startAt and turnInAt keep their keys in the output.
OrderedJson point_json(const std::optional<BuildsPoint>& point) {
    if (!point) return nullptr;
    return OrderedJson{{"zone", point->zone}, {"x", point->x}, {"y", point->y}};
}

}  // namespace

OrderedJson to_json(const QuestieQuestRecord& r) {
    // Created as an object up front, so a row with no fields found still gives an empty object.
    OrderedJson out = OrderedJson::object();
    if (r.name) out["name"] = *r.name;
    if (r.questLevel) out["questLevel"] = *r.questLevel;
    if (r.requiredLevel) out["requiredLevel"] = *r.requiredLevel;
    if (r.startedByRaw) out["startedByRaw"] = *r.startedByRaw;
    if (r.finishedByRaw) out["finishedByRaw"] = *r.finishedByRaw;
    if (r.preQuestSingleRaw) out["preQuestSingleRaw"] = *r.preQuestSingleRaw;
    return out;
}

OrderedJson to_json(const EqTurninPoint& p) {
    return OrderedJson{{"sourceID", optional_json(p.sourceID)},
                       {"entityType", optional_json(p.entityType)},
                       {"mapID", nullptr},
                       {"x", p.x},
                       {"y", p.y},
                       {"coordinateSpace", "UIMAP_PERCENT"},
                       {"status", "REFERENCE_ONLY"},
                       {"dungeonEntrance", p.dungeonEntrance}};
}

OrderedJson to_json(const EqQuestRecord& r) {
    // Stays null when no turn-in is known; an array is made only when the record holds points, in
    // their stored order.
    OrderedJson turnin = nullptr;
    if (r.turnin) {
        turnin = OrderedJson::array();
        for (const auto& p : *r.turnin) turnin.push_back(to_json(p));
    }
    return OrderedJson{{"name", optional_json(r.name)},
                       {"questLevel", optional_json(r.questLevel)},
                       {"minLevel", optional_json(r.minLevel)},
                       {"turnin", turnin},
                       {"raw", nullptr}};
}

// The waypoint is not optional in the record, so it is written as a full nested object even when
// name and faction are null.
OrderedJson to_json(const MarkerRecord& r) {
    return OrderedJson{{"name", optional_json(r.name)},
                       {"waypoint",
                        {{"mapID", r.waypoint.mapID},
                         {"x", r.waypoint.x},
                         {"y", r.waypoint.y},
                         {"coordinateSpace", "UIMAP_PERCENT"}}},
                       {"pickupNpc", optional_json(r.pickupNpc)},
                       {"faction", optional_json(r.faction)},
                       {"minLevel", optional_json(r.minLevel)}};
}

// name and faction are plain strings here, so an empty one is written as empty text and not as
// null.
OrderedJson to_json(const BuildsQuestRecord& r) {
    return OrderedJson{{"name", r.name},
                       {"questLevel", optional_json(r.questLevel)},
                       {"minLevel", optional_json(r.minLevel)},
                       {"faction", r.faction},
                       {"xp", optional_json(r.xp)},
                       {"prereq", optional_json(r.prereq)},
                       {"next", optional_json(r.next)},
                       {"startAt", point_json(r.startAt)},
                       {"turnInAt", point_json(r.turnInAt)}};
}

OrderedJson to_json(const GenericValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    // Relies on GenericValue having just two alternatives; with a third one, std::get would throw
    // for it.
    return std::get<std::string>(value);
}

OrderedJson to_json(const GenericRecord& record) {
    OrderedJson out = OrderedJson::object();
    // The record is a sorted map, so members come out in name order, not in the order of the
    // source file.
    for (const auto& [name, value] : record) out[name] = to_json(value);
    return out;
}

}  // namespace helmdeck
