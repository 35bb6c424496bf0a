/*
 * Turns the text and ticks of a filter pop-up into changes to a ColumnFilter, and stored bounds
 * back into entry text. read_filter_number is the one reader of typed numbers, and
 * apply_number_choice checks both of its results before it writes the first field. A refused entry
 * therefore leaves the filter as it was.
 */
#include "helmdeck/datatable/filter_entry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

std::optional<double> read_filter_number(std::string_view text) {
    std::string t = unicode::trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    if (t.empty()) return std::nullopt;
    std::string_view digits = t;
    bool negative = false;
    // from_chars accepts a leading minus but no plus, so the sign is taken off by hand; a second
    // sign, as in "+-5", then fails the digit test.
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Decimal notation only: from_chars would also take "inf", "nan" and hex forms.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
    // The whole text must be used up: "1,234,5" has become "1.234.5", where reading stops at the
    // second point, so it is refused.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::string number_entry_text(const std::optional<double>& value) {
    if (!value) return {};
    const double v = *value;
    if (std::fabs(v) < 1e15)
        if (const auto whole = int64_from_real(v, RealFraction::refused)) return std::to_string(*whole);
    return format_real(v);
}

std::optional<std::string> apply_number_choice(ColumnFilter& filter, const std::string& op, std::string_view a_text,
                                               std::string_view b_text, bool blanks) {
    const bool between = op == "between";
    const auto a = read_filter_number(a_text);
    const auto b = between ? read_filter_number(b_text) : std::nullopt;
    // An empty entry also reads as nothing, so the trimmed text tells a bound left open from one
    // that can't be read.
    if (!a && !unicode::trim(a_text).empty()) return std::string("flt.bad_num");
    if (between && !b && !unicode::trim(b_text).empty()) return std::string("flt.bad_num");
    if (between && a && b && *a > *b) return std::string("flt.bad_range");
    filter.num_op = op;
    filter.num_a = a;
    filter.num_b = b;
    filter.blanks = blanks;
    return std::nullopt;
}

void apply_value_choice(ColumnFilter& filter, const std::vector<FilterValue>& offered, const std::vector<bool>& ticked,
                        bool blanks) {
    FilterValueSet values;
    for (std::size_t i = 0; i < offered.size() && i < ticked.size(); ++i)
        if (ticked[i]) values.insert(offered[i]);
    filter.values = std::move(values);
    filter.blanks = blanks;
}

int value_list_height(std::size_t values, bool has_blanks) {
    const std::size_t lines = values + (has_blanks ? 1 : 0);
    // Three lines or fewer give 84, ten give 280, and from eleven (308) on the cap of 300 holds.
    return std::max<int>(84, static_cast<int>(std::min<std::size_t>(300, 28 * lines)));
}

}  // namespace helmdeck
