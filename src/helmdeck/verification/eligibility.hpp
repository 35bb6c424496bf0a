#pragma once
// The denominator of the verification gates: which catalogue quests are
// eligible (and of those, which are gated by prerequisites, race or
// faction), which are excluded and why, and which no source confirms.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/verification/evidence/evidence_point.hpp"

namespace helmdeck::verification {

struct QuestReason {
    std::int64_t qid = 0;
    std::string reason;
    bool operator==(const QuestReason&) const = default;
};

// All in catalogue order; every gated quest is also eligible.
struct EligibilityBuckets {
    std::vector<std::int64_t> eligible;
    std::vector<QuestReason> excluded;
    std::vector<QuestReason> unknownEligibility;
    std::vector<std::int64_t> gated;
};

// First match wins: a quest level above 60 is excluded ("level>60"); a
// solo-policy reason excludes it ("solo:" + the reason); without a source
// that lists it, its eligibility is unknown; else it is eligible, and gated
// when it has prerequisites, a race mask or a one-sided faction.
EligibilityBuckets eligibility(const Catalog& catalogue, const std::map<QuestId, std::string>& solo,
                               const EvidenceMap& evidence);

OrderedJson to_json(const QuestReason& reason);
OrderedJson to_json(const EligibilityBuckets& buckets);

}  // namespace helmdeck::verification
