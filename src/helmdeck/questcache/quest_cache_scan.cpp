/*
 * Runs a quest cache scan from decoding to written reports. Decoding, loading the baseline and its
 * size gate come before the comparison, and the report set is written last, so a throw from an
 * earlier step leaves the output folder untouched. The lookup of a client folder stands apart and
 * just probes the disk.
 */
#include "helmdeck/questcache/quest_cache_scan.hpp"

#include <system_error>

#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_reports.hpp"
#include "helmdeck/support/stamps.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

CacheScanResult scan_quest_cache(const fs::path& cache_folder, const fs::path& quest_lua, const fs::path& output_folder) {
    CacheScanResult result;
    result.evidence = decode_cache(cache_folder);
    const Baseline baseline = load_wayloft_quest_db(quest_lua);
    validate_baseline_size(baseline);
    result.comparison = compare_evidence(result.evidence, baseline, stamps::iso_local(stamps::now()));
    write_report_set(output_folder, build_cache_reports(result.evidence, result.comparison));
    return result;
}

CacheComparison compare_caches(const fs::path& cache_folder, const fs::path& quest_lua, const fs::path& output_folder) {
    return scan_quest_cache(cache_folder, quest_lua, output_folder).comparison;
}

std::optional<fs::path> find_wow_cache(const fs::path& current_folder) {
    const fs::path candidates[] = {fs::path("H:/World of Warcraft/_classic_beta_"),
                                   current_folder / "World of Warcraft" / "_classic_beta_"};
    for (const fs::path& c : candidates) {
        // With the error_code overload a failed probe, such as one on a missing drive, counts as
        // absent and the next candidate is tried.
        std::error_code ec;
        if (fs::exists(c / "Cache" / "WDB" / "enUS" / "questcache.wdb", ec)) return c;
    }
    return std::nullopt;
}

}  // namespace helmdeck
