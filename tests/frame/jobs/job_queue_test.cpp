/*
 * Drives a job queue that is stored as a JSON file, together with the lock file that lets one
 * runner at a time work on it. Jobs are submitted, drained through a table of handlers by name,
 * cancelled and pruned, and the tests compare the records in memory with those on disk. Clock, own
 * process id and process table come in through seams, so ids, stamps and lock holders can be fixed
 * by a test. Each test works in its own scratch folder, and several handlers call back into the
 * queue while their job is running.
 */
#include <atomic>
#include <barrier>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::JobQueue;
using helmdeck::JobQueueSeams;
using helmdeck::OrderedJson;

namespace {

// Stands in for the system's process table: an id counts as alive exactly when it is in the set
// given at construction. This lets the lock tests choose live and dead holders without starting
// processes.
class FakeProcesses : public helmdeck::ProcessTable {
public:
    explicit FakeProcesses(std::set<int> alive) : alive_(std::move(alive)) {}
    bool alive(int pid) const override { return alive_.count(pid) > 0; }
    std::vector<helmdeck::ProcessInfo> list() const override { return {}; }

private:
    std::set<int> alive_;
};

JobQueueSeams fixed_clock_seams() {
    JobQueueSeams seams;
    // 2026-12-21T16:20:00.123456Z
    seams.clock = [] {
        // The value counts microseconds since the Unix epoch. Its last six digits, 123456, become
        // the fraction in the createdUtc stamp that the submit test expects.
        return helmdeck::stamps::TimePoint(std::chrono::microseconds(1797870000123456LL));
    };
    return seams;
}

// Reads the queue from disk again, so a check through this helper proves that a change was saved
// and not just made in memory.
OrderedJson file_of(const JobQueue& q) { return OrderedJson::parse(helmdeck::read_file(q.path())); }

// Returns the keys in stored order. The tests compare them with a vector, so moving a field in the
// record or in the file counts as a failure.
std::vector<std::string> keys_of(const OrderedJson& doc) {
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    return keys;
}

// The three handlers cover the three ways a job can end: returning a value gives DONE, throwing
// JobCancelled gives CANCELLED, and another exception gives FAILED.
helmdeck::JobHandlers handlers_for_test() {
    helmdeck::JobHandlers h;
    h["prepare-candidates"] = [](const OrderedJson& payload, const helmdeck::JobLog& log) {
        log("reading " + payload.value("source", std::string("?")));
        return OrderedJson({{"candidates", 3}});
    };
    h["bug-import"] = [](const OrderedJson&, const helmdeck::JobLog&) -> OrderedJson {
        throw helmdeck::JobCancelled("stopped");
    };
    h["rebuild-routes"] = [](const OrderedJson&, const helmdeck::JobLog&) -> OrderedJson {
        throw helmdeck::ValueError("bad band");
    };
    return h;
}

}  // namespace

TEST(JobQueue, SubmitCreatesRecordsAndReturnsIdenticalPendingJobs) {
    ScratchDir dir;
    JobQueue q(dir / "helmdeck/jobs/queue.json", fixed_clock_seams());
    const OrderedJson a = q.submit("prepare-candidates");
    // The digits after "J" are the last ten of the clock in milliseconds: 1797870000123 gives
    // 7870000123. Four hexadecimal digits follow, and the pattern leaves their value open because
    // the clock does not fix them.
    EXPECT_TRUE(std::regex_match(a["id"].get<std::string>(), std::regex("J7870000123[0-9A-F]{4}")));
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"id", "name", "payload", "status", "createdUtc", "createdBy", "log",
                                                    "result", "error"}));
    EXPECT_EQ(a["payload"], OrderedJson::object());
    EXPECT_EQ(a["status"], "QUEUED");
    EXPECT_EQ(a["createdUtc"], "2026-12-21T16:20:00.123456+00:00");
    EXPECT_EQ(a["createdBy"], "user");

    // Absent and empty payloads are equal; key order plays no part.
    EXPECT_EQ(q.submit("prepare-candidates", OrderedJson::object())["id"], a["id"]);
    // The submitter plays no part in the comparison: this job is created by "scheduler", and the
    // next line submits it as the default user and still gets the same id back.
    const OrderedJson b = q.submit("rebuild-routes", OrderedJson::parse(R"({"x":1,"y":[1,2]})"), "scheduler");
    EXPECT_EQ(q.submit("rebuild-routes", OrderedJson::parse(R"({"y":[1,2],"x":1})"))["id"], b["id"]);
    EXPECT_NE(q.submit("rebuild-routes", OrderedJson::parse(R"({"x":2})"))["id"], b["id"]);
    EXPECT_NE(q.submit("validate-staged")["id"], a["id"]);
    EXPECT_EQ(b["createdBy"], "scheduler");

    const OrderedJson file = file_of(q);
    EXPECT_EQ(keys_of(file), (std::vector<std::string>{"kind", "jobs"}));
    EXPECT_EQ(file["kind"], "WAYLOFT_JOB_QUEUE");
    // Seven submissions leave four records, since the three repeats returned a pending job instead
    // of adding one.
    ASSERT_EQ(file["jobs"].size(), 4u);
    EXPECT_EQ(file["jobs"][0], a);
    // The first 33 characters cover the opening brace and the whole "kind" line, which pins the
    // two-space indentation and "kind" as the first key.
    EXPECT_EQ(helmdeck::read_file(q.path()).substr(0, 33), "{\n  \"kind\": \"WAYLOFT_JOB_QUEUE\",\n");

    // Once the first job is done, the same submission is a new job.
    q.run_next(handlers_for_test());
    // Only a pending job absorbs an identical submission. The first job has finished by now, so
    // returning its id here would mean that the work could never be requested again.
    EXPECT_NE(q.submit("prepare-candidates")["id"], a["id"]);
}

