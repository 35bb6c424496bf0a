#pragma once
// Shared by the test folders: include as "helpers/bounded_wait.hpp".
// Every wait in a test has a bound: a fault makes the test fail with a
// message instead of hanging the run.

#include <chrono>
#include <thread>

// How long a test waits for another thread before it gives up.
inline constexpr std::chrono::seconds WAIT_LIMIT{20};

// Runs `between()` until `done()` holds or `limit` has passed; whether it
// held. The GUI tests pass a step that processes the window's events.
template <typename Done, typename Between>
[[nodiscard]] bool wait_until(Done done, std::chrono::milliseconds limit, Between between) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= give_up) return false;
        between();
    }
    return true;
}

// Yields until `done()` holds or `limit` has passed; whether it held.
template <typename Done>
[[nodiscard]] bool wait_until(Done done, std::chrono::milliseconds limit = WAIT_LIMIT) {
    return wait_until(done, limit, [] { std::this_thread::yield(); });
}
