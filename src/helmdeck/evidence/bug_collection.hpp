#pragma once
// The bug collection: the evidence collector's records of one account
// saved-variables file grouped per quest and held against the quest index
// and the shipped endpoints; every difference becomes a review finding
// ("bug_findings.json" in the workspace's "helmdeck/review" folder), and the
// player's decisions on findings are kept in "bug_review.json" beside it,
// attached to findings by their item key. The saved variables are only read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/gamedata/evidence.hpp"
#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/evidence/evidence_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class QuestIndex;
struct QuestIndexRow;
struct FlavorSearch;

// An observed place conflicts with the shipped one when it lies more than
// CONFLICT_TOL (the evidence model's tolerance) away in a straight line.
inline constexpr const char* BUG_REVIEW_KIND = "WAYLOFT_BUG_REVIEW";
inline constexpr const char* BUG_REPORT_NAME = "bug_findings.json";
inline constexpr const char* BUG_STATE_NAME = "bug_review.json";
// The decisions a finding can get.
inline constexpr const char* BUG_STATUSES[] = {"NEW", "ACK", "ACCEPTED", "REJECTED", "FIX_STAGED"};

// The saved-variables file used when none is given: one account's file of a
// Windows install on its usual drive.
std::filesystem::path fixed_default_sv();
// The file the bug import reads without a chosen one: the newest account
// file with evidence below the flavour folders the settings lead to, else
// the fixed default.
std::filesystem::path default_bug_sv(const FlavorSearch& search);

struct BugFinding {
    std::int64_t qid = 0;
    std::optional<std::string> title;
    long long events = 0;
    std::string kind;
    std::string severity = "REVIEW";
    std::string detail;
};

// The quest index's row of a quest, or none.
using QuestRowLookup = std::function<const QuestIndexRow*(std::int64_t qid)>;

// Findings ordered by quest id, within a quest in the order of the checks.
std::vector<BugFinding> collect_findings(const std::vector<EvidenceRecord>& records, const QuestRowLookup& index,
                                         const EndpointMap& endpoints);

struct BugImportResult {
    std::optional<std::string> error;  // "SavedVariables not found: <path>"; nothing else is set then
    long long records = 0;
    std::vector<BugFinding> findings;
    std::vector<std::pair<std::string, long long>> counts;  // severity -> findings, in order of first appearance
    std::string sv_path, state_path, report_path;
};

struct BugImportInputs {
    std::filesystem::path sv_path;
    std::filesystem::path review_dir;  // the workspace's "helmdeck/review"
    // Built only when the file exists (the quest index reads the baseline).
    std::function<std::shared_ptr<const QuestIndex>()> index;
    // None: the index's shipped endpoints.
    const EndpointMap* endpoints = nullptr;
    std::function<void(const std::string&)> log;
};

// Reads the file, grades its records and writes the report; a missing file
// gives the error result and writes nothing. A failure to read or to write
// throws.
BugImportResult run_import(const BugImportInputs& inputs);

OrderedJson finding_json(const BugFinding& f);
BugFinding finding_from_json(const Json& value);
OrderedJson bug_import_json(const BugImportResult& result);

// The review state. A file that reads as a JSON object is taken as it
// stands (its kind is not compared); anything else is a fresh state.
Json load_state(const std::filesystem::path& review_dir);
// Written whole through "bug_review.tmp" and renamed into place.
void save_state(const Json& state, const std::filesystem::path& review_dir);
// "<kind>:<qid>:<first 40 characters of the detail>".
std::string item_key(const BugFinding& finding);
// Replaces the finding's decision; throws std::invalid_argument for a status outside BUG_STATUSES.
Json& set_decision(Json& state, const BugFinding& finding, const std::string& status, const std::string& note = "");
// The decision's status of a finding, "NEW" when it has none.
std::string decision_status(const Json& state, const BugFinding& finding);

}  // namespace helmdeck
