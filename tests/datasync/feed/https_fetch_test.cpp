#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/datasync/feed/https_fetch.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::FetchOptions;
using nlohmann::json;

namespace {

class FeedHttpsFetch : public ::testing::Test {
protected:
    ScratchDir dir;
    LoopbackHttpsServer feed{dir / "feed"};
    LoopbackHttpsServer foreign{dir / "foreign"};
    helmdeck::HttpsClient client{feed.trust_anchor()};

    // The foreign server under another host name: hosts compare without
    // ports, so 127.0.0.1 on another port would still be the feed host.
    std::string foreign_url(const std::string& path) const {
        return "https://localhost:" + std::to_string(foreign.port()) + path;
    }

    std::string fetch(const std::string& path, std::size_t max_bytes = 1024,
                      const helmdeck::HttpsClient* with = nullptr) const {
        FetchOptions options;
        options.max_bytes = max_bytes;
        options.timeout = 10;
        options.allowed_hosts = helmdeck::HostSet{"127.0.0.1"};
        try {
            return "ok:" + helmdeck::default_fetch(with ? *with : client, "Wayloft-Helmdeck/test", feed.url(path), options);
        } catch (const helmdeck::UpdateError& e) {
            return e.what();
        }
    }
};

}  // namespace

TEST_F(FeedHttpsFetch, StatusesRedirectsAndLimits) {
    feed.set_script({{"routes",
                      {{"/ok", {{"body", "hello"}}},
                       {"/missing", {{"status", 404}, {"body", "no"}}},
                       {"/error", {{"status", 503}}},
                       {"/hop", {{"redirect", "/ok"}}},
                       {"/foreign", {{"redirect", foreign_url("/stolen")}}},
                       {"/plain", {{"redirect", "http://127.0.0.1:" + std::to_string(feed.port()) + "/ok"}}},
                       {"/loop", {{"redirect", "/loop"}}},
                       {"/exact", {{"size", 1024}}},
                       {"/chunked", {{"chunks", json::array({512, 513})}}},
                       {"/announced", {{"body", "tiny"}, {"content_length", 1 << 30}}}}}});

    EXPECT_EQ(fetch("/ok"), "ok:hello");
    const auto first = feed.requests().at(0);
    EXPECT_EQ(first.headers.value("User-Agent", ""), "Wayloft-Helmdeck/test");
    EXPECT_EQ(first.headers.value("Accept-Encoding", "missing"), "identity");

    EXPECT_EQ(fetch("/missing"), "ERR_FETCH:HTTP_404");
    EXPECT_EQ(fetch("/error"), "ERR_FETCH:HTTP_503");
    EXPECT_EQ(fetch("/hop"), "ok:hello");

    EXPECT_EQ(fetch("/foreign"), "ERR_REDIRECT_HOST");
    EXPECT_TRUE(foreign.requests().empty()) << "the foreign host was contacted";
    EXPECT_EQ(fetch("/plain"), "ERR_REDIRECT_SCHEME");

    feed.clear_log();
    EXPECT_EQ(fetch("/loop"), "ERR_FETCH:TooManyRedirects");
    EXPECT_EQ(feed.requests().size(), 6u);  // the first request and five hops

    EXPECT_EQ(fetch("/exact"), "ok:" + std::string(1024, 'x'));
    EXPECT_EQ(fetch("/exact", 1023), "ERR_TOO_LARGE");
    EXPECT_EQ(fetch("/chunked"), "ERR_TOO_LARGE");
    EXPECT_EQ(fetch("/chunked", 1025), "ok:" + std::string(1025, 'x'));
    EXPECT_EQ(fetch("/announced"), "ERR_TOO_LARGE");
}

