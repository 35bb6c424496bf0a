#pragma once
// Lua 5.1 literals for data-only addon files: data can never become code.
// Texts are quoted with every quotation mark, backslash and control
// character escaped, numbers are finite and written as the canonical JSON
// writer writes them, and table entries come in a fixed order, so the same
// value always gives the same bytes.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// A value that has no Lua literal: a boolean where a number belongs, a
// non-finite number, null or a binary value.
HELMDECK_ERROR_TYPE(LuaSerializationError, HelmdeckError);

// The text in double quotes: '"' and '\' after a backslash; line feed,
// carriage return and tab as \n, \r, \t; any other byte below 32, and 127,
// as a backslash and exactly three decimal digits (so a following digit
// never joins the escape); everything else (UTF-8 included) as it is.
std::string lua_str(std::string_view text);

// A JSON number as Lua number text: integers in decimal, reals in the
// canonical JSON writer's shortest round-trip form ("0.4523", "1.0",
// "1e-05"). A boolean is refused with "bool is not a Lua number", a
// non-finite real with "non-finite number cannot be serialized", anything
// else with a message beginning "unsupported type for Lua serialization:".
std::string lua_num(const Json& value);

// A real written as a fractional Lua number (1 is "1.0"); refused when it
// is not finite.
std::string lua_real(double value);

// True for a key written bare: identifier form and no reserved word.
bool lua_bare_key(std::string_view key);

// The Lua literal of a plain value at `depth` (two blanks per level):
// booleans, numbers (lua_num), texts (lua_str), a list as a table with the
// keys 1..n, an object as a table with its keys in code-point order. An
// empty table is "{}"; otherwise "{", a line feed, one line per entry
// ("<indent of depth+1><key>=<value>,"), a line feed, the indent of `depth`
// and "}". Keys of identifier form are bare unless reserved, integer keys
// "[n]", any other "[<quoted>]". Null is refused.
std::string lua_value(const Json& value, int depth = 0);
// The same, appended to `out`.
void append_lua_value(std::string& out, const Json& value, int depth);

// A table keyed by integers (ascending), each value a Lua literal already
// written for depth + 1.
std::string lua_integer_table(const std::map<std::int64_t, std::string>& literals, int depth);

}  // namespace helmdeck
