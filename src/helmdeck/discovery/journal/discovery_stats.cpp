/*
 * Merges three optional sources into one set of counts and keeps "unknown" apart from zero. Counts
 * from the summary stay empty when it lacks a usable value and become null in the JSON form, while
 * those from the correction records start at 0.
 */
#include "helmdeck/discovery/journal/discovery_stats.hpp"

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

std::optional<std::int64_t> count_of(const std::optional<OrderedJson>& summary, const char* key) {
    if (!summary || !summary->is_object()) return std::nullopt;
    const auto it = summary->find(key);
    if (it == summary->end()) return std::nullopt;
    // The value goes through text because the summary is ordered JSON and the conversion is given
    // a plain Json value.
    return int64_from_json(Json::parse(it->dump()), JsonReals::whole);
}

OrderedJson or_null(const std::optional<std::int64_t>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace

OrderedJson DiscoveryStats::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["scanned"] = or_null(scanned);
    out["new"] = or_null(new_quests);
    out["accepted"] = or_null(accepted);
    out["needsReview"] = or_null(needs_review);
    out["blocked"] = or_null(blocked);
    out["reviewed"] = reviewed;
    out["approved"] = approved;
    out["rejected"] = rejected;
    out["released"] = released ? OrderedJson(*released) : OrderedJson(nullptr);
    return out;
}

std::map<std::string, std::int64_t> review_status_counts(const std::vector<QuestCorrection>& records) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& record : records) {
        const std::string status = record.status();
        // Texts are counted as they stand, so a different spelling or case makes a separate group.
        ++counts[status.empty() ? "?" : status];
    }
    return counts;
}

DiscoveryStats discovery_stats(const std::optional<OrderedJson>& summary, const std::vector<QuestCorrection>& records,
                               const std::optional<OrderedJson>& installed) {
    DiscoveryStats stats;
    stats.scanned = count_of(summary, "totalScanned");
    stats.new_quests = count_of(summary, "totalNewToBaseline");
    stats.accepted = count_of(summary, "accepted");
    stats.needs_review = count_of(summary, "review");
    stats.blocked = count_of(summary, "blocked");
    // Each status occurs once in the map, so plain assignment is enough for the two named ones.
    // Three APPROVED, one REJECTED and two without status give reviewed 6, approved 3, rejected 1.
    for (const auto& [status, n] : review_status_counts(records)) {
        stats.reviewed += n;
        if (status == "APPROVED") stats.approved = n;
        if (status == "REJECTED") stats.rejected = n;
    }
    if (installed && installed->is_object()) {
        const auto it = installed->find("dbVersion");
        // A version that is not a text leaves `released` empty, as a missing entry does.
        if (it != installed->end() && it->is_string()) stats.released = it->get<std::string>();
    }
    return stats;
}

}  // namespace helmdeck
