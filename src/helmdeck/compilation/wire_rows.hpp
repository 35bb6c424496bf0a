#pragma once
// The route addon's wire row: 18 pipe-separated fields per step, with the
// number form and the text escape that keep every row loadable inside the
// long-bracket payload of the Lua file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// The 15 actions a wire row may carry.
inline constexpr std::array<std::string_view, 15> WIRE_ACTIONS = {
    "FLY",  "OTW",    "INFO",   "NOTE",   "CLASS",     "GRIND",      "TRAIN",      "HEARTH",
    "PICKUP", "TRAVEL", "TURNIN", "VENDOR", "OBJECTIVE", "FLIGHTPATH", "PROFESSION"};

bool is_wire_action(std::string_view action);

// A row that cannot be written (an unknown action, a quest row without a
// quest id): a programming error that stops compilation.
HELMDECK_ERROR_TYPE(WireRowError, HelmdeckError);

// A number field: absent, a whole number, or a real.
using WireNumber = std::variant<std::monostate, std::int64_t, double>;

// Absent: empty. Whole numbers in decimal. Reals with six decimals, rounded,
// trailing zeros and a trailing point cut ("0.5", "0.123457", "1", "-0").
std::string wire_number(const WireNumber& value);

// "|" -> "/", "]]" -> "] ]" (left to right), line breaks -> blanks, then a
// blank after the first bracket of every remaining "]==]".
std::string wire_text(std::string_view text);

struct WirePin {
    WireNumber map_id;
    WireNumber x;
    WireNumber y;
};

struct WireFields {
    std::string action;
    WireNumber quest_id;
    std::optional<std::string> name;
    WireNumber objective_index;
    WireNumber map_id;
    WireNumber x;
    WireNumber y;
    std::optional<std::string> entity;
    std::optional<std::string> target;
    std::optional<std::string> confidence;  // written as it is
    std::optional<std::string> reason;
    WireNumber level_gate;
    WireNumber required_xp;
    WireNumber target_level;
    std::vector<std::string> flags;
    std::vector<WirePin> pins;
    WireNumber expected_level;
    std::vector<std::int64_t> prerequisites;
};

// One wire row of exactly 18 fields.
std::string wire_line(const WireFields& fields);

}  // namespace helmdeck
