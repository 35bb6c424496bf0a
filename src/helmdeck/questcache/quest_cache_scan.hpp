#pragma once
// The quest cache scan: decode the client's cache folder, load and gate the
// baseline catalogue, compare, and write the five reports into an output
// folder. The window's "wdb" operation and the scan_cache command line both
// go through here. Stateless; writes only into the output folder.

#include <filesystem>
#include <optional>

#include "helmdeck/questcache/quest_cache_comparison.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"

namespace helmdeck {

struct CacheScanResult {
    CacheEvidence evidence;
    CacheComparison comparison;
};

// Decodes `cache_folder` (a path naming a file stands for its folder),
// loads `quest_lua`, applies the baseline, health and sanity gates and
// writes the reports as one set into `output_folder`. Refuses before
// anything is written: WdbFormatError on bad content, WdbNotFoundError
// without the three files, GateError from a gate, IoError when a file
// cannot be read.
CacheScanResult scan_quest_cache(const std::filesystem::path& cache_folder, const std::filesystem::path& quest_lua,
                                 const std::filesystem::path& output_folder);

// The same, returning the comparison alone.
CacheComparison compare_caches(const std::filesystem::path& cache_folder, const std::filesystem::path& quest_lua,
                               const std::filesystem::path& output_folder);

// The first client folder, of "H:/World of Warcraft/_classic_beta_" and
// "World of Warcraft/_classic_beta_" under `current_folder`, that holds
// "Cache/WDB/enUS/questcache.wdb".
std::optional<std::filesystem::path> find_wow_cache(const std::filesystem::path& current_folder);

}  // namespace helmdeck
