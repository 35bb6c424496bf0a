/*
 * Checks a runner that carries out one named operation at a time on a worker thread and hands
 * progress and the final result back through a post function. The tests play the receiving thread
 * themselves: posted tasks collect in a queue and run only when a test pumps it, so callbacks
 * happen at known points. Promises and a latch hold the worker in place while a test cancels,
 * starts a second operation or destroys the runner. The waits on worker and window have time
 * limits where a broken runner could otherwise hang the program.
 */
#include <condition_variable>
#include <deque>
#include <future>
#include <latch>
#include <mutex>

#include <gtest/gtest.h>
#include <pthread.h>

#include "helpers/bounded_wait.hpp"
#include "helmdeck/frame/operation_runner.hpp"

using helmdeck::OperationRunner;
using helmdeck::OpResult;
using namespace std::chrono_literals;

namespace {

// Plays the window thread: posted tasks wait here until the test runs them.
class WindowThread {
public:
    // The returned function keeps a pointer to this object and is called from the worker, hence
    // the mutex. The window must therefore outlive posts made through it; the tests declare it
    // before the runner so that it is destroyed later.
    OperationRunner::Post poster() {
        return [this](OperationRunner::Task task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            ready_.notify_all();
        };
    }
    // Runs posted tasks until `done` holds (gives up after a few seconds so a
    // broken runner fails the test instead of hanging it).
    bool run_until(const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        // The condition is checked before each task, so tasks left over once it holds stay queued.
        // It runs on the calling thread, like the callbacks, so the state they share needs no lock
        // of its own.
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_until(lock, give_up, [&] { return !tasks_.empty(); })) return false;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is released before the task runs. Holding it would block a worker that
            // posts meanwhile, and would deadlock if the task itself posted.
            lock.unlock();
            task();
        }
        return true;
    }

    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<OperationRunner::Task> tasks_;
};

struct Recorder {
    std::vector<std::string> events;
    std::optional<OpResult> result;
    // Starts as true so that the check for false passes only if the done callback really ran and
    // saw a free slot.
    bool running_at_done = true;

    void attach(OperationRunner& runner) {
        runner.set_on_progress([this](const std::string& m, std::optional<double> f) {
            // The fraction is cut to four characters: 0.5 prints as "0.500000" and is recorded as
            // "0.50". Without a fraction nothing is appended.
            events.push_back("progress " + m + (f ? " " + std::to_string(*f).substr(0, 4) : ""));
        });
        runner.set_on_done([this, &runner](const OpResult& r) {
            events.push_back("done " + r.name);
            running_at_done = runner.running();
            result = r;
        });
    }
};

// Asks the system for the name of the calling thread, so it has to be called inside the operation.
// The buffer is larger than the 16 bytes that Linux allows for a name.
std::string own_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

TEST(OperationRunner, RunsWorkOnANamedThreadAndPostsProgressThenTheResult) {
    WindowThread window;
    OperationRunner runner(window.poster());
    Recorder rec;
    rec.attach(runner);
    ASSERT_TRUE(runner.start("playable_export", [](OperationRunner& r) -> std::any {
        r.progress("half", 0.5);
        r.progress("almost");
        return own_thread_name();
    }));
    ASSERT_TRUE(window.run_until([&] { return rec.result.has_value(); }));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"progress half 0.50", "progress almost", "done playable_export"}));
    EXPECT_FALSE(rec.running_at_done) << "the slot is free before the result arrives";
    const OpResult& r = *rec.result;
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.error.has_value());
    ASSERT_NE(r.value_as<std::string>(), nullptr);
    // Linux keeps 15 characters of a thread name plus the closing zero. The prefix "hk-op-" uses
    // six, which leaves nine for the operation: "playable_export" becomes "playable_".
    EXPECT_EQ(*r.value_as<std::string>(), "hk-op-playable_");
}

TEST(OperationRunner, WorkerThreadNames) {
    // Nine bytes of the operation name fit: "dsinstall" just fills them and "wowimport_scan" is
    // cut. In the last case eight letters are followed by a two-byte one, which would need ten.
    const std::pair<std::string, std::string> cases[] = {
        {"wdb", "hk-op-wdb"},
        {"dsinstall", "hk-op-dsinstall"},
        {"wowimport_scan", "hk-op-wowimport"},
        {"abcdefgh\xC3\xA9x", "hk-op-abcdefgh"},  // a two-byte letter at the cut is left out whole
    };
    for (const auto& [op, thread] : cases) EXPECT_EQ(helmdeck::worker_thread_name(op), thread) << op;
}

