/*
 * Builds the descriptor whose callbacks share one constant copy of the hooks, so they stay valid
 * after the building call returns. The launch step takes the queue's lock before the handlers are
 * fetched, and responsibility for that lock then travels with the returned launch: the work
 * releases it when it ends, or the abandon callback does if the runner refuses the start.
 */
#include "helmdeck/frame/job_queue_operation.hpp"

#include <string>

namespace helmdeck {

OperationDescriptor job_queue_operation(JobQueueHooks hooks) {
    auto shared = std::make_shared<const JobQueueHooks>(std::move(hooks));
    OperationDescriptor d;
    d.name = "jobs";
    d.start_text = [](const Translator&, const OperationArgs&) {
        return OperationStartText{"Job queue", "processing…", "Job queue started"};
    };
    d.launch = [shared](OperationHost&, const OperationArgs&) -> std::optional<OperationLaunch> {
        std::shared_ptr<JobQueue> queue = shared->queue();
        // A refused lock yields no launch, so neither release path can touch a lock that this
        // start never took.
        if (!queue->acquire_lock()) {
            if (shared->locked) shared->locked();
            return std::nullopt;
        }
        JobHandlers handlers = shared->handlers ? shared->handlers() : JobHandlers{};
        return OperationLaunch{[queue, handlers](OperationRunner& runner) -> std::any {
                                   try {
                                       const int count = queue->run_all(handlers, [&runner](const std::string& line) {
                                           runner.progress("jobs: " + line);
                                       });
                                       queue->release_lock();
                                       return count;
                                   } catch (...) {
                                       // The lock is given back before the rethrow; the runner
                                       // then turns the exception into the result's error.
                                       queue->release_lock();
                                       throw;
                                   }
                               },
                               [queue] { queue->release_lock(); }};
    };
    d.on_success = [shared](OperationHost& host, const OpResult& result) {
        const int* count = result.value_as<int>();
        host.log("Job queue finished (" + (count ? std::to_string(*count) : std::string("None")) + " jobs)");
        if (shared->drained) shared->drained();
    };
    return d;
}

}  // namespace helmdeck
