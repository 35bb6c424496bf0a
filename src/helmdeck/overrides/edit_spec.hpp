#pragma once
// The edit session's records: the author's request (`EditSpec`), the
// per-quest preview with its verdicts and reason codes (`EditPreview`), the
// commit's result, and their JSON forms (the probe reads a spec from JSON
// and prints the others).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

namespace edit_verdict {
inline constexpr const char* OK = "OK";
inline constexpr const char* REVIEW = "REVIEW";
inline constexpr const char* BLOCK = "BLOCK";
}  // namespace edit_verdict

struct EditSpec {
    std::vector<std::int64_t> qids;
    std::string inclusion = ledger::PREFER;
    std::string profileMode = ledger::ALL_ELIGIBLE;
    std::vector<std::string> races;
    std::vector<std::string> classes;
    std::vector<std::string> factions;
    std::vector<std::string> profileKeys;
    std::string bandMode = ledger::AUTO;
    std::vector<std::int64_t> bandIndexes;
    std::string placement = ledger::PLANNER;
    std::optional<std::int64_t> anchorQuestId;
    std::optional<std::int64_t> anchorNpcId;
    std::optional<std::int64_t> anchorStepIndex;
    std::optional<std::int64_t> bandIndex;
    std::string note;
};

// The fields of a new edit for one of the EditSpec's quests.
NewEditFields edit_fields(const EditSpec& spec, std::int64_t qid);

// A spec from JSON (every member optional). Quest ids are integers or
// digit texts; a member of the wrong type is refused (ValueError naming it).
EditSpec edit_spec_from_json(const Json& value);

struct EndpointSummary {
    std::string status;
    bool resolved = false;
};

struct PreviewRow {
    std::int64_t qid = 0;
    std::optional<std::string> name;  // none when the index lacks the quest
    std::string verdict = edit_verdict::OK;
    std::vector<std::string> reasons;
    // Set once the profile step ran.
    bool profiles_resolved = false;
    std::vector<std::string> included;
    std::vector<std::pair<std::string, std::string>> excluded;  // key -> reason, sorted by key
    std::vector<std::pair<std::string, std::string>> selectorExcluded;
    std::vector<int> bands;
    std::vector<std::string> patchProtected;  // shown only when not empty
    std::optional<EndpointSummary> endpoint;
    std::optional<std::vector<std::int64_t>> prereqs;
};

struct EditPreview {
    std::vector<PreviewRow> rows;
    int ok = 0;
    int review = 0;
    int blocked = 0;
    int total = 0;
};

struct CommitResult {
    int applied = 0;
    std::vector<std::string> editIds;
    bool aborted = false;
    EditPreview preview;
    std::optional<std::string> error;
};

OrderedJson to_json(const PreviewRow& row);
OrderedJson to_json(const EditPreview& preview);
OrderedJson to_json(const CommitResult& result);

}  // namespace helmdeck
