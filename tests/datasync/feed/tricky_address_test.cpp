// Addresses spelled to make two readers see two hosts. The feed's checks and
// the transfer read one parsed address, so for each address the host the
// allow-list judged is the host the request went to (the Host header the
// loopback server received), and a refused address reaches no server.
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/datasync/feed/feed_urls.hpp"
#include "helmdeck/datasync/feed/https_fetch.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

namespace {

// "{port}" in the pattern replaced by the server's port.
std::string with_port(std::string pattern, int port) {
    const auto at = pattern.find("{port}");
    if (at != std::string::npos) pattern.replace(at, 6, std::to_string(port));
    return pattern;
}

// The host of a Host header, lower-cased, without its port.
std::string header_host(std::string value) {
    for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto colon = value.rfind(':');
    return colon == std::string::npos ? value : value.substr(0, colon);
}

}  // namespace

TEST(FeedTrickyAddresses, TheHostJudgedIsTheHostFetched) {
    ScratchDir dir;
    LoopbackHttpsServer server{dir / "feed"};
    server.set_script({{"default", {{"body", "served"}}}});
    const helmdeck::HttpsClient client{server.trust_anchor()};
    helmdeck::FetchOptions options;
    options.timeout = 10;
    options.allowed_hosts = helmdeck::HostSet{"127.0.0.1", "localhost"};

    const struct {
        const char* address;
        const char* expected;  // "ok" or the refusal code
        const char* path;      // for an accepted one: the path the server received
    } cases[] = {
        {"https://127.0.0.1:{port}/m.json", "ok", "/m.json"},
        // Mixed case in scheme and host.
        {"HTTPS://LocalHost:{port}/m.json", "ok", "/m.json"},
        // A numeric form is read as the address it names, and judged as that.
        {"https://0x7f.1:{port}/m.json", "ok", "/m.json"},
        // Dot segments go before the request; encoded dots stay in the path.
        {"https://127.0.0.1:{port}/db/../m.json", "ok", "/m.json"},
        {"https://127.0.0.1:{port}/db/%2E%2E/m.json", "ok", "/db/%2E%2E/m.json"},
        // An "@" after the authority is no user info.
        {"https://127.0.0.1:{port}/?@evil.example/", "ok", "/?@evil.example/"},
        {"https://127.0.0.1:{port}#@evil.example/", "ok", "/"},
        // User info, also spelled to hide the real host behind a backslash.
        {"https://user@127.0.0.1:{port}/m.json", "ERR_URL_USERINFO", nullptr},
        {"https://:secret@127.0.0.1:{port}/m.json", "ERR_URL_USERINFO", nullptr},
        {"https://@127.0.0.1:{port}/m.json", "ERR_URL_USERINFO", nullptr},
        {"https://127.0.0.1:{port}\\@evil.example/m.json", "ERR_FILE_HOST", nullptr},
        {"https://127.0.0.1\\@evil.example:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://evil.example\\@127.0.0.1:{port}/m.json", "ERR_URL_USERINFO", nullptr},
        {"https://127.0.0.1:{port}%2F@evil.example/m.json", "ERR_FILE_HOST", nullptr},
        {"https://evil.example#@127.0.0.1:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://127.0.0.1:{port}\\m.json", "ERR_FILE_HOST", nullptr},
        // Percent-encoded dots in the host.
        {"https://127.0.0.1%2Eevil.example:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://127%2E0%2E0%2E1:{port}/m.json", "ERR_URL_HOST", nullptr},
        {"https://local%68ost:{port}/m.json", "ERR_URL_HOST", nullptr},
        // Trailing dots name another host than the one allowed.
        {"https://127.0.0.1.:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://localhost.:{port}/m.json", "ERR_FILE_HOST", nullptr},
        // IPv6 literals: a mapped IPv4 address, a zone, an unclosed bracket.
        {"https://[::ffff:127.0.0.1]:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://[::1%25lo]:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://[127.0.0.1]:{port}/m.json", "ERR_FILE_HOST", nullptr},
        {"https://[::1:{port}/m.json", "ERR_FILE_HOST", nullptr},
        // Missing or extra slashes that one reader would forgive.
        {"https:///127.0.0.1:{port}/m.json", "ERR_URL_HOST", nullptr},
        {"https:/127.0.0.1:{port}/m.json", "ERR_URL_HOST", nullptr},
        {"https:127.0.0.1:{port}/m.json", "ERR_FILE_HOST", nullptr},
    };
    for (const auto& c : cases) {
        const std::string address = with_port(c.address, server.port());
        server.clear_log();
        std::string judged;
        std::string outcome = "ok";
        try {
            judged = helmdeck::parse_fetch_target(address, options.allowed_hosts).host();
            EXPECT_EQ(helmdeck::default_fetch(client, "UA", address, options), "served") << address;
        } catch (const helmdeck::UpdateError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.expected) << address;
        const auto requests = server.requests();
        if (outcome != "ok") {
            EXPECT_TRUE(requests.empty()) << address << ": a refused address was requested";
            continue;
        }
        ASSERT_EQ(requests.size(), 1u) << address;
        EXPECT_TRUE(options.allowed_hosts->count(judged)) << address;
        EXPECT_EQ(header_host(requests[0].headers.value("Host", "")), judged) << address;
        if (c.path) EXPECT_EQ(requests[0].path, c.path) << address;
    }
}
