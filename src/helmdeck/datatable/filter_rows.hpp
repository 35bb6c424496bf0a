#pragma once
// The filterable values of a page's domain rows, read once per data load:
// every column's raw value of every row, and each row's haystack for the
// global text (the accent and case folds of all its values in column order,
// joined by single blanks). A FilterState then filters by row position,
// without reading or folding the domain rows again. Immutable once built,
// so a page may build it on the worker and hand it to the window.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datatable/column_def.hpp"

namespace helmdeck {

class FilterRows {
public:
    FilterRows() = default;

    template <class Row>
    FilterRows(const ColumnDefs<Row>& columns, std::span<const Row> rows) {
        keys_.reserve(columns.size());
        for (const auto& column : columns) keys_.push_back(column.key);
        std::vector<FilterValue> values(columns.size());
        for (const Row& row : rows) {
            for (std::size_t c = 0; c < columns.size(); ++c) values[c] = columns[c].get ? columns[c].get(row) : FilterValue{};
            add_row(values);
        }
    }
    template <class Row>
    FilterRows(const ColumnDefs<Row>& columns, const std::vector<Row>& rows)
        : FilterRows(columns, std::span<const Row>(rows)) {}

    std::size_t size() const { return haystacks_.size(); }
    std::size_t column_count() const { return keys_.size(); }
    const std::vector<std::string>& keys() const { return keys_; }
    // The column's position, or column_count() when no column has the key.
    std::size_t column_of(std::string_view key) const;

    const FilterValue& value(std::size_t row, std::size_t column) const {
        return values_[row * keys_.size() + column];
    }
    // The accent and case fold of one value's text form.
    std::string_view folded(std::size_t row, std::size_t column) const;
    // All the row's folded values in column order, joined by single blanks.
    const std::string& haystack(std::size_t row) const { return haystacks_[row]; }

private:
    void add_row(const std::vector<FilterValue>& values);

    std::vector<std::string> keys_;
    std::vector<FilterValue> values_;       // row-major
    std::vector<std::string> haystacks_;
    std::vector<std::uint32_t> starts_;     // row-major: where each value's fold begins in its haystack
};

}  // namespace helmdeck
