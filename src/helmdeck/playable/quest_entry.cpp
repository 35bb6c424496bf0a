/*
 * Builds the export document for one quest from QuestHelper entries, evidence points and opted-in
 * fallback points. Points are clustered and ranked, and the leading clusters become waypoints,
 * appended in the order QuestHelper, START, END, objective areas. That order matters, because a
 * waypoint made from a cluster takes the current length of the list as its preference. Fallback
 * points step in where a role has no evidence cluster, or where an endpoint's two leading clusters
 * tie. The finished list then decides the guidance entry, the best confidence and the shared
 * counters.
 */
#include "helmdeck/playable/quest_entry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::playable {

namespace {

using verification::QuestEvidence;
using Stats = ExportStats;

// An empty optional becomes JSON null rather than a missing key, so entries keep the same set of
// keys.
template <class T>
OrderedJson optional_json(const std::optional<T>& v) {
    return v ? OrderedJson(*v) : OrderedJson();
}

// Distinct families, so ten points of one family still count as one voice when contests are
// judged.
std::set<std::string> families_of(const Cluster& c) {
    std::set<std::string> f;
    for (const auto& p : c) f.insert(p.family);
    return f;
}

// Reads the keys without looking them up first, so a waypoint must carry "uiMapID" and "x" even
// when they are null. "y" needs no test, as the waypoints built here set x and y together.
bool spatial(const OrderedJson& w) { return !w["uiMapID"].is_null() && !w["x"].is_null(); }

// Shortens a losing cluster to one record. The id comes from the first point with a non-zero
// entity id, the position from the cluster's first point, so the two can stem from different
// points. The cluster must not be empty.
OrderedJson alternative(const Cluster& c, bool with_kind) {
    const ExportPoint* named = nullptr;
    for (const auto& p : c)
        if (p.entityId && *p.entityId != 0) {
            named = &p;
            break;
        }
    const auto& first = c.front();
    OrderedJson out = OrderedJson::object();
    out["entityId"] = named ? OrderedJson(*named->entityId) : OrderedJson();
    if (with_kind) out["entityKind"] = named ? optional_json(named->entityKind) : OrderedJson();
    out["uiMapID"] = optional_json(first.uiMapID);
    out["x"] = optional_json(first.x);
    out["y"] = optional_json(first.y);
    out["families"] = families_of(c);
    return out;
}

// Takes the half-open range from..to, clipped to the list: 1..4 of six clusters gives indexes 1, 2
// and 3, and of a single cluster gives an empty array.
OrderedJson alternatives(const std::vector<Cluster>& clusters, std::size_t from, std::size_t to, bool with_kind) {
    OrderedJson out = OrderedJson::array();
    for (std::size_t i = from; i < clusters.size() && i < to; ++i) out.push_back(alternative(clusters[i], with_kind));
    return out;
}

// One coordinate or map id of a QuestHelper entry as a number.
double number_of(const Json& value, std::int64_t qid, std::size_t index, const char* field) {
    // Strings are accepted as well, with spaces around them: " 52.3 " reads as 52.3. The number
    // must fill the rest of the string, so "52,3" or a blank string ends in the exception, which
    // stops the export instead of dropping the entry.
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        std::size_t a = 0, b = s.size();
        while (a < b && s[a] == ' ') ++a;
        while (b > a && s[b - 1] == ' ') --b;
        double out = 0;
        auto [end, ec] = std::from_chars(s.data() + a, s.data() + b, out);
        if (ec == std::errc() && end == s.data() + b && a < b) return out;
    }
    throw ExportInputError("QuestHelper entry " + std::to_string(index) + " of quest " + std::to_string(qid) + ": " +
                           field + " is not a number");
}

