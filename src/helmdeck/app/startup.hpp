#pragma once
// The program's start: the self-check switches, the error stream of a
// process without a console, the main window with its hub and the event
// loop, and the plain box that reports a failure during start-up.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/frame/paths.hpp"

namespace helmdeck {

struct StartupSeams {
    EnvLookup env = process_environment();
    // Shows the fatal start-up box (default: the toolkit's plain error box).
    std::function<void(const QString& title, const QString& text)> fatal_box;
    // The hub's options (default: the program's page registry and services).
    std::function<HubOptions()> hub_options;
    // Runs once the window is up, before the event loop (tests close the window here).
    std::function<void(HelmdeckApp& hub)> after_start;
    std::ostream* out = nullptr;  // the self-checks' report and the help (default: standard output)
    std::ostream* err = nullptr;  // why no window can be shown (default: standard error)
};

struct StartupOutcome {
    int code = 0;
    // A worker was still running when the window closed: the caller ends the
    // process without running static destructors under it.
    bool worker_running = false;
};

// The whole start-up; `argv` is handed to the toolkit.
StartupOutcome run_helmdeck(int& argc, char** argv, StartupSeams seams = {});

// Whether the process has a standard error stream (on Linux: descriptor 2 is open).
bool stderr_is_open();
// Makes "helmdeck_stderr.log" in `logs_dir` (created with its parents) the
// process's standard error, appended to, line-buffered. False when the folder
// or file cannot be made; the process then goes on without one.
bool redirect_stderr(const std::filesystem::path& logs_dir);

// "Fatal startup error:\n<message>\n\nDetails: logs/helmdeck_stderr.log"
QString fatal_box_text(const std::string& message);

}  // namespace helmdeck
