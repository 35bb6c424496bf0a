#pragma once
// The records of one candidate pass, as far as the quest index reads them:
// the pass result with its accepted, review and blocked candidates, each
// candidate with the state of its two endpoints. The pass writes them as
// JSON; these types read that form back (unknown fields are kept).

#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/gamedata/evidence.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

namespace slot_status {
inline constexpr const char* SHIPPED = "SHIPPED";
inline constexpr const char* CONSENSUS = "CONSENSUS";
inline constexpr const char* CONFLICT = "CONFLICT";
inline constexpr const char* SINGLE_REFERENCE = "SINGLE_REFERENCE";
inline constexpr const char* NONE = "NONE";
}  // namespace slot_status

// The state of one endpoint of a candidate.
struct EndpointSlot {
    std::string status = slot_status::NONE;
    // SHIPPED: the shipped endpoint row (it carries the map id).
    std::optional<CanonicalEndpoint> shipped;
    // CONSENSUS and SINGLE_REFERENCE: the representative evidence pin.
    std::optional<Pin> pin;
};

// One quest found by a candidate pass.
struct CandidateRecord {
    QuestId qid = 0;
    std::string name;
    std::optional<std::int64_t> minLevel;
    std::optional<std::int64_t> questLevel;
    std::optional<std::string> faction;
    std::optional<Mask> raceMask;
    std::optional<Mask> classMask;
    std::vector<QuestId> prereqEdges;  // sorted
    std::vector<std::string> providers;
    std::vector<std::string> reasons;  // sorted codes
    EndpointSlot pickup;
    EndpointSlot turnin;
    Json fields = Json::object();  // the whole record as given
};

struct CandidateLists {
    std::vector<CandidateRecord> accepted;
    std::vector<CandidateRecord> review;
    std::vector<CandidateRecord> blocked;
    std::int64_t totalNew = 0;
    std::int64_t totalScanned = 0;
};

// The value of one candidate pass.
struct PrepareResult {
    Json summary = Json::object();
    CandidateLists candidates;
};

// Readers of the JSON forms; throw ValueError for a value of the wrong shape
// (a missing list counts as empty).
EndpointSlot endpoint_slot_from_json(const Json& value);
CandidateRecord candidate_from_json(const Json& value);
PrepareResult prepare_result_from_json(const Json& value);

}  // namespace helmdeck
