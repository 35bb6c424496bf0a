#pragma once
// The addon repository's mandatory class-chain groups
// ("audit/v3_mandatory_progression.json"): links of a class's mandatory
// quest chain, which an override may not remove.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr const char* MANDATORY_PROGRESSION_FILE = "audit/v3_mandatory_progression.json";
inline constexpr std::uint64_t MANDATORY_PROGRESSION_MAX_BYTES = 64ull * 1024 * 1024;

struct MandatoryGroup {
    std::string id;
    std::string cls;
    std::vector<std::string> races;
};

// Member quest id -> its group (a quest in several groups keeps the last).
using MandatoryQids = std::map<std::int64_t, MandatoryGroup>;

// The map of a parsed document: `groups` entries that are objects, their
// `members` that are integers or digit texts; other entries are passed over.
MandatoryQids mandatory_qids_from_json(const Json& document);
// The repository's file; an absent file gives an empty map, text that is
// not JSON fails (ValueError), a larger file than the cap IoError.
MandatoryQids load_mandatory_qids(const std::filesystem::path& repo_root);

}  // namespace helmdeck
