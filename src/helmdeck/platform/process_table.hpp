#pragma once
// Which processes run: liveness by process id and the process list (the
// game-running check reads it). The Linux implementation reads /proc; tests
// point it at a folder of their own or hand in a fake.

#include <filesystem>
#include <string>
#include <vector>

namespace helmdeck {

struct ProcessInfo {
    int pid = 0;
    std::string name;     // the program's file name: argv[0]'s last component ("/" or "\\"), else the kernel's name
    std::string command;  // the command line, arguments joined by blanks
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // True when a process with this id exists and has not ended (a zombie
    // counts as ended); false for ids <= 0.
    virtual bool alive(int pid) const = 0;
    // Every process that can be read, in ascending id order.
    virtual std::vector<ProcessInfo> list() const = 0;
};

class ProcfsProcessTable : public ProcessTable {
public:
    explicit ProcfsProcessTable(std::filesystem::path proc_root = "/proc");
    bool alive(int pid) const override;
    std::vector<ProcessInfo> list() const override;

private:
    std::filesystem::path root_;
};

// The id of this process.
int current_pid();

}  // namespace helmdeck
