/*
 * Sorts each catalogue quest into exactly one of three lists, eligible, excluded or unknown, and
 * writes the lists as JSON. The gated list is an extra mark on eligible quests, so it must not be
 * added when the lists are summed to the catalogue's size.
 */
#include "helmdeck/verification/eligibility.hpp"

namespace helmdeck::verification {

EligibilityBuckets eligibility(const Catalog& catalogue, const std::map<QuestId, std::string>& solo,
                               const EvidenceMap& evidence) {
    EligibilityBuckets b;
    for (const auto& [qid, record] : catalogue) {
        // A quest without a level counts as 0 and passes; 60 itself passes too.
        if (record.questLevel.value_or(0) > 60) {
            b.excluded.push_back({qid, "level>60"});
            continue;
        }
        // An entry with an empty reason does not exclude the quest.
        if (const auto it = solo.find(qid); it != solo.end() && !it->second.empty()) {
            b.excluded.push_back({qid, "solo:" + it->second});
            continue;
        }
        const auto e = evidence.find(qid);
        // Evidence that exists but lists no existence source counts the same as none.
        if (e == evidence.end() || e->second.existence.empty()) {
            b.unknownEligibility.push_back({qid, "no source confirms availability"});
            continue;
        }
        b.eligible.push_back(qid);
        // A missing faction counts as open to both sides.
        const bool one_sided = record.faction && *record.faction != "Both" && *record.faction != "Neutral";
        if (!record.prereqs.empty() || record.raceMask != 0 || one_sided) b.gated.push_back(qid);
    }
    return b;
}

OrderedJson to_json(const QuestReason& reason) { return OrderedJson{{"qid", reason.qid}, {"reason", reason.reason}}; }

OrderedJson to_json(const EligibilityBuckets& buckets) {
    // Created as arrays so that a bucket without quests is still written as an empty list.
    OrderedJson excluded = OrderedJson::array(), unknown = OrderedJson::array();
    for (const QuestReason& r : buckets.excluded) excluded.push_back(to_json(r));
    for (const QuestReason& r : buckets.unknownEligibility) unknown.push_back(to_json(r));
    OrderedJson out = OrderedJson::object();
    out["eligible"] = buckets.eligible;
    out["excluded"] = std::move(excluded);
    out["unknownEligibility"] = std::move(unknown);
    out["gated"] = buckets.gated;
    return out;
}

}  // namespace helmdeck::verification
