#pragma once
// The two Lua files that prepare stages for the addon: the quest delta
// (catalogue entries of the accepted quests, merged into
// `addon.questCatalogPhase2`) and the endpoint delta (one packed pickup row
// per accepted quest with a pickup, in `addon.endpointsPackedPhase2`). Both
// are data only: every text reaches them through the shared Lua string
// writer, so no quest name can break out of its string.

#include <string>
#include <vector>

#include "helmdeck/phase2/phase2_candidates.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

// "phase2_" and "PHASE2_" followed by the first 8 characters of the source
// SHA (the marker file's, "deadbeef" without a marker snapshot).
std::string quest_provenance_tag(const std::string& source_sha);
std::string endpoint_provenance_tag(const std::string& source_sha);

// The accepted candidates must be in ascending quest id.
std::string build_quest_delta_lua(const std::vector<Phase2Candidate>& accepted, const std::string& source_sha,
                                  stamps::TimePoint generated);
std::string build_endpoints_delta_lua(const std::vector<Phase2Candidate>& accepted, const std::string& source_sha,
                                      stamps::TimePoint generated);

// The packed pickup row of one candidate: nine fields joined by 0x1F ("p",
// "E", map id, x and y as map fractions with four decimals, entity, name,
// "C", endpoint tag); 0x1E and 0x1F inside a field become blanks.
std::string packed_pickup_row(const Phase2Candidate& candidate, const std::string& endpoint_tag);

}  // namespace helmdeck
