#pragma once
// The acceptance run: an offline, end-to-end proof that the route
// maintenance road works without an engineer. A synthetic REQUIRE edit in a
// private ledger, one profile replanned through the planner driver, the
// merge into the frozen bundle under its proofs (twice, to prove it
// deterministic), the route validator on the merged bundle, the review ZIP
// built twice to prove it byte-identical, the edit undone, and the
// lifecycle proof shown to refuse a broken route. Each of the eleven steps
// records PASS or BLOCKED with a detail; the report lands in
// "helmdeck/reports/phase9_acceptance.json".
//
// The run works in its own folder ("staging/acceptance") with its own
// ledger: the author's ledger and the staged rebuild are never touched.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

struct Paths;

inline constexpr std::int64_t REQUIRE_QID = 99123;
inline constexpr const char* REQUIRE_PROFILE = "ORC:WARRIOR";
inline constexpr const char* ACCEPTANCE_REPORT_FILE = "phase9_acceptance.json";
inline constexpr const char* ACCEPTANCE_KIND = "WAYLOFT_PHASE9_ACCEPTANCE";
inline constexpr const char* STEP_PASS = "PASS";
inline constexpr const char* STEP_BLOCKED = "BLOCKED";

// "helmdeck/reports/phase9_acceptance.json" and "staging/acceptance" of the workspace.
std::filesystem::path acceptance_report_path(const Paths& paths);
std::filesystem::path acceptance_dir(const Paths& paths);

struct AcceptanceStep {
    std::string step;
    std::string status;  // STEP_PASS or STEP_BLOCKED
    std::string detail;
    bool passed() const { return status == STEP_PASS; }
};

struct AcceptanceReport {
    std::string kind = ACCEPTANCE_KIND;
    std::string generatedUtc;
    double seconds = 0;  // rounded to one decimal
    std::int64_t passed = 0;
    std::int64_t blocked = 0;
    std::vector<AcceptanceStep> steps;  // in run order; fewer than eleven when the run ended early
};

// The fixed lists of what works without an engineer and what still needs one.
const std::vector<std::string>& works_without_engineer();
const std::vector<std::string>& still_needs_engineer();

OrderedJson to_json(const AcceptanceStep& step);
OrderedJson to_json(const AcceptanceReport& report);

using AcceptanceLog = std::function<void(const std::string& line)>;

struct AcceptanceOptions {
    // false: reuse an earlier driver output of the folder instead of running the driver.
    bool replan = true;
    // The working folder; none: "staging/acceptance" of the workspace.
    std::optional<std::filesystem::path> staging;
    // The programs' runner; none: the system's.
    std::shared_ptr<ProcessRunner> runner;
    std::function<stamps::TimePoint()> clock = stamps::now;
};

// Runs the eleven steps (a BLOCKED step among the first three ends the run
// at once), writes the report through a temporary sibling and logs
// "acceptance: <passed>/<steps> steps PASS -> <report>". An earlier report
// is removed first, so an error that escapes a step (an unreadable driver
// output, a failed write) leaves no report at all and reaches the caller.
AcceptanceReport run_acceptance(const Paths& paths, const AcceptanceLog& log, const AcceptanceOptions& options = {});

// The command line's line of one step: "[" + status left-aligned in seven
// characters + "] " + step + ": " + the first 110 characters of the detail.
std::string step_line(const AcceptanceStep& step);

}  // namespace helmdeck
