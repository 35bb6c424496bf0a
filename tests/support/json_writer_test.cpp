/*
 * Pins the exact bytes the JSON writers produce: real numbers, the canonical form with sorted
 * keys, and the pretty form with insertion order and optional ASCII escapes. Invalid UTF-8 is
 * repaired on output instead of failing. The streaming writers must deliver the same text as the
 * string-returning ones, in pieces of bounded size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"

using helmdeck::canonical_json;
using helmdeck::format_real;
using helmdeck::Json;
using helmdeck::OrderedJson;

TEST(JsonWriter, RealsInTheReferenceForm) {
    // Reals use the fewest digits that read back to the same double and always show a point or an
    // exponent. Exponents start at 1e16 upward and below 0.0001, so 1e15 is written out with ".0"
    // while 1e-05 is not.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},       {0.1, "0.1"},         {1e-05, "1e-05"},    {1e16, "1e+16"},
        {1e15, "1000000000000000.0"}, {0.0001, "0.0001"}, {-2.5, "-2.5"}, {123456.789, "123456.789"},
        {1.5e-07, "1.5e-07"}, {1.2345e20, "1.2345e+20"}, {0.0, "0.0"}, {100.0, "100.0"},
        {0.30000000000000004, "0.30000000000000004"}, {1e300, "1e+300"}, {5e-324, "5e-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(format_real(value), text) << value;
}

TEST(JsonWriter, CanonicalFormSortsKeysAndKeepsNonAscii) {
    // Keys sort by their bytes: "B" (0x42), "a" (0x61), "b" (0x62), then "é", whose first byte is
    // 0xC3.
    const Json doc = Json::parse(R"({"b":[1,2.0,{"z":null,"a":true}],"a":"Žluťoučký \"kůň\"\n\t\u0001","é":1e-05,"B":-7})");
    EXPECT_EQ(canonical_json(doc),
              "{\"B\":-7,\"a\":\"Žluťoučký \\\"kůň\\\"\\n\\t\\u0001\",\"b\":[1,2.0,{\"a\":true,\"z\":null}],\"é\":1e-05}");
}

TEST(JsonWriter, PrettyFormsKeepOrderAndEscapeOnRequest) {
    OrderedJson doc;
    doc["z"] = 1;
    doc["a"] = OrderedJson::array({"ä", OrderedJson::object()});
    doc["e"] = OrderedJson::array();
    // Empty containers stay on one line as {} and [], even in the indented form.
    EXPECT_EQ(helmdeck::pretty_json(doc), "{\n  \"z\": 1,\n  \"a\": [\n    \"ä\",\n    {}\n  ],\n  \"e\": []\n}");
    EXPECT_EQ(helmdeck::pretty_json(doc, 1, true), "{\n \"z\": 1,\n \"a\": [\n  \"\\u00e4\",\n  {}\n ],\n \"e\": []\n}");
    EXPECT_EQ(helmdeck::json_string_literal("\xF0\x9F\x98\x80", true), "\"\\ud83d\\ude00\"");
}

TEST(JsonWriter, InvalidUtf8IsWrittenRepaired) {
    // The literal is split because "b" would otherwise be read as another hex digit of \xFF. The
    // lone byte becomes U+FFFD, written EF BF BD.
    Json doc = std::string("a\xFF" "b");
    EXPECT_EQ(canonical_json(doc), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(JsonWriter, StreamedTextIsTheWrittenTextInPieces) {
    // Large enough that the pieces split inside arrays, objects and strings.
    Json many = Json::array();
    // Each entry takes more than 100 bytes, so 6000 of them pass the 200 KiB from which several
    // pieces are demanded below.
    for (int i = 0; i < 6000; ++i)
        many.push_back({{"qid", 100000 + i}, {"name", "Quest \"" + std::to_string(i) + "\" \xC5\xBE\t"},
                        {"x", 0.25 + i / 1000.0}, {"big", 18446744073709551615ull}, {"neg", -9223372036854775807LL - 1},
                        {"nested", {{"b", Json::array({1, nullptr, true})}, {"a", Json::object()}}}});
    const Json cases[] = {Json(nullptr), Json(1e-05), Json("\x01 text \\ \xF0\x9F\x98\x80"), Json::object(), Json::array(),
                          Json{{"z", 1}, {"a", {{"y", 2.0}, {"b", "\xFF"}}}}, many};
    helmdeck::JsonFormat pretty;
    pretty.indent = 2;
    pretty.ensure_ascii = true;
    for (const Json& value : cases) {
        std::string streamed;
        std::size_t pieces = 0, longest = 0;
        helmdeck::canonical_json_to(value, [&](std::string_view piece) {
            streamed += piece;
            ++pieces;
            longest = std::max(longest, piece.size());
        });
        EXPECT_EQ(streamed, canonical_json(value));
        // The text is handed on while it is written, never held whole.
        EXPECT_LT(longest, 65 * 1024u);
        // Small documents may arrive in a single piece; the count is checked for the large one.
        if (streamed.size() > 200 * 1024) EXPECT_GT(pieces, 3u);
        std::string streamed_pretty;
        helmdeck::write_json_to(OrderedJson(value), pretty, [&](std::string_view piece) { streamed_pretty += piece; });
        EXPECT_EQ(streamed_pretty, helmdeck::write_json(OrderedJson(value), pretty));
    }
}
