/*
 * Answers a data table's questions about its rows: cell text, identity, searchable text, filtering
 * and order. A row's values sit in one JSON object; single cells are read through a lookup that
 * hides null, while the search text walks the fields itself. Search and sort work on row
 * positions, so the rows themselves never move.
 */
#include "helmdeck/datatable/table_rows.hpp"

#include <algorithm>

#include "helmdeck/datatable/stepwise_sort.hpp"
#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

const OrderedJson* TableRow::find(std::string_view key) const {
    // The constructor accepts any JSON value, so one that is not an object counts as having no
    // fields.
    if (!values.is_object()) return nullptr;
    const auto it = values.find(key);
    return it == values.end() || it->is_null() ? nullptr : &*it;
}

std::string table_cell_text(const TableRow& row, std::string_view key) {
    const OrderedJson* v = row.find(key);
    return v ? value_text(*v) : std::string();
}

std::optional<std::string> table_row_identity(const TableRow& row) {
    for (const char* key : {"qid", "id"}) {
        const OrderedJson* v = row.find(key);
        // A falsy qid falls through to id: qid 0 with id 7 gives "7".
        if (v && json_truthy(*v)) return value_text(*v);
    }
    return std::nullopt;
}

std::string table_haystack(const TableRow& row) {
    std::string joined;
    if (row.values.is_object()) {
        // A flag, since joined is still empty after a first value with empty text, and that value
        // needs its blank too.
        bool first = true;
        for (const auto& item : row.values) {
            if (!first) joined.push_back(' ');
            first = false;
            joined += value_text(item);
        }
    }
    return textfold::fold_case(joined);
}

std::vector<std::size_t> search_rows(const std::vector<std::string>& haystacks, std::string_view needle) {
    std::vector<std::size_t> out;
    out.reserve(haystacks.size());
    for (std::size_t i = 0; i < haystacks.size(); ++i)
        if (needle.empty() || haystacks[i].find(needle) != std::string::npos) out.push_back(i);
    return out;
}

void sort_rows(const std::vector<TableRow>& rows, std::vector<std::size_t>& positions, std::string_view key,
               bool reversed) {
    // The positions are moved out here, so the caller's vector holds nothing usable until take()
    // hands them back.
    StepwiseSort sort(rows, std::move(positions), key, reversed);
    // Each step does at least one piece, so the loop also ends for zero rows.
    while (!sort.step(rows.size())) {
    }
    positions = sort.take();
}

}  // namespace helmdeck
