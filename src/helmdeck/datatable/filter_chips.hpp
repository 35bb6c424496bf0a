#pragma once
// The texts with which a data table shows its filters: one chip per active
// column, one for the global text, and the heading glyph of each mapped
// column. Raw values appear as stored (codes such as YES), not as the
// pop-up's captions.

#include <string>
#include <vector>

#include "helmdeck/datatable/filter_state.hpp"

namespace helmdeck {

// The glyphs that end a heading: "⏷" (filterable) and "▼" (filtered); "▾"
// is stripped as well.
inline constexpr const char* kHeadingGlyphOff = "⏷";
inline constexpr const char* kHeadingGlyphOn = "▼";

// The chip of one active column:
//   values: "Zone=[A, B, C…]" (three values by text form, "…" past three),
//           followed by "+␣" when blanks pass;
//   numeric: "Level>10.0", "Level…5.0–20.0" (an open bound shows as "−∞"
//           or "∞"; a missing value as "—");
//   text:   "Quest~“query”".
std::string column_chip(const ColumnInfo& column, const ColumnFilter& filter);

// The chips of every active column in column order, then "🔍“text”" for a
// global text with more than white space, joined by two blanks.
std::vector<std::string> filter_chips(const FilterState& state);
std::string filter_chips_text(const FilterState& state);

// Whether some filter is in force (the bar is shown).
bool filters_in_force(const FilterState& state);

// The heading with any trailing mix of glyphs and white space removed, then a
// blank and the glyph for the column's state.
std::string heading_with_glyph(std::string_view heading, bool filtered);

}  // namespace helmdeck
