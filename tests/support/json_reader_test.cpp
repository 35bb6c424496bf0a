/*
 * Feeds text to the bounded JSON reader and checks whether it gives a document or an empty
 * optional. The limits are nesting depth, 64 by default, and the number range; malformed text and
 * bad UTF-8 are refused the same way, without an exception. Accepted numbers are also checked for
 * the kind they are stored as.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/support/json/json_reader.hpp"

using helmdeck::read_json_bounded;

namespace {

// Gives the openers followed by as many closers, with nothing inside: nested(2) is "[[]]".
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(JsonReader, NestingUpToTheCapIsReadAndDeeperIsRefused) {
    EXPECT_TRUE(read_json_bounded(nested(64)).has_value());
    EXPECT_FALSE(read_json_bounded(nested(65)).has_value());
    // Objects count like arrays, mixed nesting too.
    std::string objects;
    // Builds 65 objects around the value 1, one level past the default cap.
    for (int i = 0; i < 65; ++i) objects += "{\"a\":";
    objects += "1" + std::string(65, '}');
    EXPECT_FALSE(read_json_bounded(objects).has_value());
    // A deep document far beyond any stack is refused without a crash.
    EXPECT_FALSE(read_json_bounded(nested(1000000)).has_value());
    helmdeck::JsonReadLimits limits;
    limits.max_depth = 2;
    EXPECT_TRUE(read_json_bounded("[[1]]", limits).has_value());
    EXPECT_FALSE(read_json_bounded("[[[1]]]", limits).has_value());
}

TEST(JsonReader, IntegersOutside64BitsAreRefusedAndRealsKept) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"18446744073709551615", true},    // largest unsigned
        {"18446744073709551616", false},   // one more
        {"-9223372036854775808", true},    // smallest signed
        {"-9223372036854775809", false},
        {"[1, 123456789012345678901234567890]", false},
        {"1.5", true},
        {"1e300", true},
        {"1E5", true},
        {"1e400", false},                  // overflows a double
        {"-0", true},
    };
    for (const auto& c : cases) EXPECT_EQ(read_json_bounded(c.text).has_value(), c.ok) << c.text;
    // Above the signed range the value must stay an unsigned integer; turned into a real it would
    // lose digits.
    EXPECT_TRUE(read_json_bounded("18446744073709551615")->is_number_unsigned());
    EXPECT_TRUE(read_json_bounded("1E5")->is_number_float());
}

TEST(JsonReader, MalformedTextAndBadUtf8AreRefused) {
    // The explicit lengths keep NUL bytes in the text. They are refused after the document, inside
    // a string and in front, so a NUL does not quietly end the input.
    for (const std::string text : {std::string(""), std::string("{"), std::string("[1,]"), std::string("nul"),
                                   std::string("\"a\xff\""), std::string("\"\\ud800\""), std::string("1 2"),
                                   std::string("{\"a\":1}x"), std::string("{\"a\":1}\0\0", 9),
                                   std::string("{\"a\":1}\n\0", 9), std::string("[\"a\0\"]", 6),
                                   std::string("\0{\"a\":1}", 8)})
        EXPECT_FALSE(read_json_bounded(text).has_value()) << text;
    // A leading UTF-8 byte order mark is skipped, and the two-byte letter comes back unchanged.
    const auto doc = read_json_bounded("\xEF\xBB\xBF{\"k\":\"\xC5\xBE\"}");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ((*doc)["k"], "\xC5\xBE");
}
