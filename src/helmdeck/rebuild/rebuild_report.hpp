#pragma once
// The staged rebuild's report ("rebuild_report.json") and result. Maps keep
// the order in which the merge met their keys (the frozen bundle's route
// order), as the report file lists them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/routebundle/route_cell.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// A list of (key, value) pairs in first-met order.
template <class V>
struct KeyedList {
    std::vector<std::pair<std::string, V>> items;
    V& at(const std::string& key) {
        for (auto& [k, v] : items)
            if (k == key) return v;
        return items.emplace_back(key, V{}).second;
    }
    const V* find(const std::string& key) const {
        for (const auto& [k, v] : items)
            if (k == key) return &v;
        return nullptr;
    }
    bool operator==(const KeyedList&) const = default;
};

namespace block_code {
inline constexpr const char* PROFILE_BUILD_FAILED = "PROFILE_BUILD_FAILED";
std::string prefix_drifted(std::int64_t lo);     // "PREFIX_BAND_<lo>_DRIFTED"
std::string missing_in_rebuild(std::int64_t lo);  // "BAND_<lo>_MISSING_IN_REBUILD"
}  // namespace block_code

inline constexpr const char* PATCH_FROZEN_CELL = "PATCH_FROZEN_CELL";

struct RequireViolation {
    std::int64_t band = 0;
    std::vector<std::string> missing;  // "NO_PICKUP_ACTION", "NO_TURNIN_ACTION"
    // The REQUIRE edit (none: the profile's edits hold none for the quest),
    // unless the cell was kept frozen for its patch tags.
    std::optional<std::string> editId;
    bool patch_frozen = false;
    bool operator==(const RequireViolation&) const = default;
};

struct RebuildReport {
    KeyedList<std::vector<std::int64_t>> rebuilt;
    KeyedList<std::vector<std::string>> blocked;
    std::vector<RouteCell> patchedKeptFrozen;
    std::int64_t unaffectedVerified = 0;
    // profile key -> quest id as text -> its failed proofs
    KeyedList<KeyedList<std::vector<RequireViolation>>> requireViolations;
    std::vector<std::string> profileBuildFailures;

    // The counts a reader shows.
    std::size_t rebuilt_cells() const;
    std::size_t blocked_codes() const;
    std::size_t require_failures() const;
    bool operator==(const RebuildReport&) const = default;
};

OrderedJson to_json(const RebuildReport& report);
// The report file's text: indented by two blanks, non-ASCII kept.
std::string report_text(const RebuildReport& report);

inline constexpr const char* STAGED_KIND = "HELMDECK_STAGED_REBUILD";
inline constexpr const char* STAGED_NOTE = "STAGED candidate only — not promoted, not installed.";

// The staged bundle's `phase4` block.
struct Phase4 {
    std::int64_t rebuiltCells = 0;
    std::int64_t blockedCells = 0;
    std::int64_t patchedKeptFrozen = 0;
    bool operator==(const Phase4&) const = default;
};
OrderedJson to_json(const Phase4& phase4);

// What a pass returns and the hub keeps: the report, the staged bundle's
// phase4 block and the paths, never the routes.
struct RebuildResult {
    Phase4 phase4;
    RebuildReport report;
    std::string stagingDir;
    std::string bundlePath;
};

// {"bundle": {"phase4": ...}, "report", "stagingDir", "bundlePath"}.
OrderedJson to_json(const RebuildResult& result);

}  // namespace helmdeck
