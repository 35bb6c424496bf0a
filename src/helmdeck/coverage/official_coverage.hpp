#pragma once
// The official coverage index: which quest ids the addon's frozen official
// route bundle already routes, per profile key "RACE:CLASS" and level band
// "lo-hi". Built by streaming the bundle (official_coverage_reader.hpp),
// cached in the workspace and kept in memory by CoverageIndexCache
// (official_coverage_cache.hpp).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"  // FileStamp, file_stamp: the bundle's stamp

namespace helmdeck {

// A malformed bundle; the message is the reader's or builder's text.
HELMDECK_ERROR_TYPE(CoverageError, HelmdeckError);

inline constexpr int COVERAGE_CACHE_VERSION = 2;

struct CoverageBand {
    std::string label;               // "lo-hi"
    std::vector<std::int64_t> qids;  // ascending, each id once
};

struct CoverageProfile {
    std::string key;                 // "RACE:CLASS"
    std::vector<CoverageBand> bands; // in first-seen order
};

struct CoverageIndex {
    bool ok = false;                    // true when the index holds data
    std::optional<std::string> reason;  // set when not ok
    int cacheVersion = COVERAGE_CACHE_VERSION;
    std::string source;                 // the bundle's path as text
    std::uint64_t size = 0;             // bundle size when indexed
    std::int64_t mtime = 0;             // bundle modification time, ns since the epoch
    std::int64_t sections = 0;          // route objects read
    std::vector<CoverageProfile> coverage;  // in first-seen order

    const CoverageProfile* profile(std::string_view key) const;
    // Distinct quest ids over every profile and band.
    std::size_t distinct_quests() const;

    static CoverageIndex failure(std::string reason);
};

// "lo-hi" split at the first "-" into two integers; nothing when the label
// does not have that form.
std::optional<std::pair<std::int64_t, std::int64_t>> parse_band_label(std::string_view label);

// The quest ids of every band of the profile that overlaps lo..hi (both ends
// inclusive). Empty when the index is not ok or the key is unknown.
std::set<std::int64_t> used_qids(const CoverageIndex& cov, std::string_view profile_key,
                                 std::int64_t lo, std::int64_t hi);

// The label of the first band (index order) of the profile that overlaps
// lo..hi and lists the quest; nothing otherwise or when the index is not ok.
std::optional<std::string> band_label_for(std::int64_t qid, const CoverageIndex& cov,
                                          std::string_view profile_key, std::int64_t lo,
                                          std::int64_t hi);

// Where the index reads and keeps its data.
std::filesystem::path default_bundle_path(const std::filesystem::path& repo_root);
std::filesystem::path coverage_cache_path(const std::filesystem::path& workspace);

}  // namespace helmdeck
