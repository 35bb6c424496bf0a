#pragma once
// Bundle validation: the addon repository's route validator run on a route
// bundle (the staged one of the rebuild or the frozen official one), its
// report kept in the workspace's "staging/validation" folder and condensed
// into a `BundleValidation` with a sorted list of findings. The validator is
// always a separate process (an installed build too), so nothing of the
// program's own state is swapped while it runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct Paths;

// The approved waivers, handed to the validator when the file exists.
inline constexpr const char* REPO_WAIVERS = "audit/v3_route_waiver_approvals.json";
// The largest report that is read.
inline constexpr std::uint64_t VALIDATION_REPORT_MAX_BYTES = 512ull * 1024 * 1024;

// "staging/validation" of the workspace.
std::filesystem::path validation_report_dir(const Paths& paths);
// "validation_" + the bundle's file name without extension + ".json" in the folder.
std::filesystem::path default_report_path(const std::filesystem::path& report_dir, const std::filesystem::path& bundle);

struct FindingRow {
    std::optional<std::string> profile;
    std::optional<std::int64_t> band;
    std::string severity;
    std::string kind;
    std::string detail;  // at most 160 characters
    bool operator==(const FindingRow&) const = default;
};

struct ValidationSummary {
    bool empty = true;  // no report to summarize
    Json severityCounts = Json::object();
    std::int64_t critical = 0;
    std::int64_t high = 0;
    std::size_t routeCount = 0;
    std::vector<std::string> missingProfiles;
    Json legalProfileCount;  // as the report gives it
    std::vector<FindingRow> findings;  // by severity, profile, band
    std::vector<std::string> bandIncomplete;
};

// The count of one severity ("CRITICAL") in a report's severityCounts
// object; 0 when absent or not a number.
std::int64_t severity_count(const Json& counts, const char* severity);

// The summary of a parsed report; a report that is not an object gives an empty one.
ValidationSummary summarize(const Json& report);

struct BundleValidation {
    bool ok = false;  // exit code 0
    int rc = 0;
    std::string reportPath;
    std::vector<std::string> stdoutTail;  // its last 6 lines
    std::vector<std::string> stderrTail;  // its last 4 lines
    std::optional<ValidationSummary> summary;  // none without a readable report
};

OrderedJson to_json(const FindingRow& row);
OrderedJson to_json(const ValidationSummary& summary);
OrderedJson to_json(const BundleValidation& validation);

struct ValidationOptions {
    std::filesystem::path repo_root;
    // The report; none: the default report of the bundle in `report_dir`.
    std::optional<std::filesystem::path> report;
    std::filesystem::path report_dir;
    std::optional<std::string> profile;
    std::shared_ptr<ProcessRunner> runner;  // none: the system's
    std::optional<std::chrono::milliseconds> timeout;  // none: 3600 s
};

ValidationOptions validation_options(const Paths& paths);

// Runs the validator on the bundle. Exit code 1 is a result (ok false); a
// validator that cannot start gives rc 2 with the reason in `stderrTail`;
// one past its time limit fails (RepoToolFailed). A report left by an
// earlier run is removed first, so a crash never shows old findings.
BundleValidation validate_bundle(const std::filesystem::path& bundle, const ValidationOptions& options,
                                 const std::function<void(const std::string&)>& log = {});

}  // namespace helmdeck
