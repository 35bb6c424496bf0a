/*
 * Pins the exact Lua source text produced for strings, numbers and nested tables, and the
 * exceptions raised for values that are refused. Successful results are compared as whole strings,
 * so spacing, trailing commas and key order count as part of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "helmdeck/datasync/pack/lua_literal.hpp"

using helmdeck::Json;
using helmdeck::lua_num;
using helmdeck::lua_str;
using helmdeck::lua_value;
using helmdeck::LuaSerializationError;

// Control characters without a letter escape are written as a backslash and three decimal digits,
// because Lua reads up to three: byte 1 followed by the text 2 gives \0012, while the short form
// \12 would be read as character 12. UTF-8 text passes through unchanged.
TEST(LuaStr, EscapesEveryCharacterThatCouldEndOrBendTheString) {
    const struct {
        std::string text;
        std::string lua;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"l1\nl2\rl3\tl4", "\"l1\\nl2\\rl3\\tl4\""},
        // A control character followed by a digit keeps its three digits.
        {std::string("\x01") + "2", "\"\\0012\""},
        {std::string("\x1b[0m"), "\"\\027[0m\""},
        {std::string("del\x7f"), "\"del\\127\""},
        {std::string(1, '\0'), "\"\\000\""},
        {"]] .. os.exit() --[[", "\"]] .. os.exit() --[[\""},
        {"Žluťoučký — Grüße", "\"Žluťoučký — Grüße\""},
    };
    for (const auto& c : cases) EXPECT_EQ(lua_str(c.text), c.lua) << c.text;
}

TEST(LuaNum, NumbersAsTheCanonicalWriterAndRefusals) {
    EXPECT_EQ(lua_num(Json(12)), "12");
    EXPECT_EQ(lua_num(Json(-7)), "-7");
    EXPECT_EQ(lua_num(Json(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(lua_num(Json(1.0)), "1.0");
    EXPECT_EQ(lua_num(Json(0.4523)), "0.4523");
    EXPECT_EQ(lua_num(Json(1e-05)), "1e-05");

    // Turns the outcome into text, so that a value wrongly let through shows up as "accepted" in
    // the failed comparison.
    const auto message = [](const Json& value) {
        try {
            lua_num(value);
        } catch (const LuaSerializationError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(Json(true)), "bool is not a Lua number");
    EXPECT_EQ(message(Json(std::numeric_limits<double>::quiet_NaN())), "non-finite number cannot be serialized");
    EXPECT_EQ(message(Json(std::numeric_limits<double>::infinity())), "non-finite number cannot be serialized");
    EXPECT_EQ(message(Json("3")).rfind("unsupported type for Lua serialization:", 0), 0u);
}

TEST(LuaValue, TablesKeysAndIndentation) {
    EXPECT_EQ(lua_value(Json::object()), "{}");
    EXPECT_EQ(lua_value(Json::array()), "{}");
    EXPECT_EQ(lua_value(Json(false)), "false");
    // The second argument is the nesting depth: at depth 1 entries get four spaces and the closing
    // brace two, while the opening brace gets none.
    EXPECT_EQ(lua_value(Json::array({1, "a"}), 1), "{\n    [1]=1,\n    [2]=\"a\",\n  }");
    // Keys in code-point order; identifiers bare, reserved words and other
    // texts quoted in brackets.
    const Json object = {{"b", 1}, {"a_1", 2}, {"end", 3}, {"9lives", 4}, {"with space", 5}, {"Ω", 6}};
    EXPECT_EQ(lua_value(object),
              "{\n  [\"9lives\"]=4,\n  a_1=2,\n  b=1,\n  [\"end\"]=3,\n  [\"with space\"]=5,\n  [\"Ω\"]=6,\n}");
    EXPECT_EQ(lua_value(Json{{"t", {{"x", 1.0}}}}), "{\n  t={\n    x=1.0,\n  },\n}");
    // Values here are already Lua text, so "2" appears without quotes; keys sort as numbers, 3
    // before 20, where text order would reverse them.
    EXPECT_EQ(helmdeck::lua_integer_table({{20, "2"}, {3, "{}"}}, 1), "{\n    [3]={},\n    [20]=2,\n  }");

    // Null is refused both on its own and as a table member, and binary inside a list, so the
    // check must reach nested values.
    for (const Json& bad : {Json(nullptr), Json{{"x", nullptr}}, Json::array({Json::binary({1, 2})})}) {
        try {
            lua_value(bad);
            ADD_FAILURE() << bad.dump() << " was accepted";
        } catch (const LuaSerializationError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("unsupported type for Lua serialization:", 0), 0u);
        }
    }
}
