/*
 * Starts programs with fork and execve and, for run, feeds and drains their pipes from one poll
 * loop until both output streams end, then reaps the child. Both ways of starting check the
 * request first, build the argument and environment arrays before the fork, and learn of a failed
 * exec through a close-on-exec pipe: end of file means the program started, an errno value means
 * it did not. Time-out and stop are tested in the poll loop and again while reaping, since a
 * program can close its streams and keep running.
 */
#include "helmdeck/platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <signal.h>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Everything the child needs, prepared before fork: after fork only
// async-signal-safe calls happen.
struct ExecImage {
    std::vector<std::string> argv_text;
    std::vector<std::string> env_text;
    // These pointers lead into the strings of argv_text and env_text, so both text vectors must be
    // complete before the first pointer is taken and stay unchanged until the exec.
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit ExecImage(const ProcessRequest& r) {
        argv_text.push_back(r.program.string());
        argv_text.insert(argv_text.end(), r.args.begin(), r.args.end());
        for (char** e = environ; e && *e; ++e) {
            const std::string entry(*e);
            const std::string name = entry.substr(0, entry.find('='));
            // A replaced variable is skipped here and appended once below. env_set is appended
            // without a look at env_unset, so a name in both ends up set.
            if (r.env_set.count(name)) continue;
            if (std::find(r.env_unset.begin(), r.env_unset.end(), name) != r.env_unset.end()) continue;
            env_text.push_back(entry);
        }
        for (const auto& [name, value] : r.env_set) env_text.push_back(name + "=" + value);
        for (auto& s : argv_text) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : env_text) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

void check_program(const ProcessRequest& r) {
    // A relative path would be looked up after the child has changed folder, so it is refused.
    // Failures that show only at exec, such as a bad file format, still arrive through the report
    // pipe.
    if (!r.program.is_absolute()) throw ProcessError("not an absolute program path: " + r.program.string());
    struct stat st {};
    if (::stat(r.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ProcessError("no such program: " + r.program.string());
    if (::access(r.program.c_str(), X_OK) != 0) throw ProcessError("not executable: " + r.program.string());
    if (!r.working_dir.empty()) {
        std::error_code ec;
        if (!fs::is_directory(r.working_dir, ec)) throw ProcessError("no such folder: " + r.working_dir.string());
    }
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        // Close-on-exec drops the child's original pipe ends at the exec, while the dup2 copies on
        // 0, 1 and 2 stay open. Without it the program would hold the write end of its own
        // standard input and never read its end.
        if (::pipe2(fd, O_CLOEXEC) != 0) throw ProcessError(std::string("cannot create a pipe: ") + std::strerror(errno));
    }
    ~Pipe() { close_both(); }
    // The -1 marks a closed end, which makes a second close harmless and lets the destructor clean
    // up on every exit, exceptions included.
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    void close_both() { close_end(0); close_end(1); }
};

// In the child: wire the streams, enter the folder, exec. Reports a failure
// through the error pipe as an errno value.
[[noreturn]] void exec_child(const ProcessRequest& r, const ExecImage& image, int in_fd, int out_fd, int err_fd,
                             int report_fd) {
    ::setpgid(0, 0);
    // Blocked signals and an ignored SIGPIPE survive execve, so both are reset or the program
    // would inherit them from the calling thread.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) {
        const int e = errno;
        (void)!::write(report_fd, &e, sizeof e);
        ::_exit(127);
    }
    if (!r.working_dir.empty() && ::chdir(r.working_dir.c_str()) != 0) {
        const int e = errno;
        (void)!::write(report_fd, &e, sizeof e);
        ::_exit(127);
    }
    ::execve(image.argv[0], image.argv.data(), image.envp.data());
    // Reached only when execve failed, as a successful one does not return.
    const int e = errno;
    (void)!::write(report_fd, &e, sizeof e);
    ::_exit(127);
}

// Waits for the exec report: 0 when the program started, else its errno.
int read_exec_report(int fd) {
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &err, sizeof err);
        if (n < 0 && errno == EINTR) continue;
        // A successful exec closes the last write end with nothing written, so the read gives 0.
        // The caller must have closed its own write end before, or this read would never return.
        return n == static_cast<ssize_t>(sizeof err) ? err : 0;
    }
}

