#pragma once
// The read-only, in-memory search over every quest the program knows: the
// baseline catalogue enriched with race and class masks, a zone and the
// shipped-endpoint status, overlaid by the candidates of the last candidate
// pass when one has run. Built once; it never writes anything and nothing
// changes after construction, so it may be shared between threads.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"

namespace helmdeck {

namespace endpoint_status {
inline constexpr const char* SHIPPED = "SHIPPED";
inline constexpr const char* CONSENSUS = "CONSENSUS";
inline constexpr const char* MIXED = "MIXED";
inline constexpr const char* PARTIAL = "PARTIAL";
inline constexpr const char* NONE = "NONE";
}  // namespace endpoint_status

struct QuestIndexRow {
    QuestId qid = 0;
    std::string name;  // empty when none
    std::optional<std::int64_t> minLevel;
    std::optional<std::int64_t> questLevel;
    std::optional<std::string> faction;
    // From the catalogue record or the candidate; 0 admits every race or class.
    std::optional<Mask> raceMask;
    std::optional<Mask> classMask;
    std::optional<std::int64_t> zoneOrSort;  // baseline rows: the area id
    std::optional<std::int64_t> uiMap;
    std::string zone;  // empty when none
    bool inBaseline = false;
    std::string endpointStatus;
    std::string source;  // "baseline", "candidate", "review" or "blocked"
    std::optional<CandidateRecord> candidate;
    std::vector<QuestId> prereqs;  // candidate rows: the prerequisite edges
};

// Every filter is optional; an empty text or an absent value filters nothing.
struct QuestSearch {
    std::string text;
    std::optional<std::string> zone;
    std::optional<std::string> faction;
    std::optional<std::string> cls;
    std::optional<std::int64_t> min_level;
    std::optional<std::int64_t> max_level;
    std::optional<std::string> source;
    std::optional<std::string> endpoint;
    std::optional<std::string> eligible_race;
    std::optional<std::string> eligible_cls;
    std::size_t limit = 500;
};

// Where the index reads from: the baseline catalogue file (the workspace's
// DEFAULT_WL_DB) and the addon repository.
struct QuestIndexSources {
    std::filesystem::path baseline_file;
    std::filesystem::path repo_root;
    // DEFAULT_WL_DB and REPO_ROOT of the running program.
    static QuestIndexSources from_paths(const Paths& paths) { return {paths.default_wl_db, paths.repo_root}; }
};

class QuestIndex {
public:
    // Builds the index. Fails (IoError, GateError, RepositoryDataError) when
    // the baseline is missing, unreadable or too small, or a repository
    // reader fails; no partial index is kept.
    QuestIndex(const QuestIndexSources& sources, const PrepareResult* prepare_result = nullptr);

    std::vector<const QuestIndexRow*> search(const QuestSearch& query) const;
    const QuestIndexRow* get(QuestId qid) const;
    // The distinct non-empty zones, sorted by character code.
    std::vector<std::string> zones() const;

    const std::vector<QuestIndexRow>& rows() const { return rows_; }
    const ZoneTables& zone_tables() const { return zones_; }
    // The shipped endpoints, kept whole for callers that show shipped sides.
    const EndpointMap& shipped() const { return shipped_; }

private:
    void add_or_replace(QuestIndexRow row);
    void finish();

    std::vector<QuestIndexRow> rows_;
    // The lower-cased name and zone of each row, made once for the searches.
    std::vector<std::string> lower_names_;
    std::vector<std::string> lower_zones_;
    std::unordered_map<QuestId, std::size_t> position_;
    ZoneTables zones_;
    EndpointMap shipped_;
};

// The row as one JSON object (absent values as null; the candidate as the
// record it was read from).
OrderedJson quest_index_row_to_json(const QuestIndexRow& row);

// The shipped status of a quest: both sides "SHIPPED", one "PARTIAL", none "NONE".
std::string shipped_status(const EndpointMap& shipped, QuestId qid);
// A candidate's status from its two slots (good: SHIPPED or CONSENSUS).
std::string candidate_status(const CandidateRecord& candidate);

// The canonical band index of a level; 12 for 60 and above; none for an
// absent level or one below every band.
std::optional<int> band_for_level(std::optional<std::int64_t> level);

}  // namespace helmdeck
