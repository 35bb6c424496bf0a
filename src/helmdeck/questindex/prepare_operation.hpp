#pragma once
// The "prepare" operation: the candidate pass over the providers' newest
// records, started with its trigger ("manual", "auto" or "auto-hydrate") as
// the start's `trigger`. Its value, a PrepareResult, is kept as the last
// pass: the quest index overlays it and the home page counts its new quests.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/questindex/quest_index_candidates.hpp"

namespace helmdeck {

struct PrepareHooks {
    // The candidate pass; none while it is not part of the program (then
    // the operation does not start).
    std::function<PrepareResult(OperationRunner& runner, const std::string& trigger)> pass;
    // Records a finished pass with its trigger in the discovery journal.
    std::function<void(const PrepareResult& result, const std::string& trigger)> record;
    // After a finished pass, before it is recorded (the quest index is built again on next use).
    std::function<void()> finished;
};

OperationDescriptor prepare_operation(PrepareHooks hooks);

// The new quests of the last pass (`last`, none when there is none), else of
// the staged summary "prepare_summary.json" in `staging_dir`; none when unknown.
std::optional<long long> new_quest_count(const PrepareResult* last, const std::filesystem::path& staging_dir);

}  // namespace helmdeck