void append_capped(std::string& sink, const char* data, std::size_t n, std::size_t limit, bool& truncated) {
    if (limit == 0) {
        sink.append(data, n);
        return;
    }
    // With a limit of 10, 8 bytes kept and 5 arriving, room is 2: two bytes are added and
    // truncated is set. Filling the limit exactly does not set it.
    const std::size_t room = sink.size() < limit ? limit - sink.size() : 0;
    if (n > room) truncated = true;
    sink.append(data, std::min(n, room));
}

// Writes to the child's standard input without letting a closed pipe raise
// SIGPIPE in this process: the signal is blocked for this thread during the
// write, and a pending one is consumed.
ssize_t write_no_sigpipe(int fd, const char* data, std::size_t n) {
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    const ssize_t written = ::write(fd, data, n);
    const int saved = errno;
    // The failed write leaves SIGPIPE pending. It has to be taken before the old mask returns, or
    // it would be delivered at that moment; the zero wait returns at once when none is left.
    if (written < 0 && saved == EPIPE) {
        const timespec zero{0, 0};
        while (::sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The caller decides by errno whether to retry, and the signal calls above may have changed
    // it.
    errno = saved;
    return written;
}

}  // namespace

std::string ProcessResult::last_error_line() const {
    std::size_t end = err.size();
    while (end > 0) {
        while (end > 0 && (err[end - 1] == '\n' || err[end - 1] == '\r' || err[end - 1] == ' ' || err[end - 1] == '\t'))
            --end;
        if (end == 0) break;
        // For "warn\nfail \n\n" the trimming leaves end at 9, the newline is found at 4, and the
        // result is the four characters from 5: "fail".
        const std::size_t start = err.rfind('\n', end - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return err.substr(from, end - from);
    }
    return {};
}

ProcessResult SystemProcessRunner::run(const ProcessRequest& r) {
    check_program(r);
    const ExecImage image(r);
    Pipe in, out, err, report;

    const pid_t pid = ::fork();
    if (pid < 0) throw ProcessError(std::string("cannot start ") + r.program.string() + ": " + std::strerror(errno));
    if (pid == 0) exec_child(r, image, in.fd[0], out.fd[1], err.fd[1], report.fd[1]);

    ::setpgid(pid, pid);  // also from the parent, so the group exists before any kill
    // While the parent held a write end of out, err or report, reading that pipe would never reach
    // its end.
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);
    report.close_end(1);
    if (const int e = read_exec_report(report.fd[0]); e != 0) {
        ::waitpid(pid, nullptr, 0);
        throw ProcessError("cannot start " + r.program.string() + ": " + std::strerror(e));
    }

    ProcessResult result;
    const std::string input = r.stdin_data.value_or("");
    std::size_t written = 0;
    // Empty input closes the pipe so the program reads end of file. Otherwise writes must not
    // block: a program that fills its output before reading its input would leave both sides
    // waiting.
    if (input.empty()) in.close_end(1);
    else ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

    // Counted from the confirmed start of the program. With a time-out of 0 this moment has
    // already passed, so each test of it first checks that a time-out is set.
    const auto deadline = SteadyClock::now() + r.timeout;
    bool killed = false;
    SteadyClock::time_point killed_at;
    const auto kill_group = [&] {
        // Only the first call sends the signal and sets killed_at, so the two-second limit on
        // reading counts from the first kill. The negative pid addresses the whole group.
        if (!killed) {
            ::kill(-pid, SIGKILL);
            killed_at = SteadyClock::now();
        }
        killed = true;
    };

    char buffer[65536];
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int count = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out.fd[0] >= 0) { out_i = count; fds[count++] = {out.fd[0], POLLIN, 0}; }
        if (err.fd[0] >= 0) { err_i = count; fds[count++] = {err.fd[0], POLLIN, 0}; }
        if (in.fd[1] >= 0) { in_i = count; fds[count++] = {in.fd[1], POLLOUT, 0}; }

        // At most 50 ms, so should_stop is asked even while the program is silent. With 20 ms left
        // the wait is 20, and past the deadline it is 0.
        int wait_ms = 50;
        if (r.timeout.count() > 0 && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
            wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
        }
        const int ready = ::poll(fds, static_cast<nfds_t>(count), wait_ms);
        if (ready < 0 && errno != EINTR) break;

        if (!killed && r.timeout.count() > 0 && SteadyClock::now() >= deadline) {
            result.timed_out = true;
            kill_group();
        }
        if (!killed && r.should_stop && r.should_stop()) {
            result.stopped = true;
            kill_group();
        }
        // A killed program's streams close at once unless a process that left
        // its group still holds them; stop reading soon after the kill.
        if (killed && SteadyClock::now() - killed_at > std::chrono::seconds(2)) break;
        if (ready <= 0) continue;

        // An error or hang-up also leads to the write, whose EPIPE then closes this end and takes
        // it out of the poll set.
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write_no_sigpipe(in.fd[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written >= input.size()) in.close_end(1);
        }
        const auto drain = [&](int index, Pipe& p, std::string& sink) {
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
            // One read per round keeps the time-out and stop tests running under steady output. A
            // hang-up can come with data still in the pipe, so only a read of 0 or a real error
            // closes the end.
            const ssize_t n = ::read(p.fd[0], buffer, sizeof buffer);
            if (n > 0) append_capped(sink, buffer, static_cast<std::size_t>(n), r.output_limit, result.output_truncated);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) p.close_end(0);
        };
        drain(out_i, out, result.out);
        drain(err_i, err, result.err);
    }
    // A program that closed its outputs may still be waiting for the end of its input.
    in.close_end(1);

    // Both streams closed: the program is ending (or left a child holding
    // them, which the group kill above already ended). Reap it.
    int status = 0;
    for (;;) {
        // After a kill the wait may block, since SIGKILL cannot be caught. Before that it only
        // looks, about every 5 ms, so that time-out and stop still work.
        const pid_t done = ::waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (done == 0) {
            if (r.timeout.count() > 0 && SteadyClock::now() >= deadline) {
                result.timed_out = true;
                kill_group();
            } else if (r.should_stop && r.should_stop()) {
                result.stopped = true;
                kill_group();
            } else {
                ::usleep(5000);
            }
        }
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
    if (killed) ::kill(-pid, SIGKILL);  // anything left of the group
    return result;
}

void SystemProcessRunner::spawn_detached(const ProcessRequest& r) {
    check_program(r);
    const ExecImage image(r);
    Pipe report;
    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(null_in);
        ::close(null_out);
        throw ProcessError(std::string("cannot start ") + r.program.string() + ": " + std::strerror(errno));
    }
    if (pid == 0) {
        // The middle child starts the program and leaves at once, so the
        // program is adopted by init and never becomes our zombie.
        ::setsid();
        // The program is not the leader of the new session, so it cannot gain a controlling
        // terminal by opening one.
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int e = errno;
            (void)!::write(report.fd[1], &e, sizeof e);
            ::_exit(127);
        }
        if (grandchild == 0) exec_child(r, image, null_in, null_out, null_out, report.fd[1]);
        ::_exit(0);
    }
    ::close(null_in);
    ::close(null_out);
    report.close_end(1);
    ::waitpid(pid, nullptr, 0);
    // The middle child is already reaped; this read waits for the program's own exec, or for the
    // errno of a failed second fork.
    if (const int e = read_exec_report(report.fd[0]); e != 0)
        throw ProcessError("cannot start " + r.program.string() + ": " + std::strerror(e));
}

}  // namespace helmdeck
