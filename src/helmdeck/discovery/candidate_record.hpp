#pragma once
// The program's one candidate type: a quest that a provider names and the
// baseline catalogue lacks, with the merged evidence of the providers, the
// resolved pickup and turn-in places, the gates' reason codes and the
// decision. The candidate engine builds them; the staged candidate rows
// store them; the quest index and the review pages read them back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/evidence.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

namespace slot_status {
inline constexpr const char* SHIPPED = "SHIPPED";
inline constexpr const char* CONSENSUS = "CONSENSUS";
inline constexpr const char* CONFLICT = "CONFLICT";
inline constexpr const char* SINGLE_REFERENCE = "SINGLE_REFERENCE";
inline constexpr const char* NONE = "NONE";
}  // namespace slot_status

namespace decision {
inline constexpr const char* ACCEPT = "ACCEPT";
inline constexpr const char* REVIEW = "REVIEW";
inline constexpr const char* BLOCK = "BLOCK";
inline constexpr const char* KNOWN = "KNOWN";
}  // namespace decision

// The reason vocabulary.
namespace reason {
inline constexpr const char* MISSING_NAME = "MISSING_NAME";
inline constexpr const char* MISSING_LEVEL_INFO = "MISSING_LEVEL_INFO";
inline constexpr const char* PICKUP_COORDINATE_CONFLICT = "PICKUP_COORDINATE_CONFLICT";
inline constexpr const char* TURNIN_COORDINATE_CONFLICT = "TURNIN_COORDINATE_CONFLICT";
inline constexpr const char* PICKUP_SINGLE_REFERENCE = "PICKUP_SINGLE_REFERENCE";
inline constexpr const char* TURNIN_SINGLE_REFERENCE = "TURNIN_SINGLE_REFERENCE";
inline constexpr const char* MISSING_PICKUP_ENDPOINT = "MISSING_PICKUP_ENDPOINT";
inline constexpr const char* MISSING_TURNIN_ENDPOINT = "MISSING_TURNIN_ENDPOINT";
inline constexpr const char* NO_LEGAL_PROFILE = "NO_LEGAL_PROFILE";
inline constexpr const char* GATE_BEYOND_60 = "GATE_BEYOND_60";
inline constexpr const char* SELF_PREREQ_REMOVED = "SELF_PREREQ_REMOVED";
inline constexpr const char* ALREADY_ROUTED = "ALREADY_ROUTED";
}  // namespace reason

// One side of a quest as the addon repository ships it, with `confidence`
// "SHIPPED_" followed by the repository's grade.
using ShippedEndpoint = CanonicalEndpoint;
// quest id -> its shipped sides (an entry may have neither).
using ShippedEndpoints = EndpointMap;

// The repository's endpoints as the candidate pass uses them.
ShippedEndpoints shipped_endpoints(const EndpointMap& repository);

// The resolved place of one side. Which fields are set follows `status`:
// SHIPPED `shipped` and `confidence`; CONSENSUS `pin`, `families` and
// `confidence` "CANDIDATE"; CONFLICT `families`; SINGLE_REFERENCE `pin`.
struct EndpointSlot {
    std::string status = slot_status::NONE;
    std::optional<ShippedEndpoint> shipped;
    std::optional<Pin> pin;
    std::vector<std::string> families;  // sorted
    std::optional<std::string> confidence;
    bool operator==(const EndpointSlot&) const = default;
};

struct CandidateRecord {
    QuestId qid = 0;
    std::vector<std::string> providers;  // sorted, distinct
    std::vector<std::string> reasons;    // sorted, distinct
    std::vector<Pin> pickupPins;         // collection order
    std::vector<Pin> turninPins;
    std::optional<std::string> name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::optional<std::int64_t> specialFlags;
    Mask raceMask = 0;  // 0 admits every race
    Mask classMask = 0;
    std::optional<std::string> maskSource;
    std::optional<std::string> faction;
    std::vector<QuestId> prereqEdges;  // sorted, distinct, never the quest itself
    std::vector<std::vector<QuestId>> orGroups;
    std::vector<QuestId> exclusions;  // sorted
    std::string decision = decision::ACCEPT;
    EndpointSlot pickup;
    EndpointSlot turnin;
    std::vector<std::string> legalProfiles;  // "RACE:CLASS" in profile order
    std::optional<int> targetBandIndex;      // into CANONICAL_BANDS
    bool alreadyRouted = false;
    bool operator==(const CandidateRecord&) const = default;
};

// The engine's run result.
struct CandidateRun {
    std::vector<CandidateRecord> accepted;  // ascending quest id
    std::vector<CandidateRecord> review;
    std::vector<CandidateRecord> blocked;
    std::int64_t totalNew = 0;
    std::int64_t totalScanned = 0;
};

// The stored forms: every field in declaration order (`name` left out when
// absent, other absent values null); a pin with its eight keys, a shipped
// slot's pin as the endpoint object.
OrderedJson to_json(const EndpointSlot& slot);
OrderedJson to_json(const CandidateRecord& record);
OrderedJson to_json(const CandidateRun& run);

// Readers of the stored forms; a missing field takes its default. Throws
// ValueError for a value of the wrong shape or a number no 64-bit integer
// holds.
EndpointSlot endpoint_slot_from_json(const Json& value);
CandidateRecord candidate_from_json(const Json& value);
CandidateRun candidate_run_from_json(const Json& value);

}  // namespace helmdeck
