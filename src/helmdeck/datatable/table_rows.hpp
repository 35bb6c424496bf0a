#pragma once
// The rows that a data table shows, and the in-memory work behind it that
// needs no widget: a row's identity, its search haystack, the table's sort
// order and its search.
//
// A TableRow is a map from column key to value (a missing key shows an
// empty cell); pages may keep further fields of their own in it, which take
// part in the search. `tags` colour the row; `data` is the page's own
// payload (its domain record, an index...), which the table never reads and
// hands back unchanged with the row.

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct TableRow {
    OrderedJson values = OrderedJson::object();
    std::vector<std::string> tags;
    std::any data;

    TableRow() = default;
    explicit TableRow(OrderedJson fields, std::vector<std::string> row_tags = {})
        : values(std::move(fields)), tags(std::move(row_tags)) {}

    // The value under `key`, or nullptr when the row has none (null counts as none).
    const OrderedJson* find(std::string_view key) const;
    TableRow& set(const std::string& key, OrderedJson value) {
        values[key] = std::move(value);
        return *this;
    }
};

// The text of a cell: empty for a missing or null value, texts as they
// are, numbers and nested values in their text form.
std::string table_cell_text(const TableRow& row, std::string_view key);

// The row's identity in the view: the text form of `qid`, else of `id`;
// nothing when both are missing, empty or zero (the table then makes one up).
std::optional<std::string> table_row_identity(const TableRow& row);

// The text forms of all the row's values, in field order, joined by single
// blanks and case-folded (case only: the table's search does not ignore accents).
std::string table_haystack(const TableRow& row);

// Positions of the rows whose haystack contains `needle` (already trimmed
// and case-folded); all rows when it is empty.
std::vector<std::size_t> search_rows(const std::vector<std::string>& haystacks, std::string_view needle);

// Sorts positions of `rows` by the value under `key`: present values before
// absent ones, numbers (true/false as 1/0) before other values, numbers by
// value, other values by their case-folded text form; equal keys keep their
// order. Reversed, the whole order turns round (absent first) while equal
// keys still keep theirs.
void sort_rows(const std::vector<TableRow>& rows, std::vector<std::size_t>& positions, std::string_view key,
               bool reversed);

}  // namespace helmdeck
