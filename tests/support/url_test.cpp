/*
 * Checks the URL helpers: splitting into parts, judging the authority, resolving references and
 * percent-decoding. Splitting never rejects its input here, and a caller learns of a bad authority
 * only by asking authority_well_formed. Resolution takes two split URLs and gives another, which
 * text() turns back into a string.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/support/text/url.hpp"

using helmdeck::percent_decode;
using helmdeck::remove_dot_segments;
using helmdeck::resolve_reference;
using helmdeck::split_url;

TEST(Url, SplitsTheGenericSyntax) {
    // The parts keep their spelling, so text() can return the input unchanged; only host_lower()
    // folds case.
    const auto url = split_url("HTTPS://User:pw@Feed.Example.COM:8443/db/stable/manifest.json?a=1#top");
    EXPECT_EQ(url.scheme, "HTTPS");
    EXPECT_EQ(url.authority, "User:pw@Feed.Example.COM:8443");
    EXPECT_TRUE(url.has_userinfo());
    EXPECT_EQ(url.host(), "Feed.Example.COM");
    EXPECT_EQ(url.host_lower(), "feed.example.com");
    EXPECT_EQ(url.port(), "8443");
    EXPECT_EQ(url.path, "/db/stable/manifest.json");
    EXPECT_EQ(url.query, "a=1");
    EXPECT_EQ(url.fragment, "top");
    EXPECT_TRUE(url.authority_well_formed());
    EXPECT_EQ(url.text(), "HTTPS://User:pw@Feed.Example.COM:8443/db/stable/manifest.json?a=1#top");

    const auto v6 = split_url("https://[::1]:4433/x");
    // The brackets are not part of the host, and the colons inside them do not start a port.
    EXPECT_EQ(v6.host_lower(), "::1");
    EXPECT_EQ(v6.port(), "4433");
    EXPECT_TRUE(v6.authority_well_formed());

    // A first segment with a colon after a slash is no scheme.
    EXPECT_FALSE(split_url("a/b:c").scheme.has_value());
    // A scheme cannot begin with a digit.
    EXPECT_FALSE(split_url("1x:y").scheme.has_value());
    EXPECT_EQ(split_url("release.json").path, "release.json");
}

TEST(Url, MalformedAuthoritiesAreNotWellFormed) {
    // Besides bad characters, ports and brackets, an empty host and an authority that is absent
    // altogether, as in "https:path", fail as well.
    for (const char* text : {"https:///path", "https://", "https://host:80x/", "https://ho st/", "https://h%41st/",
                             "https://[zz]/", "https://[::1/", "https://a\\b/", "https://a,b/", "https:path"})
        EXPECT_FALSE(split_url(text).authority_well_formed()) << text;
    // A colon with no port digits after it is still accepted.
    for (const char* text : {"https://a.b-c_d~e/", "https://host:/", "https://127.0.0.1:1/"})
        EXPECT_TRUE(split_url(text).authority_well_formed()) << text;
}

TEST(Url, ReferencesResolveAsRfc3986Examples) {
    // RFC 3986 section 5.4: normal and abnormal examples.
    const auto base = split_url("http://a/b/c/d;p?q");
    // The reference replaces the last base segment: "../g" gives /b/c/../g and so /b/g. A bare
    // "?y" keeps the path but changes the query, and "#s" keeps both. Extra ".." steps stop at the
    // root, and a reference with its own scheme ignores the base.
    const std::pair<const char*, const char*> cases[] = {
        {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},      {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},            {"//g", "http://g"},            {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},     {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"},
        {"", "http://a/b/c/d;p?q"},      {".", "http://a/b/c/"},         {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},           {"../", "http://a/b/"},         {"../g", "http://a/b/g"},
        {"../..", "http://a/"},          {"../../g", "http://a/g"},      {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},         {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},       {".g", "http://a/b/c/.g"},      {"g..", "http://a/b/c/g.."},
        {"./../g", "http://a/b/g"},      {"./g/.", "http://a/b/c/g/"},   {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},    {"g;x=1/../y", "http://a/b/c/y"}, {"g:h", "g:h"},
        {"https://other/x/../y", "https://other/y"},
    };
    for (const auto& [ref, expected] : cases)
        EXPECT_EQ(resolve_reference(base, split_url(ref)).text(), expected) << ref;
    // The "." drops out, the first ".." removes c and the second removes b, leaving /a/g.
    EXPECT_EQ(remove_dot_segments("/a/b/c/./../../g"), "/a/g");
    EXPECT_EQ(remove_dot_segments("mid/content=5/../6"), "mid/6");
}

TEST(Url, PercentDecodingKeepsBrokenEscapes) {
    // Both hex cases decode, while "%zz" and the cut-off "%4" stay as literal text.
    EXPECT_EQ(percent_decode("%2e%2E/%5C%41%zz%4"), "../\\A%zz%4");
    // A decoded zero byte is kept, so the expected string needs its length of three.
    EXPECT_EQ(percent_decode("a%00b"), std::string("a\0b", 3));
    EXPECT_EQ(percent_decode("%"), "%");
}
