#include "helmdeck/support/text/html_references.hpp"

#include <gtest/gtest.h>

using helmdeck::html::decode_references;

TEST(HtmlReferences, DecodesNumericAndNamedReferences) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;b&gt;", "<b>"},
        {"caf&eacute;", "caf\xc3\xa9"},
        {"&amp", "&"},                  // a legacy name without ";"
        {"&ampfoo", "&foo"},            // the longest legacy name at the start
        {"&notit;", "\xc2\xacit;"},     // "not" is legacy, "notit;" is no name
        {"&notin;", "\xe2\x88\x89"},    // the longer name wins
        {"&Afr;", "\xf0\x9d\x94\x84"},  // a name past the BMP
        {"&nosuch;", "&nosuch;"},       // unknown names stay
        {"&bogus", "&bogus"},
        {"&#38;&#x26;&#X26;", "&&&"},
        {"&#65", "A"},  // ";" optional
        {"&#0;", "\xef\xbf\xbd"},
        {"&#xD800;", "\xef\xbf\xbd"},
        {"&#x110000;", "\xef\xbf\xbd"},
        {"&#99999999999999999999999;", "\xef\xbf\xbd"},
        {"&#150;&#x80;&#x9F;", "\xe2\x80\x93\xe2\x82\xac\xc5\xb8"},  // windows-1252 meanings
        {"&#x81;&#x9D;", "\xc2\x81\xc2\x9d"},                          // undefined there: kept
        {"&#x7F;&#xA0;", "\x7f\xc2\xa0"},                               // the neighbours unchanged
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"& alone &", "& alone &"},
        {"&&amp;", "&&"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_references(c.in), c.out) << c.in;
}