TEST(OperationRunner, RefusesASecondStartWhileBusy) {
    WindowThread window;
    OperationRunner runner(window.poster());
    Recorder rec;
    rec.attach(runner);
    std::promise<void> release;
    // A shared future can be copied, which a lambda stored in a copyable function object needs.
    // The worker waits on it, so the runner stays busy for as long as the test wants.
    auto released = release.get_future().share();
    ASSERT_TRUE(runner.start("wdb", [released](OperationRunner&) -> std::any {
        if (released.wait_for(WAIT_LIMIT) != std::future_status::ready)
            throw std::runtime_error("the test never released the worker");
        return 1;
    }));
    EXPECT_TRUE(runner.running());
    EXPECT_EQ(runner.current_name(), "wdb");
    EXPECT_FALSE(runner.start("online", [](OperationRunner&) -> std::any { return 2; }));
    // The worker is still held, so this wait has to run out and report false instead of blocking
    // until the end.
    EXPECT_FALSE(runner.wait_idle(100ms));
    release.set_value();
    ASSERT_TRUE(window.run_until([&] { return rec.result.has_value(); }));
    EXPECT_EQ(rec.events, std::vector<std::string>{"done wdb"}) << "the refused start posts nothing";
    EXPECT_EQ(*rec.result->value_as<int>(), 1);
    // The result has arrived by now, so the slot is free and the name of the operation is cleared
    // with it.
    EXPECT_TRUE(runner.wait_idle());
    EXPECT_FALSE(runner.current_name().has_value());
}

TEST(OperationRunner, CancelRequestsMarkTheResult) {
    struct Case {
        const char* what;
        bool cancel_while_idle_first;
        bool fail;
        bool checks_cancel;
    } cases[] = {
        {"finishes normally after cancel", false, false, false},
        {"fails after cancel", false, true, false},
        {"stops at check_cancel", false, false, true},
    };
    for (const auto& c : cases) {
        WindowThread window;
        OperationRunner runner(window.poster(), [] { return std::string("Abgebrochen"); });
        Recorder rec;
        rec.attach(runner);
        // Keeps the worker waiting until cancel() has been called. Without it a quick operation
        // could finish first, and the request would then hit an idle runner.
        std::promise<void> cancelled;
        auto cancel_seen = cancelled.get_future().share();
        ASSERT_TRUE(runner.start("prepare", [&, cancel_seen](OperationRunner& r) -> std::any {
            if (cancel_seen.wait_for(WAIT_LIMIT) != std::future_status::ready)
                throw std::runtime_error("the test never released the worker");
            if (c.checks_cancel) r.check_cancel();
            if (c.fail) throw helmdeck::ValueError("broken input");
            return std::string("computed");
        }));
        runner.cancel();
        cancelled.set_value();
        ASSERT_TRUE(window.run_until([&] { return rec.result.has_value(); })) << c.what;
        const OpResult& r = *rec.result;
        // A request made during the run decides the outcome, even if the work finishes or fails
        // for another reason. The error is the text from the function passed as second constructor
        // argument, not the message of the exception.
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.cancelled) << c.what;
        EXPECT_EQ(r.error, "Abgebrochen") << c.what;
        // Only the case that returns normally has a value, and it is kept although the result is
        // not ok. The two cases that throw have a trace instead.
        const bool keeps_value = !c.fail && !c.checks_cancel;
        EXPECT_EQ(r.value.has_value(), keeps_value) << c.what;
        if (keeps_value) EXPECT_EQ(*r.value_as<std::string>(), "computed");
        EXPECT_EQ(r.traceback_text.has_value(), c.fail || c.checks_cancel) << c.what;
        // The error field shows the cancel text, so the trace is where the real cause of the
        // failure can still be read.
        if (c.fail) EXPECT_NE(r.traceback_text->find("ValueError: broken input"), std::string::npos);
    }
}

