#pragma once
// The staged outcome of a candidate pass, five files in the staging folder:
//   "quest_delta_phase2.lua"      the accepted quests in the addon's catalogue form
//   "endpoints_delta_phase2.lua"  their places as packed endpoint rows
//   "phase2_overlay.json"         the same in the QuestieDB overlay form
//   "prepare_summary.json"        the pass summary
//   "prepare_candidates.json"     every bucket's candidate rows, for the review page
// Only accepted candidates, in ascending quest id, reach the first three.
// The five are staged to their ".tmp" siblings and renamed into place only
// when all are written, so a reader never meets a half-written set.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/discovery/artifact_text.hpp"
#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr const char* QUEST_DELTA_FILE = "quest_delta_phase2.lua";
inline constexpr const char* ENDPOINTS_DELTA_FILE = "endpoints_delta_phase2.lua";
inline constexpr const char* OVERLAY_FILE = "phase2_overlay.json";
inline constexpr const char* SUMMARY_FILE = "prepare_summary.json";
inline constexpr const char* CANDIDATES_FILE = "prepare_candidates.json";
inline constexpr const char* CANDIDATES_KIND = "WAYLOFT_PREPARE_CANDIDATES";
inline constexpr const char* OVERLAY_KIND = "WAYLOFT_PHASE2_OVERLAY";

std::string emit_quest_delta_lua(const std::vector<CandidateRecord>& accepted, const SourceHashes& hashes);
std::string emit_endpoints_delta_lua(const std::vector<CandidateRecord>& accepted, const SourceHashes& hashes);
// `data.npcs` fills the NPC entries.
OrderedJson emit_overlay_json(const std::vector<CandidateRecord>& accepted, const ProviderData& data,
                              const SourceHashes& hashes);
// The candidate rows document, written at `generated`.
OrderedJson candidates_document(const CandidateRun& run, const SourceHashes& hashes, stamps::TimePoint generated);

struct ArtifactWriteOptions {
    stamps::TimePoint generated = stamps::now();
    StagedWriteOptions io;
};

struct WrittenArtifacts {
    std::filesystem::path staging;
    OrderedJson overlay;
};

// Writes the four files, and "prepare_candidates.json" when `result` is
// given, together (see above); throws IoError and leaves the previous files
// whole when one cannot be written.
WrittenArtifacts write_artifacts(const std::filesystem::path& staging, const std::vector<CandidateRecord>& accepted,
                                 const ProviderData& data, const SourceHashes& hashes, const OrderedJson& summary,
                                 const CandidateRun* result = nullptr, const ArtifactWriteOptions& options = {});

// "prepare_candidates.json" alone; its path.
std::filesystem::path write_candidates(const std::filesystem::path& staging, const CandidateRun& result,
                                       const SourceHashes& hashes, const ArtifactWriteOptions& options = {});

// The buckets of "prepare_candidates.json"; none when the file is missing,
// not JSON, not an object, of another `kind`, without an integer
// `schemaVersion`, or holding rows of the wrong shape. A missing bucket is
// empty.
std::optional<CandidateRun> load_candidates(const std::filesystem::path& staging);

}  // namespace helmdeck
