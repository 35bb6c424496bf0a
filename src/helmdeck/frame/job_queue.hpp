#pragma once
// The durable queue of named jobs in "helmdeck/jobs/queue.json" of the
// workspace. Every change rewrites the file whole; a job that was running
// when the program ended is queued again at the next load; submitting a job
// identical to a pending one returns the pending one. The lock file
// "runner.lock" beside it keeps a second process from draining the queue.
//
// Job records are JSON objects, in this field order: id, name, payload,
// status, createdUtc, createdBy, log, result, error (and cancelRequested
// after a cancel request for a running job). Accessors return copies taken
// under the queue's re-entrant mutex; handlers run without it, so the window
// thread may list, submit and cancel while the worker runs a job.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/platform/process_table.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/support/store/json_store_file.hpp"

namespace helmdeck {

// Raised by a handler to end its job as cancelled.
HELMDECK_ERROR_TYPE(JobCancelled, HelmdeckError);

inline constexpr const char* JOB_QUEUE_KIND = "WAYLOFT_JOB_QUEUE";
inline constexpr const char* JOB_QUEUED = "QUEUED";
inline constexpr const char* JOB_RUNNING = "RUNNING";
inline constexpr const char* JOB_DONE = "DONE";
inline constexpr const char* JOB_FAILED = "FAILED";
inline constexpr const char* JOB_CANCELLED = "CANCELLED";

// Writes one line of the job's history.
using JobLog = std::function<void(const std::string& line)>;
// Takes the payload (an empty object when none was given) and the job log;
// returns the job's result.
using JobHandler = std::function<OrderedJson(const OrderedJson& payload, const JobLog& log)>;
using JobHandlers = std::map<std::string, JobHandler>;
// Receives one summary line per job run: "job <id> <name> -> <STATUS>".
using RunLog = std::function<void(const std::string& line)>;

// "helmdeck/jobs/queue.json" and "helmdeck/jobs/runner.lock" of the workspace.
std::filesystem::path job_queue_path(const Paths& paths);
std::filesystem::path job_lock_path(const Paths& paths);

struct JobQueueSeams {
    std::function<stamps::TimePoint()> clock = stamps::now;
    // Liveness of lock holders; null: the system's process table.
    std::shared_ptr<const ProcessTable> processes;
    int own_pid = current_pid();
};

class JobQueue {
public:
    explicit JobQueue(std::filesystem::path queue_file, JobQueueSeams seams = {});

    // The job record, new or an identical pending one (same name, equal
    // payload, status QUEUED or RUNNING). An absent payload is an empty object.
    OrderedJson submit(const std::string& name, OrderedJson payload = nullptr, const std::string& by = "user");

    // The jobs in queue order, all or those with the status.
    std::vector<OrderedJson> list(const std::optional<std::string>& status = std::nullopt) const;
    std::optional<OrderedJson> get(const std::string& job_id) const;

    // QUEUED -> CANCELLED; RUNNING gets cancelRequested; true in both cases.
    bool cancel(const std::string& job_id);

    // Keeps only jobs whose status is kept; saves; returns how many were removed.
    int prune(const std::set<std::string>& keep = {JOB_QUEUED, JOB_RUNNING});

    // Runs the first queued job; nothing when none is queued.
    std::optional<OrderedJson> run_next(const JobHandlers& handlers, const RunLog& log = {});
    // Runs jobs until none is queued (jobs submitted meanwhile included); returns the count.
    int run_all(const JobHandlers& handlers, const RunLog& log = {});

    // The dispatcher lock: true when taken. A lock naming a live process
    // (this one included) refuses; one naming a gone process, or no number,
    // is taken over.
    bool acquire_lock();
    bool acquire_lock(const std::filesystem::path& lock_file);
    // Removes the lock file; failures are ignored.
    void release_lock();
    void release_lock(const std::filesystem::path& lock_file);

    const std::filesystem::path& path() const { return file_; }
    std::filesystem::path lock_path() const { return file_.parent_path() / "runner.lock"; }

private:
    void load();
    void save() const;
    OrderedJson* find(const std::string& job_id);
    void set_status(OrderedJson& job, const char* status);
    void append_log(OrderedJson& job, const std::string& line);
    std::string new_id() const;
    bool pid_alive(int pid) const;

    std::filesystem::path file_;
    // The queue file under the store-file rule: a damaged one is moved
    // aside, never written over.
    mutable JsonStoreFile store_;
    JobQueueSeams seams_;
    mutable std::recursive_mutex mutex_;
    std::vector<OrderedJson> jobs_;
};

}  // namespace helmdeck
