#pragma once
// The hub's "wdb" operation: the quest cache scan of the cache folder named
// in the settings against the baseline catalogue, writing the report set
// beside the configured output file.

#include <cstdint>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/questcache/quest_cache_comparison.hpp"

namespace helmdeck {

// The value of a "wdb" operation: the comparison and the client build.
struct WdbScanResult {
    CacheComparison comparison;
    std::uint32_t wdb_build = 0;  // `_wdb_build`
};

OperationDescriptor wdb_scan_operation();

}  // namespace helmdeck
