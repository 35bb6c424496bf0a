/*
 * Builds the column definitions that let a table filter and show recommendation rows. A local
 * helper pairs a key and a kind with a getter that turns a row into a filter value, and appends
 * it, so the order of the calls is the order of the columns. The getters read finished rows and
 * compute nothing about the quest itself.
 */
#include "helmdeck/coverage/quest_columns.hpp"

namespace helmdeck {
namespace {

// An absent number becomes an empty filter value, so it stays distinct from a real 0.
FilterValue optional_number(const std::optional<std::int64_t>& v) { return v ? FilterValue(*v) : FilterValue(); }

}  // namespace

ColumnDefs<RecommendationRow> quest_columns() {
    using R = RecommendationRow;
    using K = ColumnKind;
    ColumnDefs<R> columns;
    const auto add = [&](std::string key, K kind, std::function<FilterValue(const R&)> get) {
        columns.push_back(column_def<R>(std::move(key), kind, std::move(get)));
    };
    add("qid", K::number, [](const R& r) { return FilterValue(std::int64_t(r.qid)); });
    add("name", K::text, [](const R& r) { return FilterValue(r.name); });
    add("zone", K::category, [](const R& r) { return FilterValue(r.zone); });
    add("minLevel", K::number, [](const R& r) { return optional_number(r.min_level); });
    add("questLevel", K::number, [](const R& r) { return optional_number(r.quest_level); });
    add("rewardXP", K::number, [](const R& r) { return optional_number(r.reward_xp); });
    add("status", K::category, [](const R& r) { return FilterValue(std::string(status_name(r.status))); });
    // Completed is tested first, so a row with both flags set counts as completed.
    add("completion", K::category, [](const R& r) {
        return FilterValue(std::string(r.wow_completed ? "COMPLETED" : r.wow_active ? "ACTIVE_QUEST" : "UNSTARTED"));
    });
    add("official", K::category, [](const R& r) { return yes_no_value(r.in_official); });
    // This changes the column added last, so it must directly follow the "official" one.
    columns.back().display = [](const FilterValue& v) { return filter_value_text(v); };
    add("inroute", K::category, [](const R& r) { return yes_no_value(r.in_route); });
    add("classq", K::category, [](const R& r) { return yes_no_value(r.is_class_quest); });
    // A side is present when it is a valid map point (absent ones hold nothing).
    add("verified", K::category, [](const R& r) { return yes_no_value(r.pickup && r.turnin); });
    add("faction", K::category, [](const R& r) { return FilterValue(r.faction); });
    // Only the reason keys are joined; their values, such as a level, are left out.
    add("why", K::text, [](const R& r) {
        std::string joined;
        for (const Reason& reason : r.reasons) {
            if (!joined.empty()) joined.push_back(' ');
            joined += reason.key;
        }
        return FilterValue(joined);
    });
    return columns;
}

}  // namespace helmdeck
