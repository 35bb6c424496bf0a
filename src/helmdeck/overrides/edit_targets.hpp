#pragma once
// What an override edit targets: its structural check, the profiles its
// selector chooses and the level bands its band selector gives.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/overrides/override_ledger.hpp"

namespace helmdeck {

namespace target_reason {
inline constexpr const char* SELECTOR_EXCLUDED = "SELECTOR_EXCLUDED";
inline constexpr const char* ILLEGAL_PROFILE = "ILLEGAL_PROFILE";
}  // namespace target_reason

// The structural problem codes of an edit, in a fixed order ("BAD_QUEST_ID",
// "BAD_INCLUSION", "BAD_PROFILE_MODE", "BAD_BAND_MODE", "BAD_BAND_INDEX:<n>"
// per bad entry of a SELECTED list, "BAD_PLACEMENT_MODE", the
// "MISSING_ANCHOR_*" codes); empty when it is well formed.
std::vector<std::string> validate_edit_shape(const OverrideEdit& edit);

struct TargetProfiles {
    std::vector<std::string> chosen;  // sorted keys
    // Keys with "SELECTOR_EXCLUDED" (sorted), then wanted keys outside the
    // set with "ILLEGAL_PROFILE" (sorted).
    std::vector<std::pair<std::string, std::string>> excluded;
};

// The profiles the edit's selector chooses over `profiles` (by default the
// 56 legal ones). Quest legality is not part of this.
TargetProfiles resolve_target_profiles(const OverrideEdit& edit, const std::vector<Profile>& profiles = legal_profiles());

// The band indexes the band selector gives for a quest with these levels:
// SELECTED: its entries from 0 to 12 in order (duplicates kept); AUTO: the
// first band whose upper bound reaches the gate (the minimum level unless
// it is absent or 0, else the quest level), none above 60, all 13 without a
// gate.
std::vector<int> resolve_target_bands(const OverrideEdit& edit, std::optional<std::int64_t> min_level,
                                      std::optional<std::int64_t> quest_level);

// The bands an edit works on: with placement "BAND" and a band index,
// exactly that band (none when the index lies outside 0 to 12), else
// resolve_target_bands.
std::vector<int> edit_target_bands(const OverrideEdit& edit, std::optional<std::int64_t> min_level,
                                   std::optional<std::int64_t> quest_level);

// Whether an index names one of the 13 canonical bands.
bool is_band_index(std::int64_t index);

}  // namespace helmdeck
