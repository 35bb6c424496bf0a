#pragma once
// The "prepare" operation: the candidate pass over the providers' newest
// records, started with its trigger ("manual", "auto" or "auto-hydrate") as
// the start's `trigger`. Its value, a PrepareResult, is kept as the last
// pass: the quest index overlays it and the home page counts its new quests.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"

namespace helmdeck {

class CoverageIndexCache;
struct CoverageIndex;

// One start of the pass as its work receives it.
struct PrepareRequest {
    std::string trigger = "manual";  // "manual", "auto" or "auto-hydrate"
    // The program's official coverage index (built on first use, on the
    // worker); empty when there is none.
    std::function<const CoverageIndex&()> coverage;
};

// The pass as the hub and the job queue run it: tooltips are fetched only
// for the trigger "manual".
inline bool fetches_tooltips(const std::string& trigger) { return trigger == "manual"; }

struct PrepareHooks {
    // The candidate pass; none while it is not part of the program (then
    // the operation does not start).
    std::function<PrepareResult(OperationRunner& runner, const PrepareRequest& request)> pass;
    // The program's coverage index cache, asked on the window thread at the start.
    std::function<std::shared_ptr<CoverageIndexCache>()> coverage;
    // Records a finished pass with its trigger in the discovery journal; a
    // failure here is logged with ERROR, the result is still kept and routed.
    std::function<void(const PrepareResult& result, const std::string& trigger)> record;
    // After a finished pass, before it is recorded (the quest index is built again on next use).
    std::function<void()> finished;
};

OperationDescriptor prepare_operation(PrepareHooks hooks);

// The job "prepare-candidates": the pass with its defaults, no tooltips
// fetched (the trigger "job"), not journaled; its outcome is the pass
// summary. `coverage` is asked when the handler is made.
JobHandler prepare_candidates_job(std::function<PrepareResult(OperationRunner&, const PrepareRequest&)> pass,
                                  const std::function<std::shared_ptr<CoverageIndexCache>()>& coverage);

// The new quests of the last pass (`last`, none when there is none), else of
// the staged summary "prepare_summary.json" in `staging_dir`; none when unknown.
std::optional<long long> new_quest_count(const PrepareResult* last, const std::filesystem::path& staging_dir);

}  // namespace helmdeck
