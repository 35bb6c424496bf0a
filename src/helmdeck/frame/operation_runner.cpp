/*
 * Runs one operation at a time on a detached thread and reports back through a posting function.
 * The handle, its copies and the worker share one State, whose mutex guards the slot and the
 * callbacks. Starting fills the slot; the worker runs the work, turns any exception into an error
 * text, frees the slot and only then posts the result. Callbacks are copied under the mutex and
 * called outside it, so they may call the runner again without deadlock.
 */
#include "helmdeck/frame/operation_runner.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace helmdeck {

namespace {

struct Operation {
    std::string name;
    // Atomic because the worker reads it after the slot is freed, when it no longer holds the
    // mutex.
    std::atomic<bool> cancel_requested{false};
};

// A trace of the failure: one line per nested cause, outermost last, so the
// last line states the failure's type and message.
void collect_trace(const std::exception& e, std::vector<std::string>& lines) {
    // Recursing before pushing puts the innermost cause first: if A wraps B and B wraps C, the
    // lines are C, B, A. An exception without a nested cause passes straight through and adds only
    // its own line.
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        collect_trace(inner, lines);
    } catch (...) {
        lines.push_back("Exception: unknown error");
    }
    lines.push_back(describe_exception(e));
}

std::string trace_text(const std::string& operation, const std::vector<std::string>& causes) {
    std::string text = "Traceback (operation \"" + operation + "\", thread " + worker_thread_name(operation) + "):\n";
    text += "  raised in the work function\n";
    // All causes but the last get the prefix; for C, B, A that gives "caused by C", "caused by B",
    // then plain A. The list must not be empty, because back() is read without a check.
    for (std::size_t i = 0; i + 1 < causes.size(); ++i) text += "  caused by " + causes[i] + "\n";
    text += causes.back();
    return text;
}

}  // namespace

struct OperationRunner::State {
    mutable std::mutex mutex;  // guards the slot and the callbacks; never held while work or callbacks run
    std::shared_ptr<Operation> slot;
    Post post;
    CancelText cancel_text;
    ProgressCallback on_progress;
    DoneCallback on_done;

    // Every post goes through here: a failing posting function drops the task.
    void post_safely(Task task) {
        Post p;
        {
            std::lock_guard lock(mutex);
            p = post;
        }
        // After detach() the function is empty and the task is silently dropped.
        if (!p) return;
        try {
            p(std::move(task));
        } catch (...) {
        }
    }
};

std::string worker_thread_name(const std::string& operation_name) {
    std::string name = "hk-op-" + operation_name;
    if (name.size() <= 15) return name;
    // The byte at the cut is the first one dropped; while it is a UTF-8 continuation byte, the cut
    // moves back. If a two-byte character occupies bytes 14 and 15, the cut goes from 15 to 14 and
    // the whole character is left out.
    std::size_t cut = 15;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // keep sequences whole
    return name.substr(0, cut);
}

OperationRunner::OperationRunner(Post post, CancelText cancel_text) : state_(std::make_shared<State>()) {
    state_->post = std::move(post);
    state_->cancel_text = cancel_text ? std::move(cancel_text) : CancelText([] { return std::string(DEFAULT_CANCEL_TEXT); });
}

void OperationRunner::set_on_progress(ProgressCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->on_progress = std::move(callback);
}

void OperationRunner::set_on_done(DoneCallback callback) {
    std::lock_guard lock(state_->mutex);
    state_->on_done = std::move(callback);
}

bool OperationRunner::start(const std::string& name, Work work) {
    auto op = std::make_shared<Operation>();
    op->name = name;
    {
        std::lock_guard lock(state_->mutex);
        // Test and fill happen under one lock, so two concurrent starts cannot both take the slot.
        if (state_->slot) return false;
        state_->slot = op;
    }
    std::shared_ptr<State> state = state_;
    try {
        std::thread([state, op, work = std::move(work)]() mutable {
            const std::string thread_name = worker_thread_name(op->name);
            ::pthread_setname_np(::pthread_self(), thread_name.c_str());
            // A second handle on the same state, so progress() and check_cancel() called by the
            // work act on this very run.
            OperationRunner self(state);
            OpResult result;
            result.name = op->name;
            try {
                result.value = work(self);
            } catch (const std::exception& e) {
                std::vector<std::string> causes;
                collect_trace(e, causes);
                result.value.reset();
                result.error = describe_exception(e);
                result.traceback_text = trace_text(op->name, causes);
            } catch (...) {
                result.value.reset();
                result.error = "Exception: unknown error";
                result.traceback_text = trace_text(op->name, {*result.error});
            }
            DoneCallback on_done;
            CancelText cancel_text;
            {
                std::lock_guard lock(state->mutex);
                // Since running() is already false when the done callback is delivered, that
                // callback can start the next operation.
                if (state->slot == op) state->slot.reset();  // the slot is free before the result is posted
                on_done = state->on_done;
                cancel_text = state->cancel_text;
            }
            // cancel() reaches an operation only through the slot, so once the slot is free the
            // flag can no longer change. A request wins over the outcome: even work that returned
            // normally is reported as cancelled, with its value kept but ok false and the cancel
            // text as error.
            result.cancelled = op->cancel_requested.load();
            if (result.cancelled) {
                try {
                    result.error = cancel_text();
                } catch (...) {
                    result.error = DEFAULT_CANCEL_TEXT;
                }
            }
            result.ok = !result.error && !result.cancelled;
            if (on_done)
                state->post_safely([on_done, result = std::move(result)] { on_done(result); });
        }).detach();
    } catch (const std::system_error&) {
        // The thread could not be created, so no worker will ever free the slot; without this
        // reset every later start would be refused.
        std::lock_guard lock(state_->mutex);
        state_->slot.reset();
        throw;
    }
    return true;
}

bool OperationRunner::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->slot != nullptr;
}

std::optional<std::string> OperationRunner::current_name() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->slot) return std::nullopt;
    return state_->slot->name;
}

void OperationRunner::progress(const std::string& message, std::optional<double> fraction) {
    ProgressCallback callback;
    {
        std::lock_guard lock(state_->mutex);
        callback = state_->on_progress;
    }
    if (!callback) return;
    state_->post_safely([callback, message, fraction] { callback(message, fraction); });
}

void OperationRunner::cancel() {
    std::lock_guard lock(state_->mutex);
    if (state_->slot) state_->slot->cancel_requested.store(true);
}

void OperationRunner::check_cancel() const {
    bool requested = false;
    {
        std::lock_guard lock(state_->mutex);
        requested = state_->slot && state_->slot->cancel_requested.load();
    }
    if (requested) throw OperationCancelled("operation cancelled");
}

bool OperationRunner::wait_idle(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Idle means that the slot is free, not that the result has been delivered. A time-out of zero
    // returns false at once while an operation runs.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void OperationRunner::detach() {
    std::lock_guard lock(state_->mutex);
    state_->post = nullptr;
    state_->on_progress = nullptr;
    state_->on_done = nullptr;
}

}  // namespace helmdeck
