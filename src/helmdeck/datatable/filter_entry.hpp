#pragma once
// What the column filter pop-up does with its fields, without the widgets:
// reading a number that the user typed, showing a stored bound in an entry,
// and writing the number layout's choice into a filter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datatable/column_filter.hpp"

namespace helmdeck {

// Trimmed, commas read as points ("1,5" is 1.5); an empty text, or one that
// is not a finite number in decimal notation (an exponent allowed), gives
// nothing.
std::optional<double> read_filter_number(std::string_view text);

// A whole number without decimals ("5"), any other number in its text form
// ("1.5"), nothing for an absent bound.
std::string number_entry_text(const std::optional<double>& value);

// Writes the number layout into the filter: `num_op` = op, `num_a` read from
// `a_text`, `num_b` from `b_text` only for "between", `blanks`; values and
// text query stay. Refuses, changing nothing, with the catalogue key of the
// message: "flt.bad_num" when an entry holds text that is no number (entry
// B only counts for "between"), "flt.bad_range" when both bounds are given
// and the lower exceeds the upper. Nothing on success.
std::optional<std::string> apply_number_choice(ColumnFilter& filter, const std::string& op, std::string_view a_text,
                                               std::string_view b_text, bool blanks);

// Writes the value list's choice: the ticked values that are still offered,
// and the blanks tick. The filter is active afterwards even with every
// value ticked.
void apply_value_choice(ColumnFilter& filter, const std::vector<FilterValue>& offered,
                        const std::vector<bool>& ticked, bool blanks);

// The height of the pop-up's value list for `values` values (plus one line
// when blanks occur): 28 pixels a line, 84 to 300.
int value_list_height(std::size_t values, bool has_blanks);

}  // namespace helmdeck
