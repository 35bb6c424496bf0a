#pragma once
// The counts that the review surfaces show, merged from the last pass's
// summary, the correction records and the installed shared database.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class QuestCorrection;

struct DiscoveryStats {
    std::optional<std::int64_t> scanned;     // the summary's totalScanned
    std::optional<std::int64_t> new_quests;  // totalNewToBaseline ("new")
    std::optional<std::int64_t> accepted;
    std::optional<std::int64_t> needs_review;  // the summary's review ("needsReview")
    std::optional<std::int64_t> blocked;
    std::int64_t reviewed = 0;  // every correction record
    std::int64_t approved = 0;
    std::int64_t rejected = 0;
    std::optional<std::string> released;  // the installed dbVersion

    // {scanned, new, accepted, needsReview, blocked, reviewed, approved,
    // rejected, released}, null for none.
    OrderedJson to_json() const;
};

// Status -> number of records; a record without status counts under "?".
std::map<std::string, std::int64_t> review_status_counts(const std::vector<QuestCorrection>& records);

// `summary`: a pass summary (an object) or none; `installed`: the installed
// entry of the shared-database update journal or none.
DiscoveryStats discovery_stats(const std::optional<OrderedJson>& summary, const std::vector<QuestCorrection>& records,
                               const std::optional<OrderedJson>& installed);

}  // namespace helmdeck
