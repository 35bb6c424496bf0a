/*
 * Checks the reader of Lua data text: which texts it accepts, what values they become, and the
 * reason, byte offset and line that an error carries. Most tests walk a table of source texts with
 * expected results. `parse` reads a run of `name = value` assignments and `parse_value` a single
 * value; many results are turned into JSON, so that keys, order and values are compared as one
 * string. The last tests cover `as_list` and `as_int_set`, which reduce a parsed table to a plain
 * list or set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "helmdeck/gamedata/lua_data.hpp"

using namespace helmdeck;
using namespace helmdeck::lua;

namespace {

std::string json_of(std::string_view text) { return to_json(parse(text)).dump(); }

// `byte` counts from 0 and `line` from 1. For a text that ends too early, `byte` is the length of
// the text.
struct ErrorCase {
    std::string text;
    std::string reason;
    std::size_t byte;
    std::size_t line;
};

TEST(LuaReader, EveryMessageWithItsPosition) {
    // After a complete value the reader expects the next assignment, so the comma in `a = 1, b =
    // 2` and the dots in `1 .. 2` are reported as a missing identifier. The "unexpected token"
    // message quotes at most 24 characters of the remaining text, with quotes, backslashes and
    // line breaks escaped.
    const ErrorCase cases[] = {
        {"x = {1, 2", "unexpected end of input", 9, 1},
        {"x = {1, 2,\n", "unexpected end of input", 11, 2},
        {"x = {1 2}", "expected ',' or '}' in table", 7, 1},
        {"x = ", "unexpected end of input", 4, 1},
        {"1 = 2", "expected identifier", 0, 1},
        {"a = 1, b = 2", "expected identifier", 5, 1},
        {"x 1", "expected '='", 2, 1},
        {"x = {[1 = 2}", "expected ']'", 8, 1},
        {"x = {[1] 2}", "expected '='", 9, 1},
        {"x = {\n  a = nilValue }", "unexpected identifier 'nilValue'", 12, 2},
        {"x = {[foo] = 1}", "unsupported table key 'foo'", 6, 1},
        {"x = [=x", "expected string", 4, 1},
        {"x = -y", "expected number", 5, 1},
        {"x = - -1", "expected number", 6, 1},
        {"x = 'abc", "unterminated string", 8, 1},
        {"x = \"ab\\", "unterminated string", 8, 1},
        {"x = [==[abc]=]", "unterminated long string", 14, 1},
        {"x = print(1)", "unexpected token at 'print(1)'", 4, 1},
        {"x = 1 .. 2", "expected identifier", 6, 1},
        {"x = @abcdefghijklmnopqrstuvwxyz", "unexpected token at '@abcdefghijklmnopqrstuvw'", 4, 1},
        {"x = {\n\n#'\\\n}", "unexpected token at '#\\'\\\\\\n}'", 7, 3},
        {"x = {1, 2, 3}", "lua data exceeds node limit", 11, 1},  // limit 3 below
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Only the last row runs with a limit of 3 nodes, so new rows belong before it. There the
        // table, 1 and 2 use up the limit, and the 3 at byte 11 goes over it.
        const Limits limits{i + 1 == std::size(cases) ? 3u : DEFAULT_MAX_NODES, DEFAULT_MAX_DEPTH};
        try {
            parse(c.text, limits);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const LuaDataError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.text;
            EXPECT_EQ(e.offset(), c.byte) << c.text;
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_EQ(std::string(e.what()),
                      c.reason + " (byte " + std::to_string(c.byte) + ", line " + std::to_string(c.line) + ")");
        }
    }
}

TEST(LuaReader, ByteOffsetsCountBytesNotCharacters) {
    try {
        parse("x = { \"\xc3\xa9\xc3\xa9\" 1 }");
        FAIL();
    } catch (const LuaDataError& e) {
        // The accented letters fill bytes 7 to 10 and the closing quote is byte 11, which puts the
        // 1 at 13. Counting characters would give 11.
        EXPECT_EQ(e.offset(), 13u);  // two characters of two bytes each before
    }
}

TEST(LuaReader, DepthLimit) {
    auto nested = [](int n) {
        return "x = " + std::string(static_cast<std::size_t>(n), '{') + std::string(static_cast<std::size_t>(n), '}');
    };
    // The outermost table has depth 0, so 65 nested tables reach depth 64 and pass, while the 66th
    // goes over the default limit.
    EXPECT_NO_THROW(parse(nested(65)));
    try {
        parse(nested(66));
        FAIL();
    } catch (const LuaDataError& e) {
        EXPECT_EQ(e.reason(), "lua data exceeds depth limit");
    }
    EXPECT_THROW(parse("x = {{1}}", Limits{100, 1}), LuaDataError);  // the 1 sits at depth 2
    EXPECT_NO_THROW(parse("x = {{}}", Limits{100, 1}));
}

TEST(LuaReader, NodeLimitRunsAcrossAssignments) {
    // The table and the values 1, 2 and 3 make exactly four nodes. The count does not restart at
    // `b`, so the extra `c = 4` in the next text is the fifth.
    EXPECT_NO_THROW(parse("a = {1, 2} b = 3", Limits{4, 64}));
    EXPECT_THROW(parse("a = {1, 2} b = 3 c = 4", Limits{4, 64}), LuaDataError);
    // Counts two tables, the values 1, 2 and 'y', and the nil. Keys are not counted.
    EXPECT_EQ(parse_document("a = {1, {x = 2}, [3] = 'y'} b = nil").values, 6u);
}

// In the document cases an empty `json` marks a text that must be rejected.
struct ValueCase {
    std::string text;
    std::string json;
};

TEST(LuaReader, DocumentsAsJson) {
    // A decimal escape takes up to three digits, so `\0651` is "A" followed by "1", and `\233`
    // becomes the character U+00E9. Before other letters the backslash is just dropped, so `\x41`
    // stays "x41". Positional entries count from 1 whatever explicit keys stand beside them, so
    // 'b' replaces the value of `[1]`. Floats with a whole value, such as 3.0 and 1e3, come out as
    // integers.
    const ValueCase cases[] = {
        {"-- only a comment\n  \t--[[ long\ncomment ]]\n--", "{}"},
        {"", "{}"},
        {"x = 1 --", R"({"x":1})"},
        {"x = 1 x = 2 y = 3", R"({"x":2,"y":3})"},
        {"x = {7, 9}", R"({"x":{"1":7,"2":9}})"},
        {"x = {nilCount = 3, endTime = 7, truename = 1}", R"({"x":{"nilCount":3,"endTime":7,"truename":1}})"},
        {"x = {'\\65', '\\256', '\\z', '\\x41', 'a\\\nb', \"\\\"q\\\"\"}",
         R"({"x":{"1":"A","2":"\u0000","3":"z","4":"x41","5":"a\nb","6":"\"q\""}})"},
        {"x = '\\233\\0651'", R"({"x":"éA1"})"},
        {"x = [==[a]]b]=]c]==]", R"({"x":"a]]b]=]c"})"},
        {"x = [[\nline]]", R"({"x":"line"})"},
        {"x = {0x1F, -0x10, 2.5, 3.0, 1e3, .5, 5., - --[[c]] 4, 1E-2}", R"({"x":{"1":31,"2":-16,"3":2.5,"4":3,"5":1000,"6":0.5,"7":5,"8":-4,"9":0.01}})"},
        {"x = {true, false, nil, ...}", R"({"x":{"1":true,"2":false,"3":null,"4":null}})"},
        {"x = {[1] = 'a', 'b', [2] = 'c'}", R"({"x":{"1":"b","2":"c"}})"},
        {"x = {a = 1; b = 2,}", R"({"x":{"a":1,"b":2}})"},
        {"x = {[true] = 1, [false] = 2, [\"k\"] = 3, [-2] = 4, [1.5] = 5}",
         R"({"x":{"true":1,"false":2,"k":3,"-2":4,"1.5":5}})"},
        {"x = {a = 1, a = 2, b = 3}", R"({"x":{"a":2,"b":3}})"},
        {"x--c\n=--c\n1", R"({"x":1})"},
        {"x = {a --[[c]] = 1}", ""},  // a comment between name and '=' is no named entry
    };
    for (const auto& c : cases) {
        if (c.json.empty()) {
            EXPECT_THROW(parse(c.text), LuaDataError) << c.text;
            continue;
        }
        EXPECT_EQ(json_of(c.text), c.json) << c.text;
    }
}

TEST(LuaReader, NumbersBeyondTheirRange) {
    const auto huge = parse_value("1e999");
    ASSERT_TRUE(huge.is_float());
    EXPECT_TRUE(std::isinf(huge.as_float()));
    EXPECT_TRUE(std::isinf(parse_value("-" + std::string(400, '9')).as_float()));
    // A number too small to represent becomes 0, which is whole and is therefore held as an
    // integer.
    EXPECT_EQ(parse_value("1e-999").as_int(), 0);
    EXPECT_EQ(parse_value("0.0000000001e-400").as_int(), 0);
    // 9223372036854775808 is one more than the largest 64-bit integer and turns into a float. With
    // a minus sign it is exactly the smallest one, so the sign has to count before the range is
    // judged.
    EXPECT_TRUE(parse_value("9223372036854775808").is_float());
    EXPECT_EQ(parse_value("-9223372036854775808").as_int(), INT64_MIN);
    EXPECT_EQ(parse_value("0xFFFFFFFFFFFFFFFFF").as_int(), -1);  // wraps like Lua
    EXPECT_EQ(parse_value("1e18").as_int(), 1000000000000000000LL);
}

TEST(LuaReader, ParseValueIgnoresTheRest) {
    EXPECT_EQ(parse_value("  -- c\n 42 garbage (").as_int(), 42);
    EXPECT_EQ(parse_value("{a = 'b'} more").as_table().find("a")->as_string(), "b");
    // A value is required here, whereas `parse` accepts an empty text as an empty document.
    EXPECT_THROW(parse_value(""), LuaDataError);
}

TEST(LuaReader, InvalidUtf8InStringsIsRepaired) {
    // The literal is split because a C++ hex escape takes in every hex digit that follows, and the
    // "b" would otherwise become part of `\xff`.
    const auto v = parse_value("'a\xff" "b'");
    EXPECT_EQ(v.as_string(), "a\xef\xbf\xbd" "b");
}

TEST(LuaReader, LargeTablesKeepOrderAndReplaceInPlace) {
    std::string text = "x = {";
    for (int i = 0; i < 50; ++i) text += "k" + std::to_string(i) + " = " + std::to_string(i) + ", ";
    // Repeats a key already in the table: the size stays 50 and the new value takes the old place
    // at index 3.
    text += "k3 = 'again'}";
    const auto doc = parse(text);
    const Table& t = doc.find("x")->as_table();
    ASSERT_EQ(t.size(), 50u);
    EXPECT_EQ(key_text(t.entries()[3].first), "k3");
    EXPECT_EQ(t.entries()[3].second.as_string(), "again");
    EXPECT_EQ(t.find("k49")->as_int(), 49);
    // An integer key that is absent gives a null pointer, even in a table full of text keys.
    EXPECT_EQ(t.find(Key(std::int64_t{1})), nullptr);
}

TEST(LuaViews, AsListOrdersIntegerKeys) {
    // The value at key 1 comes first, even when 0 or -1 is present, and the other integer keys
    // follow in ascending order with gaps closed up. Text, boolean and fractional keys are left
    // out, and a value that is not a table gives an empty list.
    const ValueCase cases[] = {
        {"{7, 9}", "[7,9]"},
        {"{[1] = 'a', [2] = 'b', [5] = 'c'}", R"(["a","b","c"])"},
        {"{[3] = 'c', [2] = 'b'}", R"(["b","c"])"},
        {"{[1] = 'a', [-1] = 'z'}", R"(["a","z"])"},
        {"{[9] = 9, x = 1, [true] = 2, [1.5] = 3, [0] = 0, 'p'}", "[\"p\",0,9]"},
        {"'not a table'", "[]"},
    };
    for (const auto& c : cases) {
        OrderedJson out = OrderedJson::array();
        for (const auto& v : as_list(parse_value(c.text))) out.push_back(to_json(v));
        EXPECT_EQ(out.dump(), c.json) << c.text;
    }
}

TEST(LuaViews, AsIntSet) {
    using Set = std::set<std::int64_t>;
    // A numeric entry contributes its value, cut to a whole number: 7.9 gives 7. Zero, negative
    // and infinite numbers are dropped. An entry with a value of another kind contributes its
    // integer key instead, as in `[6362] = true`, unless that value is false or nil.
    const std::pair<std::string, Set> cases[] = {
        {"{6362, 860}", {860, 6362}},
        {"{[6362] = true, [12] = false}", {6362}},
        {"{[5] = 'text'}", {5}},
        {"{0}", {}},
        {"{-4, 7.9, -2.5, [8] = {}, [9] = nil, s = true, [10] = 1e999}", {7, 8}},
        {"17", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(as_int_set(parse_value(text)), expected) << text;
}

}  // namespace
