#pragma once
// The review audit: for every candidate left in the review bucket, the
// evidence this machine holds (the candidate row, the pass's provider data,
// the repository's catalogue and shipped endpoints, the client cache's and
// the character progress's quest ids, the cached tooltip answer), the
// proposals it supports and the evidence still missing. Read-only and
// deterministic: proposals are advice for the owner, never applied.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/eq_decode.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct ProviderData;
class GameDataSnapshot;

inline constexpr const char* VERDICT_RECOMMEND = "RECOMMEND_ONLY";
inline constexpr const char* VERDICT_NEEDS = "NEEDS_MORE_EVIDENCE";
inline constexpr const char* VERDICT_INVALID = "INVALID";

// quest id -> tooltip cache entry ({http, name, minLevel, fetchedUtc} or
// {http, error, fetchedUtc}).
using TooltipEntries = std::map<QuestId, OrderedJson>;

struct TooltipEvidence {
    bool present = false;              // the entry has a name
    std::optional<std::int64_t> http;  // 200 for a non-empty entry without one
    std::optional<std::string> name;
    std::optional<std::int64_t> minLevel;
    bool namePlaceholder = false;  // the name, without "<" ">", is "UNUSED"
};

struct ReviewEvidence {
    QuestId qid = 0;
    std::optional<std::string> name;
    std::vector<std::string> reasons;
    std::vector<std::string> providers;
    // levels
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::optional<EqGate> eqGate;
    std::optional<std::int64_t> questieQuestLevel;
    std::optional<std::int64_t> questieRequiredLevel;
    std::optional<std::int64_t> markerMinLevel;
    // endpoints
    std::string pickupStatus;
    std::string turninStatus;
    std::vector<std::string> pickupProviders;  // order of first appearance
    std::vector<std::string> turninProviders;
    std::vector<Pin> turninPinsWithCoords;   // a map id and an x
    std::vector<std::int64_t> eqTurninMaps;  // sorted
    bool questieStartedBy = false;
    bool questieFinishedBy = false;
    // repo, wdb, progress
    bool inCatalog = false;
    std::vector<std::string> endpointSides;  // sorted: "pickup", "turnin"
    bool wdbPresent = false;
    bool progressPresent = false;
    std::optional<TooltipEvidence> tooltip;

    // {qid, name, reasons, providers, levels, endpoints, repo, wdb, progress, tooltip}
    OrderedJson to_json() const;
};

struct ReviewProposal {
    std::string field;
    std::string action;
    std::optional<OrderedJson> value;  // absent for a removal
    OrderedJson provenance;
    std::string confidence;  // "HIGH" or "MEDIUM"
    OrderedJson to_json() const;
};

struct ReviewVerdict {
    QuestId qid = 0;
    std::string verdict;
    std::string rationale;
    std::vector<ReviewProposal> proposals;
    std::vector<std::string> needed;
    ReviewEvidence evidence;
    OrderedJson to_json() const;
};

// The evidence of one row. `in_catalog`: the repository's catalogue holds
// the quest; `repo_sides`: its shipped endpoint sides; `tooltip`: its cache
// entry or none.
ReviewEvidence gather(const CandidateRecord& row, const ProviderData& data, bool in_catalog,
                      const std::vector<std::string>& repo_sides, const std::set<QuestId>& wdb_qids,
                      const std::set<QuestId>& progress_qids, const OrderedJson* tooltip);

ReviewVerdict verdict(const ReviewEvidence& evidence);

struct AuditInputs {
    const GameDataSnapshot* gd = nullptr;  // with it, catalogue and sides come from it
    std::set<QuestId> baseline_ids;
    ShippedEndpoints shipped_ep;
    std::set<QuestId> wdb_qids;
    std::set<QuestId> progress_qids;
    TooltipEntries tooltips;
};

// One verdict per row, in row order.
std::vector<ReviewVerdict> audit(const std::vector<CandidateRecord>& rows, const ProviderData& data,
                                 const AuditInputs& inputs = {});

// A pin as the needed texts write it: "ENTITY @MAP (X,Y)", four decimals,
// "?" for a missing coordinate.
std::string pin_text(const Pin& pin);

}  // namespace helmdeck
