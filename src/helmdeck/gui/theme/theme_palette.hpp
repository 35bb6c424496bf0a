#pragma once
// The window's fixed palette and font roles: the only source of colours and
// fonts for every widget and page.

#include <array>
#include <optional>
#include <string_view>

#include <QColor>
#include <QString>

namespace helmdeck {

enum class ColorRole {
    bg, bg_alt, panel, panel_hi, border, gold, gold_dim, crimson, crimson_hi, crimson_down,
    text, text_dim, ok, warn, bad, muted, select, input_bg,
};

struct ColorEntry {
    ColorRole role;
    std::string_view name;
    std::string_view hex;
};

inline constexpr std::array<ColorEntry, 18> COLORS = {{
    {ColorRole::bg, "bg", "#17130f"},
    {ColorRole::bg_alt, "bg_alt", "#1f1a14"},
    {ColorRole::panel, "panel", "#241d15"},
    {ColorRole::panel_hi, "panel_hi", "#2e2519"},
    {ColorRole::border, "border", "#6b5426"},
    {ColorRole::gold, "gold", "#c8a24a"},
    {ColorRole::gold_dim, "gold_dim", "#8f7434"},
    {ColorRole::crimson, "crimson", "#8c1d18"},
    {ColorRole::crimson_hi, "crimson_hi", "#b02822"},
    {ColorRole::crimson_down, "crimson_down", "#661310"},
    {ColorRole::text, "text", "#e8dcc0"},
    {ColorRole::text_dim, "text_dim", "#a89878"},
    {ColorRole::ok, "ok", "#4f8f3f"},
    {ColorRole::warn, "warn", "#c8922a"},
    {ColorRole::bad, "bad", "#b03a2e"},
    {ColorRole::muted, "muted", "#6e6558"},
    {ColorRole::select, "select", "#4a3416"},
    {ColorRole::input_bg, "input_bg", "#120e0a"},
}};

// The colours of the quest statuses (the foreground of a status's rows in
// the quest picker), by status name.
struct StatusColorEntry {
    std::string_view status;
    std::string_view hex;
};

inline constexpr std::array<StatusColorEntry, 8> QUEST_STATUS_COLORS = {{
    {"RECOMMENDED", "#3fae49"},
    {"AVAILABLE", "#8fb3d9"},
    {"REVIEW", "#c8922a"},
    {"IN_ROUTE", "#9a7bd0"},
    {"IN_OFFICIAL", "#b0854a"},
    {"BLOCKED", "#b03a2e"},
    {"COMPLETED", "#5a6672"},
    {"ACTIVE_QUEST", "#d8b04a"},
}};

// The colour of a quest status name; the ordinary text colour for another name.
QColor quest_status_color(std::string_view status);

// The hex text of a role ("#17130f").
std::string_view color_hex(ColorRole role);
QColor color(ColorRole role);
QString color_name(ColorRole role);  // the hex text as a QString, for style sheets
std::optional<ColorRole> color_role(std::string_view name);

enum class FontRole { title, subtitle, heading, body, small, mono, nav, status };

struct FontEntry {
    FontRole role;
    std::string_view name;
    std::string_view family;
    int points;
    bool bold;
};

inline constexpr std::array<FontEntry, 8> FONTS = {{
    {FontRole::title, "title", "Segoe UI", 18, true},
    {FontRole::subtitle, "subtitle", "Segoe UI", 11, false},
    {FontRole::heading, "heading", "Segoe UI", 13, true},
    {FontRole::body, "body", "Segoe UI", 11, false},
    {FontRole::small, "small", "Segoe UI", 10, false},
    {FontRole::mono, "mono", "Consolas", 10, false},
    {FontRole::nav, "nav", "Segoe UI", 11, true},
    {FontRole::status, "status", "Segoe UI", 10, false},
}};

const FontEntry& font_entry(FontRole role);
std::optional<FontRole> font_role(std::string_view name);

}  // namespace helmdeck
