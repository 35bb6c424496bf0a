#pragma once
// The peak resident size of one step, measured in a forked child that runs
// it once, so what the benchmark itself holds (and earlier iterations left
// behind) does not count. -1 when the child does not finish cleanly: a step
// that throws counts as a failure, not as a figure.

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

inline double child_peak_mb(const std::function<void()>& step) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            step();
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace bench