TEST_F(FeedHttpsFetch, TargetsAreCheckedBeforeAnyRequest) {
    FetchOptions options;
    options.allowed_hosts = helmdeck::HostSet{"feed.example.org"};
    const auto refusal = [&](const std::string& address) {
        try {
            helmdeck::default_fetch(client, "UA", address, options);
        } catch (const helmdeck::UpdateError& e) {
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    EXPECT_EQ(refusal(feed.url("/ok")), "ERR_FILE_HOST");
    options.allowed_hosts = helmdeck::HostSet{"127.0.0.1"};
    EXPECT_EQ(refusal("http://127.0.0.1:" + std::to_string(feed.port()) + "/ok"), "ERR_URL_SCHEME");
    EXPECT_EQ(refusal("https://u@127.0.0.1:" + std::to_string(feed.port()) + "/ok"), "ERR_URL_USERINFO");
    EXPECT_TRUE(feed.requests().empty());
}

TEST_F(FeedHttpsFetch, TransportFailuresNameTheirKind) {
    feed.set_script({{"default", {{"body", "hello"}}}});
    const helmdeck::HttpsClient system_store;
    EXPECT_EQ(fetch("/x", 1024, &system_store), "ERR_FETCH:TLS");
    EXPECT_EQ(fetch("/x"), "ok:hello");
    feed.stop();
    EXPECT_EQ(fetch("/x"), "ERR_FETCH:ConnectionRefused");
}

namespace {

// Records the request it is handed; with `cancel_seen`, ends the transfer as
// the client does when the request's should_stop says true.
class RecordingClient : public helmdeck::HttpsClient {
public:
    mutable helmdeck::HttpsRequest seen;
    helmdeck::HttpsResponse get(const helmdeck::HttpsRequest& request) const override {
        seen = request;
        if (request.should_stop && request.should_stop()) throw helmdeck::HttpsError("stopped: " + request.url);
        helmdeck::HttpsResponse response;
        response.final_url = request.url;
        response.status = 200;
        response.body = "body";
        return response;
    }
};

std::string fetch_with(const RecordingClient& client, FetchOptions options) {
    options.allowed_hosts = helmdeck::HostSet{"feed.example.org"};
    try {
        return "ok:" + helmdeck::default_fetch(client, "ua", "https://feed.example.org/m.json", options);
    } catch (const helmdeck::UpdateError& e) {
        return e.what();
    }
}

}  // namespace

// Every fetch has a whole-transfer deadline that grows with its byte limit,
// so a server sending a byte now and then cannot hold a check forever.
TEST(FeedFetchDeadline, EveryFetchHasOneScaledByItsLimit) {
    const struct {
        std::size_t max_bytes;
        long long seconds;
    } cases[] = {
        {helmdeck::MANIFEST_MAX_BYTES, 30 + 16},
        {helmdeck::FILE_MAX_BYTES, 30 + 1024},
        {4, 30},
    };
    for (const auto& c : cases) {
        RecordingClient client;
        FetchOptions options;
        options.max_bytes = c.max_bytes;
        EXPECT_EQ(fetch_with(client, options), "ok:body");
        EXPECT_EQ(client.seen.total_timeout, std::chrono::seconds(c.seconds)) << c.max_bytes;
        EXPECT_EQ(client.seen.idle_timeout, std::chrono::seconds(30));
    }
}

TEST(FeedFetchDeadline, ACancelRequestStopsBeforeAndDuringTheTransfer) {
    RecordingClient client;
    FetchOptions options;
    bool stop = true;
    options.should_stop = [&] { return stop; };
    EXPECT_EQ(fetch_with(client, options), "ERR_CANCELLED");
    EXPECT_TRUE(client.seen.url.empty()) << "nothing was requested";
    int polls = 0;
    options.should_stop = [&] { return ++polls > 1; };  // false before the request, true inside it
    EXPECT_EQ(fetch_with(client, options), "ERR_CANCELLED");
    EXPECT_EQ(client.seen.url, "https://feed.example.org/m.json");
    stop = false;
    options.should_stop = [&] { return stop; };
    EXPECT_EQ(fetch_with(client, options), "ok:body");
}