TEST(JobQueue, DrainRunsEveryJobAndRecordsItsOutcome) {
    ScratchDir dir;
    JobQueue q(dir / "queue.json");
    auto handlers = handlers_for_test();
    const auto done = q.submit("prepare-candidates", OrderedJson({{"source", "wowhead"}}));
    const auto cancelled = q.submit("bug-import");
    const auto failed = q.submit("rebuild-routes");
    const auto unhandled = q.submit("acceptance-run");
    bool resubmitted = false;
    // Registered before the drain starts although no such job exists yet; the handler below
    // submits one while it runs.
    handlers["validate-staged"] = [&](const OrderedJson&, const helmdeck::JobLog&) {
        return OrderedJson("ok");
    };
    // The capture copies the old handler before the assignment replaces it. Looking it up by name
    // inside the lambda would find the lambda itself and recurse without end. The call to submit
    // also means that run_all must accept changes to the queue while a job is running.
    handlers["prepare-candidates"] = [&, inner = handlers["prepare-candidates"]](const OrderedJson& p,
                                                                                  const helmdeck::JobLog& log) {
        if (!resubmitted) q.submit("validate-staged");  // submitted during the drain: runs in it
        resubmitted = true;
        return inner(p, log);
    };
    std::vector<std::string> lines;
    // Four jobs were queued beforehand and one is added during the drain, so the count is five and
    // the loop must look for new work after each job.
    EXPECT_EQ(q.run_all(handlers, [&](const std::string& l) { lines.push_back(l); }), 5);

    const auto id = [](const OrderedJson& j) { return j["id"].get<std::string>(); };
    // One line is reported per job, in order of submission. A cancelled or failed job does not
    // stop the ones behind it.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "job " + id(done) + " prepare-candidates -> DONE");
    EXPECT_EQ(lines[1], "job " + id(cancelled) + " bug-import -> CANCELLED");
    EXPECT_EQ(lines[2], "job " + id(failed) + " rebuild-routes -> FAILED");
    EXPECT_EQ(lines[3], "job " + id(unhandled) + " acceptance-run -> FAILED");

    const auto d = *q.get(id(done));
    EXPECT_EQ(d["result"], OrderedJson({{"candidates", 3}}));
    // The three entries are the start, the line written by the handler and the end. The queue puts
    // a stamp before the handler's text, hence the checks on endings.
    ASSERT_EQ(d["log"].size(), 3u);
    EXPECT_TRUE(std::regex_match(d["log"][0].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00 -> RUNNING)")));
    EXPECT_TRUE(d["log"][1].get<std::string>().ends_with(" reading wowhead"));
    EXPECT_TRUE(d["log"][2].get<std::string>().ends_with(" -> DONE"));
    // Cancellation is not an error, so the field stays null. A failure stores the exception's type
    // name before its message.
    EXPECT_TRUE(q.get(id(cancelled))->at("error").is_null());
    EXPECT_EQ(q.get(id(failed))->at("error"), "ValueError: bad band");
    EXPECT_EQ(q.get(id(unhandled))->at("error"), "RuntimeError: no handler for acceptance-run");
    // The two are prepare-candidates and the validate-staged job that was added during the drain.
    EXPECT_EQ(q.list("DONE").size(), 2u);

    // What the file says matches memory.
    JobQueue reread(q.path());
    EXPECT_EQ(reread.list(), q.list());
    EXPECT_EQ(q.run_all(handlers), 0);
}

TEST(JobQueue, JobRunningAtExitIsQueuedAgainAndRerun) {
    ScratchDir dir;
    const fs::path file = dir / "queue.json";
    {
        JobQueue q(file);
        q.submit("prepare-candidates");
        q.submit("validate-staged");
    }
    // The program ended while the first job ran.
    OrderedJson doc = OrderedJson::parse(helmdeck::read_file(file));
    // Edits the saved file into the state left by a program that stopped in the middle of a job.
    // The log is removed as well, so loading must also cope with a record that has none and start
    // a new one.
    doc["jobs"][0]["status"] = "RUNNING";
    doc["jobs"][0].erase("log");
    const std::string stored = doc.dump(2);
    dir.write("queue.json", stored);

    JobQueue q(file);
    const auto jobs = q.list();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]["status"], "QUEUED");
    ASSERT_EQ(jobs[0]["log"].size(), 1u);
    EXPECT_TRUE(jobs[0]["log"][0].get<std::string>().ends_with(" INTERRUPTED \u2014 re-queued after restart"));
    EXPECT_EQ(helmdeck::read_file(file), stored) << "the re-queue is written with the next change";
    int runs = 0;
    helmdeck::JobHandlers handlers;
    handlers["prepare-candidates"] = [&](const OrderedJson&, const helmdeck::JobLog&) { return OrderedJson(++runs); };
    // The copied handler refers to the same counter, so two runs in total prove that the
    // interrupted job and the waiting one each ran once.
    handlers["validate-staged"] = handlers["prepare-candidates"];
    EXPECT_EQ(q.run_all(handlers), 2);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(q.list()[0]["status"], "DONE");
}

