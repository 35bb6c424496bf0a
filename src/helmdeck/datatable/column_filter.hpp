#pragma once
// The filter of one column: ticked values (alternatives), the blanks
// choice, a numeric condition and a text condition. All fields at their
// defaults means "not filtering". A blank value passes exactly when the
// blanks choice is on, whatever else the filter holds; otherwise every
// condition that is set must hold.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/datatable/filter_value.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The numeric operators, in the order the pop-up offers them: equals,
// strictly above, strictly below, inclusive range.
inline constexpr std::array<std::string_view, 4> NUM_OPS{"eq", "gt", "lt", "between"};
// The text modes: containment, or equality of the whole folded value.
inline constexpr std::array<std::string_view, 2> TEXT_MODES{"contains", "exact"};

struct ColumnFilter {
    // The ticked values; absent: the column is not filtered by value. An
    // empty set is active and lets no non-blank value through.
    std::optional<FilterValueSet> values;
    bool blanks = false;
    // One of NUM_OPS (any other operator passes every number), or absent.
    std::optional<std::string> num_op;
    std::optional<double> num_a;  // the value, or the lower bound of "between"
    std::optional<double> num_b;  // the upper bound of "between"
    std::string text_mode = "contains";
    std::string text_query;  // as typed

    // Values or an operator present, or a query with more than white space.
    // The blanks flag or a text mode alone do not make a filter active.
    bool active() const;
    // Everything back to its default but the text mode.
    void clear();
    bool matches(const FilterValue& value) const;
    // The same with the value's accent and case fold given (as
    // textfold::fold_match of its text form), so that a table folds each
    // value once per data load.
    bool matches(const FilterValue& value, std::string_view folded) const;

    // {"values": [...sorted by text form] or null, "blanks", "num_op",
    // "num_a", "num_b", "text_mode", "text_query"}.
    OrderedJson to_dict() const;
    // Lenient: a missing, null or mistyped field keeps its default.
    static ColumnFilter from_dict(const OrderedJson& object);

    bool operator==(const ColumnFilter& other) const;
};

// A filter made ready to test many values: its text needle is folded once.
// It refers to the filter, which must outlive it unchanged.
class ColumnMatcher {
public:
    explicit ColumnMatcher(const ColumnFilter& filter);
    // Whether the value passes, `folded` being its accent and case fold
    // (read only when the filter has a text query).
    bool operator()(const FilterValue& value, std::string_view folded) const;
    bool uses_text() const { return has_query_; }

private:
    const ColumnFilter* filter_;
    bool active_;
    bool has_query_;
    std::string needle_;
};

// The values sorted by their text form (the serialised order; also the
// order of the values shown in a chip).
std::vector<FilterValue> values_by_text(const FilterValueSet& values);

}  // namespace helmdeck
