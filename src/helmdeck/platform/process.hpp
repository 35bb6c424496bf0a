#pragma once
// Starting other programs: by absolute path with an argument vector, never
// through a shell; a working folder, data on standard input, captured
// standard output and error, a time-out and a hard kill.
//
// Callers hold a ProcessRunner& so tests can hand in a fake.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// A program that cannot be started (not absolute, missing, not executable).
HELMDECK_ERROR_TYPE(ProcessError, HelmdeckError);

struct ProcessRequest {
    std::filesystem::path program;          // absolute path
    std::vector<std::string> args;          // after the program name
    std::filesystem::path working_dir;      // empty: the caller's
    std::optional<std::string> stdin_data;  // none: standard input reads as empty
    std::chrono::milliseconds timeout{0};   // 0: no time-out
    std::map<std::string, std::string> env_set;  // variables added or replaced
    std::vector<std::string> env_unset;          // variables removed
    std::size_t output_limit = 0;  // bytes kept per stream; 0: all (the rest is read and dropped)
    // Polled while the program runs; true kills it (cooperative cancel).
    std::function<bool()> should_stop;
};

struct ProcessResult {
    int exit_code = -1;     // the exit status; -1 when ended by a signal
    int term_signal = 0;    // the signal that ended it, 0 otherwise
    bool timed_out = false; // killed because the time-out passed
    bool stopped = false;   // killed because should_stop said so
    bool output_truncated = false;
    std::string out;
    std::string err;

    bool ok() const { return exit_code == 0 && !timed_out && !stopped; }
    // The last non-empty line of standard error ("" when there is none).
    std::string last_error_line() const;
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Runs the program to its end (or its kill). Throws ProcessError when it
    // cannot be started.
    virtual ProcessResult run(const ProcessRequest& request) = 0;
    // Starts the program detached: not waited for, output discarded, no
    // zombie left behind. Throws ProcessError when it cannot be started.
    virtual void spawn_detached(const ProcessRequest& request) = 0;
};

// The real runner: fork and exec; the child leads its own process group,
// and a kill (time-out, stop) sends SIGKILL to the whole group.
class SystemProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const ProcessRequest& request) override;
    void spawn_detached(const ProcessRequest& request) override;
};

}  // namespace helmdeck
