/*
 * Decides which rows pass a table's filters and which values a column can still offer. Both
 * questions go through passing, which apply calls with no column left out and with the global
 * text, and distinct calls without its own column and without that text. columns_ and filters_ run
 * in parallel, so one index serves both, and index_of turns a key into that index. to_dict and
 * load_dict carry the column filters but not global_text.
 */
#include "helmdeck/datatable/filter_state.hpp"

#include <algorithm>
#include <cmath>

#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

// filters_ takes its size from the member columns_, not from the moved-from parameter, which
// relies on columns_ being declared first. Duplicate keys are refused because index_of would only
// ever find the first of them.
FilterState::FilterState(std::vector<ColumnInfo> columns) : columns_(std::move(columns)), filters_(columns_.size()) {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (columns_[i].key == columns_[j].key) throw std::invalid_argument("duplicate column key: " + columns_[i].key);
}

std::size_t FilterState::index_of(std::string_view key) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) return i;
    throw std::out_of_range("no filter column " + std::string(key));
}

bool FilterState::has(std::string_view key) const {
    return std::any_of(columns_.begin(), columns_.end(), [&](const ColumnInfo& s) { return s.key == key; });
}

const ColumnInfo& FilterState::column(std::string_view key) const { return columns_[index_of(key)]; }
ColumnInfo& FilterState::column(std::string_view key) { return columns_[index_of(key)]; }
ColumnFilter& FilterState::get(std::string_view key) { return filters_[index_of(key)]; }
const ColumnFilter& FilterState::get(std::string_view key) const { return filters_[index_of(key)]; }

bool FilterState::global_active() const { return !is_blank(FilterValue(global_text)); }

void FilterState::clear() {
    for (auto& f : filters_) f.clear();
    global_text.clear();
}

void FilterState::clear_column(std::string_view key) { get(key).clear(); }

std::vector<std::string> FilterState::active_columns() const {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (filters_[i].active()) keys.push_back(columns_[i].key);
    return keys;
}

int FilterState::active_count() const {
    return static_cast<int>(active_columns().size()) + (global_active() ? 1 : 0);
}

// A skip_column of columns_.size() matches no index, so no filter is left out.
std::vector<std::size_t> FilterState::passing(const FilterRows& rows, std::size_t skip_column, bool use_global) const {
    struct Test {
        std::size_t column;
        ColumnMatcher matcher;
    };
    std::vector<Test> tests;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i == skip_column || !filters_[i].active()) continue;
        // Looked up by key because the rows may have been built with their columns in another
        // order than this state's.
        const std::size_t column = rows.column_of(columns_[i].key);
        if (column == rows.column_count())
            throw std::invalid_argument("filter rows have no column " + columns_[i].key);
        tests.push_back({column, ColumnMatcher(filters_[i])});
    }
    // Folded like the haystacks so that the two can be compared; a text of white space alone trims
    // to nothing, and then the column tests alone decide.
    const std::string needle = use_global ? unicode::trim(textfold::fold_match(global_text)) : std::string();
    std::vector<std::size_t> out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool pass = std::all_of(tests.begin(), tests.end(), [&](const Test& t) {
            return t.matcher(rows.value(r, t.column), t.matcher.uses_text() ? rows.folded(r, t.column) : std::string_view());
        });
        if (!pass) continue;
        if (!needle.empty() && rows.haystack(r).find(needle) == std::string::npos) continue;
        out.push_back(r);
    }
    return out;
}

std::vector<std::size_t> FilterState::apply(const FilterRows& rows) const {
    return passing(rows, columns_.size(), true);
}

DistinctValues FilterState::distinct(std::string_view key, const FilterRows& rows) const {
    // own counts in this state's columns and column in those of rows; the two need not agree.
    const std::size_t own = index_of(key);
    const std::size_t column = rows.column_of(key);
    if (column == rows.column_count()) throw std::invalid_argument("filter rows have no column " + std::string(key));
    DistinctValues out;
    // The set compares numbers by value, so of 5 and 5.0 only the one met first is offered.
    FilterValueSet seen;
    for (std::size_t r : passing(rows, own, false)) {
        const FilterValue& v = rows.value(r, column);
        if (is_blank(v)) out.has_blanks = true;
        else if (seen.insert(v).second) out.values.push_back(v);
    }
    // Numbers ascending, then everything else by its case fold alone (not
    // its accent fold); the text form breaks ties so the order is stable.
    struct Keyed {
        bool number;
        double n;
        std::string fold, text;
        FilterValue value;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(out.values.size());
    for (auto& v : out.values) {
        const auto n = number_of(v);
        const std::string text = filter_value_text(v);
        keyed.push_back({n.has_value(), n.value_or(0), n ? std::string() : textfold::fold_case(text), text, std::move(v)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.number != b.number) return a.number;
        if (a.number) {
            // NaN goes after the other numbers; a bare < would make it equivalent to each of them
            // and break the strict weak ordering that std::sort needs.
            if (std::isnan(a.n) || std::isnan(b.n)) return !std::isnan(a.n) && std::isnan(b.n);
            return a.n < b.n;
        }
        if (a.fold != b.fold) return a.fold < b.fold;
        return a.text < b.text;
    });
    out.values.clear();
    for (auto& k : keyed) out.values.push_back(std::move(k.value));
    return out;
}

OrderedJson FilterState::to_dict() const {
    OrderedJson out = OrderedJson::object();
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (filters_[i].active()) out[columns_[i].key] = filters_[i].to_dict();
    return out;
}

// Since to_dict writes active columns only, loading its result doesn't switch off other filters
// that are already active here; call clear first if only the saved ones should be in force.
void FilterState::load_dict(const OrderedJson& object) {
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Without this test get would throw std::out_of_range for an unknown key.
        if (!has(it.key())) continue;
        get(it.key()) = ColumnFilter::from_dict(it.value());
    }
}

}  // namespace helmdeck
