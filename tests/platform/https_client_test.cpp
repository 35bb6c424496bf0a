/*
 * Runs the HTTPS client against a scripted server on the loopback address. Each test gives the
 * server a table of routes, sends requests through the client and then compares the answer, the
 * exception or the server's own request log. The log proves what was not sent, such as a refused
 * redirect target, so tests clear it before a step that counts requests. The last test checks
 * address parsing alone and needs no server.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "helmdeck/platform/https_client.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::HttpsClient;
using helmdeck::HttpsRequest;
using nlohmann::json;

namespace {

// The members are built in the order they are declared, and each needs the one before: the server
// keeps its files in the scratch folder, and the client trusts the server's certificate. Changing
// the order would use a member before it exists.
class HttpsClientTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    LoopbackHttpsServer server{scratch / "server"};
    HttpsClient client{server.trust_anchor()};

    // Several tests rely on the default cap of 1000 bytes, including the one that compares the
    // error text.
    HttpsRequest request(const std::string& path, std::uint64_t cap = 1000) const {
        HttpsRequest r;
        r.url = server.url(path);
        r.max_bytes = cap;
        r.connect_timeout = std::chrono::seconds(10);
        r.idle_timeout = std::chrono::seconds(10);
        return r;
    }
};

enum class Outcome { ok, too_large };

}  // namespace

TEST_F(HttpsClientTest, BodyCapPassesExactlyTheCapSizedOrChunked) {
    struct Case {
        const char* name;
        json answer;
        Outcome outcome;
    };
    // Sizes are chosen around the cap: 400 + 400 + 200 is exactly 1000 and passes, while a last
    // chunk of 201 makes 1001 and fails. The short body has 10 bytes but announces 1001, so the
    // announced length is enough for a refusal.
    const std::vector<Case> cases = {
        {"sized at cap", {{"size", 1000}}, Outcome::ok},
        {"chunked at cap", {{"chunks", {400, 400, 200}}}, Outcome::ok},
        {"sized one over", {{"size", 1001}}, Outcome::too_large},
        {"chunked one over", {{"chunks", {400, 400, 201}}}, Outcome::too_large},
        {"announced over, short body", {{"size", 10}, {"content_length", 1001}}, Outcome::too_large},
        {"empty body", {{"body", ""}}, Outcome::ok},
    };
    json routes = json::object();
    // Every case gets its own path, /c0, /c1 and so on, so a single script serves them all.
    for (size_t i = 0; i < cases.size(); ++i) routes["/c" + std::to_string(i)] = cases[i].answer;
    server.set_script({{"routes", routes}});
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto r = request("/c" + std::to_string(i));
        if (c.outcome == Outcome::ok) {
            const auto answer = client.get(r);
            EXPECT_EQ(answer.status, 200) << c.name;
            // The script gives no total for chunks, so 1000 is written in here. A new accepted
            // chunked case has to add up to 1000 as well, and a case with neither key is expected
            // to be empty.
            const std::uint64_t expected = c.answer.contains("size") ? c.answer["size"].get<std::uint64_t>()
                                           : c.answer.contains("chunks") ? 1000u
                                                                         : 0u;
            EXPECT_EQ(answer.body.size(), expected) << c.name;
            EXPECT_EQ(answer.body_bytes, expected) << c.name;
        } else {
            try {
                client.get(r);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const helmdeck::HttpsTooLargeError& e) {
                EXPECT_EQ(std::string(e.what()), "answer larger than 1000 bytes from " + r.url) << c.name;
            }
        }
    }
}

TEST_F(HttpsClientTest, RefusesACertificateOutsideItsTrustAnchor) {
    server.set_script({{"default", {{"body", "hello"}}}});
    // Built without the server's anchor, so it has no reason to accept the test certificate.
    HttpsClient system_store;
    try {
        system_store.get(request("/x"));
        FAIL() << "an untrusted certificate was accepted";
    } catch (const helmdeck::HttpsError& e) {
        // The exception is caught by its base type, so the exact kind is checked through its name.
        EXPECT_EQ(std::string(e.type_name()), "HttpsTlsError");
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    // The same address passes with the server's own certificate as anchor.
    EXPECT_EQ(client.get(request("/x")).body, "hello");
}

// The first hop is a relative address, resolved against /start, and the second is an absolute one
// with status 301. The list of redirects holds the targets in full and leaves out the starting
// address.
TEST_F(HttpsClientTest, FollowsHttpsHopsOneAtATimeAndReportsTheFinalAddress) {
    server.set_script({{"routes",
                        {{"/start", {{"redirect", "next?q=1"}, {"body", "moved"}}},
                         {"/next?q=1", {{"status", 301}, {"redirect", server.url("/final")}}},
                         {"/final", {{"body", "done"}, {"headers", {{"X-Kind", "Final"}}}}}}}});
    std::string streamed;
    auto r = request("/start");
    r.headers = {{"User-Agent", "Helmdeck-Test/1.0"}};
    // With a sink set, the body goes to the sink piece by piece and answer.body stays empty.
    r.body_sink = [&](std::string_view piece) { streamed.append(piece); };
    const auto answer = client.get(r);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.final_url, server.url("/final"));
    EXPECT_EQ(answer.redirects, (std::vector<std::string>{server.url("/next?q=1"), server.url("/final")}));
    EXPECT_EQ(streamed, "done");  // the redirect's own body is dropped
    EXPECT_TRUE(answer.body.empty());
    // Header names are looked up without regard to case.
    EXPECT_EQ(answer.header("x-KIND").value_or(""), "Final");
    EXPECT_EQ(server.request_paths(), (std::vector<std::string>{"/start", "/next?q=1", "/final"}));
    for (const auto& logged : server.requests()) {
        EXPECT_EQ(logged.headers.value("User-Agent", ""), "Helmdeck-Test/1.0");
        EXPECT_FALSE(logged.headers.contains("Accept-Encoding")) << "compression must not be asked for";
    }
}

TEST_F(HttpsClientTest, RedirectLimitsAndRules) {
    json routes = json::object();
    // Builds a chain in which /r0 to /r5 each point to the next path and /r6 ends it. Starting at
    // /r1 takes five hops, starting at /r0 takes six.
    for (int i = 0; i < 6; ++i) routes["/r" + std::to_string(i)] = {{"redirect", "/r" + std::to_string(i + 1)}};
    routes["/r6"] = {{"body", "end"}};
    routes["/to-http"] = {{"redirect", "http://127.0.0.1:" + std::to_string(server.port()) + "/plain"}};
    routes["/to-localhost"] = {{"redirect", "https://localhost:" + std::to_string(server.port()) + "/r6"}};
    routes["/bad-location"] = {{"redirect", "https://[::1"}};
    server.set_script({{"routes", routes}});

    // Five hops pass, the sixth is refused before it is requested.
    EXPECT_EQ(client.get(request("/r1")).body, "end");
    server.clear_log();
    EXPECT_THROW(client.get(request("/r0")), helmdeck::HttpsRedirectError);
    // The six requests are /r0 to /r5; /r6 was never asked for.
    EXPECT_EQ(server.requests().size(), 6u);

    struct Case {
        const char* path;
        helmdeck::RedirectRule rule;
        bool refused;
    };
    // Both host names lead to the same server, but allow_same_host_redirect compares names, so it
    // refuses localhost after 127.0.0.1. An empty rule lets that hop through, yet still does not
    // permit a step down to plain http or a malformed address.
    const std::vector<Case> cases = {
        {"/to-http", {}, true},
        {"/to-localhost", helmdeck::allow_same_host_redirect, true},
        {"/to-localhost", {}, false},
        {"/bad-location", {}, true},
    };
    for (const auto& c : cases) {
        server.clear_log();
        auto r = request(c.path);
        r.redirect_rule = c.rule;
        if (c.refused) {
            EXPECT_THROW(client.get(r), helmdeck::HttpsRedirectError) << c.path;
            // One request means that only the redirecting path was fetched.
            EXPECT_EQ(server.requests().size(), 1u) << c.path << ": the refused target was requested";
        } else {
            EXPECT_EQ(client.get(r).final_url, "https://localhost:" + std::to_string(server.port()) + "/r6");
        }
    }
}

// A 404 comes back as an ordinary answer with its body. Exceptions are kept for transfers that did
// not complete.
TEST_F(HttpsClientTest, StatusesAreDataAndTransferFailuresThrow) {
    server.set_script({{"routes",
                        {{"/missing", {{"status", 404}, {"body", "no such file"}}},
                         {"/slow", {{"delay", 3}, {"body", "late"}}},
                         {"/dropped", {{"drop", true}}},
                         {"/sink", {{"body", "abc"}}}}}});
    const auto missing = client.get(request("/missing"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.body, "no such file");

    // Turns the failure into text so that kind and message can be compared together. Other
    // exception types are not caught here and would fail the test.
    const auto failure = [&](const HttpsRequest& r) -> std::string {
        try {
            client.get(r);
        } catch (const helmdeck::HttpsError& e) {
            return std::string(e.type_name()) + ": " + e.what();
        }
        return "no failure";
    };
    auto slow = request("/slow");
    // The limit of one second runs out during the route's delay, and the message names the limit.
    slow.idle_timeout = std::chrono::seconds(1);
    EXPECT_EQ(failure(slow), "HttpsTimeoutError: no data for 1 s from " + server.url("/slow"));
    EXPECT_NE(failure(request("/dropped")).find("HttpsError: "), std::string::npos);

    auto sink = request("/sink");
    // An exception from the sink must reach the caller and not be swallowed by the transfer.
    sink.body_sink = [](std::string_view) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(client.get(sink), std::runtime_error);

    auto stopped = request("/slow");
    // Stopping on request is reported as a plain HttpsError, so it can be told apart from a
    // timeout.
    stopped.should_stop = [] { return true; };
    EXPECT_EQ(failure(stopped), "HttpsError: transfer stopped: " + server.url("/slow"));

    // Not https: refused before anything is sent.
    server.clear_log();
    // A braced list in a range loop needs elements of one type, which is why the literals are
    // wrapped in std::string.
    for (const std::string& url : {"http://127.0.0.1:" + std::to_string(server.port()) + "/missing",
                                   std::string("ftp://127.0.0.1/x"), std::string("not an address")}) {
        HttpsRequest r;
        r.url = url;
        EXPECT_THROW(client.get(r), helmdeck::HttpsError) << url;
    }
    EXPECT_TRUE(server.requests().empty());

    // This has to stay the last step, because the server answers nothing afterwards.
    server.stop();
    try {
        client.get(request("/missing"));
        ADD_FAILURE() << "a stopped server answered";
    } catch (const helmdeck::HttpsConnectError& e) {
        EXPECT_EQ(e.os_error(), ECONNREFUSED);
    }
}

// With a cap of 10 the chunks give 4 + 4 + 2 bytes, so the third is cut in the middle. The body
// "tiny" has 4 bytes and is not marked as truncated.
TEST_F(HttpsClientTest, TruncationAtTheCapKeepsTheFirstBytes) {
    server.set_script({{"routes",
                        {{"/big", {{"size", 5000}, {"fill", "ab"}}},
                         {"/chunks", {{"chunks", {"aaaa", "bbbb", "cccc"}}}},
                         {"/small", {{"body", "tiny"}}},
                         {"/hop", {{"redirect", "/big"}}}}}});
    struct Case {
        const char* path;
        std::string body;
        bool truncated;
    };
    const Case cases[] = {
        {"/big", "ababababab", true},
        {"/chunks", "aaaabbbbcc", true},
        {"/small", "tiny", false},
        {"/hop", "ababababab", true},  // a redirect's own body is never cut
    };
    for (const auto& c : cases) {
        auto r = request(c.path, 10);
        // Without this flag the 5000 bytes of /big would raise HttpsTooLargeError.
        r.truncate_at_cap = true;
        const auto answer = client.get(r);
        EXPECT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(answer.body, c.body) << c.path;
        EXPECT_EQ(answer.truncated, c.truncated) << c.path;
    }
}

TEST(HttpsUrls, ResolveAndOrigin) {
    using helmdeck::resolve_url;
    // The relative name replaces the last path segment, and the query of the base is dropped.
    EXPECT_EQ(resolve_url("https://a.org/x/y?z", "b").value_or(""), "https://a.org/x/b");
    EXPECT_EQ(resolve_url("https://a.org/x/y", "/c?d=1").value_or(""), "https://a.org/c?d=1");
    // An address that starts with two slashes keeps the scheme of the base but changes the host.
    EXPECT_EQ(resolve_url("https://a.org/x/y", "//b.org/p").value_or(""), "https://b.org/p");
    // Resolving does not judge the scheme; plain http is refused later, when a redirect is
    // followed.
    EXPECT_EQ(resolve_url("https://a.org/x/y", "http://b.org/").value_or(""), "http://b.org/");
    EXPECT_FALSE(resolve_url("https://a.org/", "https://[::1").has_value());
    // Scheme and host are lowercased, and the port is part of the host, so origins on different
    // ports differ.
    EXPECT_EQ(helmdeck::url_origin("HTTPS://Example.ORG:8443/p").host, "example.org:8443");
    EXPECT_EQ(helmdeck::url_origin("https://example.org/p").scheme, "https");
    // Text that is no address gives an empty host instead of an exception, so callers have to
    // check for that.
    EXPECT_TRUE(helmdeck::url_origin("nonsense").host.empty());
}
