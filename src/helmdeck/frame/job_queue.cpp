/*
 * Keeps job records in memory as JSON objects and writes the full list to the store after a
 * change. A job enters through submit, is claimed by run_next, runs in its handler and gets its
 * final status and result back in the queue. The private helpers edit records in place and expect
 * their caller to hold the mutex, which is re-entrant so that save can lock it again. The
 * dispatcher lock is a separate file that run_next does not check, so a dispatcher takes it before
 * draining.
 */
#include "helmdeck/frame/job_queue.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

constexpr const char* INTERRUPTED_LINE = "INTERRUPTED \u2014 re-queued after restart";

bool has_status(const OrderedJson& job, const char* status) {
    const auto it = job.find("status");
    return it != job.end() && it->is_string() && *it == status;
}

std::string text_field(const OrderedJson& job, const char* key) {
    const auto it = job.find(key);
    return it != job.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Payloads compare as JSON values: key order plays no part.
bool same_payload(const OrderedJson& a, const OrderedJson& b) { return Json(a) == Json(b); }

// Sixteen random bits, zero-padded to four digits: 0x2F becomes "002F".
std::string random_hex4() {
    std::random_device rd;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(rd() & 0xFFFF));
    return buf;
}

std::string random_token() {
    std::random_device rd;
    return std::to_string(::getpid()) + "." + std::to_string(rd());
}

// Device and inode together identify a file independently of its name, so acquire_lock can
// recognise a lock after renaming it.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

// The lock holder's process id; 0 when the text is not a number.
int lock_owner(const std::string& text) {
    const std::string t = unicode::trim(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text must be a positive number within int range: "12x", "-5" and
    // "4294967296" all give 0, which acquire_lock treats as a stale lock.
    if (ec != std::errc() || end != t.data() + t.size() || value <= 0 || value > 0x7fffffff) return 0;
    return static_cast<int>(value);
}

}  // namespace

fs::path job_queue_path(const Paths& paths) { return paths.hk_dir / "jobs" / "queue.json"; }
fs::path job_lock_path(const Paths& paths) { return paths.hk_dir / "jobs" / "runner.lock"; }

// store_ is built from file_, not from the parameter, which has already been moved from; this
// relies on file_ being declared before store_.
JobQueue::JobQueue(fs::path queue_file, JobQueueSeams seams)
    : file_(std::move(queue_file)), store_(file_, JOB_QUEUE_KIND), seams_(std::move(seams)) {
    if (!seams_.processes) seams_.processes = std::make_shared<ProcfsProcessTable>();
    load();
}

void JobQueue::load() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    const auto doc = store_.load();
    if (!doc) return;
    const auto it = doc->find("jobs");
    if (it == doc->end() || !it->is_array()) {
        store_.reject_loaded();  // kept for the user until the first save moves it aside
        return;
    }
    for (const auto& job : *it) {
        if (!job.is_object()) continue;  // not a job record: nothing can run it
        jobs_.push_back(job);
    }
    for (auto& job : jobs_) {
        if (!has_status(job, JOB_RUNNING)) continue;
        job["status"] = JOB_QUEUED;
        append_log(job, INTERRUPTED_LINE);  // kept in memory until the next change is saved
    }
}

void JobQueue::save() const {
    std::lock_guard lock(mutex_);
    OrderedJson doc = OrderedJson::object();
    doc["kind"] = JOB_QUEUE_KIND;
    doc["jobs"] = OrderedJson::array();
    for (const auto& job : jobs_) doc["jobs"].push_back(job);
    store_.save_text(pretty_json(doc, 2, false));
}

// The pointer refers into jobs_, so it is valid only while the mutex is held and no job is added
// or removed.
OrderedJson* JobQueue::find(const std::string& job_id) {
    for (auto& job : jobs_)
        if (text_field(job, "id") == job_id) return &job;
    return nullptr;
}

void JobQueue::append_log(OrderedJson& job, const std::string& line) {
    // Indexing creates a null entry when the log is missing; the next line turns that, or any
    // other non-array value, into an empty list.
    auto& log = job["log"];
    if (!log.is_array()) log = OrderedJson::array();
    log.push_back(stamps::iso_utc(seams_.clock()) + " " + line);
}

// Changes memory only; the caller saves, so that related edits go out in one write.
void JobQueue::set_status(OrderedJson& job, const char* status) {
    job["status"] = status;
    append_log(job, std::string("-> ") + status);
}

