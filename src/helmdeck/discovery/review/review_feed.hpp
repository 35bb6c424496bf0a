#pragma once
// The review feed: the tooltip cache "tooltip_cache.json" (the tooltip
// service's answers per quest, fetched only by a pass the user started) and
// the audit's advisories per quest, "review_verdicts.json". Both lie in the
// pass's staging folder and are written whole through a temporary sibling.
// Advice only: nothing here changes a correction or a candidate.
//
// The cache keeps answered quests and the refusals 404 and 410. Any other
// status (a bot challenge 202, 429, 5xx, an empty 200) and every failure
// without a status is asked again by the next refresh, so a passing refusal
// never becomes permanent.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helmdeck/discovery/review/review_evidence.hpp"
#include "helmdeck/discovery/review/tooltip_fetch.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr const char* TOOLTIP_FILE = "tooltip_cache.json";
inline constexpr const char* VERDICTS_FILE = "review_verdicts.json";
inline constexpr const char* TOOLTIP_CACHE_KIND = "WAYLOFT_TOOLTIP_CACHE";
inline constexpr const char* REVIEW_VERDICTS_KIND = "WAYLOFT_REVIEW_VERDICTS";
inline constexpr std::size_t TOOLTIP_CAP = 200;  // fetch attempts per refresh at most
inline constexpr double TOOLTIP_SLEEP = 0.35;    // seconds of pause after each attempt
// A refresh ends after this many attempts in a row that got no HTTP answer.
inline constexpr int TOOLTIP_DEAD_SERVICE_ATTEMPTS = 5;

struct ReviewAdvisory {
    std::string verdict;
    std::string rationale;
    std::vector<std::string> needed;
    std::vector<ReviewProposal> proposals;

    static ReviewAdvisory of(const ReviewVerdict& verdict);
    OrderedJson to_json() const;  // {verdict, rationale, needed, proposals}
    bool operator==(const ReviewAdvisory&) const;
};

// The cache's entries by quest id; empty when the file is missing,
// unreadable, not JSON, not an object or of another kind. Keys that are no
// integers are skipped.
TooltipEntries cached_tooltips(const std::filesystem::path& staging);

struct TooltipRefresh {
    std::function<TooltipFetch(QuestId)> fetcher;              // empty: fetch_tooltip
    double sleep = TOOLTIP_SLEEP;                              // seconds after each attempt; 0: none
    std::function<void(std::chrono::duration<double>)> pause;  // empty: the thread sleeps
    std::size_t cap = TOOLTIP_CAP;
    std::function<bool()> cancelled;           // asked between attempts
    std::function<stamps::TimePoint()> clock;  // empty: the system clock
};

// Fetches the quests (in the given order) that the cache has no entry for,
// at most `cap` attempts, writes the cache when it fetched anything and
// returns it as cached_tooltips reads it. Throws IoError when the file
// cannot be written.
TooltipEntries refresh_tooltips(const std::vector<QuestId>& qids, const std::filesystem::path& staging,
                                const TooltipRefresh& options = {});

// Writes the advisories of the verdicts (in their order); returns the path.
std::filesystem::path save_verdicts(const std::vector<ReviewVerdict>& verdicts, const std::filesystem::path& staging,
                                    stamps::TimePoint now = stamps::now());
std::map<QuestId, ReviewAdvisory> load_verdicts(const std::filesystem::path& staging);
std::optional<ReviewAdvisory> verdict_for(QuestId qid, const std::filesystem::path& staging);

// The audit over the rows without game data, client cache or progress ids;
// saves the advisories first when `persist` is true.
std::map<QuestId, ReviewAdvisory> run_review_audit(const std::vector<CandidateRecord>& rows, const ProviderData& data,
                                                   const std::set<QuestId>& baseline_ids,
                                                   const ShippedEndpoints& shipped_ep, const TooltipEntries& tooltips,
                                                   const std::filesystem::path& staging, bool persist = true);

}  // namespace helmdeck
