/*
 * Turns evidence and fallback points into ranked places and a chosen place into a waypoint. Points
 * are first converted to one common record, in which an unusable position or map id is emptied
 * rather than the point removed. Clustering then leaves out what cannot be placed and links near
 * points on the same map, and ranking puts the strongest cluster first. The waypoint step expects
 * one non-empty cluster and derives confidence, subtype and sources from its points. The functions
 * share no state, so results depend on their arguments, apart from fallback records read from a
 * file.
 */
#include "helmdeck/playable/waypoint_cluster.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "helmdeck/playable/contract/export_contract.hpp"

namespace helmdeck::playable {

namespace {

// The neighbour search in cluster_pts needs a side no smaller than the tolerance; with a larger
// tolerance, near points could lie two cells apart and be missed.
constexpr double CELL = 0.03;  // twice the tolerance: near points lie in neighbouring cells

bool finite_fraction(double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; }

// Union-find with path halving.
struct Links {
    // A root is its own parent, and other entries point to a smaller index, so following parents
    // always ends.
    std::vector<std::size_t> parent;
    explicit Links(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    std::size_t find(std::size_t i) {
        while (parent[i] != i) {
            // Skips to the grandparent and so shortens the path on the way: with 3→2→1→0, find(3)
            // leaves 3 pointing at 1 and returns 0.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    }
    void join(std::size_t a, std::size_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (b < a) std::swap(a, b);
        parent[b] = a;  // the earlier point stays the root
    }
};

// A cell coordinate: the fraction divided by the cell side, cut toward zero.
std::int64_t cell_of(double v) { return static_cast<std::int64_t>(std::trunc(v / CELL)); }

// Goes by provider, not family. This affects ranking alone; waypoint() sets a stricter condition
// for confirmation.
bool is_client(const ExportPoint& p) { return p.provider == "owner_client" || p.provider == "t119"; }

template <class T>
OrderedJson optional_json(const std::optional<T>& v) {
    return v ? OrderedJson(*v) : OrderedJson();
}

}  // namespace

// Requires a map and two finite coordinates but does not check the 0..1 range, which ev_points
// handles for evidence.
bool ExportPoint::placeable() const { return uiMapID && x && y && std::isfinite(*x) && std::isfinite(*y); }

// Gives one output point per input point, in order. Points without a place stay in the list until
// cluster_pts leaves them out.
std::vector<ExportPoint> ev_points(const std::vector<verification::EvidencePoint>& points) {
    std::vector<ExportPoint> out;
    out.reserve(points.size());
    for (const auto& e : points) {
        ExportPoint p;
        p.provider = e.provider;
        p.family = e.family;
        p.revision = e.revision;
        p.fileSha = e.fileSha;
        p.entityKind = e.entityKind;
        p.entityId = e.entityId;
        p.entityName = e.entityName;
        p.uiMapID = e.mapID;
        p.x = e.x;
        p.y = e.y;
        p.approx = e.approx;
        p.mapUnresolved = e.mapUnresolved;
        // One bad coordinate clears both and the map: (0.4, 1.2) leaves no position at all. The
        // limits 0 and 1 themselves are valid.
        if (p.x && p.y && (!finite_fraction(*p.x) || !finite_fraction(*p.y))) {
            p.x.reset();
            p.y.reset();
            p.uiMapID.reset();
        }
        if (p.uiMapID && *p.uiMapID <= 0) p.uiMapID.reset();
        out.push_back(std::move(p));
    }
    return out;
}

ExportPoint from_fallback(const coordfallback::ExportPoint& f) {
    ExportPoint p;
    p.provider = f.provider;
    p.family = f.family;
    p.revision = f.revision;
    p.fileSha = f.fileSha;
    p.entityKind = f.entityKind;
    p.entityId = f.entityId;
    p.entityName = f.entityName;
    // An id of 0 or below stays empty, which makes the point unplaceable, so it never reaches a
    // cluster.
    if (f.uiMapID > 0) p.uiMapID = f.uiMapID;
    p.x = f.x;
    p.y = f.y;
    p.approx = f.approx;
    p.objectiveIndex = f.objectiveIndex;
    p.provenance = f.provenance;
    p.fallbackOrigin = f.fallbackOrigin;
    p.fallback = f.fallback;
    return p;
}

std::vector<Cluster> cluster_pts(const std::vector<ExportPoint>& points) {
    // Pointers into the caller's vector, valid for this call; the clusters returned hold copies.
    std::vector<const ExportPoint*> kept;
    for (const auto& p : points)
        if (p.placeable()) kept.push_back(&p);
    Links links(kept.size());
    // Points bucketed per map and cell; each point is compared with its own
    // and the eight neighbouring cells, each pair once (the later point looks
    // back at the earlier ones already placed).
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::vector<std::size_t>> cells;
    const double tol2 = POS_TOL * POS_TOL;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& p = *kept[i];
        const auto cx = cell_of(*p.x), cy = cell_of(*p.y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                // The map id is part of the key, so points on different maps are never compared,
                // however close their coordinates.
                auto it = cells.find({*p.uiMapID, cx + dx, cy + dy});
                if (it == cells.end()) continue;
                for (auto j : it->second) {
                    const double ddx = *kept[j]->x - *p.x, ddy = *kept[j]->y - *p.y;
                    // Compares squares, which avoids the root; a distance equal to the tolerance
                    // still links.
                    if (ddx * ddx + ddy * ddy <= tol2) links.join(i, j);
                }
            }
        // Added after the search, so a point does not meet itself and later points find it.
        cells[{*p.uiMapID, cx, cy}].push_back(i);
    }
    std::vector<Cluster> clusters;
    std::map<std::size_t, std::size_t> slot;  // root -> cluster index
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto root = links.find(i);
        // emplace leaves an existing slot alone, so the first point of a group fixes its cluster's
        // index and later ones join it.
        auto [it, fresh] = slot.emplace(root, clusters.size());
        if (fresh) clusters.emplace_back();
        clusters[it->second].push_back(*kept[i]);
    }
    return clusters;
}

// The key compares left to right: a lone client point outranks nine points of three other
// families, and size matters when all else is equal. The stable sort keeps equal clusters in input
// order, so repeated runs choose the same place.
std::vector<Cluster> rank_clusters(std::vector<Cluster> clusters) {
    auto key = [](const Cluster& c) {
        std::set<std::string> families;
        bool client = false, named = false;
        for (const auto& p : c) {
            families.insert(p.family);
            client = client || is_client(p);
            named = named || p.entityId.has_value();
        }
        return std::make_tuple(client, families.size(), named, c.size());
    };
    std::stable_sort(clusters.begin(), clusters.end(), [&](const Cluster& a, const Cluster& b) { return key(a) > key(b); });
    return clusters;
}

OrderedJson WaypointSource::to_json() const {
    return OrderedJson{
        {"provider", provider}, {"family", family}, {"revision", revision}, {"sha256", sha256}, {"license", license}};
}

WaypointSource src(const ExportPoint& p) {
    return {p.provider, p.family, p.revision, p.fileSha, license_for_provider(p.provider)};
}

// Roles other than the two endpoints ignore the subtype.
std::string position_kind(const std::string& role, const std::string& subtype) {
    if (role == "START" || role == "END") return role + "_" + subtype;
    return "OBJECTIVE_AREA";
}

// Missing optionals are written as null, so the keys are present for readers that index them
// directly.
OrderedJson PlayableWaypoint::to_json() const {
    OrderedJson s = OrderedJson::array();
    for (const auto& source : sources) s.push_back(source.to_json());
    return OrderedJson{{"questID", questID},
                       {"positionKind", positionKind},
                       {"subtype", subtype},
                       {"entityId", optional_json(entityId)},
                       {"entityName", optional_json(entityName)},
                       {"uiMapID", optional_json(uiMapID)},
                       {"x", optional_json(x)},
                       {"y", optional_json(y)},
                       {"approx", approx},
                       {"soft", soft},
                       {"objectiveIndex", optional_json(objectiveIndex)},
                       {"confidence", confidence},
                       {"preference", preference},
                       {"sources", s}};
}

PlayableWaypoint waypoint(std::int64_t quest_id, const std::string& role, const Cluster& cluster, int preference,
                          std::optional<std::int64_t> objective_index) {
    PlayableWaypoint w;
    w.questID = quest_id;
    std::set<std::string> families;
    bool confirmed = false;
    const ExportPoint* named = nullptr;
    for (const auto& p : cluster) {
        families.insert(p.family);
        // An "owner_client" point confirms when it has an entity id. Without one, and with a
        // single family, the cluster ranks as client but ends as "SOURCE_REFERENCE".
        if (p.provider == "t119" || (p.provider == "owner_client" && p.entityId)) confirmed = true;
        if (!named && p.entityId) named = &p;
        w.approx = w.approx || p.approx;
    }
    w.confidence = confirmed ? "CLIENT_CONFIRMED"
                   : families.size() >= 2 ? "CROSS_FAMILY_CORROBORATED"
                                          : "SOURCE_REFERENCE";
    // Id, name, map and position are taken from the same point, so the place shown belongs to the
    // entity named.
    const ExportPoint& rep = named ? *named : cluster.front();
    const std::string kind = rep.entityKind.value_or("");
    // A named point of another or no kind becomes "AREA" yet keeps its entity id.
    w.subtype = named && (kind == "NPC" || kind == "OBJECT" || kind == "ITEM") ? kind : "AREA";
    w.positionKind = position_kind(role, w.subtype);
    w.entityId = rep.entityId;
    w.entityName = rep.entityName;
    w.uiMapID = rep.uiMapID;
    w.x = rep.x;
    w.y = rep.y;
    w.soft = role == "OBJECTIVE_AREA";
    w.objectiveIndex = objective_index;
    w.preference = preference;
    // Lists the first six points, while families were counted over all: in a cluster of eight, the
    // second family behind a corroborated confidence may be absent from the sources.
    for (std::size_t i = 0; i < cluster.size() && i < 6; ++i) w.sources.push_back(src(cluster[i]));
    return w;
}

// False gives an empty object and supplied records are returned without touching the disk. True
// behaves like no choice at all: both read the default file in the folder, while a path replaces
// it.
OrderedJson load_fallback_records(const FallbackChoice& fallback, const std::filesystem::path& folder) {
    if (const bool* on = std::get_if<bool>(&fallback); on && !*on) return OrderedJson::object();
    if (const auto* records = std::get_if<OrderedJson>(&fallback)) return *records;
    std::filesystem::path file = folder / coordfallback::FALLBACK_FILE;
    if (const auto* path = std::get_if<std::filesystem::path>(&fallback)) file = *path;
    return coordfallback::load(file).records;
}

}  // namespace helmdeck::playable
