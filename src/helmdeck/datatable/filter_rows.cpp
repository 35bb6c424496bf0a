/*
 * Builds the flat row tables and cuts single folded values out of them: add_row records where each
 * value begins in the row's joined text, and folded uses those offsets, because a value may itself
 * contain blanks.
 */
#include "helmdeck/datatable/filter_rows.hpp"

#include "helmdeck/datatable/text_fold.hpp"

namespace helmdeck {

std::size_t FilterRows::column_of(std::string_view key) const {
    for (std::size_t c = 0; c < keys_.size(); ++c)
        if (keys_[c] == key) return c;
    return keys_.size();
}

std::string_view FilterRows::folded(std::size_t row, std::size_t column) const {
    const std::string& hay = haystacks_[row];
    const std::size_t base = row * keys_.size();
    const std::size_t begin = starts_[base + column];
    // Less one for the joining blank: with the folds "ab" and "c" the starts are 0 and 3, so
    // column 0 ends at 2.
    const std::size_t end = column + 1 < keys_.size() ? starts_[base + column + 1] - 1 : hay.size();
    return std::string_view(hay).substr(begin, end - begin);
}

void FilterRows::add_row(const std::vector<FilterValue>& values) {
    std::string hay;
    for (std::size_t c = 0; c < values.size(); ++c) {
        if (c > 0) hay.push_back(' ');
        starts_.push_back(static_cast<std::uint32_t>(hay.size()));
        hay += textfold::fold_match(filter_value_text(values[c]));
        values_.push_back(values[c]);
    }
    haystacks_.push_back(std::move(hay));
}

}  // namespace helmdeck