TEST(JobQueue, DamagedOrForeignFilesReadAsEmpty) {
    ScratchDir dir;
    // In order: JSON that breaks off, a different kind, a list at the top level, a "jobs" value
    // that is not a list, and an empty file.
    const char* files[] = {"{\"kind\": \"WAYLOFT_JOB_QUEUE\", \"jobs\": [", R"({"kind": "OTHER", "jobs": [{"id": "J1"}]})",
                           R"([{"id": "J1"}])", R"({"kind": "WAYLOFT_JOB_QUEUE", "jobs": 5})", ""};
    int n = 0;
    for (const char* text : files) {
        // Each case gets its own folder, so the queue.corrupt.json found below can only come from
        // the text of that case.
        const std::string folder = "case" + std::to_string(n++);
        dir.write(folder + "/queue.json", text);
        JobQueue q(dir / folder / "queue.json");
        EXPECT_TRUE(q.list().empty()) << text;
        q.submit("bug-import");
        EXPECT_EQ(file_of(q)["jobs"].size(), 1u) << "the first change writes a new file";
        EXPECT_EQ(helmdeck::read_file(dir / folder / "queue.corrupt.json"), text) << "the user's file is moved aside";
    }
    // A queue without a file stays without one until something changes.
    JobQueue fresh(dir / "none/queue.json");
    EXPECT_EQ(fresh.run_all({}), 0);
    EXPECT_FALSE(fs::exists(dir / "none/queue.json"));
}

TEST(JobQueue, CancelAndPrune) {
    ScratchDir dir;
    JobQueue q(dir / "queue.json");
    const std::string queued = q.submit("bug-import")["id"];
    const std::string running = q.submit("prepare-candidates")["id"];
    const std::string finished = q.submit("validate-staged")["id"];
    helmdeck::JobHandlers handlers;
    handlers["validate-staged"] = [](const OrderedJson&, const helmdeck::JobLog&) { return OrderedJson(); };
    handlers["prepare-candidates"] = [&](const OrderedJson&, const helmdeck::JobLog&) {
        // Cancelling a running job merely records a request, in memory and on disk, and does not
        // stop the handler. This handler ignores it and returns a value, so the job still ends as
        // DONE.
        EXPECT_TRUE(q.cancel(running));  // the window thread asks while the job runs
        EXPECT_EQ(q.get(running)->at("cancelRequested"), true);
        EXPECT_EQ(file_of(q)["jobs"][1]["cancelRequested"], true);
        return OrderedJson("finished anyway");
    };
    // A job that has not started is cancelled at once, with no handler involved.
    EXPECT_TRUE(q.cancel(queued));
    EXPECT_EQ(q.get(queued)->at("status"), "CANCELLED");
    // The stamp with microseconds takes 32 characters and a space follows, so the text of the
    // entry starts at 33.
    EXPECT_EQ(q.get(queued)->at("log").back().get<std::string>().substr(33), "-> CANCELLED");
    EXPECT_EQ(q.run_all(handlers), 2) << "the cancelled job is skipped";
    EXPECT_EQ(q.get(running)->at("status"), "DONE");
    // Jobs that have ended, whether DONE or CANCELLED, and unknown ids are refused in the same
    // way, with false and no exception.
    EXPECT_FALSE(q.cancel(finished));
    EXPECT_FALSE(q.cancel(queued));
    EXPECT_FALSE(q.cancel("J0000000000FFFF"));

    const std::string pending = q.submit("acceptance-run")["id"];
    // Removes the two DONE jobs and the CANCELLED one. The job still waiting must survive a
    // default prune, or requested work would vanish.
    EXPECT_EQ(q.prune(), 3);
    ASSERT_EQ(q.list().size(), 1u);
    EXPECT_EQ(q.list()[0]["id"], pending);
    EXPECT_EQ(file_of(q)["jobs"].size(), 1u);
    EXPECT_EQ(q.prune(), 0);
    // With an empty argument the queued job is removed too, which leaves an empty list in the
    // file.
    EXPECT_EQ(q.prune({}), 1);
    EXPECT_TRUE(file_of(q)["jobs"].empty());
}

