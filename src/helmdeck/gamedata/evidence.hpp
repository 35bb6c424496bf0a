#pragma once
// The evidence model: claims of outside sources about where a quest is picked
// up or turned in, and the verdict over all claims of one endpoint.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Trust tiers of endpoint evidence, high to low.
enum class EvidenceTier { DIRECT_CLIENT, SHIPPED, COMMUNITY_MULTI, COMMUNITY_SINGLE };
std::string_view tier_name(EvidenceTier tier);

// Two places agree when both coordinates differ by at most AGREE_TOL; on one
// map they conflict when either differs by more than CONFLICT_TOL.
inline constexpr double AGREE_TOL = 0.03;
inline constexpr double CONFLICT_TOL = 0.05;

// One claim of one source about one endpoint.
struct Pin {
    std::string provider;
    std::string family;  // pins of one family never corroborate each other
    std::optional<std::string> entity;  // "TYPE:id"
    std::optional<long long> mapID;
    std::optional<double> x;
    std::optional<double> y;
    std::string detail;
    std::optional<std::string> entityName;

    bool has_coords() const { return mapID && x && y; }
    // The part of the entity before the first colon.
    std::optional<std::string> entity_type() const;
    bool operator==(const Pin&) const = default;
};

// The pin as its stored object: every field present, null where absent.
OrderedJson pin_to_json(const Pin& pin);
// Reads a stored pin object; missing or null fields stay absent. Throws
// ValueError when the value is not an object or a field has the wrong type.
Pin pin_from_json(const Json& value);

// Either entity absent or empty, equal, or of the same TYPE.
bool entity_compat(const std::optional<std::string>& a, const std::optional<std::string>& b);
bool pins_agree(const Pin& a, const Pin& b, double tol = AGREE_TOL);
// Different maps, or x or y apart by more than tol; entities play no part.
bool pins_conflict(const Pin& a, const Pin& b, double tol = CONFLICT_TOL);

struct ConsensusResult {
    std::string status;  // "CONSENSUS", "CONFLICT", "SINGLE_REFERENCE" or "NONE"
    std::vector<std::string> families;  // sorted
    std::optional<Pin> pin;  // the representative, for CONSENSUS and SINGLE_REFERENCE
    std::vector<Pin> all;    // the pins the verdict rests on
};

// The verdict over all pins of one endpoint of one quest.
ConsensusResult cluster_consensus(const std::vector<Pin>& pins);

}  // namespace helmdeck
