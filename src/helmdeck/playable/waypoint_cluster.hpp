#pragma once
// How the playable export picks a place per quest and role: evidence points
// as plain point records, clusters of points that stand for one place
// (single linkage within the export's tolerance, on one map), their ranking,
// and the waypoint made from a cluster.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/verification/evidence/evidence_point.hpp"

namespace helmdeck::playable {

struct ExportPoint {
    std::string provider;
    std::string family;
    std::string revision;
    std::string fileSha;
    std::optional<std::string> entityKind;
    std::optional<std::int64_t> entityId;
    std::optional<std::string> entityName;
    std::optional<std::int64_t> uiMapID;  // positive, or none
    std::optional<double> x;
    std::optional<double> y;
    bool approx = false;
    bool mapUnresolved = false;
    // Fallback points only.
    OrderedJson objectiveIndex;
    OrderedJson provenance;
    std::optional<std::string> fallbackOrigin;
    bool fallback = false;

    bool placeable() const;
};

using Cluster = std::vector<ExportPoint>;

// The points of one role of one quest, in order: a position outside 0..1
// (or not finite) loses its place and map; a map id of 0 or below is none.
std::vector<ExportPoint> ev_points(const std::vector<verification::EvidencePoint>& points);
// The same for opted-in fallback candidates.
ExportPoint from_fallback(const coordfallback::ExportPoint& point);

// Connected groups of placeable points within POS_TOL on one map, in the
// order of their first point; points within a cluster in input order.
std::vector<Cluster> cluster_pts(const std::vector<ExportPoint>& points);

// Best first by (client point, distinct families, a named point, size),
// each descending; ties keep their order.
std::vector<Cluster> rank_clusters(std::vector<Cluster> clusters);

struct WaypointSource {
    std::string provider;
    std::string family;
    std::string revision;
    std::string sha256;
    std::string license;
    OrderedJson to_json() const;
};
WaypointSource src(const ExportPoint& point);

// "START_NPC" … "END_AREA" for the two endpoint roles; "OBJECTIVE_AREA".
std::string position_kind(const std::string& role, const std::string& subtype);

struct PlayableWaypoint {
    std::int64_t questID = 0;
    std::string positionKind;
    std::string subtype;
    std::optional<std::int64_t> entityId;
    std::optional<std::string> entityName;
    std::optional<std::int64_t> uiMapID;
    std::optional<double> x;
    std::optional<double> y;
    bool approx = false;
    bool soft = false;
    std::optional<std::int64_t> objectiveIndex;
    std::string confidence;
    int preference = 0;
    std::vector<WaypointSource> sources;

    OrderedJson to_json() const;
};

// role: "START", "END" or "OBJECTIVE_AREA".
PlayableWaypoint waypoint(std::int64_t quest_id, const std::string& role, const Cluster& cluster, int preference,
                          std::optional<std::int64_t> objective_index);

// What the fallback setting chooses: false (off), the records themselves, a
// file to read, or none ("coord_fallback.json" in the folder).
using FallbackChoice = std::variant<std::monostate, bool, OrderedJson, std::filesystem::path>;
OrderedJson load_fallback_records(const FallbackChoice& fallback, const std::filesystem::path& folder);

}  // namespace helmdeck::playable