TEST(OperationRunner, CancelWhileIdleDoesNotReachTheNextOperation) {
    WindowThread window;
    OperationRunner runner(window.poster());
    Recorder rec;
    rec.attach(runner);
    // No operation is running, so this request must have no lasting effect. If it stayed set,
    // check_cancel below would throw and the next operation would end as cancelled.
    runner.cancel();
    ASSERT_TRUE(runner.start("locations", [](OperationRunner& r) -> std::any {
        r.check_cancel();
        return 7;
    }));
    ASSERT_TRUE(window.run_until([&] { return rec.result.has_value(); }));
    EXPECT_TRUE(rec.result->ok);
    EXPECT_FALSE(rec.result->cancelled);
}

TEST(OperationRunner, FailuresBecomeResultsWithATrace) {
    WindowThread window;
    OperationRunner runner(window.poster());
    Recorder rec;
    rec.attach(runner);
    ASSERT_TRUE(runner.start("bugs", [](OperationRunner&) -> std::any {
        try {
            throw helmdeck::IoError("disk gone");
        } catch (...) {
            // Wraps the first exception in a second one. The error names only the outer one, while
            // the trace lists both and ends with the outer one on its last line.
            std::throw_with_nested(helmdeck::ValueError("cannot import"));
        }
    }));
    ASSERT_TRUE(window.run_until([&] { return rec.result.has_value(); }));
    const OpResult& r = *rec.result;
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_EQ(r.error, "ValueError: cannot import");
    ASSERT_TRUE(r.traceback_text.has_value());
    const std::string& trace = *r.traceback_text;
    EXPECT_EQ(trace.substr(trace.rfind('\n') + 1), "ValueError: cannot import");
    EXPECT_NE(trace.find("IoError: disk gone"), std::string::npos);

    // Something that is not an exception class still ends as a result.
    rec.result.reset();
    ASSERT_TRUE(runner.start("bugs", [](OperationRunner&) -> std::any { throw 42; }));
    // This pump depends on the reset above: with the old result still in place it would return at
    // once, and the checks would look at the first failure again.
    ASSERT_TRUE(window.run_until([&] { return rec.result.has_value(); }));
    EXPECT_FALSE(rec.result->ok);
    EXPECT_TRUE(rec.result->error.has_value());
}

TEST(OperationRunner, GoneWindowReceivesNothingAndBreaksNothing) {
    std::atomic<int> posts{0};
    std::atomic<bool> finished{false};
    // The latch and the two atomics are declared outside the block because the worker goes on
    // using them after the runner there has been destroyed.
    std::latch owner_gone(1);
    {
        // Throwing from the post function plays a window that no longer exists. The exception must
        // not escape from progress() into the operation, which still has to reach its last lines.
        OperationRunner runner([&](OperationRunner::Task) {
            ++posts;
            throw std::runtime_error("window destroyed");
        });
        runner.set_on_progress([](const std::string&, std::optional<double>) {});
        runner.set_on_done([](const OpResult&) { ADD_FAILURE() << "delivered after the window was gone"; });
        // The reference passed to the operation must stay valid after the owner's object is gone,
        // so the state it uses cannot end with that object.
        ASSERT_TRUE(runner.start("mapextract", [&](OperationRunner& r) -> std::any {
            r.progress("still here");
            owner_gone.wait();  // outlives the owner's handle
            finished = true;
            return {};
        }));
    }
    // Released only after the runner's destructor has returned. A destructor that waited for the
    // worker would therefore never finish, since the worker is waiting for this latch.
    owner_gone.count_down();
    EXPECT_TRUE(wait_until([&] { return finished.load(); }));

    WindowThread window;
    OperationRunner runner(window.poster());
    runner.set_on_done([](const OpResult&) { ADD_FAILURE() << "delivered after detach"; });
    // Detaching before the start drops the callbacks but does not block the runner: the operation
    // is still accepted and runs to its end.
    runner.detach();
    ASSERT_TRUE(runner.start("dscheck", [](OperationRunner&) -> std::any { return {}; }));
    // The slot is freed in the same step that reads the (dropped) callback,
    // so once the runner is idle nothing can be posted any more.
    EXPECT_TRUE(runner.wait_idle());
    EXPECT_EQ(window.pending(), 0u);
}
