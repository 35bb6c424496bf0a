#pragma once
// One background operation of the hub, described beside the feature that
// does its work: its name, what the status bar and the run log show when it
// starts, how its work is set up, what is logged and done after it
// succeeds, and which pages are handed its result. The hub keeps one table
// of these and runs every operation the same way, so adding an operation
// adds a descriptor and a table row, never a branch in the hub.

#include <any>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/frame/operation_runner.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct Paths;
class Settings;
class Translator;

// What an operation may reach of the hub while its work is set up (on the
// window thread) and after it has finished.
class OperationHost {
public:
    virtual ~OperationHost() = default;
    virtual const Translator& translator() const = 0;
    virtual Settings& settings() = 0;
    virtual const Paths& paths() const = 0;
    virtual void log(const std::string& line) = 0;
    // The baseline catalogue the scans compare against.
    virtual std::filesystem::path baseline_path() const = 0;
};

// The inputs of one start of an operation, handed by the caller of the
// hub's start to the operation's start text and set-up; each operation reads
// the members it takes and ignores the others.
struct OperationArgs {
    // One input file (a saved-variables file).
    std::optional<std::filesystem::path> file;
    // One input folder (a client folder or a game folder to scan).
    std::optional<std::filesystem::path> folder;
    // The name of what the operation works on (a backup).
    std::string item;
    // What asked for the start: "manual", "auto" or "auto-hydrate".
    std::string trigger = "manual";
    // An input of the operation's own type (the quest-site import's request).
    std::any input;

    static OperationArgs of_file(std::optional<std::filesystem::path> file) {
        OperationArgs args;
        args.file = std::move(file);
        return args;
    }
    static OperationArgs of_folder(std::optional<std::filesystem::path> folder) {
        OperationArgs args;
        args.folder = std::move(folder);
        return args;
    }
    static OperationArgs of_item(std::string item) {
        OperationArgs args;
        args.item = std::move(item);
        return args;
    }
    static OperationArgs of_trigger(std::string trigger) {
        OperationArgs args;
        args.trigger = std::move(trigger);
        return args;
    }
};

// What an operation shows and logs when it starts.
struct OperationStartText {
    std::string label;     // the status bar's label
    std::string detail;    // the status bar's detail text
    std::string log_line;  // the run log's line
};

// The work of one run, set up on the window thread with its inputs taken.
struct OperationLaunch {
    OperationRunner::Work work;
    // Called when the work was set up but the runner refused to start it
    // (for example to release a lock the set-up took).
    std::function<void()> abandon;
};

struct OperationDescriptor {
    std::string name;
    // What the start shows and logs; with `launch`, none while the
    // operation's service is not part of the program (it cannot be started
    // then, its routing still comes from here).
    std::function<OperationStartText(const Translator&, const OperationArgs&)> start_text;
    // Takes the inputs and returns the work; none when the operation is not
    // to run now (the set-up has told the user why, its inputs are missing,
    // or its service is not part of the program).
    std::function<std::optional<OperationLaunch>(OperationHost&, const OperationArgs&)> launch;
    // Log lines and effects after a success (before the pages are told).
    std::function<void(OperationHost&, const OpResult&)> on_success;
    // For a run that finished but whose parts failed in part (an online
    // check with unreachable providers): the text the status bar shows in the
    // failure colour, and logs, instead of "done"; empty: a plain success.
    std::function<std::string(const Translator&, const OpResult&)> partial_failure;
    // Effects after a failure or a cancel (before the pages are told).
    std::function<void(OperationHost&, const OpResult&)> on_failure;
    // The pages that are handed the result, in order.
    std::vector<std::string> result_pages;
    // Whether the work checks for cancellation (only then is Cancel offered).
    bool cancellable = false;
    // Whether every progress text also goes to the run log.
    bool log_progress = false;
    // Whether the hub keeps the last successful value.
    bool keep_result = false;
};

using OperationTable = std::vector<OperationDescriptor>;

// The descriptor of `name`, or none.
const OperationDescriptor* find_operation(const OperationTable& table, std::string_view name);

// A JSON-shaped operation value, or none.
std::optional<Json> json_value(const std::any& value);

}  // namespace helmdeck
