/*
 * Defines how two tables read their filterable columns, one from recommendation structs and one
 * from JSON row maps. Each spec joins a key and a kind to a getter that turns a row into a typed
 * filter value. The small helpers settle what missing data becomes: an absent value, an empty text
 * or "NO", depending on the column.
 */
#include "helmdeck/datatable/column_spec_sets.hpp"

namespace helmdeck {
namespace {

// Callers must name Row explicitly, because it cannot be deduced from a lambda passed as a
// std::function. Members other than these three keep their defaults.
template <class Row>
ColumnSpec<Row> spec(std::string key, ColumnKind kind, std::function<FilterValue(const Row&)> get) {
    ColumnSpec<Row> s;
    s.key = std::move(key);
    s.kind = kind;
    s.get = std::move(get);
    return s;
}

// An empty optional becomes an absent value, not 0, so an unknown level does not pass a condition
// such as "lt" 10.
FilterValue optional_number(const std::optional<std::int64_t>& v) { return v ? FilterValue(*v) : FilterValue(); }
FilterValue yes_no(bool yes) { return std::string(yes ? "YES" : "NO"); }

// A field of a row map; a missing field or null is absent.
FilterValue field(const OrderedJson& row, const char* key) {
    const auto it = row.find(key);
    return it == row.end() ? FilterValue() : filter_value_from_json(*it);
}
// The same, with a missing field read as the empty text.
FilterValue text_field(const OrderedJson& row, const char* key) {
    FilterValue v = field(row, key);
    // field reads JSON null as absent too, so a null and a missing field both end up as the empty
    // text.
    return is_absent(v) ? FilterValue(std::string()) : v;
}
bool true_field(const OrderedJson& row, const char* key) {
    const auto it = row.find(key);
    // Only a JSON true counts; a missing field, null, 1 or "true" all give false.
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

ColumnSpecs<RecommendationRow> quest_column_specs() {
    using R = RecommendationRow;
    using K = ColumnKind;
    ColumnSpecs<R> specs;
    specs.push_back(spec<R>("qid", K::number, [](const R& r) { return FilterValue(std::int64_t(r.qid)); }));
    specs.push_back(spec<R>("name", K::text, [](const R& r) { return FilterValue(r.name); }));
    specs.push_back(spec<R>("zone", K::category, [](const R& r) { return FilterValue(r.zone); }));
    specs.push_back(spec<R>("minLevel", K::number, [](const R& r) { return optional_number(r.min_level); }));
    specs.push_back(spec<R>("questLevel", K::number, [](const R& r) { return optional_number(r.quest_level); }));
    specs.push_back(spec<R>("rewardXP", K::number, [](const R& r) { return optional_number(r.reward_xp); }));
    specs.push_back(spec<R>("status", K::category, [](const R& r) { return FilterValue(std::string(status_name(r.status))); }));
    specs.push_back(spec<R>("completion", K::category, [](const R& r) {
        // Completion is tested first, so a quest flagged both completed and active reads as
        // "COMPLETED".
        return FilterValue(std::string(r.wow_completed ? "COMPLETED" : r.wow_active ? "ACTIVE_QUEST" : "UNSTARTED"));
    }));
    specs.push_back(spec<R>("official", K::category, [](const R& r) { return yes_no(r.in_official); }));
    // back() is the column pushed just above, so this line must stay directly after "official". It
    // shows the raw "YES" or "NO" as the caption.
    specs.back().display = [](const FilterValue& v) { return filter_value_text(v); };
    specs.push_back(spec<R>("inroute", K::category, [](const R& r) { return yes_no(r.in_route); }));
    specs.push_back(spec<R>("classq", K::category, [](const R& r) { return yes_no(r.is_class_quest); }));
    // A side is present when it is a valid map point (absent ones hold nothing).
    specs.push_back(spec<R>("verified", K::category, [](const R& r) { return yes_no(r.pickup && r.turnin); }));
    specs.push_back(spec<R>("faction", K::category, [](const R& r) { return FilterValue(r.faction); }));
    specs.push_back(spec<R>("why", K::text, [](const R& r) {
        std::string joined;
        for (const Reason& reason : r.reasons) {
            // The space goes only between keys: reasons with the keys "a" and "b" give "a b", and
            // a row without reasons gives the empty text.
            if (!joined.empty()) joined.push_back(' ');
            joined += reason.key;
        }
        return FilterValue(joined);
    }));
    return specs;
}

ColumnSpecs<OrderedJson> review_column_specs() {
    using R = OrderedJson;
    using K = ColumnKind;
    ColumnSpecs<R> specs;
    // The number and decision columns use field, so a missing entry stays absent, while the text
    // columns below turn it into the empty text.
    specs.push_back(spec<R>("qid", K::number, [](const R& r) { return field(r, "qid"); }));
    specs.push_back(spec<R>("name", K::text, [](const R& r) { return text_field(r, "name"); }));
    specs.push_back(spec<R>("decision", K::category, [](const R& r) { return field(r, "decision"); }));
    // Applies to "decision", the last column pushed, and so depends on the order here.
    specs.back().display = [](const FilterValue& v) { return filter_value_text(v); };
    specs.push_back(spec<R>("reasons", K::text, [](const R& r) { return text_field(r, "reasons"); }));
    specs.push_back(spec<R>("providers", K::text, [](const R& r) { return text_field(r, "providers"); }));
    specs.push_back(spec<R>("level", K::number, [](const R& r) { return field(r, "level"); }));
    // A row without the flag reads as "NO" and is therefore never blank in this column.
    specs.push_back(spec<R>("routed", K::category, [](const R& r) { return yes_no(true_field(r, "alreadyRouted")); }));
    return specs;
}

}  // namespace helmdeck
