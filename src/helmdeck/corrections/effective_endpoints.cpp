/*
 * Lays a player's approved correction over a quest's canonical endpoints and turns the result into
 * JSON. The status check comes first, then each side is tested and reshaped on its own, so one
 * side can be replaced while the other stays canonical. Objectives pass through whether or not
 * they have coordinates.
 */
#include "helmdeck/corrections/effective_endpoints.hpp"

#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {
namespace {

// The map id as the consumers need it: an integer (a whole real counts).
std::optional<std::int64_t> map_of(const Json& point) {
    // find can return end for a missing key, so both guards come before the value is read.
    // point_of refuses a mapID of 1411.0, while this reading gives 1411, which is why the shapes
    // below take their map from here.
    if (!point.is_object()) return std::nullopt;
    const auto it = point.find("mapID");
    if (it == point.end()) return std::nullopt;
    return int64_from_json(*it, JsonReals::whole);
}

// The comparison is exact, so a status of "approved" in lower case does not count.
bool is_approved(const std::optional<QuestCorrection>& correction) {
    return correction && correction->status() == correction::APPROVED;
}

}  // namespace

CanonicalEndpoint endpoint_shape(const Json& side) {
    CanonicalEndpoint e;
    const CorrectionPoint p = point_of(side);
    e.mapID = map_of(side);
    e.x = p.x;
    e.y = p.y;
    e.entity = endpoint_entity(side);
    if (auto name = json_optional_text(side, "name")) e.name = std::move(*name);
    e.confidence = std::string(correction::CONFIDENCE);
    return e;
}

ObjectivePoint objective_shape(const Json& objective) {
    ObjectivePoint o;
    const CorrectionPoint p = point_of(objective);
    o.mapID = map_of(objective);
    o.x = p.x;
    o.y = p.y;
    if (auto desc = json_optional_text(objective, "desc")) o.desc = std::move(*desc);
    o.confidence = std::string(correction::CONFIDENCE);
    return o;
}

// A replaced side is swapped whole: nothing of the canonical entity or name is merged into it.
EndpointPair effective_sides(const EndpointPair& canonical, const std::optional<QuestCorrection>& correction) {
    EndpointPair sides = canonical;
    if (!is_approved(correction)) return sides;
    // A side needs a usable map as well as coordinates to replace the
    // canonical one; a side without them leaves the canonical side alone.
    const auto replace = [](std::optional<CanonicalEndpoint>& slot, const Json& side) {
        // has_coords only asks that mapID is not null, so a text mapID passes it; map_of then
        // requires a usable id.
        if (has_coords(side) && map_of(side)) slot = endpoint_shape(side);
    };
    replace(sides.pickup, correction->pickup());
    replace(sides.turnin, correction->turnin());
    return sides;
}

std::optional<std::vector<ObjectivePoint>> approved_objectives(const std::optional<QuestCorrection>& correction) {
    if (!is_approved(correction)) return std::nullopt;
    std::vector<ObjectivePoint> points;
    for (const Json& objective : correction->objectives()) points.push_back(objective_shape(objective));
    return points;
}

OrderedJson objective_point_to_json(const ObjectivePoint& point) {
    OrderedJson out = OrderedJson::object();
    out["mapID"] = optional_json(point.mapID);
    out["x"] = optional_json(point.x);
    out["y"] = optional_json(point.y);
    out["desc"] = point.desc;
    out["confidence"] = point.confidence;
    return out;
}

OrderedJson effective_endpoints_to_json(const EffectiveEndpoints& endpoints) {
    OrderedJson out = OrderedJson::object();
    // A default-constructed value is JSON null, so both keys are written even when a side is
    // absent.
    out["pickup"] = endpoints.pickup ? endpoint_to_json(*endpoints.pickup) : OrderedJson();
    out["turnin"] = endpoints.turnin ? endpoint_to_json(*endpoints.turnin) : OrderedJson();
    if (endpoints.objectives) {
        OrderedJson list = OrderedJson::array();
        for (const ObjectivePoint& p : *endpoints.objectives) list.push_back(objective_point_to_json(p));
        out["objectives"] = std::move(list);
    } else {
        // Null means no approved correction, while an empty list means an approved one without
        // objectives.
        out["objectives"] = nullptr;
    }
    return out;
}

}  // namespace helmdeck