std::string JobQueue::new_id() const {
    // The ten digits are the clock's milliseconds modulo 10^10, so 1700000012345 gives
    // "J0000012345" plus the random suffix. They repeat after about 115 days, so ids do not sort
    // by age over longer spans.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(seams_.clock().time_since_epoch()).count();
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010lld", static_cast<long long>(ms % 10000000000LL));
    return std::string("J") + digits + random_hex4();
}

OrderedJson JobQueue::submit(const std::string& name, OrderedJson payload, const std::string& by) {
    // One lock covers both the search and the append, so two threads submitting the same job
    // cannot both add it.
    std::lock_guard lock(mutex_);
    // A null payload becomes an empty object here, and a stored missing or null one does below, so
    // all three forms compare as equal.
    if (payload.is_null()) payload = OrderedJson::object();
    for (const auto& job : jobs_) {
        if (text_field(job, "name") != name) continue;
        if (!has_status(job, JOB_QUEUED) && !has_status(job, JOB_RUNNING)) continue;
        const auto it = job.find("payload");
        const OrderedJson existing = it == job.end() || it->is_null() ? OrderedJson::object() : *it;
        if (same_payload(existing, payload)) return job;
    }
    OrderedJson job = OrderedJson::object();
    job["id"] = new_id();
    job["name"] = name;
    job["payload"] = std::move(payload);
    job["status"] = JOB_QUEUED;
    job["createdUtc"] = stamps::iso_utc_micro(seams_.clock());
    job["createdBy"] = by;
    job["log"] = OrderedJson::array();
    job["result"] = nullptr;
    job["error"] = nullptr;
    jobs_.push_back(job);
    save();
    return job;
}

std::vector<OrderedJson> JobQueue::list(const std::optional<std::string>& status) const {
    std::lock_guard lock(mutex_);
    std::vector<OrderedJson> out;
    for (const auto& job : jobs_)
        if (!status || has_status(job, status->c_str())) out.push_back(job);
    return out;
}

std::optional<OrderedJson> JobQueue::get(const std::string& job_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& job : jobs_)
        if (text_field(job, "id") == job_id) return job;
    return std::nullopt;
}

bool JobQueue::cancel(const std::string& job_id) {
    std::lock_guard lock(mutex_);
    OrderedJson* job = find(job_id);
    if (!job) return false;
    if (has_status(*job, JOB_QUEUED)) {
        set_status(*job, JOB_CANCELLED);
    } else if (has_status(*job, JOB_RUNNING)) {
        (*job)["cancelRequested"] = true;
    } else {
        return false;
    }
    save();
    return true;
}

int JobQueue::prune(const std::set<std::string>& keep) {
    std::lock_guard lock(mutex_);
    const auto before = jobs_.size();
    // A record whose status is missing or not text reads as "" and is removed unless keep contains
    // the empty text.
    std::erase_if(jobs_, [&](const OrderedJson& job) { return !keep.count(text_field(job, "status")); });
    save();
    return static_cast<int>(before - jobs_.size());
}

// Works in three steps: claim a job under the mutex, run its handler without it, then record the
// outcome under it again. Between the steps the job is known by its id, because other threads may
// change jobs_ and invalidate a pointer.
std::optional<OrderedJson> JobQueue::run_next(const JobHandlers& handlers, const RunLog& log) {
    std::string id, name;
    OrderedJson payload;
    {
        std::lock_guard lock(mutex_);
        OrderedJson* job = nullptr;
        for (auto& candidate : jobs_)
            if (has_status(candidate, JOB_QUEUED)) {
                job = &candidate;
                break;
            }
        if (!job) return std::nullopt;
        set_status(*job, JOB_RUNNING);
        // RUNNING reaches the file before the handler starts, so load can find and re-queue the
        // job if the program ends midway. A handler may therefore run more than once for one job.
        save();
        id = text_field(*job, "id");
        name = text_field(*job, "name");
        const auto it = job->find("payload");
        payload = it == job->end() || it->is_null() ? OrderedJson::object() : *it;
    }

    // Looks the job up again for every line and saves each one; lines for a job pruned meanwhile
    // are dropped.
    const JobLog job_log = [this, id](const std::string& line) {
        std::lock_guard lock(mutex_);
        if (OrderedJson* job = find(id)) {
            append_log(*job, line);
            save();
        }
    };

    const char* final_status = JOB_DONE;
    OrderedJson result;
    std::optional<std::string> error;
    try {
        const auto handler = handlers.find(name);
        // Thrown inside the try, so an unknown name or an empty handler ends the job as FAILED
        // instead of leaving it RUNNING.
        if (handler == handlers.end() || !handler->second) throw std::runtime_error("no handler for " + name);
        result = handler->second(payload, job_log);
    } catch (const JobCancelled&) {
        final_status = JOB_CANCELLED;
    } catch (const std::exception& e) {
        final_status = JOB_FAILED;
        error = describe_exception(e);
    } catch (...) {
        final_status = JOB_FAILED;
        error = "Exception: unknown error";
    }

    OrderedJson finished;
    {
        std::lock_guard lock(mutex_);
        OrderedJson* job = find(id);
        if (job) {
            // This compares pointers, not text. It holds because final_status is only ever
            // assigned from the JOB_ constants.
            if (final_status == JOB_DONE) (*job)["result"] = std::move(result);
            if (error) (*job)["error"] = *error;
            set_status(*job, final_status);
            save();
            finished = *job;
        }
    }
    // Called after the mutex is released, so a slow log receiver does not block threads using the
    // queue.
    if (log) log("job " + id + " " + name + " -> " + final_status);
    if (finished.is_null()) {
        // Pruned from the queue while it ran: report what is known.
        finished = OrderedJson::object();
        finished["id"] = id;
        finished["name"] = name;
        finished["status"] = final_status;
    }
    return finished;
}

