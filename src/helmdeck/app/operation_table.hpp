#pragma once
// The hub's table of background operations: one descriptor per operation
// name (see frame/operation_descriptor.hpp). The hub starts, routes and logs
// every operation through this table; `HelmdeckApp::start(name, args)` is
// the only way to start one.

#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

class HelmdeckApp;

// The program's table, for the hub `hub`.
OperationTable hub_operation_table(HelmdeckApp& hub);

// The operations whose work a service of a later subsystem provides (their
// start comes with that service): their routing and success log lines.
OperationTable routed_only_operations();

// The handlers of the job queue's kinds: each kind is handled by the
// service that does its work; a kind whose service is not part of the
// program yet has none, and the queue fails such a job with its reason.
JobHandlers hub_job_handlers(HelmdeckApp& hub);

}  // namespace helmdeck
