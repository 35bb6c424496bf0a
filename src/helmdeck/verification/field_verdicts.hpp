#pragma once
// The verdicts of the field verification: for the start and the end of a
// quest (its canonical endpoint side against the evidence points of that
// role), for the quest id with its gate facts, and for its objectives. Each
// verdict is a truth category with the lineage families that support it and
// the conflicts found; a missing canonical side that two lineages agree on
// gets a proposed fill.
//
// A point whose x or y lies outside 0..1 counts as a point without a map:
// it may back the entity but never agrees or conflicts on position and
// joins no gap cluster (QuestieDB writes -1,-1 for spawns without a
// position).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/verification/evidence/evidence_point.hpp"
#include "helmdeck/verification/evidence/verification_vocabulary.hpp"

namespace helmdeck::verification {

// One side of a canonical endpoint, made comparable with evidence points.
struct CanonicalPoint {
    std::optional<std::string> entityKind;
    std::optional<std::int64_t> entityId;
    std::optional<std::int64_t> mapID;
    std::optional<double> x;
    std::optional<double> y;
    std::vector<std::string> families;  // lineage roots, in the side's order
    std::string confidence;
    std::string name;
    bool operator==(const CanonicalPoint&) const = default;
};

struct GapProposal {
    std::optional<std::string> entity;  // "TYPE:id"
    std::optional<std::string> entityKind;
    std::optional<std::int64_t> entityId;
    std::optional<std::int64_t> mapID;
    std::optional<double> x;
    std::optional<double> y;
    bool approx = false;
    std::vector<std::string> supportFamilies;
    std::vector<std::string> entityConflict;  // written only when not empty
    bool operator==(const GapProposal&) const = default;
};

struct RoleVerdict {
    std::string category = std::string(MISSING);
    std::vector<std::string> supportFamilies;
    std::vector<std::string> conflicts;
    std::vector<EvidencePoint> evidence;  // the first 24 points of the role
    std::optional<CanonicalPoint> canonical;
    std::optional<std::vector<std::string>> evidenceFamilies;  // when the canonical side has coordinates
    std::optional<std::string> missing;  // "canonical" or "canonicalCoords"
    std::optional<GapProposal> gapProposal;
    bool entityMismatch = false;
    std::optional<std::string> note;
};

// {field, canonical, claimed, family}, or {field, sourcesDisagree}.
struct FieldConflict {
    std::string field;
    std::optional<std::int64_t> canonical;
    std::optional<std::int64_t> claimed;
    std::optional<std::string> family;
    // claimed value -> sorted families, in the order of the first claims.
    std::vector<std::pair<std::int64_t, std::vector<std::string>>> sourcesDisagree;
    bool disagreement() const { return !family.has_value(); }
};

struct GateVerdict {
    std::string category = std::string(MISSING);
    std::vector<std::string> existence;
    std::vector<FieldConflict> fieldConflicts;
    std::optional<std::string> missing;  // "canonical" or "evidence"
};

struct ObjectiveVerdict {
    std::string category = std::string(MISSING);
    std::int64_t spatialCount = 0;
    std::optional<std::vector<std::string>> objectiveFamilies;
    std::optional<std::vector<std::string>> nonSpatialFamilies;
};

struct QuestVerdict {
    std::int64_t qid = 0;
    std::optional<std::string> title;
    GateVerdict gate;
    RoleVerdict start;
    ObjectiveVerdict objectives;
    RoleVerdict end;
    std::vector<std::string> providers;
};

// How one evidence point stands to a canonical point.
enum class Agreement { agree, conflict, incomparable, entity_only };
const char* agreement_name(Agreement a);

// The most evidence points a role verdict keeps.
inline constexpr std::size_t MAX_VERDICT_POINTS = 24;

std::optional<CanonicalPoint> _canon_point(const std::optional<CanonicalEndpoint>& side);
Agreement _point_agrees(const EvidencePoint& point, const CanonicalPoint& canonical);
RoleVerdict _role_verdict(const std::optional<CanonicalPoint>& canonical, const std::vector<EvidencePoint>& points);
std::optional<GapProposal> _cluster_agreement(const std::vector<EvidencePoint>& points);
GateVerdict _gate_verdict(const CatalogRecord* record, const QuestEvidence* evidence);
ObjectiveVerdict _objective_verdict(const QuestEvidence* evidence);

// Whether a point's position lies on its map (x and y within 0..1 when given).
bool position_on_map(const EvidencePoint& point);

OrderedJson to_json(const CanonicalPoint& point);
OrderedJson to_json(const GapProposal& proposal);
OrderedJson to_json(const RoleVerdict& verdict);
OrderedJson to_json(const FieldConflict& conflict);
OrderedJson to_json(const GateVerdict& verdict);
OrderedJson to_json(const ObjectiveVerdict& verdict);
OrderedJson to_json(const QuestVerdict& verdict);

}  // namespace helmdeck::verification
