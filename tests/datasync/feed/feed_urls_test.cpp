#include <gtest/gtest.h>

#include <string>

#include "helmdeck/datasync/feed/feed_urls.hpp"
#include "helmdeck/datasync/update_error.hpp"

using helmdeck::HostSet;

namespace {

// The code of the refusal, or "ok:" and the result.
template <class F>
std::string outcome(F&& f) {
    try {
        return "ok:" + f();
    } catch (const helmdeck::UpdateError& e) {
        return e.what();
    }
}

const char* MANIFEST = "https://feed.example.org/db/stable/manifest.json";

}  // namespace

TEST(FeedUrls, ManifestAddressRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"  https://feed.example.org/db/stable/manifest.json \n", "ok:https://feed.example.org/db/stable/manifest.json"},
        {"HTTPS://Feed.Example.org/m.json", "ok:HTTPS://Feed.Example.org/m.json"},
        {"http://feed.example.org/m.json", "ERR_URL_SCHEME"},
        {"feed.example.org/m.json", "ERR_URL_SCHEME"},
        {"", "ERR_URL_SCHEME"},
        {"https:///m.json", "ERR_URL_HOST"},
        {"https://", "ERR_URL_HOST"},
        {"https://feed.example.org:44x/m.json", "ERR_URL_HOST"},
        {"https://user@feed.example.org/m.json", "ERR_URL_USERINFO"},
        {"https://user:secret@feed.example.org/m.json", "ERR_URL_USERINFO"},
        {"https://127.0.0.1:8443/db/stable/manifest.json", "ok:https://127.0.0.1:8443/db/stable/manifest.json"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(outcome([&] { return helmdeck::validate_manifest_url(address); }), expected) << address;
}

TEST(FeedUrls, TrustedHostsAreLowerCaseWithoutPorts) {
    EXPECT_EQ(helmdeck::trusted_hosts("https://Feed.Example.org:8443/m.json"), (HostSet{"feed.example.org"}));
    EXPECT_EQ(helmdeck::trusted_hosts(MANIFEST, {" CDN.example.net ", "", "  ", "mirror.example.com"}),
              (HostSet{"cdn.example.net", "feed.example.org", "mirror.example.com"}));
}

TEST(FeedUrls, FileReferencesResolveAgainstTheManifest) {
    const HostSet feed_only = helmdeck::trusted_hosts(MANIFEST);
    const HostSet with_cdn = helmdeck::trusted_hosts(MANIFEST, {"cdn.example.net"});
    const struct {
        const char* reference;
        const HostSet* hosts;
        const char* expected;
    } cases[] = {
        {"../releases/2026.10.18-1/release.json", &feed_only,
         "ok:https://feed.example.org/db/releases/2026.10.18-1/release.json"},
        {"  extra.bin ", &feed_only, "ok:https://feed.example.org/db/stable/extra.bin"},
        {"../../../../x.json", &feed_only, "ok:https://feed.example.org/x.json"},
        {"https://feed.example.org/a/./b/../c.json", &feed_only, "ok:https://feed.example.org/a/c.json"},
        {"//cdn.example.net/r.json", &with_cdn, "ERR_FILE_URL"},
        {"/db/releases/r.json", &feed_only, "ERR_FILE_URL"},
        {"\\releases\\r.json", &feed_only, "ERR_FILE_URL"},
        {"..\\r.json", &feed_only, "ERR_FILE_URL"},
        {"", &feed_only, "ERR_FILE_URL"},
        {"   ", &feed_only, "ERR_FILE_URL"},
        {"https://cdn.example.net/r.json", &feed_only, "ERR_FILE_HOST"},
        {"https://CDN.example.net:9443/r.json", &with_cdn, "ok:https://CDN.example.net:9443/r.json"},
        {"http://feed.example.org/r.json", &feed_only, "ERR_FILE_SCHEME"},
        {"ftp:r.json", &feed_only, "ERR_FILE_SCHEME"},
        {"https://user@feed.example.org/r.json", &feed_only, "ERR_FILE_USERINFO"},
        {"https://feed.example.org%2F@evil.example/r.json", &feed_only, "ERR_FILE_HOST"},
        {"releases/my release.json", &feed_only, "ERR_FILE_URL"},
        {"https://feed.example.org/a b/r.json", &feed_only, "ERR_FILE_URL"},
        {"r.json\t", &feed_only, "ok:https://feed.example.org/db/stable/r.json"},  // blanks around are trimmed
        {"re\tlease.json", &feed_only, "ERR_FILE_URL"},
        {"re\nlease.json", &feed_only, "ERR_FILE_URL"},
        {"re\x7flease.json", &feed_only, "ERR_FILE_URL"},
        {"releases/%20r.json", &feed_only, "ok:https://feed.example.org/db/stable/releases/%20r.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome([&] { return helmdeck::resolve_file_url(MANIFEST, c.reference, *c.hosts); }), c.expected)
            << c.reference;
    EXPECT_EQ(outcome([&] { return helmdeck::resolve_file_url(MANIFEST, std::string("a\0b", 3), feed_only); }),
              "ERR_FILE_URL");
}
