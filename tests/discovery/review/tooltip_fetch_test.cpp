/*
 * Fetches tooltips from a scripted loopback HTTPS server and checks the payload or the reason that
 * comes back, together with the requests the server saw. One server holds a route per quest id, so
 * the table of cases picks an answer by its id. The server has to exist before its script is
 * written, because the redirects name its port, and its log is cleared before each case so that
 * the request counts stay apart. Two smaller tests cover a refused connection and the composed
 * address without a server.
 */
#include "helmdeck/discovery/review/tooltip_fetch.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;
using nlohmann::json;

namespace {

std::string route(int qid) { return "/tooltip/quest/" + std::to_string(qid); }

// A loopback port that nothing listens on.
int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the system to pick a free one, and getsockname then writes the choice
    // back into addr. Closing the socket without ever calling listen leaves a port that refuses
    // connections.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

TEST(TooltipFetch, EachAnswerGivesItsReasonWithOneRequest) {
    ScratchDir scratch;
    const json payload = {
        {"name", "Boar Trouble"},
        {"tooltip", "Boar Trouble<br>Requires level 10<br>Objectives:<br>- Kill 5 boars &amp; wolves"}};
    LoopbackHttpsServer server(scratch / "server");
    const std::string redirect_target = server.url(route(1));
    server.set_script({{"routes",
                        {{route(1), {{"body", payload.dump()}}},
                         {route(2), {{"status", 404}, {"body", "not found"}}},
                         {route(3), {{"status", 202}, {"body", "challenge"}}},
                         {route(4), {{"status", 429}, {"body", "slow down"}}},
                         {route(5), {{"status", 500}, {"body", "oops"}}},
                         {route(6), {{"body", ""}}},
                         {route(7), {{"body", "oops"}}},
                         {route(8), {{"body", "[1]"}}},
                         {route(9), {{"body", R"({"name":""})"}}},
                         {route(10), {{"size", 6 * 1024 * 1024}, {"fill", "{"}}},
                         {route(11), {{"delay", 3}, {"body", payload.dump()}}},
                         {route(12), {{"redirect", "http://127.0.0.1:" + std::to_string(server.port()) + route(1)}}},
                         {route(13), {{"redirect", redirect_target}}}}}});
    const HttpsClient client(server.trust_anchor());
    TooltipFetchOptions options;
    options.base = server.origin();
    options.client = &client;
    // The limit must stay below the delay of route 11, which is how that case ends in net_err.
    options.timeout = std::chrono::milliseconds(1000);

    struct Case {
        int qid;
        const char* reason;  // empty: a payload
        std::size_t requests;
    };
    // A redirect to https is followed, so id 13 costs two requests and ends with the payload of
    // route 1; the redirect of id 12 to plain http stops after one. An empty body under status 200
    // gives http_200, not bad_json.
    const Case cases[] = {
        {1, "", 1},          {2, "http_404", 1},      {3, "http_202", 1},
        {4, "http_429", 1},  {5, "http_500", 1},      {6, "http_200", 1},
        {7, "bad_json", 1},  {8, "empty_tooltip", 1}, {9, "empty_tooltip", 1},
        {10, "bad_json", 1}, {11, "net_err", 1},      {12, "net_err", 1},
        {13, "", 2},
    };
    for (const auto& c : cases) {
        server.clear_log();
        const TooltipFetch got = fetch_tooltip(c.qid, options);
        SCOPED_TRACE(c.qid);
        if (*c.reason) {
            EXPECT_FALSE(got.payload);
            EXPECT_EQ(got.reason, c.reason);
        } else {
            ASSERT_TRUE(got.payload) << got.reason.value_or("");
            EXPECT_EQ(got.reason, std::nullopt);
            EXPECT_EQ((*got.payload)["name"], "Boar Trouble");
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The first entry is the address asked for first, so for id 13 this is still the
        // redirecting route.
        EXPECT_EQ(requests[0].path, route(c.qid) + "?dataEnv=8&locale=0");
        EXPECT_EQ(requests[0].headers.value("User-Agent", ""),
                  "WayloftHK/1.0 (private QA; +wowhead fair-use single-page fetch)");
    }

    const TooltipFetch answered = fetch_tooltip(1, options);
    ASSERT_TRUE(answered.payload);
    const TooltipFields fields = tooltip_fields(*answered.payload);
    EXPECT_EQ(fields.min_level, 10);
    EXPECT_EQ(fields.objectives, (std::vector<std::string>{"Kill 5 boars & wolves"}));

    // The 6 MiB answer was cut at the cap and parsed, not refused.
    const PageFetch big = fetch_page(server.url(route(10)), options);
    ASSERT_TRUE(big.body);
    // Of 6291456 bytes, 4194304 are kept.
    EXPECT_EQ(big.body->size(), 4u * 1024 * 1024);
}

TEST(TooltipFetch, ClosedPortGivesTheSystemErrorNumber) {
    const HttpsClient client;
    TooltipFetchOptions options;
    options.base = "https://127.0.0.1:" + std::to_string(closed_port());
    options.client = &client;
    // 111 is ECONNREFUSED on Linux, so this expectation is tied to that platform.
    EXPECT_EQ(fetch_tooltip(1, options).reason, "net_111");
    // A plain http address gives net_err, with no system number in it.
    EXPECT_EQ(fetch_page("http://127.0.0.1/", options).reason, "net_err");
}

TEST(TooltipFetch, AddressOfOneQuest) {
    EXPECT_EQ(tooltip_url(42), "https://nether.wowhead.com/tooltip/quest/42?dataEnv=8&locale=0");
    // The slash at the end of the base does not turn into a double slash.
    EXPECT_EQ(tooltip_url(7, "https://127.0.0.1:9/"), "https://127.0.0.1:9/tooltip/quest/7?dataEnv=8&locale=0");
}