// A missing or wrongly typed level of the import (records, quest, waypoints) gives an empty array.
// Within the list, an entry lacking a map id or coordinate is skipped, whereas one holding a
// non-numeric value throws.
OrderedJson quest_helper_waypoints(std::int64_t qid, const T119Import& t119) {
    OrderedJson out = OrderedJson::array();
    if (!t119.records.is_object()) return out;
    auto rec = t119.records.find(std::to_string(qid));
    if (rec == t119.records.end() || !rec->is_object()) return out;
    auto wps = rec->find("waypoints");
    if (wps == rec->end() || !wps->is_array()) return out;
    std::size_t index = 0;
    for (const auto& e : *wps) {
        // Counted before the skips below, so the index in an error message is the entry's position
        // in the source list.
        const std::size_t i = index++;
        if (!e.is_object()) continue;
        auto field = [&](const char* k) -> const Json* {
            auto it = e.find(k);
            return it == e.end() || it->is_null() ? nullptr : &*it;
        };
        const Json *map = field("mapID"), *jx = field("x"), *jy = field("y");
        if (!map || !jx || !jy) continue;
        const double map_value = number_of(*map, qid, i, "mapID");
        double x = number_of(*jx, qid, i, "x"), y = number_of(*jy, qid, i, "y");
        // from_chars also parses "inf" and "nan", so the map id needs its own test. Coordinates of
        // that sort fall out at the range check below.
        if (!std::isfinite(map_value)) throw ExportInputError("QuestHelper entry " + std::to_string(i) + " of quest " +
                                                              std::to_string(qid) + ": mapID is not a number");
        // Tells percent from fractions. One value above 1.5 is enough to scale both, since a
        // percent pair may hold a small number: (0.9, 45) becomes (0.009, 0.45). A pair such as
        // (1.2, 0.5) is left unscaled and then dropped as out of range.
        if (x > 1.5 || y > 1.5) {
            x = x / 100.0;
            y = y / 100.0;
        }
        // Written as a negated "inside" test because comparisons with NaN are false, so NaN is
        // skipped too.
        if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) continue;
        auto text_or = [&](const char* k, const char* fallback) {
            const Json* v = field(k);
            return v && v->is_string() ? OrderedJson(v->get<std::string>()) : OrderedJson(fallback);
        };
        // The round trip through text turns a Json value into an OrderedJson one and keeps its
        // type, whether number, string or object.
        auto plain = [&](const char* k) { return field(k) ? OrderedJson::parse(field(k)->dump()) : OrderedJson(); };
        // A fraction is cut off, so 1453.7 gives 1453. With no result the entry stays in the list
        // with a null map and does not count as spatial.
        const auto map_id = int64_from_real(map_value, RealFraction::truncated);
        out.push_back(OrderedJson{
            {"questID", qid},
            {"positionKind", text_or("positionKind", "QUEST_HELPER_WAYPOINT")},
            {"subtype", text_or("subtype", "AREA")},
            {"entityId", plain("entityId")},
            {"entityName", plain("entityName")},
            {"uiMapID", optional_json(map_id)},
            {"x", x},
            {"y", y},
            {"approx", false},
            {"soft", false},
            {"objectiveIndex", plain("objectiveIndex")},
            {"confidence", "CLIENT_CONFIRMED"},
            {"preference", 0},
            {"sources", OrderedJson::array({OrderedJson{{"provider", "t119"},
                                                        {"family", "client"},
                                                        {"revision", t119.build.value_or("unknown")},
                                                        {"sha256", ""},
                                                        {"license", license_for_provider("t119")}}})},
        });
    }
    return out;
}

// Brings opted-in candidates into the same point type as evidence, so both go through the same
// clustering and ranking.
std::vector<ExportPoint> fallback_points(const OrderedJson& records, std::int64_t qid, const char* role) {
    std::vector<ExportPoint> out;
    for (const auto& p : coordfallback::opted_points(records, qid, role)) out.push_back(from_fallback(p));
    return out;
}

