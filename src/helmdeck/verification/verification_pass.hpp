#pragma once
// The verification pass: every quest of the canonical catalogue and every
// quest a source mentions gets a verdict per field; five gates are scored
// over the eligible quests against the 99% goal; the gap queue and the
// staged fills are built; and the four report files are written together
// into the staging folder ("coverage_99.json", "coverage_99_staged.json",
// "coverage_99_sources.json", "coverage_99.md"), each through a temporary
// file and a rename. Nothing else is written: not the addon repository,
// the saved variables, routes or any feed.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/verification/evidence/evidence_collection.hpp"
#include "helmdeck/verification/verification_report.hpp"

namespace helmdeck {
class GameDataSnapshot;
}

namespace helmdeck::verification {

inline constexpr const char* REPORT_FILE = "coverage_99.json";
inline constexpr const char* STAGED_FILE = "coverage_99_staged.json";
inline constexpr const char* SOURCES_FILE = "coverage_99_sources.json";
inline constexpr const char* MARKDOWN_FILE = "coverage_99.md";
inline constexpr const char* SYNC_DOCUMENT = "quest_location_sync.json";
inline constexpr const char* QUEST_CACHE_MARK = "questcache.wdb";

// The online refresh before a pass: returns a detail text or none ("done"),
// throws on failure (recorded in the report; the pass goes on).
using OnlineRefreshStep = std::function<std::optional<std::string>()>;

struct VerificationInputs {
    std::shared_ptr<const GameDataSnapshot> game;  // the canonical game data
    std::filesystem::path staging;    // inputs and outputs (the workspace's "staging")
    std::filesystem::path workspace;  // its "snapshot" folder is the second place of the quest cache
    std::filesystem::path cache_root; // the provider snapshots ("online_cache")
    OnlineRefreshStep refresh;        // none: a cache-only pass
    std::function<stamps::TimePoint()> clock = stamps::now;
};

// The report and the JSON document written as "coverage_99.json".
struct VerificationRun {
    VerificationReport report;
    OrderedJson json;
};

// The quest ids of the client quest cache beside "questcache.wdb" in the
// staging folder's "snapshot" folder, else the workspace's; empty when
// there is none or it cannot be decoded.
std::set<std::int64_t> quest_cache_ids(const std::filesystem::path& staging, const std::filesystem::path& workspace);

// The sync document of the staging folder; none when missing or not JSON.
std::optional<Json> read_sync_document(const std::filesystem::path& staging);

SourceManifest source_manifest(const SourceSnapshots& snapshots);

// The verdicts, gates, gap queue and staged fills of one set of evidence.
VerificationReport build_report(const GameDataSnapshot& game, const EvidenceMap& evidence,
                                const SourceSnapshots& snapshots);

// The whole pass; throws IoError when a report file cannot be written.
VerificationRun run_pass(const VerificationInputs& inputs);
VerificationReport run(const VerificationInputs& inputs);

// The four files' texts.
std::string staged_file_text(const VerificationReport& report);
std::string sources_file_text(const VerificationReport& report);

}  // namespace helmdeck::verification
