/*
 * Lets the coverage tests put files in place byte for byte, read them back whole, and run programs
 * through the shell to check their exit code and output.
 */
#pragma once
// Small files and command lines for the coverage tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace coverage_test {

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    // Missing parent folders are created first, since opening the stream would not do so.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as empty text.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a command line, returning its exit code and standard output.
inline int run(const std::string& command, std::string* out = nullptr) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    const int status = ::pclose(pipe);
    if (out) *out = text;
    // A command ended by a signal has no exit code and gives -1, like a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string fixturegen() { return bin_program("fixturegen").string(); }
inline std::string probe() { return bin_program("hk-probe").string(); }

}  // namespace coverage_test
