/*
 * Prepares a route for display: table rows, numbered map points, the map to open and the details
 * of a single quest. Names, zones and levels come from the catalogue, while pickup and turn-in
 * places come through the sides lookup supplied by the caller. Table rows and map points number
 * quests by their position in the draft, so the two can be matched. Quests missing from the
 * catalogue still appear, with fallback names.
 */
#include "helmdeck/routeview/route_view.hpp"

#include <cstdio>

#include "helmdeck/gamedata/endpoint_location.hpp"
#include "helmdeck/maps/zone_tables.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

// Returns null for an unknown id; otherwise the pointer refers into the snapshot's catalogue and
// must not outlive it.
const CatalogRecord* record_of(const GameDataSnapshot& game, QuestId qid) {
    const auto it = game.catalog.find(qid);
    return it == game.catalog.end() ? nullptr : &it->second;
}

void set_optional(TableRow& row, const char* key, const std::optional<std::int64_t>& value) {
    if (value) row.set(key, *value);
}

// Always shows three places, so 0.5 becomes "0.500"; snprintf cuts off longer text at the buffer
// size.
std::string three_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The start zone of a race.
std::int64_t race_start_map(const std::string& race) {
    static const std::pair<const char*, std::int64_t> table[] = {
        {"TAUREN", 1412}, {"ORC", 1411},   {"TROLL", 1411}, {"UNDEAD", 1420},
        {"HUMAN", 1429},  {"DWARF", 1426}, {"GNOME", 1426}, {"NIGHTELF", 1438},
    };
    for (const auto& [token, map_id] : table)
        if (race == token) return map_id;
    // An unknown or empty race falls back to the same map as TAUREN.
    return 1412;
}

}  // namespace

std::string route_quest_name(const GameDataSnapshot& game, QuestId qid) {
    if (const CatalogRecord* record = record_of(game, qid); record && !record->name.empty()) return record->name;
    return "Quest " + std::to_string(qid);
}

std::vector<TableRow> route_table_rows(const RouteDraft& route, const GameDataSnapshot& game,
                                       const SidesLookup& sides) {
    std::vector<TableRow> rows;
    rows.reserve(route.quests.size());
    long long n = 0;
    for (const QuestRow& quest : route.quests) {
        TableRow row;
        row.set("id", quest.qid);
        row.set("n", ++n);
        row.set("name", route_quest_name(game, quest.qid));
        const CatalogRecord* record = record_of(game, quest.qid);
        // Without a record the zone is empty text and the number cells stay unset.
        row.set("zone", record ? game.zone_name(*record) : std::string());
        if (record) {
            set_optional(row, "minLevel", record->minLevel);
            set_optional(row, "questLevel", record->questLevel);
            set_optional(row, "xp", record->rewardXP);
        }
        const EndpointPair pair = sides(quest.qid);
        // Both ends need a location for the check mark; a quest with only a pickup shows "!".
        row.set("state", has_location(pair.pickup) && has_location(pair.turnin) ? "\u2713" : "!");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<RoutePoint> route_points(const RouteDraft& route, const GameDataSnapshot& game, const SidesLookup& sides) {
    std::vector<RoutePoint> points;
    long long n = 0;
    for (const QuestRow& quest : route.quests) {
        // Counted before the locations are tested, so a quest without a point still uses up its
        // number: if the second of three has none, the points carry 1 and 3.
        ++n;
        const EndpointPair pair = sides(quest.qid);
        const std::string name = route_quest_name(game, quest.qid);
        // The list holds pointers into the local pair, which avoids copying the endpoints; pair
        // must therefore outlive this loop.
        for (const auto& [kind, side] : {std::pair{"pickup", &pair.pickup}, std::pair{"turnin", &pair.turnin}}) {
            const auto point = valid_map_point(*side);
            if (!point) continue;
            // Reading the endpoint's name relies on valid_map_point having returned a point, which
            // rules out an absent side.
            points.push_back({kind, point->x, point->y, name + " \u2014 " + (*side)->name, n, point->map_id});
        }
    }
    return points;
}

std::optional<std::int64_t> route_map_id(const RouteDraft& route, const SidesLookup& sides) {
    // Searches from the end, so the map follows the last quest with a usable pickup; turn-ins are
    // not considered.
    for (auto it = route.quests.rbegin(); it != route.quests.rend(); ++it)
        if (const auto point = valid_map_point(sides(it->qid).pickup)) return point->map_id;
    return std::nullopt;
}

std::int64_t default_route_map(const PersonalProfile* profile, const std::function<bool(std::int64_t)>& has_artwork) {
    if (!profile) return race_start_map({});
    std::vector<std::string> wanted;
    // Trimming and case folding let " Durotar " match "durotar"; names that end up empty are
    // dropped.
    for (const std::string& zone : profile->preferred_zones)
        if (const std::string folded = unicode::casefold(unicode::trim(zone)); !folded.empty()) wanted.push_back(folded);
    // The table is the outer loop, so among several preferred zones the one listed first in
    // ZONE_FOLDERS wins, whatever the profile's order.
    for (const ZoneFolder& zone : ZONE_FOLDERS) {
        const std::string name = unicode::casefold(zone.name);
        // Artwork is checked only after a name matches; a preferred zone without artwork is passed
        // over and the search goes on.
        for (const std::string& w : wanted)
            if (w == name && has_artwork(zone.map_id)) return zone.map_id;
    }
    return race_start_map(profile->race);
}

QuestView quest_view(QuestId qid, const GameDataSnapshot& game, const SidesLookup& sides, const Translator& tr) {
    QuestView view;
    const CatalogRecord* record = record_of(game, qid);
    // The fallback omits the id, unlike route_quest_name, because the next line appends it: "Quest
    // (QID 123)".
    const std::string name = record && !record->name.empty() ? record->name : "Quest";
    view.lines.push_back(name + "  (QID " + std::to_string(qid) + ")");
    const EndpointPair pair = sides(qid);
    for (const auto& [kind, key, side] : {std::tuple{"pickup", "rb.marker_pickup", &pair.pickup},
                                          std::tuple{"turnin", "rb.marker_turnin", &pair.turnin}}) {
        const std::string label = tr.tr(key);
        const auto point = valid_map_point(*side);
        // An unknown place still adds its line, so the view always has three: the title, the
        // pickup and the turn-in.
        if (!point) {
            view.lines.push_back(label + ": " + tr.tr("rb.unknown_location"));
            continue;
        }
        const CanonicalEndpoint& end = **side;
        view.lines.push_back(label + ": " + (end.name.empty() ? std::string("?") : end.name) + "  map " +
                             std::to_string(point->map_id) + "  (" + three_decimals(point->x) + ", " +
                             three_decimals(point->y) + ")  [" + end.confidence + "]");
        // The number is 0 here, where route_points passes the quest's position, since this view is
        // not tied to a route.
        view.points.push_back({kind, point->x, point->y, label, 0, point->map_id});
        // The pickup is handled first, so its map wins; the turn-in's map is used only when the
        // pickup has no point.
        if (!view.map_id) view.map_id = point->map_id;
    }
    return view;
}

}  // namespace helmdeck
