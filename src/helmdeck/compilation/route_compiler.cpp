/*
 * Turns a route draft into wire rows and the registration table that goes with them. compile_route
 * walks the quest ids in draft order, takes each quest's endpoints from the resolver or the game
 * snapshot, and hands them to quest_rows, which starts every row from the same quest_fields base.
 * Two things carry over between quests: the set of pickup maps, which ends up in the metadata, and
 * the map of the last located pickup, which decides on travel rows. The metadata is therefore
 * built after the loop, and the payload is joined last from the finished lines.
 */
#include "helmdeck/compilation/route_compiler.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "helmdeck/compilation/wire_rows.hpp"
#include "helmdeck/gamedata/endpoint_location.hpp"
#include "helmdeck/gamedata/level_gate.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {
namespace {

// The side as a row uses it: only a side with a location (the rule that
// validation checks), so that a missing or damaged point never reaches the
// game; any other side gets the unknown-location row.
std::optional<CanonicalEndpoint> usable_side(const std::optional<CanonicalEndpoint>& side) {
    if (!has_location(side)) return std::nullopt;
    return side;
}

// An absent value becomes an empty WireNumber, not zero, so a missing map or coordinate stays
// distinct from a real 0.
WireNumber number(const std::optional<std::int64_t>& v) { return v ? WireNumber{*v} : WireNumber{}; }
WireNumber number(const std::optional<double>& v) { return v ? WireNumber{*v} : WireNumber{}; }

std::vector<std::string> base_flags(const CatalogRecord& record, const std::vector<std::string>& extra) {
    std::vector<std::string> flags{"PLANNED_CANDIDATE"};
    if (given_min_level(record)) flags.push_back("LEVEL_GATE_VERIFIED");
    flags.insert(flags.end(), extra.begin(), extra.end());
    return flags;
}

WireFields quest_fields(const char* action, QuestId qid, const CatalogRecord& record) {
    WireFields f;
    f.action = action;
    f.quest_id = std::int64_t{qid};
    f.name = record.name.empty() ? "Quest " + std::to_string(qid) : record.name;
    f.level_gate = number(given_min_level(record));
    f.prerequisites = record.prereqs;
    return f;
}

// Flags are taken by value because the unknown-location branch adds one of its own; the caller's
// base list must stay unchanged for the quest's other rows.
WireFields side_row(const char* action, const char* reason, QuestId qid, const CatalogRecord& record,
                    const std::optional<CanonicalEndpoint>& side, std::vector<std::string> flags) {
    WireFields f = quest_fields(action, qid, record);
    f.reason = reason;
    if (side) {
        f.map_id = number(side->mapID);
        f.x = number(side->x);
        f.y = number(side->y);
        f.pins = {{f.map_id, f.x, f.y}};
        f.entity = side->entity;
        f.target = side->name;
        f.confidence = wire_confidence(side->confidence);
    } else {
        f.confidence = "UNKNOWN";
        flags.push_back("OBJECTIVE_LOCATION_UNKNOWN");
    }
    f.flags = std::move(flags);
    return f;
}

}  // namespace

// Matching ignores case, and an absent or unrecognised grade falls to LOW, never to UNKNOWN.
// "user_approved" gives MEDIUM, "candidate" gives LOW.
std::string wire_confidence(const std::optional<std::string>& grade) {
    if (!grade) return "LOW";
    const std::string g = unicode::upper(*grade);
    if (g == "HIGH" || g == "MEDIUM" || g == "LOW" || g == "UNKNOWN") return g;
    if (g == "CANDIDATE") return "LOW";
    if (g == "USER_APPROVED") return "MEDIUM";
    return "LOW";
}

// The order is fixed: pickup, objectives, turn-in. Three objectives give five rows; none still
// gives three, because a placeholder objective row stands in. Both sides pass through usable_side
// here, so callers may hand in unchecked endpoints.
std::vector<std::string> quest_rows(QuestId qid, const CatalogRecord& record, const EndpointPair& sides,
                                    const std::vector<std::string>& flags_extra,
                                    const std::optional<std::vector<ObjectivePoint>>& objectives) {
    const std::vector<std::string> base = base_flags(record, flags_extra);
    std::vector<std::string> rows;
    rows.push_back(wire_line(side_row("PICKUP", "quest pickup", qid, record, usable_side(sides.pickup), base)));

    if (!objectives || objectives->empty()) {
        WireFields f = quest_fields("OBJECTIVE", qid, record);
        f.confidence = "UNKNOWN";
        f.reason = "complete quest objective";
        f.flags = base;
        f.flags.push_back("OBJECTIVE_LOCATION_UNKNOWN");
        // An engaged but empty list means a correction exists that names no points, so the
        // placeholder is marked as reviewed; with no list at all the flag is left off.
        if (objectives) f.flags.push_back("USER_REVIEWED");
        rows.push_back(wire_line(f));
    } else {
        for (std::size_t i = 0; i < objectives->size(); ++i) {
            const ObjectivePoint& point = (*objectives)[i];
            WireFields f = quest_fields("OBJECTIVE", qid, record);
            f.objective_index = static_cast<std::int64_t>(i + 1);
            const std::string desc = unicode::trim(point.desc);
            f.reason = desc.empty() ? "objective " + std::to_string(i + 1) : desc;
            f.flags = base;
            // The presence test must come first, since the range checks dereference x and y. A
            // point that fails keeps its row, index and description but loses its map and
            // coordinates.
            const bool located = point.has_coords() && is_map_fraction(*point.x) && is_map_fraction(*point.y);
            if (located) {
                f.map_id = number(point.mapID);
                f.x = number(point.x);
                f.y = number(point.y);
                f.pins = {{f.map_id, f.x, f.y}};
                f.confidence = wire_confidence(point.confidence);
            } else {
                f.confidence = "UNKNOWN";
                f.flags.push_back("OBJECTIVE_LOCATION_UNKNOWN");
            }
            f.flags.push_back("USER_REVIEWED");
            rows.push_back(wire_line(f));
        }
    }

    rows.push_back(wire_line(
        side_row("TURNIN", "quest lifecycle completion", qid, record, usable_side(sides.turnin), base)));
    return rows;
}

