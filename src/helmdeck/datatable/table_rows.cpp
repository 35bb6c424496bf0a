#include "helmdeck/datatable/table_rows.hpp"

#include <algorithm>
#include <cmath>

#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

const OrderedJson* TableRow::find(std::string_view key) const {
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
        if (v && json_truthy(*v)) return value_text(*v);
    }
    return std::nullopt;
}

std::string table_haystack(const TableRow& row) {
    std::string joined;
    if (row.values.is_object()) {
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
    // Group 0: numbers, 1: other present values, 2: absent.
    struct Key {
        int group;
        double number;
        std::string text;
    };
    std::vector<Key> keys(rows.size());
    for (std::size_t p : positions) {
        const OrderedJson* v = rows[p].find(key);
        Key& k = keys[p];
        if (!v) k.group = 2;
        else if (v->is_boolean()) k = {0, v->get<bool>() ? 1.0 : 0.0, {}};
        else if (v->is_number()) k = {0, v->get<double>(), {}};
        else k = {1, 0, textfold::fold_case(value_text(*v))};
        if (k.group == 0 && std::isnan(k.number)) k.number = INFINITY;  // keeps the order strict
    }
    const auto less = [&](std::size_t a, std::size_t b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.group != y.group) return x.group < y.group;
        if (x.group == 0) return x.number < y.number;
        if (x.group == 1) return x.text < y.text;
        return false;
    };
    if (reversed) std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) { return less(b, a); });
    else std::stable_sort(positions.begin(), positions.end(), less);
}

}  // namespace helmdeck
