/*
 * Holds the project's ordered JSON reader to the results of the nlohmann library: same values,
 * same key order, same refusals. Each text goes through the throwing form, the discarding form
 * and, by way of a divert that takes nothing, the scanner alone. The bounded form adds limits the
 * library does not have, and the last test sends chosen members to a callback instead of into the
 * document.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/support/json/ordered_json_reader.hpp"

using helmdeck::OrderedJson;

namespace {

// A flat object of `keys` keys, every seventh key given twice.
std::string wide_object(int keys) {
    // The step 7919 shares no factor with 17 or 3000, the sizes used here, so each key number
    // comes up once in scattered order. With 17 keys, i = 1 gives "k14" and i = 2 gives "k11".
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        text += "\"k" + std::to_string((i * 7919) % keys) + "\":" + std::to_string(i) + ",";
        // The repeat follows at once and changes the value from a number to an array, so keeping
        // the first value would show.
        if (i % 7 == 0) text += "\"k" + std::to_string((i * 7919) % keys) + "\":[" + std::to_string(-i) + "],";
    }
    // The closing member takes up the trailing comma and nests one more repeated key, where "b"
    // must end as {"a":3}.
    return text + "\"end\":{\"a\":1,\"b\":{\"a\":2,\"a\":3}}}";
}

// A divert that takes nothing: the reader's own scanner alone, with no
// second reading by the library.
OrderedJson own_scan(const std::string& text) {
    helmdeck::MemberDivert nothing;
    nothing.take = [](const std::vector<std::string>&) { return false; };
    nothing.sink = [](const std::vector<std::string>&, std::string&, OrderedJson&) {};
    return helmdeck::parse_ordered_json_or_discarded(text, nothing);
}

}  // namespace

TEST(OrderedJsonReader, SameDocumentAndKeyOrderAsTheLibrary) {
    const std::string cases[] = {
        "{\"b\":1,\"a\":2,\"c\":{\"z\":[1,2,{\"y\":null,\"x\":true}],\"a\":\"\xC5\xBE\"}}",
        "{\"a\":1,\"b\":2,\"a\":3}",         // a repeated key: first place, last value
        "{\"a\":{\"x\":1},\"a\":[2]}",       // a repeated key whose value changes its kind
        "[1,-2,18446744073709551615,-9223372036854775808,1.5,1e300,\"\\u00e9\\n\",false,null,{},[]]",
        "[-0,0.1,1E+2,1e-400,2.2250738585072011e-308,18446744073709551616,-9223372036854775809,123.456e-7]",
        "[\"\\\"\\\\\\/\\b\\f\\r\\t\\ud83d\\ude00\\u0041\\u00FF\",\"\xC5\xBE\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
        std::string("{\"a\":1}\0ignored", 15),  // a NUL byte ends the input
        " \t\r\n[ { } , [ ] ] \n",
        "  \"text\"  ",
        "\xEF\xBB\xBF{\"k\":1}",
        wide_object(17),  // just past the plain scan
        wide_object(3000),
    };
    for (const std::string& text : cases) {
        const OrderedJson library = OrderedJson::parse(text);
        const OrderedJson ours = helmdeck::parse_ordered_json(text);
        // Dumps are compared because they also show key order and number kind; as values, nlohmann
        // treats 1 and 1.0 as equal.
        EXPECT_EQ(ours.dump(), library.dump()) << text.substr(0, 80);
        EXPECT_EQ(helmdeck::parse_ordered_json_or_discarded(text).dump(), library.dump()) << text.substr(0, 80);
        EXPECT_EQ(own_scan(text).dump(), library.dump()) << text.substr(0, 80);
    }
}

TEST(OrderedJsonReader, RefusesWhatTheLibraryRefuses) {
    const std::string cases[] = {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1}x", "\"a\xff\"", "\"\\ud800\"", "nul",
                                 "{\"a\":[1,{\"b\":2}]", "1 2", "01", "1.", "-", "1e", "+1", ".5", "1e400", "-1e400",
                                 "\"\\ude00\"", "\"\\ud800\\u0041\"", "\"\\x\"", "\"\\u12G4\"", "\"tab\there\"",
                                 "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"",
                                 "\xEF\xBB{}", std::string("\0{}", 3), "[1}", "{\"a\":1]", "{,}", "[,1]", "truex",
                                 "{\"a\":1,}", "{1:2}"};
    for (const std::string& text : cases) {
        // This asks the library first, so a text it accepts stops the test here instead of looking
        // like a fault of the reader.
        ASSERT_TRUE(OrderedJson::parse(text, nullptr, false).is_discarded()) << text;
        EXPECT_TRUE(helmdeck::parse_ordered_json_or_discarded(text).is_discarded()) << text;
        EXPECT_TRUE(own_scan(text).is_discarded()) << text;
        EXPECT_THROW(helmdeck::parse_ordered_json(text), nlohmann::json::exception) << text;
    }
}

TEST(OrderedJsonReader, BoundedFormKeepsTheLimits) {
    // The object counts as a level too: 64 arrays pass alone but make 65 inside {"a":...}.
    // Integers beyond 64 bits and a trailing NUL, both accepted by the unbounded forms above, are
    // refused here.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {std::string(64, '[') + std::string(64, ']'), true},
        {std::string(65, '[') + std::string(65, ']'), false},
        {"{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", false},
        {"18446744073709551615", true},
        {"[18446744073709551616]", false},
        {"-9223372036854775809", false},
        {"1e400", false},
        {std::string("{\"a\":1}\0", 8), false},
        {"\xEF\xBB\xBF{\"b\":1,\"a\":2}", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helmdeck::read_ordered_json_bounded(c.text).has_value(), c.ok) << c.text.substr(0, 80);
    EXPECT_EQ(helmdeck::read_ordered_json_bounded("{\"b\":1,\"a\":[2]}")->dump(), "{\"b\":1,\"a\":[2]}");
}

TEST(OrderedJsonReader, DivertedMembersGoToTheSinkInOrder) {
    const std::string text =
        R"({"comparison":{"p1":{"names":{"7":"Seven","3":{"x":[1]}},"count":2},"p2":{"names":{"9":null}}},)"
        R"("names":{"1":"top level stays"}})";
    helmdeck::MemberDivert divert;
    // The path holds the keys from the root down to the object whose members are in question, here
    // "comparison", a name, "names". The top-level "names" has a path of length 1 and so stays in
    // the document.
    divert.take = [](const std::vector<std::string>& path) {
        return path.size() == 3 && path[0] == "comparison" && path[2] == "names";
    };
    std::vector<std::string> seen;
    // The sink gets the path of the enclosing object, the member's key and its finished value;
    // {"x":[1]} arrives whole, not piece by piece.
    divert.sink = [&](const std::vector<std::string>& path, std::string& key, OrderedJson& value) {
        seen.push_back(path[1] + "/" + key + "=" + value.dump());
    };
    const OrderedJson doc = helmdeck::parse_ordered_json_or_discarded(text, divert);
    EXPECT_EQ(seen, (std::vector<std::string>{"p1/7=\"Seven\"", "p1/3={\"x\":[1]}", "p2/9=null"}));
    // A diverted object remains in the document as {}, so its place among the keys is kept.
    EXPECT_EQ(doc.dump(), R"({"comparison":{"p1":{"names":{},"count":2},"p2":{"names":{}}},"names":{"1":"top level stays"}})");
}
