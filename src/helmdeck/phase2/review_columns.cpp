/*
 * Defines the columns through which a table reads, sorts and filters JSON row maps. Each column
 * pairs a key and a kind with a getter that pulls one value out of a row, and the small helpers
 * above the list decide what a missing field turns into.
 */
#include "helmdeck/phase2/review_columns.hpp"

namespace helmdeck {
namespace {

// A field of a row map; a missing field or null is absent.
FilterValue field(const OrderedJson& row, const char* key) {
    const auto it = row.find(key);
    return it == row.end() ? FilterValue() : filter_value_from_json(*it);
}
// The same, with a missing field read as the empty text.
FilterValue text_field(const OrderedJson& row, const char* key) {
    FilterValue v = field(row, key);
    // Text columns thus hold an empty string where number and category columns keep an absent
    // value.
    return is_absent(v) ? FilterValue(std::string()) : v;
}
bool true_field(const OrderedJson& row, const char* key) {
    const auto it = row.find(key);
    // The type is tested before get, which would throw on a number or string; anything but a real
    // true reads as false.
    return it != row.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

ColumnDefs<OrderedJson> review_columns() {
    using R = OrderedJson;
    using K = ColumnKind;
    ColumnDefs<R> columns;
    const auto add = [&](std::string key, K kind, std::function<FilterValue(const R&)> get) {
        columns.push_back(column_def<R>(std::move(key), kind, std::move(get)));
    };
    add("qid", K::number, [](const R& r) { return field(r, "qid"); });
    add("name", K::text, [](const R& r) { return text_field(r, "name"); });
    add("decision", K::category, [](const R& r) { return field(r, "decision"); });
    // Applies to the column added last, so this line must stay directly after the one for
    // "decision".
    columns.back().display = [](const FilterValue& v) { return filter_value_text(v); };
    add("reasons", K::text, [](const R& r) { return text_field(r, "reasons"); });
    add("providers", K::text, [](const R& r) { return text_field(r, "providers"); });
    add("level", K::number, [](const R& r) { return field(r, "level"); });
    // The row's field has another name than the column, and a row without it is given the value
    // for false.
    add("routed", K::category, [](const R& r) { return yes_no_value(true_field(r, "alreadyRouted")); });
    return columns;
}

}  // namespace helmdeck
