#pragma once
// The one place that maps the fixed display literals of online result rows
// (Czech, as older builds stored them too) to neutral codes, so that pages
// can show the text of the active language for any row they are given.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace helmdeck {

struct LiteralCode {
    std::string_view literal;
    std::string_view code;
};

inline constexpr std::array<LiteralCode, 4> LEGACY_STATUS = {{
    {"NOVÝ", "NEW"}, {"ZMĚNA", "CHANGED"}, {"KE KONTROLE", "REVIEW"}, {"-", "NONE"},
}};
inline constexpr std::array<std::string_view, 3> KNOWN_STATUS = {"NEW", "REVIEW", "CHANGED"};
// Looked up lower-cased.
inline constexpr std::array<LiteralCode, 3> LEGACY_CHANGE = {{
    {"nový qid", "NEW_QID"}, {"nový quest", "NEW_QUEST"}, {"status→unknown", "STATUS_UNKNOWN"},
}};
// "ZMĚNA " followed by a field name.
inline constexpr std::string_view LEGACY_CHANGE_PREFIX = "ZMĚNA ";
inline constexpr std::string_view FIELD_CHANGE_CODE = "FIELD";
inline constexpr std::array<LiteralCode, 5> LEGACY_CONF = {{
    {"KONFLIKT názvů mezi zdroji", "NAME_CONFLICT"},
    {"nový záznam", "NEW"},
    {"SINGLE_SOURCE – needs review", "SINGLE"},
    {"nový qid", "NEW_QID"},
    {"known", "KNOWN"},
}};
// A whole text of digits followed by this: "AGREE" with that number.
inline constexpr std::string_view AGREEMENT_SUFFIX = " zdroje souhlasí s názvem";
// Any text beginning so: "SINGLE".
inline constexpr std::string_view SINGLE_SOURCE_PREFIX = "1 zdroj";
inline constexpr std::string_view UNSUPPORTED_SUFFIX = " (nepodporovaný formát)";

// The code of a status text, else the text itself.
std::string status_code(std::string_view raw);

struct ChangeCode {
    std::optional<std::string> code;
    std::optional<std::string> field;
    bool operator==(const ChangeCode&) const = default;
};
// ("NEW_QUEST", none) for "NOVÝ quest", ("FIELD", name) for "ZMĚNA name",
// (none, none) for anything else.
ChangeCode change_code(std::string_view raw);

struct ConfidenceCode {
    std::optional<std::string> code;
    std::optional<long long> argument;
    bool operator==(const ConfidenceCode&) const = default;
};
ConfidenceCode confidence_code(std::string_view raw);

// The label without the unsupported suffix, and whether it had it.
std::pair<std::string, bool> source_parts(std::string_view raw);

}  // namespace helmdeck
