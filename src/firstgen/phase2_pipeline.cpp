// phase2_pipeline: the stand-alone phase-2 sandbox pipeline over the
// workspace (prepare, validate, rebuild, export, run in that order). It
// writes only into the workspace's "staging" and "state" folders and reads
// the addon repository's baseline and frozen route bundle.

#include <iostream>

#include <CLI/CLI.hpp>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/support/command_line.hpp"

int main(int argc, char** argv) {
    CLI::App app("Phase 2 sandbox pipeline (staged, never touches live repo)", "phase2_pipeline");
    std::string command;
    app.add_option("command", command, "prepare, validate, rebuild or export")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() != static_cast<int>(CLI::ExitCodes::Success)) std::cerr << helmdeck::PHASE2_USAGE << "\n";
        return helmdeck::cli::parse_error_exit(app, e, std::cout, std::cerr);
    }
    const helmdeck::Paths paths = helmdeck::Paths::from_environment();
    return helmdeck::run_phase2_command(command, helmdeck::Phase2Workspace::of(paths), std::cout, std::cerr);
}