// The start or end waypoint of one quest, and its conflict entry.
void emit_role(std::int64_t qid, const std::string& role, const std::vector<ExportPoint>& points,
               const std::vector<ExportPoint>& opted, OrderedJson& waypoints, OrderedJson& conflicts, Stats& stats,
               bool& used_fallback) {
    const auto clusters = rank_clusters(cluster_pts(points));
    // A contest means the two leading clusters are backed by equally many families: two against
    // two is contested, two against one is not. Clusters below the second play no part.
    const bool contested = clusters.size() >= 2 && families_of(clusters[0]).size() == families_of(clusters[1]).size();
    std::vector<Cluster> fb;
    // Uncontested evidence is never displaced by an opt-in. The list can still come out empty when
    // no opted point is placeable, and the evidence then stands.
    if (!opted.empty() && (clusters.empty() || contested)) fb = rank_clusters(cluster_pts(opted));
    if (clusters.empty() && fb.empty()) return;
    const bool resolved = contested && !fb.empty();
    // One of the two lists has an entry here, because the case of both being empty has already
    // returned.
    const Cluster& best = fb.empty() ? clusters[0] : fb[0];
    OrderedJson alts = OrderedJson::array();
    // When a fallback wins, the evidence leader has lost too, so evidence is listed from index 0,
    // behind the fallback runners-up. Two fallback and two evidence clusters give 1 + 2 = 3
    // alternatives; the most possible is 3 + 4 = 7.
    if (!fb.empty()) {
        alts = alternatives(fb, 1, 4, true);
        for (auto& a : alternatives(clusters, 0, 4, true)) alts.push_back(a);
    } else {
        alts = alternatives(clusters, 1, 4, true);
    }
    // The list length before the append is the preference: after two QuestHelper entries, START
    // gets 2.
    OrderedJson w = waypoint(qid, role, best, static_cast<int>(waypoints.size()), std::nullopt).to_json();
    if (!fb.empty()) {
        w["fallback"] = true;
        w["fallbackOptIn"] = true;
        ++stats.fallbackApplied;
        used_fallback = true;
    }
    if (resolved) {
        w["resolvedConflict"] = "USER_OPTIN";
        w["conflictResolved"] = "alternative cluster(s) resolved by owner opt-in";
        ++stats.fallbackResolvedConflicts;
    } else if (contested) {
        w["conflictNote"] = "alternative cluster(s) disagree";
    }
    // A fallback that merely fills a gap records no conflict. For a resolved contest the entries
    // are copied before "entityKind" is erased, since the waypoint's own alternatives keep it.
    if (contested) {
        OrderedJson entry_alts = OrderedJson::array();
        if (resolved) {
            for (auto a : alts) {
                a.erase("entityKind");
                entry_alts.push_back(std::move(a));
            }
        } else {
            entry_alts = alternatives(clusters, 1, 4, false);
        }
        conflicts.push_back(OrderedJson{{"field", role},
                                        {"resolvedBy", resolved ? OrderedJson("USER_OPTIN") : OrderedJson()},
                                        {"alternatives", entry_alts}});
    }
    w["alternatives"] = alts;
    waypoints.push_back(std::move(w));
}

// Points from ev_points leave objectiveIndex null, so an index can come from fallback points
// alone. The first usable one in cluster order wins.
std::optional<std::int64_t> first_objective_index(const Cluster& c) {
    for (const auto& p : c)
        if (auto v = int64_from_json(Json::parse(p.objectiveIndex.dump()), JsonReals::refused)) return v;
    return std::nullopt;
}

}  // namespace

