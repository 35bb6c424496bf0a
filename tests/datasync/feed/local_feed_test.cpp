#include <gtest/gtest.h>

#include <string>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/datasync/feed/local_feed.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::FetchOptions;
using helmdeck::LocalFeedFetch;

namespace {

std::string outcome(const LocalFeedFetch& feed, const std::string& address, FetchOptions options = {}) {
    try {
        return "ok:" + feed(address, options);
    } catch (const helmdeck::UpdateError& e) {
        return e.what();
    }
}

const std::string BASE(helmdeck::LOCAL_FEED_BASE);

}  // namespace

TEST(LocalFeed, AnswersFeedAddressesByTheirPath) {
    ScratchDir dir;
    dir.write("feed/db/stable/manifest.json", "manifest");
    dir.write("feed/db/releases/2026.10.18-1/release.json", "release");
    dir.write("outside.json", "secret");
    std::filesystem::create_directories(dir / "feed/db/folder.json");
    std::filesystem::create_symlink(dir / "outside.json", dir / "feed/db/link.json");
    std::filesystem::create_symlink(dir / "feed/db/stable/manifest.json", dir / "feed/db/inner.json");
    const LocalFeedFetch feed(dir / "feed/./");

    const std::pair<std::string, std::string> cases[] = {
        {std::string(helmdeck::LOCAL_FEED_MANIFEST_URL), "ok:manifest"},
        {BASE + "db/releases/2026.10.18-1/release.json", "ok:release"},
        {"https://any.host.example/db//./stable/manifest.json?x=1#f", "ok:manifest"},
        {BASE + "db/%73table/manifest.json", "ok:manifest"},
        {BASE + "db/inner.json", "ok:manifest"},
        {BASE + "db/stable/../stable/manifest.json", "ERR_FILE_URL"},
        {BASE + "db/%2e%2e/outside.json", "ERR_FILE_URL"},
        {BASE + "db/%2E%2E/%2E%2E/outside.json", "ERR_FILE_URL"},
        {BASE + "db%5Cstable%5Cmanifest.json", "ERR_FILE_URL"},
        {BASE + "db/sta%00ble/manifest.json", "ERR_FILE_URL"},
        {BASE + "db/my%20file.json", "ERR_FILE_URL"},
        {BASE + "db/r%C3%A9lease.json", "ERR_FILE_URL"},
        {BASE + std::string(129, 'a'), "ERR_FILE_URL"},
        {BASE, "ERR_FILE_URL"},
        {BASE + "db/link.json", "ERR_FILE_URL"},
        {BASE + "db/folder.json", "ERR_FETCH:NotFound"},
        {BASE + "db/missing.json", "ERR_FETCH:NotFound"},
        {"http://localfeed.invalid/db/stable/manifest.json", "ERR_URL_SCHEME"},
        {"https://user@localfeed.invalid/db/stable/manifest.json", "ERR_URL_USERINFO"},
        {"https:///db/stable/manifest.json", "ERR_URL_HOST"},
    };
    for (const auto& [address, expected] : cases) EXPECT_EQ(outcome(feed, address), expected) << address;
    EXPECT_EQ(feed.root(), std::filesystem::canonical(dir / "feed"));
}

TEST(LocalFeed, HostCheckComesFirstAndTheLimitIsExact) {
    ScratchDir dir;
    dir.write("feed/db/file.bin", std::string(100, 'x'));
    const LocalFeedFetch feed(dir / "feed");
    FetchOptions hosts;
    hosts.allowed_hosts = helmdeck::HostSet{"localfeed.invalid"};
    EXPECT_EQ(outcome(feed, "https://other.invalid/db/file.bin", hosts), "ERR_FILE_HOST");
    EXPECT_EQ(outcome(feed, "http://other.invalid/db/file.bin", hosts), "ERR_FILE_HOST");
    EXPECT_EQ(outcome(feed, "not an address", hosts), "ERR_FILE_HOST");
    EXPECT_EQ(outcome(feed, "https://LOCALFEED.invalid/db/file.bin", hosts), "ok:" + std::string(100, 'x'));

    FetchOptions exact;
    exact.max_bytes = 100;
    EXPECT_EQ(outcome(feed, BASE + "db/file.bin", exact), "ok:" + std::string(100, 'x'));
    exact.max_bytes = 99;
    EXPECT_EQ(outcome(feed, BASE + "db/file.bin", exact), "ERR_TOO_LARGE");
}
