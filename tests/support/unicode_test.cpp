#include <gtest/gtest.h>

#include <string>

#include "helmdeck/support/unicode.hpp"

namespace uc = helmdeck::unicode;

TEST(Unicode, StripRemovesUnicodeWhiteSpaceOnly) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"  Main  ", "Main"},
        {"\t\r\n Main\x1f", "Main"},
        {"\xC2\xA0Main\xE3\x80\x80", "Main"},       // no-break space, ideographic space
        {"\xE2\x80\xA8" "a b\xC2\x85", "a b"},      // line separator, next line
        {"a\tb", "a\tb"},                            // inner blanks stay
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},   // zero-width space is no white space
        {" \t ", ""},
        {"\x01x", "\x01x"},
    };
    for (const auto& c : cases) EXPECT_EQ(uc::strip(c.in), c.out) << c.in;
}

TEST(Unicode, UpperAndCaseFold) {
    EXPECT_EQ(uc::to_upper("human priest"), "HUMAN PRIEST");
    EXPECT_EQ(uc::to_upper("Zo\xC3\xAB"), "ZO\xC3\x8B");
    EXPECT_EQ(uc::casefold("Bob"), uc::casefold("bOB"));
    EXPECT_EQ(uc::casefold("Stra\xC3\x9F" "e"), "strasse");
    EXPECT_LT(uc::casefold("alice"), uc::casefold("Bob"));
}
