#pragma once
// The online check: for every provider of the registry, the newest
// revision (repository source) or the files themselves (address source)
// are downloaded into a snapshot of "online_cache", parsed and compared
// with the baseline catalogue; then the candidate report, the revision
// manifest and the status report are written. A provider's failure is
// recorded in its entry and never stops the check; a baseline that cannot
// be loaded ends it before any provider is visited, with nothing written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

class Translator;

inline constexpr const char* CANDIDATE_FILE = "online_candidate.json";
inline constexpr const char* STATUS_FILE = "online_status.json";
inline constexpr const char* DIFF_FILE = "diff.json";
inline constexpr const char* SEMANTIC_FILE = "semantic_delta.json";
inline constexpr const char* MANIFEST_FILE = "online_manifest.json";
inline constexpr const char* CANDIDATE_KIND = "ONLINE_QUEST_DB_CANDIDATE";
inline constexpr const char* CANDIDATE_POLICY =
    "REFERENCE_ONLY until direct Zozezod-client verification; never writes to the active repo, SavedVariables or "
    "WoW client.";

// The workspace folders the check reads and writes.
struct OnlineFolders {
    std::filesystem::path online_cache;
    std::filesystem::path state_dir;
    std::filesystem::path reports_dir;

    static OnlineFolders of_workspace(const std::filesystem::path& workspace);
};

using ProgressSink = std::function<void(const std::string&)>;

struct OnlineCheckOptions {
    OnlineFolders folders;
    FetchContext fetch;
    // The most one provider may download in one check.
    std::uint64_t provider_byte_cap = PROVIDER_BYTE_CAP;
    // The check's time; empty: the system clock.
    std::function<stamps::TimePoint()> now;
    // The language of the progress texts; none: Czech, the language of the
    // command-line program's own output.
    const Translator* translator = nullptr;
};

// Runs the check over the baseline file and returns the OnlineCheckResult
// (also written as "online_status.json"). Every progress text goes to
// `on_progress` when given. Throws FileNotFoundError for a missing baseline,
// the loader's error for one it refuses, IoError when a report or the
// manifest cannot be written.
OrderedJson run_online_check(const OnlineCheckOptions& options, const std::filesystem::path& baseline_path,
                             const ProgressSink& on_progress = {});

}  // namespace helmdeck
