/*
 * Judges one quest's canonical data against the points and facts collected from providers, and
 * renders the results as ordered JSON. An endpoint passes through _canon_point into _role_verdict,
 * which classifies each point with _point_agrees or, when there is no canonical side at all, asks
 * _cluster_agreement for a proposal. Gates and objectives are judged separately. The categories
 * rest on sets of lineage families, so repeated evidence from one family adds no weight. No state
 * is kept between calls.
 */
#include "helmdeck/verification/field_verdicts.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "helmdeck/verification/evidence/evidence_collection.hpp"

namespace helmdeck::verification {

namespace {

std::vector<std::string> sorted(const std::set<std::string>& values) { return {values.begin(), values.end()}; }

OrderedJson strings_json(const std::vector<std::string>& values) {
    OrderedJson out = OrderedJson::array();
    for (const std::string& v : values) out.push_back(v);
    return out;
}

// An absent value becomes a default-constructed OrderedJson, so its key stays in the output
// instead of disappearing.
template <class T>
OrderedJson opt_json(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

// Both ends count as on the map; NaN fails both comparisons and counts as off.
bool on_unit(double v) { return v >= 0.0 && v <= 1.0; }

// The point's map id, none when its position is off the map.
std::optional<std::int64_t> effective_map(const EvidencePoint& p) {
    return position_on_map(p) ? p.mapID : std::nullopt;
}

std::string entity_text(const std::optional<std::string>& kind, std::int64_t id) {
    return kind.value_or("") + ":" + std::to_string(id);
}

}  // namespace

// A missing coordinate does not put a point off the map, so a point that names only a map keeps
// that map for the comparison.
bool position_on_map(const EvidencePoint& point) {
    return (!point.x || on_unit(*point.x)) && (!point.y || on_unit(*point.y));
}

const char* agreement_name(Agreement a) {
    switch (a) {
        case Agreement::agree: return "agree";
        case Agreement::conflict: return "conflict";
        case Agreement::incomparable: return "incomparable";
        case Agreement::entity_only: return "entity_only";
    }
    return "incomparable";
}

// An endpoint whose fields are all empty counts as no endpoint, so _role_verdict reports
// "canonical" as missing and may propose a gap filler, rather than reporting missing coordinates.
std::optional<CanonicalPoint> _canon_point(const std::optional<CanonicalEndpoint>& side) {
    if (!side) return std::nullopt;
    const CanonicalEndpoint& s = *side;
    if (!s.mapID && !s.x && !s.y && s.entity.empty() && s.name.empty() && s.confidence.empty() && s.families.empty())
        return std::nullopt;
    CanonicalPoint p;
    // Splits at the first colon: "kind:12" gives the kind "kind" and hands "12" to quest_id_key,
    // ":12" leaves the kind unset, and a text without a colon sets neither kind nor id.
    if (const std::size_t colon = s.entity.find(':'); colon != std::string::npos) {
        if (colon > 0) p.entityKind = s.entity.substr(0, colon);
        p.entityId = quest_id_key(std::string_view(s.entity).substr(colon + 1));
    }
    p.mapID = s.mapID;
    p.x = s.x;
    p.y = s.y;
    // Two keys with the same root leave that root in the list twice; _role_verdict collapses them
    // in a set before counting.
    for (const std::string& key : s.families) p.families.push_back(canonical_family_root(key));
    p.confidence = s.confidence;
    p.name = s.name;
    return p;
}

// Classifies one point in steps: identity first, then map, then distance. Only a point that names
// the canonical entity can conflict. When either side lacks an id, position alone may give
// agreement, but never a conflict. When both have ids but the kinds differ, the result is
// incomparable whatever the position.
Agreement _point_agrees(const EvidencePoint& point, const CanonicalPoint& canonical) {
    const bool comparable = point.entityId && canonical.entityId;
    const bool same_kind = point.entityKind == canonical.entityKind;
    const bool match = comparable && same_kind && *point.entityId == *canonical.entityId;
    // Another entity of the same kind says nothing about where the canonical one stands, so it is
    // set aside here; _role_verdict checks separately whether the family of ids as a whole misses
    // the canonical one.
    if (comparable && same_kind && !match) return Agreement::incomparable;
    const auto map = effective_map(point);
    if (map && canonical.mapID) {
        if (*map != *canonical.mapID) return match ? Agreement::conflict : Agreement::incomparable;
        // With a coordinate missing on either side, being on the same map is all that can be
        // compared, and it is enough for agreement.
        if (!point.x || !point.y || !canonical.x || !canonical.y)
            return match || !comparable ? Agreement::agree : Agreement::incomparable;
        // With the canonical position at 0.50,0.50 and the same entity, a point at 0.51,0.50
        // (distance 0.01) agrees, one at 0.53,0.50 (0.03) lies between the two limits and is
        // incomparable, and one at 0.60,0.50 (0.10) conflicts.
        const double d = std::hypot(*point.x - *canonical.x, *point.y - *canonical.y);
        if (d <= POS_TOL && (match || !comparable)) return Agreement::agree;
        if (match && d > CONFLICT_DIST) return Agreement::conflict;
        return Agreement::incomparable;
    }
    // Reached when the point's usable map or the canonical map is missing: the shared id is then
    // the only thing confirmed.
    return match ? Agreement::entity_only : Agreement::incomparable;
}

// Sorts the points into grid cells per map and proposes the cell that the largest number of
// distinct families share. Points without a usable map or an x take no part. The bins hold
// pointers into points, which must stay unchanged while this runs.
std::optional<GapProposal> _cluster_agreement(const std::vector<EvidencePoint>& points) {
    struct Bin {
        std::vector<const EvidencePoint*> members;
        std::set<std::string> families;
    };
    std::vector<Bin> bins;
    std::map<std::tuple<std::int64_t, double, double>, std::size_t> index;
    for (const EvidencePoint& p : points) {
        const auto map = effective_map(p);
        if (!map || !p.x) continue;
        const double y = p.y.value_or(0.0);
        // Rounding to steps of POS_TOL makes the cell: x 0.49 gives 32.67 and x 0.50 gives 33.33,
        // so both fall into column 33. A missing y is treated as 0 for the key only; the proposal
        // keeps it missing.
        const std::tuple<std::int64_t, double, double> key{*map, std::nearbyint(*p.x / POS_TOL), std::nearbyint(y / POS_TOL)};
        const auto [it, added] = index.emplace(key, bins.size());
        if (added) bins.emplace_back();
        bins[it->second].members.push_back(&p);
        bins[it->second].families.insert(p.family);
    }
    const Bin* best = nullptr;
    // The strict comparison leaves a tie with the bin whose first point came earliest, so the
    // result depends on the order of the points.
    for (const Bin& b : bins)
        if (!best || b.families.size() > best->families.size()) best = &b;
    // A single family is no agreement, however many points it put into the cell.
    if (!best || best->families.size() < 2) return std::nullopt;

    std::set<std::pair<std::string, std::int64_t>> entities;
    const EvidencePoint* representative = nullptr;
    // The first member that names an entity represents the cell, so that position and entity come
    // from the same point where possible; without one, the first member does.
    for (const EvidencePoint* m : best->members)
        if (m->entityId) {
            entities.emplace(m->entityKind.value_or(""), *m->entityId);
            if (!representative) representative = m;
        }
    if (!representative) representative = best->members.front();
    GapProposal g;
    // The entity is filled in only when the members that name one all name the same; members
    // without an id do not stand in the way.
    if (entities.size() == 1) {
        const auto& [kind, id] = *entities.begin();
        g.entity = kind + ":" + std::to_string(id);
        g.entityKind = representative->entityKind;
        g.entityId = id;
    }
    g.mapID = representative->mapID;
    g.x = representative->x;
    g.y = representative->y;
    // One approximate member is enough to mark the whole proposal approximate.
    for (const EvidencePoint* m : best->members) g.approx = g.approx || m->approx;
    g.supportFamilies = sorted(best->families);
    if (entities.size() > 1) {
        // Sorting again as text changes the order from numeric to alphabetic: "kind:10" comes
        // before "kind:9".
        std::set<std::string> texts;
        for (const auto& [kind, id] : entities) texts.insert(kind + ":" + std::to_string(id));
        g.entityConflict = sorted(texts);
    }
    return g;
}

RoleVerdict _role_verdict(const std::optional<CanonicalPoint>& canonical, const std::vector<EvidencePoint>& points) {
    RoleVerdict v;
    // The cap limits only the copies shown in the verdict; the classification below goes through
    // all points.
    for (std::size_t i = 0; i < points.size() && i < MAX_VERDICT_POINTS; ++i) v.evidence.push_back(points[i]);
    v.canonical = canonical;
    // Without a canonical side the category keeps its default, and "missing" is set only if there
    // are points that could fill the gap.
    if (!canonical) {
        if (!points.empty()) {
            v.missing = "canonical";
            v.gapProposal = _cluster_agreement(points);
        }
        return v;
    }
    // Only the map and x are required; a missing y is handled in _point_agrees as agreement by
    // map.
    if (!canonical->mapID || !canonical->x) {
        v.missing = "canonicalCoords";
        return v;
    }
    // Starts from the canonical's own roots: with canonical root "questie", an agreeing "att"
    // point makes two lineages, while another agreeing "questie" point leaves it at one.
    std::set<std::string> support(canonical->families.begin(), canonical->families.end());
    std::map<std::string, std::set<Agreement>> by_family;
    for (const EvidencePoint& p : points) by_family[p.family].insert(_point_agrees(p, *canonical));
    std::set<std::string> agreeing, entity_support, conflicts;
    // Each family gets its best outcome: one agreeing point outweighs conflicting points of the
    // same family, and a match by entity alone does so too.
    for (const auto& [family, outcomes] : by_family) {
        if (outcomes.count(Agreement::agree)) {
            agreeing.insert(family);
            support.insert(family);
        } else if (outcomes.count(Agreement::entity_only)) {
            entity_support.insert(family);
        } else if (outcomes.count(Agreement::conflict)) {
            conflicts.insert(family);
        }
    }
    v.supportFamilies = sorted(support);
    // Unlike the support set, this leaves out canonical roots that brought no evidence and
    // includes families that match by entity only; those do not raise the category.
    std::set<std::string> evidence_families = agreeing;
    evidence_families.insert(entity_support.begin(), entity_support.end());
    v.evidenceFamilies = sorted(evidence_families);
    // If points name entities of the canonical kind but none has the canonical id, that counts as
    // a conflict, even though _point_agrees called each of them incomparable.
    if (canonical->entityId) {
        bool same_kind = false, canonical_named = false;
        for (const EvidencePoint& p : points) {
            if (!p.entityId || p.entityKind != canonical->entityKind) continue;
            same_kind = true;
            canonical_named = canonical_named || *p.entityId == *canonical->entityId;
        }
        if (same_kind && !canonical_named) {
            conflicts.insert("entityMismatch:canonical=" + entity_text(canonical->entityKind, *canonical->entityId));
            v.entityMismatch = true;
        }
    }
    v.conflicts = sorted(conflicts);
    const bool client_root =
        std::find(canonical->families.begin(), canonical->families.end(), "client") != canonical->families.end();
    // The order of the tests is the ranking: a conflict outranks even client evidence, and client
    // evidence alone outranks any number of other agreeing families.
    if (!conflicts.empty()) {
        v.category = std::string(CONFLICT);
        if (!agreeing.empty()) v.note = "agreement exists but contradicted by another lineage";
    } else if (agreeing.count("client") || client_root) {
        v.category = std::string(GAME_CONFIRMED);
    } else if (support.size() >= 2) {
        v.category = std::string(CORROBORATED);
    } else if (!support.empty() || !agreeing.empty()) {
        v.category = std::string(SINGLE_SOURCE);
    } else {
        v.category = std::string(MISSING);
    }
    return v;
}

GateVerdict _gate_verdict(const CatalogRecord* record, const QuestEvidence* evidence) {
    GateVerdict v;
    if (!record) {
        v.missing = "canonical";
        return v;
    }
    if (!evidence || evidence->existence.empty()) {
        v.missing = "evidence";
        return v;
    }
    v.existence = sorted(evidence->existence);
    const std::pair<const char*, std::optional<std::int64_t>> fields[] = {{"questLevel", record->questLevel},
                                                                          {"minLevel", record->minLevel}};
    for (const auto& [field, canonical] : fields) {
        // Without a canonical value the field is skipped entirely, including any disagreement
        // among the sources.
        if (!canonical) continue;
        std::vector<std::pair<std::int64_t, std::set<std::string>>> claims;
        for (const auto& [family, facts] : evidence->gateFields) {
            const std::optional<std::int64_t>& claimed =
                std::string_view(field) == "questLevel" ? facts.questLevel : facts.minLevel;
            if (!claimed) continue;
            auto it = std::find_if(claims.begin(), claims.end(), [&](const auto& c) { return c.first == *claimed; });
            if (it == claims.end()) claims.emplace_back(*claimed, std::set<std::string>{family});
            else it->second.insert(family);
            if (*claimed != *canonical) {
                FieldConflict c;
                c.field = field;
                c.canonical = canonical;
                c.claimed = claimed;
                c.family = family;
                v.fieldConflicts.push_back(std::move(c));
            }
        }
        // This comes on top of the conflicts per family: with canonical 10 and claims of 10 and
        // 12, one entry records the claim of 12 and a second lists both values with their
        // families.
        if (claims.size() > 1) {
            FieldConflict c;
            c.field = field;
            for (const auto& [value, families] : claims) c.sourcesDisagree.emplace_back(value, sorted(families));
            v.fieldConflicts.push_back(std::move(c));
        }
    }
    // A single field conflict decides the category, even when the client confirms that the quest
    // exists.
    if (!v.fieldConflicts.empty()) v.category = std::string(CONFLICT);
    else if (evidence->existence.count("client")) v.category = std::string(GAME_CONFIRMED);
    else if (evidence->existence.size() >= 2) v.category = std::string(CORROBORATED);
    else v.category = std::string(SINGLE_SOURCE);
    return v;
}

ObjectiveVerdict _objective_verdict(const QuestEvidence* evidence) {
    ObjectiveVerdict v;
    if (!evidence) return v;
    v.spatialCount = static_cast<std::int64_t>(evidence->objectives.size());
    // Families without positions count only when there is no objective point at all; otherwise the
    // points alone decide. With neither, the category keeps its default.
    if (evidence->objectives.empty()) {
        if (evidence->nonSpatial.empty()) return v;
        v.category = std::string(evidence->nonSpatial.size() >= 2 ? CORROBORATED : SINGLE_SOURCE);
        v.nonSpatialFamilies = sorted(evidence->nonSpatial);
        return v;
    }
    std::set<std::string> families;
    for (const EvidencePoint& p : evidence->objectives) families.insert(p.family);
    v.category = std::string(families.size() >= 2 ? CORROBORATED : SINGLE_SOURCE);
    v.objectiveFamilies = sorted(families);
    return v;
}

OrderedJson to_json(const CanonicalPoint& p) {
    OrderedJson out = OrderedJson::object();
    out["entityKind"] = opt_json(p.entityKind);
    out["entityId"] = opt_json(p.entityId);
    out["mapID"] = opt_json(p.mapID);
    out["x"] = opt_json(p.x);
    out["y"] = opt_json(p.y);
    out["families"] = strings_json(p.families);
    out["confidence"] = p.confidence;
    out["name"] = p.name;
    return out;
}

OrderedJson to_json(const GapProposal& g) {
    OrderedJson out = OrderedJson::object();
    out["entity"] = opt_json(g.entity);
    out["entityKind"] = opt_json(g.entityKind);
    out["entityId"] = opt_json(g.entityId);
    out["mapID"] = opt_json(g.mapID);
    out["x"] = opt_json(g.x);
    out["y"] = opt_json(g.y);
    out["approx"] = g.approx;
    out["supportFamilies"] = strings_json(g.supportFamilies);
    if (!g.entityConflict.empty()) out["entityConflict"] = strings_json(g.entityConflict);
    return out;
}

OrderedJson to_json(const RoleVerdict& v) {
    OrderedJson out = OrderedJson::object();
    out["category"] = v.category;
    out["supportFamilies"] = strings_json(v.supportFamilies);
    out["conflicts"] = strings_json(v.conflicts);
    OrderedJson evidence = OrderedJson::array();
    for (const EvidencePoint& p : v.evidence) evidence.push_back(p.to_dict());
    out["evidence"] = std::move(evidence);
    out["canonical"] = v.canonical ? to_json(*v.canonical) : OrderedJson();
    if (v.evidenceFamilies) out["evidenceFamilies"] = strings_json(*v.evidenceFamilies);
    if (v.missing) out["missing"] = *v.missing;
    if (v.gapProposal) out["gapProposal"] = to_json(*v.gapProposal);
    if (v.entityMismatch) out["entityMismatch"] = true;
    if (v.note) out["note"] = *v.note;
    return out;
}

OrderedJson to_json(const FieldConflict& c) {
    OrderedJson out = OrderedJson::object();
    out["field"] = c.field;
    if (!c.disagreement()) {
        out["canonical"] = opt_json(c.canonical);
        out["claimed"] = opt_json(c.claimed);
        // Relies on the family being set, which _gate_verdict does whenever it records a claim
        // against the canonical value.
        out["family"] = *c.family;
        return out;
    }
    OrderedJson by_value = OrderedJson::object();
    // JSON keys are text, so the values are converted; they are distinct in the claims list, so no
    // entry overwrites another.
    for (const auto& [value, families] : c.sourcesDisagree) by_value[std::to_string(value)] = strings_json(families);
    out["sourcesDisagree"] = std::move(by_value);
    return out;
}

OrderedJson to_json(const GateVerdict& v) {
    OrderedJson out = OrderedJson::object();
    out["category"] = v.category;
    out["existence"] = strings_json(v.existence);
    OrderedJson conflicts = OrderedJson::array();
    for (const FieldConflict& c : v.fieldConflicts) conflicts.push_back(to_json(c));
    out["fieldConflicts"] = std::move(conflicts);
    if (v.missing) out["missing"] = *v.missing;
    return out;
}

OrderedJson to_json(const ObjectiveVerdict& v) {
    OrderedJson out = OrderedJson::object();
    out["category"] = v.category;
    out["spatialCount"] = v.spatialCount;
    out["conflicts"] = OrderedJson::array();
    if (v.objectiveFamilies) out["objectiveFamilies"] = strings_json(*v.objectiveFamilies);
    if (v.nonSpatialFamilies) out["nonSpatialFamilies"] = strings_json(*v.nonSpatialFamilies);
    return out;
}

OrderedJson to_json(const QuestVerdict& v) {
    OrderedJson out = OrderedJson::object();
    out["qid"] = v.qid;
    out["title"] = opt_json(v.title);
    out["gate"] = to_json(v.gate);
    out["start"] = to_json(v.start);
    out["objectives"] = to_json(v.objectives);
    out["end"] = to_json(v.end);
    out["providers"] = strings_json(v.providers);
    return out;
}

}  // namespace helmdeck::verification
