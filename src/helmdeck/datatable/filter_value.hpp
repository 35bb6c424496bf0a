#pragma once
// The raw, typed value that a column definition extracts from a domain row for
// filtering: absent, true/false, an integer, a real or a text. Numbers
// compare by value (5 equals 5.0); true/false is not a number; texts
// compare exactly.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using FilterValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

inline bool is_absent(const FilterValue& v) { return std::holds_alternative<std::monostate>(v); }
// Integers and reals; true/false does not count.
bool is_number(const FilterValue& v);
std::optional<double> number_of(const FilterValue& v);
// Absent, or a text that is empty or only white space. Numbers, 0
// included, and true/false are never blank.
bool is_blank(const FilterValue& v);

// The text form: "" for absent, "True"/"False", integers in decimal, reals
// with a point or an exponent ("10.0", "1.5", "1e+16"), texts as they are.
std::string filter_value_text(const FilterValue& v);

bool filter_values_equal(const FilterValue& a, const FilterValue& b);

// A strict ordering consistent with filter_values_equal (numbers by value,
// then true/false, then texts by bytes), for sets of ticked values.
struct FilterValueLess {
    bool operator()(const FilterValue& a, const FilterValue& b) const;
};
using FilterValueSet = std::set<FilterValue, FilterValueLess>;

// From and to JSON: null gives absent; lists and maps give their text form.
FilterValue filter_value_from_json(const Json& j);
FilterValue filter_value_from_json(const OrderedJson& j);
OrderedJson filter_value_to_json(const FilterValue& v);

}  // namespace helmdeck
