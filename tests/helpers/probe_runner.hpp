#pragma once
// Shared by the test folders: include as "helpers/probe_runner.hpp".
// Runs the project's own programs (hk-probe, fixturegen, ...) from the
// build's bin folder and hands back their exit code and output.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/platform/process.hpp"

// The path of a program built into the bin folder.
inline std::filesystem::path bin_program(const std::string& name) {
    return std::filesystem::path(HELMDECK_BIN_DIR) / name;
}

// Runs a program of the bin folder; `input` is its standard input (none:
// empty), `timeout` 0 waits for as long as it takes.
inline helmdeck::ProcessResult run_program(const std::string& name, std::vector<std::string> args,
                                           std::optional<std::string> input = std::nullopt,
                                           std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = bin_program(name);
    request.args = std::move(args);
    request.stdin_data = std::move(input);
    request.timeout = timeout;
    return runner.run(request);
}

// Runs hk-probe with the given words.
inline helmdeck::ProcessResult run_probe(std::vector<std::string> args,
                                         std::optional<std::string> input = std::nullopt,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
    return run_program("hk-probe", std::move(args), std::move(input), timeout);
}
