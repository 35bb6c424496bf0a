#pragma once
// What the route pages show of one route draft, without widgets: the rows
// of the route table, the markers of the route map and which map to show,
// and the info lines and markers of one selected quest. The effective
// endpoints come in through a lookup (the hub's correction service gives
// the player's approved points over the canonical ones).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"

namespace helmdeck {

// The effective pickup and turn-in of a quest.
using SidesLookup = std::function<EndpointPair(QuestId qid)>;

// The catalogue name of a quest, else "Quest <id>".
std::string route_quest_name(const GameDataSnapshot& game, QuestId qid);

// One row per quest in route order: id, n (position from 1), name, zone,
// minLevel, questLevel, xp (absent values left out) and state: "✓" when
// both effective sides have a location, else "!".
std::vector<TableRow> route_table_rows(const RouteDraft& route, const GameDataSnapshot& game,
                                       const SidesLookup& sides);

// A point of the route map (the GUI turns it into a map marker).
struct RoutePoint {
    std::string kind;  // "pickup" or "turnin"
    double x = 0, y = 0;
    std::string label;
    long long order = 0;  // the quest's position from 1
    std::int64_t map_id = 0;
    bool operator==(const RoutePoint&) const = default;
};

// One point per located pickup and turn-in of every route quest, labelled
// "<quest name> — <endpoint name>".
std::vector<RoutePoint> route_points(const RouteDraft& route, const GameDataSnapshot& game, const SidesLookup& sides);

// The map the route map shows: the pickup map of the last route quest whose
// effective pickup is located; nothing when none is.
std::optional<std::int64_t> route_map_id(const RouteDraft& route, const SidesLookup& sides);

// The map shown for a route without located pickups: the first zone of the
// zone table whose name equals (ignoring case) one of the profile's trimmed
// preferred zones and that has artwork; else the start zone of the
// profile's race (Mulgore for any other race or no profile).
std::int64_t default_route_map(const PersonalProfile* profile, const std::function<bool(std::int64_t)>& has_artwork);

// The selected quest: its info lines, the markers of its located sides
// (labelled with the side's name) and the map to show (the pickup's, else
// the turn-in's; nothing when neither side is located).
struct QuestView {
    std::vector<std::string> lines;
    std::vector<RoutePoint> points;
    std::optional<std::int64_t> map_id;
};
QuestView quest_view(QuestId qid, const GameDataSnapshot& game, const SidesLookup& sides, const Translator& tr);

}  // namespace helmdeck
