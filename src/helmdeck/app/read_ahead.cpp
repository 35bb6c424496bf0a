/*
 * Runs queued readings one at a time on a single worker thread, with one mutex guarding the queue
 * and the closed flag.
 */
#include "helmdeck/app/read_ahead.hpp"

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/online/online_stats.hpp"

namespace helmdeck {

ReadAhead::ReadAhead(const HubServices& services) {
    if (auto views = services.online_views) queue_.emplace_back([views] { views->summary(); });
    // The thread starts last, so the queue can be filled above without the lock.
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ReadAhead::game_data(std::shared_ptr<GameData> data) {
    {
        std::lock_guard lock(mutex_);
        if (data) queue_.emplace_back([data] { data->refresh(); });
        // Closing does not discard the queue: run() still works through what is left before it
        // returns.
        closed_ = true;
    }
    wake_.notify_all();
}

void ReadAhead::run() {
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return closed_ || !queue_.empty(); });
            // The wait ends with an empty queue only when closed_ is set.
            if (queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            next();
        } catch (...) {
            // The window's own reading meets the failure again and reports it.
        }
    }
}

}  // namespace helmdeck
