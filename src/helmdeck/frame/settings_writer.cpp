/*
 * Passes text from the calling thread to one background thread through a single slot, `pending_`,
 * where a newer text replaces an older one. `run` empties the slot, writes without the lock and
 * then signals `done_`, on which the waiting methods sleep. A failure is kept in `failure_` until
 * a caller collects it.
 */
#include "helmdeck/frame/settings_writer.hpp"

#include <utility>

namespace helmdeck {

SettingsWriter::SettingsWriter(WriteText write) : write_(std::move(write)) {}

SettingsWriter::~SettingsWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, or the thread could miss the wake-up between testing its condition
        // and going to sleep, and the join would hang.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SettingsWriter::write_later(std::string text) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(text);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void SettingsWriter::drop_pending() {
    std::unique_lock lock(mutex_);
    pending_.reset();
    done_.wait(lock, [this] { return !writing_; });
}

void SettingsWriter::idle() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !pending_ && !writing_; });
}

void SettingsWriter::flush() {
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !pending_ && !writing_; });
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void SettingsWriter::rethrow_failure() {
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        failure = std::exchange(failure_, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void SettingsWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) return;  // stopping with nothing left to write
        std::string text = std::move(*pending_);
        pending_.reset();
        writing_ = true;
        // Unlocked while writing, so `write_later` does not wait for the disk; `writing_` tells
        // waiting callers that the slot is empty but the work is not done.
        lock.unlock();
        std::exception_ptr failure;
        try {
            write_(text);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        writing_ = false;
        // A later successful write does not clear an earlier failure that nobody has collected; a
        // later failure replaces it.
        if (failure) failure_ = failure;
        done_.notify_all();
    }
}

}  // namespace helmdeck
