#pragma once
// How one filterable column of a table reads its value from a domain row.
// A definition's `get` gives the raw, typed value (a quest id as a number, a
// status as its code), never a translated text; `display` gives the caption
// that the filter pop-up shows for a raw value; `label` names the column in
// the pop-up's title and in the chips. The row type is the page's own
// domain record; everything that does not read rows (the filter state, the
// pop-up, the chips) sees only the ColumnInfo part.

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/datatable/filter_value.hpp"

namespace helmdeck {

// The kind decides the pop-up's layout.
enum class ColumnKind { category, number, text };

// "category", "number", "text".
std::string_view column_kind_name(ColumnKind kind);

struct ColumnInfo {
    std::string key;
    ColumnKind kind = ColumnKind::text;
    // The caption of a raw value in the pop-up's value list; empty: its text form.
    std::function<std::string(const FilterValue&)> display;
    // Empty unless the page sets it.
    std::string label;

    // The label, or the key when the label is empty.
    const std::string& name() const { return label.empty() ? key : label; }
    std::string caption(const FilterValue& value) const {
        return display ? display(value) : filter_value_text(value);
    }
};

template <class Row>
struct ColumnDef : ColumnInfo {
    std::function<FilterValue(const Row&)> get;
};

template <class Row>
using ColumnDefs = std::vector<ColumnDef<Row>>;

// A column of `kind` that reads its value with `get`.
template <class Row>
ColumnDef<Row> column_def(std::string key, ColumnKind kind, std::function<FilterValue(const Row&)> get) {
    ColumnDef<Row> c;
    c.key = std::move(key);
    c.kind = kind;
    c.get = std::move(get);
    return c;
}

// A flag as the category value "YES" or "NO".
inline FilterValue yes_no_value(bool yes) { return std::string(yes ? "YES" : "NO"); }

// A caption rule that looks `prefix` followed by the value's text up in a
// translation function ("st." + "REVIEW" gives the text of "st.REVIEW").
template <class Tr>
std::function<std::string(const FilterValue&)> captions_by_key(std::string prefix, Tr tr) {
    return [prefix = std::move(prefix), tr = std::move(tr)](const FilterValue& v) {
        return std::string(tr(prefix + filter_value_text(v)));
    };
}

}  // namespace helmdeck
