#pragma once
// A demo addon repository generated once per benchmark program by
// fixturegen into a temporary folder, removed at exit.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace bench {

struct DemoRepo {
    std::filesystem::path dir;
    bool ok = false;
    DemoRepo() {
        dir = std::filesystem::temp_directory_path() / ("hk_bench_repo_" + std::to_string(::getpid()));
        const std::string command = std::string(HELMDECK_BIN_DIR) + "/fixturegen repo " + dir.string() + " >/dev/null";
        ok = std::system(command.c_str()) == 0;
    }
    ~DemoRepo() { std::filesystem::remove_all(dir); }
};

inline DemoRepo& demo_repo() {
    static DemoRepo repo;
    return repo;
}

}  // namespace bench
