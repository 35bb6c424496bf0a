#pragma once
// The job "acceptance-run" of the durable job queue: the acceptance run
// with the job's log and the payload's `replan` (true when the payload
// lacks it); its outcome is the report as JSON.

#include "helmdeck/frame/job_queue.hpp"

namespace helmdeck {

struct Paths;

inline constexpr const char* ACCEPTANCE_JOB = "acceptance-run";

JobHandler acceptance_job(const Paths& paths);

}  // namespace helmdeck