// Failed and cancelled jobs count too: run_next returns a record for them, and one failure does
// not stop the drain.
int JobQueue::run_all(const JobHandlers& handlers, const RunLog& log) {
    int count = 0;
    while (run_next(handlers, log)) ++count;
    return count;
}

bool JobQueue::pid_alive(int pid) const { return seams_.processes->alive(pid); }

bool JobQueue::acquire_lock() { return acquire_lock(lock_path()); }
void JobQueue::release_lock() { release_lock(lock_path()); }

// The lock appears whole or not at all: the process id is written to a
// unique temporary file that is then linked as the lock (link() fails when
// the lock exists). A stale lock is first renamed aside, so of two processes
// taking it over only one succeeds; a lock renamed aside that turns out not
// to be the stale one just judged is put back.
bool JobQueue::acquire_lock(const fs::path& lock_file) {
    std::error_code ec;
    fs::create_directories(lock_file.parent_path(), ec);
    // Staged in the lock's own directory because a hard link cannot cross file systems.
    const fs::path staged = lock_file.parent_path() / (lock_file.filename().string() + "." + random_token() + ".tmp");
    write_file_atomic(staged, std::to_string(seams_.own_pid), AtomicWriteOptions{});
    const auto cleanup = [&] { fs::remove(staged, ec); };

    // The bound keeps constant contention from looping forever; running out of attempts returns
    // false, just like a live holder.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (::link(staged.c_str(), lock_file.c_str()) == 0) {
            cleanup();
            return true;
        }
        if (errno != EEXIST) {
            // Saved first, since the removal in cleanup may overwrite errno.
            const int err = errno;
            cleanup();
            throw IoError("cannot take the lock " + lock_file.string() + ": " + std::strerror(err));
        }
        // The identity is taken before the text. If the lock is replaced in between, the identity
        // is the old one and the check after the rename can notice it; in reverse order a fresh
        // lock could be judged by stale text.
        const auto seen = identity_of(lock_file);
        const auto text = try_read_file(lock_file);
        if (!seen || !text) continue;  // released meanwhile: try again
        const int owner = lock_owner(*text);
        if (owner != 0 && pid_alive(owner)) {
            cleanup();
            return false;
        }
        const fs::path aside = lock_file.parent_path() / (lock_file.filename().string() + ".stale." + random_token());
        if (::rename(lock_file.c_str(), aside.c_str()) != 0) continue;  // another process moved it first
        if (identity_of(aside) != seen) {
            // Not the stale lock judged above but a fresh one: put it back.
            if (::link(aside.c_str(), lock_file.c_str()) != 0) { /* a newer lock exists; it stands */ }
        }
        // Removes only the aside name; a lock linked back above keeps its file through the other
        // name. The next attempt then competes for the lock again.
        fs::remove(aside, ec);
    }
    cleanup();
    return false;
}

// Deletes the file without reading its owner, so call it only after acquire_lock returned true for
// the same path.
void JobQueue::release_lock(const fs::path& lock_file) {
    std::error_code ec;
    fs::remove(lock_file, ec);
}

}  // namespace helmdeck
