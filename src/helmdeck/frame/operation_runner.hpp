#pragma once
// The single-slot runner of the program's long work. One operation at a time
// runs on its own background thread ("hk-op-<name>", cut to the 15 bytes a
// Linux thread name holds); progress and the final OpResult reach the owner
// through the posting function given at construction, which runs callables
// later on the window thread in posting order. The runner never touches the
// user interface. Cancellation is cooperative: work calls check_cancel().
//
// An OperationRunner is a handle: copies share one runner, and the worker
// keeps the runner alive while it runs, so destroying the owner's handle
// while work is still running is safe. Call detach() when the window goes
// away; from then on nothing is posted.

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// Raised by check_cancel() inside a work function.
HELMDECK_ERROR_TYPE(OperationCancelled, HelmdeckError);

struct OpResult {
    std::string name;
    bool ok = false;                            // ended without failure and without a cancel request
    std::any value;                             // the work's result; empty when it failed
    std::optional<std::string> error;           // "TypeName: message", or the cancel text
    std::optional<std::string> traceback_text;  // after a failure; its last line is "TypeName: message"
    bool cancelled = false;                     // a cancel request was made while it held the slot

    // The value as T, or nullptr when it holds something else.
    template <class T>
    const T* value_as() const { return std::any_cast<T>(&value); }
};

class OperationRunner {
public:
    using Task = std::function<void()>;
    // Runs the task later on the window thread, in posting order; may throw
    // once the window is gone (the runner swallows that).
    using Post = std::function<void(Task)>;
    using Work = std::function<std::any(OperationRunner&)>;
    using ProgressCallback = std::function<void(const std::string& message, std::optional<double> fraction)>;
    using DoneCallback = std::function<void(const OpResult& result)>;
    // The text of a cancelled result, looked up when the operation ends.
    using CancelText = std::function<std::string()>;

    explicit OperationRunner(Post post, CancelText cancel_text = {});

    // Assigned by the owner right after construction.
    void set_on_progress(ProgressCallback callback);
    void set_on_done(DoneCallback callback);

    // True when started; false when the slot is taken (nothing is posted then).
    bool start(const std::string& name, Work work);

    bool running() const;
    std::optional<std::string> current_name() const;

    // From any thread: delivers on_progress(message, fraction) on the window thread.
    void progress(const std::string& message, std::optional<double> fraction = std::nullopt);

    // Requests cancellation of the operation that holds the slot; no effect when idle.
    void cancel();
    // For work functions: throws OperationCancelled when the operation in the slot has a request.
    void check_cancel() const;

    // Polls every 50 ms until idle or the time-out has passed; true when idle.
    // Never called on the window thread in normal running.
    bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // Drops the posting function and the callbacks: nothing is delivered any more.
    void detach();

private:
    struct State;
    explicit OperationRunner(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// The name of an operation's worker thread: "hk-op-" and the name, cut to
// at most 15 bytes without splitting a UTF-8 sequence.
std::string worker_thread_name(const std::string& operation_name);

// The text used for a cancelled operation until the catalogue provides one.
inline constexpr const char* DEFAULT_CANCEL_TEXT = "Cancelled by user";

}  // namespace helmdeck
