/*
 * Reads the process list and the state of single processes from a procfs tree whose root the
 * constructor takes. Each query reads the files afresh, and a process that vanishes in between
 * counts as not alive or is left out of the list.
 */
#include "helmdeck/platform/process_table.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <unistd.h>

#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

bool parse_pid(const std::string& text, int& pid) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole text must be a positive number: "self" and "12a" fail, and so does "-5".
    return ec == std::errc() && end == text.data() + text.size() && pid > 0;
}

// The state letter of /proc/<pid>/stat: the field after the parenthesised name.
char stat_state(const std::string& stat) {
    // The name may itself hold parentheses, so the last one counts: "12 (a) b) S 1" gives 'S'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return '?';
    return stat[close + 2];
}

std::string last_component(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

ProcfsProcessTable::ProcfsProcessTable(fs::path proc_root) : root_(std::move(proc_root)) {}

bool ProcfsProcessTable::alive(int pid) const {
    if (pid <= 0) return false;
    const auto stat = try_read_file(root_ / std::to_string(pid) / "stat");
    if (!stat) return false;
    const char state = stat_state(*stat);
    // A zombie still has its stat file but no longer runs.
    return state != 'Z' && state != 'X' && state != '?';
}

std::vector<ProcessInfo> ProcfsProcessTable::list() const {
    std::vector<ProcessInfo> out;
    std::error_code ec;
    for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
        ProcessInfo info;
        if (!parse_pid(it->path().filename().string(), info.pid)) continue;
        const auto cmdline = try_read_file(it->path() / "cmdline");
        const auto comm = try_read_file(it->path() / "comm");
        if (!cmdline && !comm) continue;  // ended while listing
        if (cmdline && !cmdline->empty()) {
            std::string args = *cmdline;
            while (!args.empty() && args.back() == '\0') args.pop_back();
            // "/usr/bin/foo\0-v\0" gives the name "foo" and the command "/usr/bin/foo -v".
            info.name = last_component(args.substr(0, args.find('\0')));
            std::replace(args.begin(), args.end(), '\0', ' ');
            info.command = args;
        }
        // Kernel threads have an empty cmdline; they take their name from comm and keep an empty
        // command.
        if (info.name.empty() && comm) {
            info.name = *comm;
            while (!info.name.empty() && (info.name.back() == '\n')) info.name.pop_back();
        }
        out.push_back(std::move(info));
    }
    std::sort(out.begin(), out.end(), [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

int current_pid() { return static_cast<int>(::getpid()); }

}  // namespace helmdeck
