/*
 * Turns the filters in force into short texts for display. filter_chips walks the columns in the
 * state's order, makes one chip per active filter and puts the global search last;
 * filter_chips_text joins those chips into one line. Separately, heading_with_glyph marks a column
 * heading as filtered or not.
 */
#include "helmdeck/datatable/filter_chips.hpp"

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

// A bound as a real number, so 10 shows as 10.0.
std::string bound_text(double v) { return format_real(v); }

std::string numeric_chip(const ColumnFilter& f) {
    const std::string& op = *f.num_op;
    if (op == "between") {
        // An open side shows as infinity: a lower bound of 10 alone gives "…10.0–∞".
        const std::string lo = f.num_a ? bound_text(*f.num_a) : "−∞";
        const std::string hi = f.num_b ? bound_text(*f.num_b) : "∞";
        return "…" + lo + "–" + hi;
    }
    // An unknown operator stands as its own sign.
    const std::string sign = op == "eq" ? "=" : op == "gt" ? ">" : op == "lt" ? "<" : op;
    const auto& v = f.num_a ? f.num_a : f.num_b;
    return sign + (v ? bound_text(*v) : "—");
}

}  // namespace

// Shows one condition only: ticked values come before a number condition, and that before the
// query. It expects an active filter, since anything else ends in the query form.
std::string column_chip(const ColumnInfo& column, const ColumnFilter& f) {
    const std::string& name = column.name();
    if (f.values) {
        const auto values = values_by_text(*f.values);
        std::string chip = name + "=[";
        // Lists at most three values in text order: a, b, c and d give "=[a, b, c…]".
        for (std::size_t i = 0; i < values.size() && i < 3; ++i) {
            if (i) chip += ", ";
            chip += filter_value_text(values[i]);
        }
        if (values.size() > 3) chip += "…";
        chip += "]";
        if (f.blanks) chip += "+␣";
        return chip;
    }
    if (f.num_op) return name + numeric_chip(f);
    return name + "~“" + f.text_query + "”";
}

std::vector<std::string> filter_chips(const FilterState& state) {
    std::vector<std::string> chips;
    for (const auto& column : state.columns()) {
        const ColumnFilter& f = state.get(column.key);
        if (f.active()) chips.push_back(column_chip(column, f));
    }
    if (state.global_active()) chips.push_back("🔍“" + unicode::trim(state.global_text) + "”");
    return chips;
}

std::string filter_chips_text(const FilterState& state) {
    std::string text;
    for (const auto& chip : filter_chips(state)) {
        if (!text.empty()) text += "  ";
        text += chip;
    }
    return text;
}

bool filters_in_force(const FilterState& state) { return state.active_count() > 0; }

std::string heading_with_glyph(std::string_view heading, bool filtered) {
    // Drop trailing glyphs and white space, in any mix, so that a heading
    // refreshed again never gathers a second glyph.
    std::vector<std::pair<std::size_t, char32_t>> cps;
    // The glyphs take several bytes in UTF-8, so the heading is split into code points, each kept
    // with its starting byte for the cut below.
    for (std::size_t pos = 0; pos < heading.size();) {
        const std::size_t start = pos;
        cps.emplace_back(start, utf8::decode_next(heading, pos));
    }
    std::size_t end = cps.size();
    const auto strippable = [](char32_t c) { return c == U'⏷' || c == U'▾' || c == U'▼' || unicode::is_space(c); };
    while (end > 0 && strippable(cps[end - 1].second)) --end;
    // The cut falls where the first dropped code point starts: "Zone ▾" keeps four bytes, "Zone".
    // A heading made only of glyphs and spaces is cut to nothing.
    const std::size_t bytes = end == cps.size() ? heading.size() : cps[end].first;
    return std::string(heading.substr(0, bytes)) + " " + (filtered ? kHeadingGlyphOn : kHeadingGlyphOff);
}

}  // namespace helmdeck
