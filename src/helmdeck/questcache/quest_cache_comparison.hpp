#pragma once
// The comparison of a decoded client quest cache with the baseline
// catalogue: every quest id sorted into three sets (in both, new in the
// cache, only in the baseline), names and levels of the quests in both
// compared, and the fail-closed gates. Pure: no files are read or written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// One change: `field` ("name", "questLevel", "minLevel" or "status") with
// the baseline's value (`before`) and the cache's (`candidate`), as stored.
struct FieldChange {
    std::string field;
    OrderedJson before;
    OrderedJson candidate;
};

enum class CompareKind { Overlap, NewInCache, BaselineOnly };

struct CompareRow {
    CompareKind kind = CompareKind::Overlap;
    std::int64_t qid = 0;
    std::optional<std::string> wdb_name;
    std::optional<std::string> wl_name;
    std::optional<std::int64_t> wdb_quest_level, wl_quest_level;
    std::optional<std::int64_t> wdb_min_level, wl_min_level;
    std::optional<std::int64_t> wdb_zone, wl_zone;
    std::optional<std::string> wl_faction;
    bool name_match = false;
    bool level_match = false;
    std::vector<FieldChange> changes;
};

struct CompareSummary {
    std::int64_t observed_overlap = 0;
    std::int64_t truly_new = 0;
    std::int64_t name_disagreements = 0;
    std::int64_t changed_fields = 0;
    std::int64_t wdb_only = 0;
    std::int64_t wl_only = 0;
};

struct CacheComparison {
    std::string timestamp;  // local time, ISO 8601 with its UTC offset
    std::uint32_t wdb_build = 0;
    std::string wdb_locale;
    std::string snapshot_id;
    std::int64_t total_wdb_quests = 0;   // parsed quest records
    std::int64_t total_wdb_records = 0;  // quest records in the cache
    std::int64_t wdb_parse_failures = 0;
    std::int64_t wdb_conditional_fallbacks = 0;
    std::int64_t wl_catalog_entries = 0;
    // Overlap rows, then the new ones, then the baseline-only ones, each ascending.
    std::vector<CompareRow> compared;
    CompareSummary summary;

    // Derived lists, ascending by quest id.
    std::vector<const CompareRow*> disagreements() const;  // nameMatch false, both names non-empty
    std::vector<const CompareRow*> new_quests() const;
    std::vector<const CompareRow*> changed_quests() const;  // overlap rows with changes
    std::vector<const CompareRow*> baseline_only() const;
};

// Throws GateError "WDB_PARSE_HEALTH: ..." when at least one quest parsed
// and the failures exceed a tenth (rounded down) of the records.
void check_parse_health(const CacheEvidence& evidence);

// Compares (after the health gate) and applies the sanity gates.
CacheComparison compare_evidence(const CacheEvidence& evidence, const Baseline& baseline, std::string timestamp);

OrderedJson to_json(const CacheComparison& comparison);
OrderedJson to_json(const FieldChange& change, CompareKind kind);

}  // namespace helmdeck
