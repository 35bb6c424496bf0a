#pragma once
// The value of one candidate pass: its summary (the fields of
// "prepare_summary.json" in their file order), the candidate engine's
// buckets and the provider data the pass read. The hub keeps the last one
// (`last_result_as<PrepareResult>("prepare")`); the pages, the quest index
// and the release tools read it from there.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The pass summary, built by the pass and written as "prepare_summary.json".
struct PrepareSummary {
    std::map<std::string, std::string> sourceShas;  // provider id -> snapshot id, plus "phase2"
    std::int64_t baselineQuests = 0;
    std::int64_t shippedEndpoints = 0;
    std::int64_t alreadyRouted = 0;
    bool routedCoverageOk = false;
    std::vector<OrderedJson> providerStatus;  // one row per known provider
    std::int64_t totalScanned = 0;
    std::int64_t totalNewToBaseline = 0;
    std::int64_t accepted = 0;
    std::int64_t review = 0;
    std::int64_t blocked = 0;
    std::int64_t acceptedWithShippedEndpoints = 0;
    std::int64_t acceptedWithConsensus = 0;
    // Audit verdict -> number of review rows, in order of first occurrence.
    std::vector<std::pair<std::string, std::int64_t>> advisoryVerdicts;
    std::optional<std::string> staging;  // set only once the artefacts are written

    // The keys of sourceShas, sorted.
    std::vector<std::string> providers() const;
    std::int64_t providers_installed() const;
    std::vector<std::string> providers_missing() const;
    // providers, sourceShas, baselineQuests, shippedEndpoints, alreadyRouted,
    // routedCoverageOk, providerStatus, providersInstalled, providersMissing,
    // totalScanned, totalNewToBaseline, accepted, review, blocked,
    // acceptedWithShippedEndpoints, acceptedWithConsensus, advisoryVerdicts
    // and, when set, staging.
    OrderedJson to_json() const;
};

using CandidateLists = CandidateRun;

struct PrepareResult {
    // The summary in its file order (PrepareSummary::to_json); tests and
    // readers of stored passes may hold a part of it.
    OrderedJson summary = OrderedJson::object();
    CandidateLists candidates;
    // The provider data of the pass; none for a pass read back from a file.
    std::shared_ptr<const ProviderData> data;
    // Why the review audit was skipped ("TypeName: message"); the pass goes
    // on without advisories then. Not part of the summary file.
    std::optional<std::string> audit_error;
};

// Reads {"summary": ..., "candidates": {accepted, review, blocked, totalNew,
// totalScanned}}; throws ValueError for a value of the wrong shape (a
// missing list counts as empty).
PrepareResult prepare_result_from_json(const Json& value);

}  // namespace helmdeck
