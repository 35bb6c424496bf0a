#pragma once
// The hub's background operation "rebuild" and the job "rebuild-routes":
// the staged rebuild of the profiles that the ledger's active edits affect.
// Each works on a copy of the ledger taken when it starts, so a change of
// the window's ledger during a rebuild cannot race the worker. The
// operation's progress is "PlannerV3: k/n — <the end of the log line>",
// k counting the profiles whose driver run has finished.

#include <functional>
#include <memory>

#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/overrides/ledger_service.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"

namespace helmdeck {

inline constexpr const char* REBUILD_OPERATION = "rebuild";
inline constexpr const char* REBUILD_JOB = "rebuild-routes";

struct RebuildHooks {
    // The window's ledger.
    std::function<std::shared_ptr<LedgerService>()> ledger;
    // The quest index (taken on the window thread by the operation, on the
    // worker by the job).
    std::function<std::shared_ptr<const QuestIndex>()> index;
    // The window's cache of the frozen bundle's patch cells.
    std::function<std::shared_ptr<PatchCellCache>()> patch_cache;
    // Tells the user that no active override affects any profile.
    std::function<void()> nothing_to_do;
    // Test seam: the driver's time limit.
    std::optional<std::chrono::milliseconds> driver_timeout;
};

// The progress text of one log line: "PlannerV3: <done>/<total> — " and the
// last 90 characters of the line.
std::string rebuild_progress_text(std::size_t done, std::size_t total, const std::string& line);

// Its value is a RebuildResult; logs "app.rebuild_done"; result page "routes".
OperationDescriptor rebuild_operation(RebuildHooks hooks);

// The job: {"skipped": "no active overrides"} when nothing is affected, else
// the result as to_json(RebuildResult).
JobHandler rebuild_job(const Paths& paths, RebuildHooks hooks);

}  // namespace helmdeck
