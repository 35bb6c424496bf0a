/*
 * These are the lookups over a finished index: a profile is found by its key, its bands are
 * narrowed to those overlapping a level range, and their quest ids are collected or searched. Band
 * labels stay text in the index and are parsed again for each overlap test. An index that is not
 * ok, or an unknown key, yields an empty result rather than an error.
 */
#include "helmdeck/coverage/official_coverage.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <unordered_set>

namespace helmdeck {

const CoverageProfile* CoverageIndex::profile(std::string_view key) const {
    for (const auto& p : coverage) {
        if (p.key == key) return &p;
    }
    return nullptr;
}

// The set is needed because one quest may stand in several bands and profiles; adding up the band
// sizes would count it repeatedly.
std::size_t CoverageIndex::distinct_quests() const {
    std::unordered_set<std::int64_t> seen;
    for (const auto& p : coverage) {
        for (const auto& b : p.bands) seen.insert(b.qids.begin(), b.qids.end());
    }
    return seen.size();
}

CoverageIndex CoverageIndex::failure(std::string reason) {
    CoverageIndex index;
    index.ok = false;
    index.reason = std::move(reason);
    return index;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parse_band_label(std::string_view label) {
    const std::size_t dash = label.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view text) -> std::optional<std::int64_t> {
        std::int64_t v = 0;
        if (text.empty()) return std::nullopt;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole side must be consumed: "10-20" gives {10, 20}, while "10-" and "10-20x" give
        // nothing.
        if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
        return v;
    };
    const auto lo = number(label.substr(0, dash));
    const auto hi = number(label.substr(dash + 1));
    if (!lo || !hi) return std::nullopt;
    return std::pair{*lo, *hi};
}

namespace {

bool overlaps(const CoverageBand& band, std::int64_t lo, std::int64_t hi) {
    const auto range = parse_band_label(band.label);
    // Touching ends count: band "10-20" overlaps 20..30 but not 21..30. A label that cannot be
    // parsed overlaps nothing.
    return range && range->second >= lo && range->first <= hi;
}

}  // namespace

std::set<std::int64_t> used_qids(const CoverageIndex& cov, std::string_view profile_key,
                                 std::int64_t lo, std::int64_t hi) {
    std::set<std::int64_t> out;
    if (!cov.ok) return out;
    const CoverageProfile* p = cov.profile(profile_key);
    if (!p) return out;
    for (const auto& band : p->bands) {
        if (overlaps(band, lo, hi)) out.insert(band.qids.begin(), band.qids.end());
    }
    return out;
}

std::optional<std::string> band_label_for(std::int64_t qid, const CoverageIndex& cov,
                                          std::string_view profile_key, std::int64_t lo,
                                          std::int64_t hi) {
    if (!cov.ok) return std::nullopt;
    const CoverageProfile* p = cov.profile(profile_key);
    if (!p) return std::nullopt;
    for (const auto& band : p->bands) {
        // The binary search relies on ascending qids, which both the builder and the cache parser
        // ensure.
        if (overlaps(band, lo, hi) && std::binary_search(band.qids.begin(), band.qids.end(), qid)) {
            return band.label;
        }
    }
    return std::nullopt;
}

std::filesystem::path default_bundle_path(const std::filesystem::path& repo_root) {
    return repo_root / "reports" / "v3_route_sections.json";
}

std::filesystem::path coverage_cache_path(const std::filesystem::path& workspace) {
    return workspace / "state" / "official_coverage_cache.json";
}

}  // namespace helmdeck