// The record, the import and the fallback records are dereferenced unchecked and must be set.
// Without evidence the three point lists stay empty, and the quest still gets an entry.
OrderedJson quest_entry(std::int64_t qid, const QuestContext& q, Stats& stats, OrderedJson& conflict_queue) {
    const auto gate = profile_gate(*q.record, q.overlay);
    std::vector<ExportPoint> start, end, objectives;
    if (q.evidence) {
        start = ev_points(q.evidence->start);
        end = ev_points(q.evidence->end);
        objectives = ev_points(q.evidence->objectives);
    }
    OrderedJson waypoints = quest_helper_waypoints(qid, *q.t119);
    OrderedJson conflicts = OrderedJson::array();
    bool used_fallback = false;
    emit_role(qid, "START", start, fallback_points(*q.fallback, qid, "START"), waypoints, conflicts, stats, used_fallback);
    emit_role(qid, "END", end, fallback_points(*q.fallback, qid, "END"), waypoints, conflicts, stats, used_fallback);

    // Several clusters are no contest here: an objective may have several areas, so the best four
    // become waypoints of their own.
    const auto objective_clusters = rank_clusters(cluster_pts(objectives));
    for (std::size_t i = 0; i < objective_clusters.size() && i < 4; ++i)
        waypoints.push_back(waypoint(qid, "OBJECTIVE_AREA", objective_clusters[i], static_cast<int>(waypoints.size()),
                                     first_objective_index(objective_clusters[i]))
                                .to_json());
    // Fallback areas replace missing evidence and are not mixed with it. fallbackApplied grows per
    // waypoint, while the flag lets fallbackQuests grow once per quest.
    if (objective_clusters.empty()) {
        const auto fb = rank_clusters(cluster_pts(fallback_points(*q.fallback, qid, "OBJECTIVE")));
        for (std::size_t i = 0; i < fb.size() && i < 4; ++i) {
            auto w = waypoint(qid, "OBJECTIVE_AREA", fb[i], static_cast<int>(waypoints.size()),
                              first_objective_index(fb[i]))
                         .to_json();
            w["fallback"] = true;
            w["fallbackOptIn"] = true;
            ++stats.fallbackApplied;
            used_fallback = true;
            waypoints.push_back(std::move(w));
        }
    }

    // Must run after all sources have been appended, as a single placed waypoint suppresses the
    // guidance.
    const bool any_spatial = std::any_of(waypoints.begin(), waypoints.end(), [](const auto& w) { return spatial(w); });
    OrderedJson guidance;
    if (!any_spatial) {
        ++stats.noSpatialData;
        // The names are joined with a slash, so "a" and "b" read "a/b". These quests count in both
        // noSpatialData and nonspatial, the others in noSpatialData alone.
        if (q.evidence && !q.evidence->nonSpatial.empty()) {
            std::string names;
            for (const auto& f : q.evidence->nonSpatial) names += (names.empty() ? "" : "/") + f;
            guidance = "Quest has no map-pinned objective per " + names + " — follow quest text.";
            ++stats.nonspatial;
        } else {
            guidance = "No verified or reference location data — follow quest text.";
        }
        // Carries the null map and position keys that spatial() reads in the confidence search
        // below.
        waypoints.push_back(OrderedJson{{"questID", qid},
                                        {"positionKind", "NONSPATIAL_GUIDANCE"},
                                        {"subtype", nullptr},
                                        {"entityId", nullptr},
                                        {"entityName", nullptr},
                                        {"uiMapID", nullptr},
                                        {"x", nullptr},
                                        {"y", nullptr},
                                        {"approx", true},
                                        {"soft", true},
                                        {"objectiveIndex", nullptr},
                                        {"confidence", "MISSING"},
                                        {"preference", waypoints.size()},
                                        {"guidance", guidance},
                                        {"sources", OrderedJson::array()}});
    }

    // Levels are tried from strongest to weakest and the first one held by a spatial waypoint
    // wins. A confirmed waypoint without a map therefore does not lift the quest above "MISSING".
    std::string best = "MISSING";
    for (const char* level : {"CLIENT_CONFIRMED", "CROSS_FAMILY_CORROBORATED", "SOURCE_REFERENCE"}) {
        if (std::any_of(waypoints.begin(), waypoints.end(),
                        [&](const auto& w) { return spatial(w) && w["confidence"] == level; })) {
            best = level;
            break;
        }
    }
    stats.waypointConfidence[best] = stats.waypointConfidence.value(best, 0) + 1;
    if (any_spatial) ++stats.usable;
    if (best == "CLIENT_CONFIRMED" || best == "CROSS_FAMILY_CORROBORATED") ++stats.verified;
    if (used_fallback) ++stats.fallbackQuests;
    // One open conflict marks the quest as conflicted, but resolved ones are queued as well: START
    // resolved and END open adds 1 to the counter and one queue entry with both.
    if (std::any_of(conflicts.begin(), conflicts.end(), [](const auto& c) { return c["resolvedBy"].is_null(); }))
        ++stats.conflicted;
    if (!conflicts.empty())
        conflict_queue.push_back(OrderedJson{{"qid", qid}, {"title", q.record->name}, {"conflicts", conflicts}});

    // The status is constant; what varies is the route status, set by the presence of a
    // conditional record, and "gated", set by having prerequisites.
    OrderedJson eligibility{{"status", "eligible"},
                            {"routeStatus", q.conditional ? "SOLO_CONDITIONAL" : "SOLO_ROUTE"},
                            {"conditional", q.conditional ? catalogaudit::to_json(*q.conditional) : OrderedJson()},
                            {"profileCount", gate.count},
                            {"profileMask", gate.mask},
                            {"gated", !q.record->prereqs.empty()}};
    return OrderedJson{{"title", q.record->name},
                       {"level", optional_json(q.record->questLevel)},
                       {"minLevel", optional_json(q.record->minLevel)},
                       {"zoneId", optional_json(q.record->zoneId)},
                       {"eligibility", eligibility},
                       {"bestConfidence", best},
                       {"waypoints", waypoints},
                       {"guidance", guidance}};
}

}  // namespace helmdeck::playable
