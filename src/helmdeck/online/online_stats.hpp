#pragma once
// The two views of the last online check's candidate report
// ("reports/online_candidate.json"): a summary that counts unique quest ids
// (a quest found by three providers counts once) and calls a new quest
// verified only when two providers agree on its normalised title, and the
// flat result rows (new quests and changed fields) of the Online page.
//
// Rows carry fixed Czech display literals beside neutral codes
// (statusmap.hpp maps the literals back), so pages show the texts of the
// active language. Field changes are only ever shown, never applied.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct Paths;

namespace online_stats {
// Trimmed, case-folded, every run of characters other than a-z and 0-9 one
// blank, blanks collapsed and trimmed: "Wanted - X" and "WANTED: X" both
// give "wanted x". (The phase-2 command line folds titles its own way, with
// no blanks at all.)
std::string normalize_title(std::string_view text);
}  // namespace online_stats

// One provider of the report's comparison.
// The status of a provider whose check failed (its error says why).
inline constexpr const char* FAILED_STATUS = "FAILED";

struct ProviderSummary {
    std::string id;
    std::string title;                 // the entry's title, else the id
    std::string status;                // the entry's status, else "OK"
    std::optional<std::string> sha;    // the first 10 characters of the entry's sha
    OrderedJson date;                  // the entry's upstreamDate (text or null)
    std::int64_t records = 0;          // parsedQuestRecords, else providerRecords, else 0
    bool usable = false;               // records > 0
    OrderedJson error;                 // the entry's error (text or null)
};

struct OnlineSummary {
    // False when there is no readable report: the summary is then empty.
    bool present = false;
    OrderedJson generated_at;  // the report's generatedAt
    std::int64_t baseline_records = 0;
    std::string baseline_sha;  // first 16 characters of the baseline's SHA-256
    std::int64_t providers_downloaded = 0;
    std::int64_t providers_failed = 0;
    std::int64_t providers_with_usable_records = 0;
    std::vector<std::string> unsupported_format_providers;
    std::vector<ProviderSummary> per_provider;
    // The providers whose check failed (no comparison, so not in
    // per_provider), in report order, status FAILED_STATUS; not part of the
    // JSON form, whose providersFailed counts them.
    std::vector<ProviderSummary> failed_providers;
    std::int64_t new_unique = 0;  // newToSource and newToWayloftUnique
    std::int64_t verified_new = 0;
    std::vector<std::int64_t> verified_new_ids;       // the first 50, ascending
    std::vector<std::int64_t> name_conflict_new_ids;  // the first 50, ascending
    std::int64_t needs_review_new = 0;
    std::int64_t changed_unique = 0;
    std::int64_t field_changes_total = 0;
    std::vector<std::string> errors;  // "<id>: <error>" per failed provider
    std::int64_t occurrence_new_sum = 0;
    std::int64_t occurrence_changed_sum = 0;

    const ProviderSummary* provider(std::string_view id) const;
    // The summary's JSON form; an empty object when not present.
    OrderedJson to_json() const;
};

// A result row: a JSON object with qid, name, source, sources, questLevel,
// minLevel, zone, changeType, oldValue, newValue, confidence, status,
// statusCode, changeCode, changeField (field changes only), confCode,
// confArg and unsupportedSources; a value neither report nor catalogue
// gives is "-".
using OnlineRow = OrderedJson;

inline constexpr std::size_t SUMMARY_ID_LIMIT = 50;

// The quest ids of a catalogue file; empty when it is missing or unreadable.
std::set<std::int64_t> catalogue_ids(const std::filesystem::path& catalogue);

// The summary of a report; `baseline_ids` none: the ids of the workspace's
// "DB/zozezod/quest.lua" beside the report's "reports" folder.
OnlineSummary classify_online_results(const std::filesystem::path& report,
                                      const std::optional<std::set<std::int64_t>>& baseline_ids = std::nullopt);
// The same over a parsed report.
OnlineSummary classify_online_report(const OrderedJson& report, const std::set<std::int64_t>& baseline_ids);

// The rows of a report, catalogue columns filled from `catalogue` (none:
// the workspace's "DB/zozezod/quest.lua" beside the report's folder).
std::vector<OnlineRow> build_online_rows(const std::filesystem::path& report,
                                         const std::optional<std::filesystem::path>& catalogue = std::nullopt);

// A report as the views read it: none when absent, unreadable, not JSON
// or not an object.
std::optional<OrderedJson> read_report_object(const std::filesystem::path& report);

// One changed field that a provider's sample reports.
struct ChangedField {
    std::string provider;
    std::int64_t qid = 0;
    std::string field;
    OrderedJson baseline;
    OrderedJson candidate;
};
// Every field of every row of every provider's changedSample, providers in
// report order.
std::vector<ChangedField> changed_fields(const OrderedJson& report);

// The number of changed records of the last quest cache comparison: the
// list under changedQuests, else changed, of "diff.json" in `reports_dir`;
// without either, the list changedQuests of "semantic_delta.json"; else 0.
long long wdb_changed_count(const std::filesystem::path& reports_dir);

// The workspace's views, uncached.
OnlineSummary online_summary(const Paths& paths);
std::vector<OnlineRow> online_rows(const Paths& paths);

// The two views of one workspace, computed again only when the report or
// the workspace catalogue changed (by size and modification time): pages
// and the header ask for them on every showing. Any thread.
class OnlineViews {
public:
    OnlineViews(std::filesystem::path report, std::filesystem::path catalogue);
    static std::shared_ptr<OnlineViews> of(const Paths& paths);

    std::shared_ptr<const OnlineSummary> summary();
    std::shared_ptr<const std::vector<OnlineRow>> rows();
    std::shared_ptr<const std::vector<ChangedField>> changes();
    // wdb_changed_count of the report's folder, kept while both reports are unchanged.
    long long wdb_changed();

private:
    struct Key {
        FileStamp report;
        bool report_exists = false;
        FileStamp catalogue;
        bool catalogue_exists = false;
        bool operator==(const Key& o) const;
    };
    Key current_key() const;

    std::filesystem::path report_;
    std::filesystem::path catalogue_;
    std::mutex mutex_;
    std::optional<Key> summary_key_;
    std::shared_ptr<const OnlineSummary> summary_;
    std::optional<Key> rows_key_;
    std::shared_ptr<const std::vector<OnlineRow>> rows_;
    std::optional<Key> changes_key_;
    std::shared_ptr<const std::vector<ChangedField>> changes_;
    std::optional<std::pair<FileStamp, FileStamp>> wdb_key_;
    long long wdb_changed_ = 0;
};

}  // namespace helmdeck
