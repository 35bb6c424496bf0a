#pragma once
// The value of one candidate pass as far as the quest index reads it: the
// summary and the engine's buckets of `CandidateRecord`s (the discovery
// feature's one candidate type).

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using CandidateLists = CandidateRun;

// The value of one candidate pass.
struct PrepareResult {
    Json summary = Json::object();
    CandidateLists candidates;
};

// Reads {"summary": ..., "candidates": {accepted, review, blocked, totalNew,
// totalScanned}}; throws ValueError for a value of the wrong shape (a
// missing list counts as empty).
PrepareResult prepare_result_from_json(const Json& value);

}  // namespace helmdeck
