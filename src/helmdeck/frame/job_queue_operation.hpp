#pragma once
// The "jobs" operation: drains the durable job queue on the runner, each
// job handled by the handler of its name, every line of a job's log
// reported as progress "jobs: <line>". Only one process drains a queue: the
// start takes the queue's lock, and a lock held elsewhere refuses the start.

#include <functional>
#include <memory>

#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

struct JobQueueHooks {
    // The queue, created on first use.
    std::function<std::shared_ptr<JobQueue>()> queue;
    // The handlers of the job kinds, taken at the start.
    std::function<JobHandlers()> handlers;
    // Tells the user that another dispatcher holds the queue's lock.
    std::function<void()> locked;
    // After a drained queue (the log page's job table).
    std::function<void()> drained;
};

OperationDescriptor job_queue_operation(JobQueueHooks hooks);

}  // namespace helmdeck
