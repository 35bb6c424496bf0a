#pragma once
// What the window's first pages read from files, read ahead on a thread of
// its own while the toolkit and the window are still being set up: the
// summary of the last online check (the home page's status line and the
// header), then the repository's game data (the route builder and the world
// map). The readers it warms are the window's own caches, which are safe
// to fill from another thread; a page that asks meanwhile waits for the
// reading under way instead of starting its own. Failures are left to the
// window's own reading, which meets and reports them again.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "helmdeck/app/helmdeck_app.hpp"

namespace helmdeck {

class ReadAhead {
public:
    // Starts reading the online summary of `services`, when they have one.
    explicit ReadAhead(const HubServices& services);
    // Waits for the reading under way to end; what is still queued is dropped.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Queues a reading of the window's game data after the summary; nothing
    // more is queued after it.
    void game_data(std::shared_ptr<GameData> data);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace helmdeck
