/*
 * Checks that an address is judged by the same reading that is later used to connect to it.
 * ParsedUrl::parse turns text into an optional value, so a refused address is simply empty, and
 * the accessors report what was read. The last test hands such a value to HttpsClient through the
 * request's target and asks a loopback server what really arrived.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/platform/parsed_url.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::ParsedUrl;

// What libcurl reads from an address is what the value reports: the host as
// it will be connected to, and every form of user info.
TEST(ParsedUrl, ReadsTheHostLibcurlConnectsTo) {
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
        bool userinfo;
        bool zone;
    } cases[] = {
        {"https://Feed.Example.ORG/m.json", "feed.example.org", false, false},
        {"https://feed%2Eexample.org/m.json", "feed.example.org", false, false},
        {"https://0x7f.1/m.json", "127.0.0.1", false, false},
        {"https://[::1]:8443/m.json", "::1", false, false},
        {"https://[fe80::1%25eth0]/m.json", "fe80::1", false, true},
        {"https://feed.example.org./m.json", "feed.example.org.", false, false},
        {"https://a.example\\@b.example/m.json", "b.example", true, false},
        {"https://@b.example/m.json", "b.example", true, false},
        {"https://:pw@b.example/m.json", "b.example", true, false},
        {"https://b.example/?@c.example", "b.example", false, false},
        {"feed.example.org/m.json", nullptr, false, false},
        {"https://feed example.org/", nullptr, false, false},
        {"https://feed.example.org:44x/", nullptr, false, false},
        {"https://[::1/", nullptr, false, false},
    };
    for (const auto& c : cases) {
        const auto url = ParsedUrl::parse(c.text);
        ASSERT_EQ(url.has_value(), c.host != nullptr) << c.text;
        if (!url) continue;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->has_userinfo(), c.userinfo) << c.text;
        EXPECT_EQ(url->has_zone_id(), c.zone) << c.text;
    }
    // The explicit length of 32 keeps the NUL inside the string; without it the text would end at
    // a.example and the case would test nothing.
    EXPECT_FALSE(ParsedUrl::parse(std::string("https://a.example\0.evil.example/", 32)).has_value());
    EXPECT_EQ(ParsedUrl::parse("https://a.example:8443/x")->port().value_or(""), "8443");
    EXPECT_FALSE(ParsedUrl::parse("https://a.example/x")->port().has_value());
}

TEST(ParsedUrl, ResolvesAReferenceAgainstItself) {
    const auto base = ParsedUrl::parse("https://a.example/db/stable/manifest.json");
    ASSERT_TRUE(base);
    // The last segment of the base is dropped first, so the two dots climb from /db/stable/ to
    // /db/.
    EXPECT_EQ(base->resolve("../r/x.json")->text(), "https://a.example/db/r/x.json");
    EXPECT_EQ(base->resolve("//b.example/y")->host(), "b.example");
    EXPECT_FALSE(base->resolve("https://[::1").has_value());
    EXPECT_EQ(base->text(), "https://a.example/db/stable/manifest.json");  // the base is left as it was
}

// The client transfers the parsed address it is handed, not a second
// reading of the text that names it.
TEST(ParsedUrl, TheClientTransfersTheHandleItIsGiven) {
    ScratchDir scratch;
    LoopbackHttpsServer server{scratch / "server"};
    server.set_script({{"default", {{"body", "served"}}}});
    const helmdeck::HttpsClient client{server.trust_anchor()};
    helmdeck::HttpsRequest request;
    // The .invalid domain is reserved and does not resolve, so a client that read this text again
    // would fail instead of reaching the server.
    request.url = "https://other.invalid/elsewhere";
    request.target = ParsedUrl::parse(server.url("/judged"));
    request.connect_timeout = request.idle_timeout = std::chrono::seconds(10);
    const auto answer = client.get(request);
    EXPECT_EQ(answer.body, "served");
    EXPECT_EQ(answer.final_url, server.url("/judged"));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/judged");
}
