/*
 * Looks up colours and fonts in the constant palette tables, by role through direct indexing and
 * by name through a linear search, with the table order checked at compile time.
 */
#include "helmdeck/gui/theme/theme_palette.hpp"

namespace helmdeck {

// The index is not range-checked, so the role must be a real enumerator. The text points into the
// constant table and never expires.
std::string_view color_hex(ColorRole role) { return COLORS[static_cast<std::size_t>(role)].hex; }

QColor color(ColorRole role) {
    const auto hex = color_hex(role);
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

QString color_name(ColorRole role) {
    const auto hex = color_hex(role);
    return QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size()));
}

std::optional<ColorRole> color_role(std::string_view name) {
    for (const auto& entry : COLORS)
        if (entry.name == name) return entry.role;
    return std::nullopt;
}

// The match is exact, including case: "BLOCKED" finds its red, "blocked" falls back to the text
// colour.
QColor quest_status_color(std::string_view status) {
    for (const auto& entry : QUEST_STATUS_COLORS)
        if (entry.status == status)
            return QColor(QString::fromLatin1(entry.hex.data(), static_cast<qsizetype>(entry.hex.size())));
    return color(ColorRole::text);
}

const FontEntry& font_entry(FontRole role) { return FONTS[static_cast<std::size_t>(role)]; }

std::optional<FontRole> font_role(std::string_view name) {
    for (const auto& entry : FONTS)
        if (entry.name == name) return entry.role;
    return std::nullopt;
}

}  // namespace helmdeck

namespace helmdeck {
namespace {
// The tables are indexed by role: keep them in enum order.
constexpr bool colors_in_order() {
    // Gold is enumerator 5 and must sit in row 5; swapping it with gold_dim would stop the build
    // instead of silently exchanging colours.
    for (std::size_t i = 0; i < COLORS.size(); ++i)
        if (static_cast<std::size_t>(COLORS[i].role) != i) return false;
    return true;
}
constexpr bool fonts_in_order() {
    for (std::size_t i = 0; i < FONTS.size(); ++i)
        if (static_cast<std::size_t>(FONTS[i].role) != i) return false;
    return true;
}
static_assert(colors_in_order());
static_assert(fonts_in_order());
}  // namespace
}  // namespace helmdeck