RouteMeta build_route_meta(const RouteDraft& route, const PersonalProfile& profile,
                           const std::vector<std::int64_t>& zone_map_ids) {
    RouteMeta meta;
    meta.name = route_display_name(route.name, route.level_start, route.level_end);
    meta.faction = profile.faction;
    const std::string race_title = token_title(profile.race);
    const std::string class_title = token_title(profile.klass);
    std::string enabled;
    // Empty parts are skipped without leaving double spaces: faction "Alliance", race "HUMAN" and
    // no class give "Alliance Human". If all three are empty, enabled_for stays unset.
    for (const std::string* part : {&profile.faction, &race_title, &class_title}) {
        if (part->empty()) continue;
        if (!enabled.empty()) enabled += " ";
        enabled += *part;
    }
    if (!enabled.empty()) meta.enabled_for = enabled;
    // Trimming removes the joining space when race or class is empty, so a profile with neither
    // leaves default_for unset instead of holding a lone blank.
    const std::string default_for = unicode::trim(race_title + " " + class_title);
    if (!default_for.empty()) meta.default_for = default_for;
    meta.level_min = route.level_start;
    meta.level_max = route.level_end;
    meta.zone_map_ids = zone_map_ids;
    meta.user_profile_id = profile.profile_id;
    meta.user_route_id = route.route_id;
    meta.user_race = profile.race;
    meta.user_class = profile.klass;
    return meta;
}

CompiledRoute compile_route(const RouteDraft& route, const PersonalProfile& profile, const GameDataSnapshot& game,
                            const EndpointResolver& resolver) {
    // A stored level that could not be read loads as 0.
    if (route.level_start <= 0 || route.level_end <= 0)
        throw RouteCompileError("route " + route.route_id + " has no level range");
    CompiledRoute compiled;
    std::set<std::int64_t> zones;
    // Map of the latest located pickup. Quests without one leave it alone, so pickups on maps 10,
    // none, 10, 12 produce a single travel row, before the fourth quest.
    std::optional<std::int64_t> remembered_map;
    for (QuestId qid : quest_ids(route)) {
        const CatalogRecord* record = game.quest(qid);
        // A quest missing from the catalog keeps its place as a NOTE row and is listed in unknown;
        // it adds no zone and does not affect travel.
        if (!record) {
            compiled.unknown.push_back(qid);
            WireFields note;
            note.action = "NOTE";
            note.name = "Quest " + std::to_string(qid);
            note.confidence = "UNKNOWN";
            note.reason = "quest facts unavailable in the catalog";
            compiled.lines.push_back(wire_line(note));
            continue;
        }
        EndpointPair sides;
        std::optional<std::vector<ObjectivePoint>> objectives;
        // Without a resolver the objectives stay absent, so quest_rows writes its placeholder
        // objective row.
        if (resolver) {
            EffectiveEndpoints effective = resolver(qid);
            sides.pickup = effective.pickup;
            sides.turnin = effective.turnin;
            objectives = effective.objectives;
        } else {
            sides = game.endpoint(qid);
        }
        const std::optional<CanonicalEndpoint> pickup = usable_side(sides.pickup);
        const std::optional<std::int64_t> pickup_map = pickup ? pickup->mapID : std::nullopt;
        // Only pickups feed the zone list; a turn-in on another map adds neither a zone nor a
        // travel row.
        if (pickup_map) zones.insert(*pickup_map);
        // The first located pickup has nothing to compare with, so a route never opens with a
        // travel row. This must run before the quest's own rows are added and before
        // remembered_map moves on.
        if (pickup_map && remembered_map && *pickup_map != *remembered_map) {
            WireFields travel;
            travel.action = "TRAVEL";
            const std::string zone = game.map_name(*pickup_map);
            travel.name = zone.empty() ? "map " + std::to_string(*pickup_map) : zone;
            travel.map_id = *pickup_map;
            travel.x = number(pickup->x);
            travel.y = number(pickup->y);
            travel.confidence = wire_confidence(pickup->confidence);
            travel.reason = "travel to next quest hub";
            travel.flags = {"CUSTOM_ROUTE"};
            compiled.lines.push_back(wire_line(travel));
        }
        for (auto& row : quest_rows(qid, *record, sides, {"CUSTOM_ROUTE"}, objectives))
            compiled.lines.push_back(std::move(row));
        if (pickup_map) remembered_map = pickup_map;
    }
    // The set has already removed repeats and sorted the ids, so the zone list is ascending, not
    // in visiting order.
    compiled.zone_map_ids.assign(zones.begin(), zones.end());
    compiled.meta = build_route_meta(route, profile, compiled.zone_map_ids);
    for (std::size_t i = 0; i < compiled.lines.size(); ++i) {
        if (i) compiled.payload.push_back('\n');
        compiled.payload += compiled.lines[i];
    }
    return compiled;
}

}  // namespace helmdeck