TEST(JobQueueLock, TakenWhenFreeOrStaleRefusedWhileTheHolderLives) {
    ScratchDir dir;
    JobQueueSeams seams;
    seams.own_pid = 4242;
    // Both the queue's own id and 777 count as alive. Any other number found in the lock file
    // belongs to a holder that is gone.
    seams.processes = std::make_shared<FakeProcesses>(std::set<int>{4242, 777});
    JobQueue q(dir / "jobs/queue.json", seams);
    const fs::path lock = dir / "jobs/runner.lock";
    // A live id refuses the lock even with white space around it, and so does the queue's own id,
    // so the lock cannot be taken twice. Zero, text, an empty file and a negative number count as
    // stale; "-777" shows that the sign is not dropped, since 777 is alive.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"777", false}, {"4242", false}, {" 777\n", false},
        {"999", true},        {"0", true},    {"not a pid", true}, {"", true}, {"-777", true},
    };
    for (const auto& [content, taken] : cases) {
        // A case that succeeded leaves 4242 in the file, and that id is alive. Without this
        // removal the case with no file would not start from a free lock.
        fs::remove(lock);
        if (content) dir.write("jobs/runner.lock", *content);
        EXPECT_EQ(q.acquire_lock(), taken) << content.value_or("(no file)");
        // A refused attempt must leave the holder's text byte for byte as it was; a successful one
        // replaces it with the own id alone.
        EXPECT_EQ(helmdeck::read_file(lock), taken ? "4242" : *content);
    }
    q.release_lock();
    EXPECT_FALSE(fs::exists(lock));
    q.release_lock();  // a missing lock is fine
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir / "jobs")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{}) << "no staged or set-aside files stay behind";
}

TEST(JobQueueLock, RealProcessesDecide) {
    ScratchDir dir;
    JobQueue q(dir / "queue.json");
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest r;
    // The shell prints its own process id and exits, which gives an id that was real a moment ago
    // but no longer has a process behind it.
    r.program = "/bin/sh";
    r.args = {"-c", "echo $$"};
    const std::string gone = helmdeck::unicode::trim(runner.run(r).out);
    dir.write("runner.lock", gone);
    EXPECT_TRUE(q.acquire_lock());
    EXPECT_EQ(helmdeck::read_file(dir / "runner.lock"), std::to_string(helmdeck::current_pid()));
    EXPECT_FALSE(q.acquire_lock()) << "the own live process holds it";
}

TEST(JobQueueLock, OnlyOneOfTwoContendersTakesAStaleLock) {
    ScratchDir dir;
    const fs::path lock = dir / "runner.lock";
    // Both contenders are alive, so whichever comes second must find a live holder and give up. If
    // the winner looked dead, the other could rightly take the lock after it.
    auto alive = std::make_shared<FakeProcesses>(std::set<int>{1001, 1002});
    JobQueueSeams a, b;
    a.own_pid = 1001;
    b.own_pid = 1002;
    a.processes = b.processes = alive;
    JobQueue qa(dir / "queue.json", a), qb(dir / "queue.json", b);
    for (int round = 0; round < 200; ++round) {
        dir.write("runner.lock", "31337");  // a holder that is gone
        // The barrier lets both threads go at the same moment, which makes them likely to see the
        // stale file together. One round could pass by luck, so the race is repeated 200 times.
        std::barrier start(2);
        std::atomic<int> winners{0};
        std::thread ta([&] { start.arrive_and_wait(); winners += qa.acquire_lock(); });
        std::thread tb([&] { start.arrive_and_wait(); winners += qb.acquire_lock(); });
        ta.join();
        tb.join();
        // Checked after both joins, because a failed ASSERT leaves the function, and destroying a
        // thread that is still joinable would end the whole test program.
        ASSERT_EQ(winners.load(), 1) << "round " << round;
        const std::string holder = helmdeck::read_file(lock);
        ASSERT_TRUE(holder == "1001" || holder == "1002") << holder;
    }
}
