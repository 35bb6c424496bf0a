/*
 * Decides whether a cell value passes a column's filter, and also saves, restores and compares
 * such filters. Both matches overloads build a ColumnMatcher, which holds the actual test and asks
 * the value, number and text helpers in turn. Preparing a matcher folds the query, so code that
 * tests many values does better to keep one matcher and pass in folds it already has.
 */
#include "helmdeck/datatable/column_filter.hpp"

#include <algorithm>
#include <limits>

#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {
namespace {

// Goes through is_blank so that a query counts as empty by the same rule that makes a cell blank.
bool holds_more_than_space(std::string_view text) { return !is_blank(FilterValue(std::string(text))); }

// Needs num_op to be set, since it is dereferenced unchecked; the matcher tests that first.
bool numeric_holds(const ColumnFilter& f, const FilterValue& value) {
    const auto number = number_of(value);
    if (!number) return f.blanks;  // a placeholder text or true/false counts as a blank
    const double v = *number;
    const std::string& op = *f.num_op;
    // Without num_a, the three single-number operators reject every number.
    if (op == "eq") return f.num_a && v == *f.num_a;
    if (op == "gt") return f.num_a && v > *f.num_a;
    if (op == "lt") return f.num_a && v < *f.num_a;
    if (op == "between") {
        // A missing bound leaves that side open: with num_a 10 and no num_b, 10 and 5000 pass and
        // 9.5 fails. Bounds given in reverse, such as 20 to 10, let nothing through.
        const double lo = f.num_a.value_or(-std::numeric_limits<double>::infinity());
        const double hi = f.num_b.value_or(std::numeric_limits<double>::infinity());
        return v >= lo && v <= hi;
    }
    return true;
}

// Expects a needle that is already folded and trimmed. A mode other than "exact", even an unknown
// one, means containment.
bool text_holds(const ColumnFilter& f, std::string_view needle, std::string_view folded) {
    if (needle.empty()) return true;
    if (f.text_mode == "exact") return folded == needle;
    return folded.find(needle) != std::string_view::npos;
}

bool values_hold(const ColumnFilter& f, const FilterValue& value) {
    if (!f.values) return true;
    // Sets order numbers by value, so 5 finds 5.0.
    return f.values->find(value) != f.values->end();
}

}  // namespace

bool ColumnFilter::active() const { return values.has_value() || num_op.has_value() || holds_more_than_space(text_query); }

void ColumnFilter::clear() {
    values.reset();
    blanks = false;
    num_op.reset();
    num_a.reset();
    num_b.reset();
    text_query.clear();
}

bool ColumnFilter::matches(const FilterValue& value) const {
    const ColumnMatcher matcher(*this);
    // Neither a blank value nor a filter without a query reads the fold, so the cost of folding is
    // skipped and an empty view passed.
    if (!matcher.uses_text() || is_blank(value)) return matcher(value, {});
    return matcher(value, textfold::fold_match(filter_value_text(value)));
}

bool ColumnFilter::matches(const FilterValue& value, std::string_view folded) const {
    return ColumnMatcher(*this)(value, folded);
}

ColumnMatcher::ColumnMatcher(const ColumnFilter& filter)
    : filter_(&filter), active_(filter.active()), has_query_(holds_more_than_space(filter.text_query)) {
    // Trimming keeps spaces typed around the query from counting in the match.
    if (has_query_) needle_ = unicode::trim(textfold::fold_match(filter.text_query));
}

bool ColumnMatcher::operator()(const FilterValue& value, std::string_view folded) const {
    const ColumnFilter& f = *filter_;
    // This test must come before the blank test: blanks is false by default, so an inactive filter
    // would otherwise hide blank cells.
    if (!active_) return true;
    if (is_blank(value)) return f.blanks;
    // The conditions combine with "and": with ticked values 5 and 7 and the condition "gt" 6, 7
    // passes, 5 fails the number test, and 8 already fails here.
    if (!values_hold(f, value)) return false;
    if (f.num_op && !numeric_holds(f, value)) return false;
    if (has_query_ && !text_holds(f, needle_, folded)) return false;
    return true;
}

std::vector<FilterValue> values_by_text(const FilterValueSet& values) {
    std::vector<FilterValue> out(values.begin(), values.end());
    // Text order differs from the set's order by value: 9 precedes 10 in the set, but "10" sorts
    // before "9" here. The stable sort keeps the set's order for values whose texts are equal.
    std::stable_sort(out.begin(), out.end(), [](const FilterValue& a, const FilterValue& b) {
        return filter_value_text(a) < filter_value_text(b);
    });
    return out;
}

// Unset fields are written as null instead of being left out; from_dict reads null as the default,
// so they come back unset.
OrderedJson ColumnFilter::to_dict() const {
    OrderedJson out = OrderedJson::object();
    if (values) {
        OrderedJson list = OrderedJson::array();
        for (const auto& v : values_by_text(*values)) list.push_back(filter_value_to_json(v));
        out["values"] = std::move(list);
    } else {
        out["values"] = nullptr;
    }
    out["blanks"] = blanks;
    out["num_op"] = num_op ? OrderedJson(*num_op) : OrderedJson(nullptr);
    out["num_a"] = num_a ? OrderedJson(*num_a) : OrderedJson(nullptr);
    out["num_b"] = num_b ? OrderedJson(*num_b) : OrderedJson(nullptr);
    out["text_mode"] = text_mode;
    out["text_query"] = text_query;
    return out;
}

ColumnFilter ColumnFilter::from_dict(const OrderedJson& object) {
    ColumnFilter f;
    if (!object.is_object()) return f;
    const auto field = [&](const char* name) -> const OrderedJson* {
        const auto it = object.find(name);
        return it == object.end() || it->is_null() ? nullptr : &*it;
    };
    if (const auto* v = field("values"); v && v->is_array()) {
        FilterValueSet set;
        // Items that compare equal collapse into one. An empty array still gives a present, empty
        // set, which differs from no set at all.
        for (const auto& item : *v) set.insert(filter_value_from_json(item));
        f.values = std::move(set);
    }
    if (const auto* v = field("blanks"); v && v->is_boolean()) f.blanks = v->get<bool>();
    // The operator is not checked against NUM_OPS; numeric_holds lets every number pass for one it
    // does not know.
    if (const auto* v = field("num_op"); v && v->is_string()) f.num_op = v->get<std::string>();
    if (const auto* v = field("num_a"); v && v->is_number()) f.num_a = v->get<double>();
    if (const auto* v = field("num_b"); v && v->is_number()) f.num_b = v->get<double>();
    if (const auto* v = field("text_mode"); v && v->is_string() && !v->get_ref<const std::string&>().empty())
        f.text_mode = v->get<std::string>();
    if (const auto* v = field("text_query"); v && v->is_string()) f.text_query = v->get<std::string>();
    return f;
}

bool ColumnFilter::operator==(const ColumnFilter& other) const {
    // The sets' order agrees with value equality, so equal sets list alike.
    const auto same_values = [&] {
        if (values.has_value() != other.values.has_value()) return false;
        return !values || std::equal(values->begin(), values->end(), other.values->begin(), other.values->end(),
                                     [](const FilterValue& a, const FilterValue& b) { return filter_values_equal(a, b); });
    };
    // The query is compared as typed, so "ore" and "ore " make two filters unequal although they
    // match the same values.
    return same_values() && blanks == other.blanks && num_op == other.num_op && num_a == other.num_a &&
           num_b == other.num_b && text_mode == other.text_mode && text_query == other.text_query;
}

}  // namespace helmdeck
