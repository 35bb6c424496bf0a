#pragma once
// The filters of one table: one ColumnFilter per column plus a global
// search text. Ticked values within a column are alternatives; the filters
// of different columns must all hold; the global text must occur in the
// row's haystack (so it may span two neighbouring values). Pages build the
// state from a set of column definitions, let the data table's pop-ups and chips edit
// it, and filter their rows with `apply` over the rows' FilterRows.
//
//     auto columns = quest_columns();
//     FilterState state(columns);
//     FilterRows prepared(columns, rows);        // once per data load
//     state.get("zone").values = FilterValueSet{std::string("Elwynn Forest")};
//     for (std::size_t i : state.apply(prepared)) show(rows[i]);

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datatable/column_filter.hpp"
#include "helmdeck/datatable/column_def.hpp"
#include "helmdeck/datatable/filter_rows.hpp"

namespace helmdeck {

// The values a column offers: its distinct non-blank raw values, numbers
// first ascending, then the rest by their case-folded text form; and
// whether a blank occurs.
struct DistinctValues {
    std::vector<FilterValue> values;
    bool has_blanks = false;
};

class FilterState {
public:
    FilterState() = default;
    explicit FilterState(std::vector<ColumnInfo> columns);
    template <class Row>
    explicit FilterState(const ColumnDefs<Row>& columns)
        : FilterState(std::vector<ColumnInfo>(columns.begin(), columns.end())) {}

    // The columns in the order given; a page may set labels and captions here.
    const std::vector<ColumnInfo>& columns() const { return columns_; }
    bool has(std::string_view key) const;
    // Throws std::out_of_range for a key that names no column.
    const ColumnInfo& column(std::string_view key) const;
    ColumnInfo& column(std::string_view key);
    ColumnFilter& get(std::string_view key);
    const ColumnFilter& get(std::string_view key) const;

    // The global search text, as the page's search entry holds it.
    std::string global_text;
    // Whether the global text holds more than white space.
    bool global_active() const;

    // Every column filter cleared (text modes kept) and the global text emptied.
    void clear();
    void clear_column(std::string_view key);

    // Keys of the active column filters, in column order.
    std::vector<std::string> active_columns() const;
    // Active columns, plus one when the global text holds more than white space.
    int active_count() const;

    // Positions of the rows that pass, ascending. Throws
    // std::invalid_argument when `rows` lacks a column of an active filter.
    std::vector<std::size_t> apply(const FilterRows& rows) const;
    // The passing domain rows themselves, in their order; `prepared` was
    // built from `rows`.
    template <class Row>
    std::vector<Row> apply(const FilterRows& prepared, const std::vector<Row>& rows) const {
        std::vector<Row> out;
        for (std::size_t i : apply(prepared)) out.push_back(rows.at(i));
        return out;
    }

    // The column's values over the rows that pass every other column's
    // filter (its own filter and the global text are ignored, so the list
    // offers every value that ticking again could bring back).
    DistinctValues distinct(std::string_view key, const FilterRows& rows) const;

    // {column key: serialised filter} for the active columns, in column order.
    OrderedJson to_dict() const;
    // Every entry naming a known column replaces that column's filter;
    // other keys are ignored and other columns keep their filters; a value
    // that is not an object changes nothing.
    void load_dict(const OrderedJson& object);

private:
    std::size_t index_of(std::string_view key) const;
    std::vector<std::size_t> passing(const FilterRows& rows, std::size_t skip_column, bool use_global) const;

    std::vector<ColumnInfo> columns_;
    std::vector<ColumnFilter> filters_;
};

}  // namespace helmdeck
