#pragma once
// The hub's background operation "coverage": builds (or reads from its
// cache file) the program-wide official coverage index on the runner's
// worker, so that the window thread never waits for the bundle to be read.
// The result is a summary {ok, profiles, sections, quests, reason?}; the
// index itself stays in the cache object, which every scan then reads.

#include <functional>
#include <memory>

#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr const char* COVERAGE_OPERATION = "coverage";

// {ok, profiles, sections, quests} and "reason" when the index is not ok.
Json coverage_summary(const CoverageIndex& index);

// `cache` hands out the hub's one coverage cache (created on first use).
OperationDescriptor official_coverage_operation(std::function<std::shared_ptr<CoverageIndexCache>()> cache);

}  // namespace helmdeck
