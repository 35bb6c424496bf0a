/*
 * Checks which addresses reach xdg-open and how a user id is chosen. A recording runner replaces
 * real process starts, and lambdas replace the login name and the environment. Only the last
 * identity check uses the real defaults, so it can ask for no more than a non-empty result.
 */
#include <gtest/gtest.h>

#include "helmdeck/platform/browser.hpp"
#include "helmdeck/platform/identity.hpp"

namespace {

class RecordingRunner : public helmdeck::ProcessRunner {
public:
    std::vector<helmdeck::ProcessRequest> detached;
    bool fail = false;
    helmdeck::ProcessResult run(const helmdeck::ProcessRequest&) override { return {}; }
    void spawn_detached(const helmdeck::ProcessRequest& r) override {
        // Throws before recording, so a failed start leaves no entry in detached.
        if (fail) throw helmdeck::ProcessError("cannot start");
        detached.push_back(r);
    }
};

helmdeck::EnvLookup env_with(std::optional<std::string> username) {
    // The name is captured by value, so the lookup stays valid after env_with returns.
    return [username](const std::string& name) -> std::optional<std::string> {
        if (name == "USERNAME") return username;
        return std::nullopt;
    };
}

}  // namespace

TEST(Browser, OpensWebAddressesThroughXdgOpenOnly) {
    RecordingRunner runner;
    helmdeck::XdgBrowserOpener opener(runner, "/usr/bin/xdg-open");
    // The scheme is matched without regard to case. A leading dash would be read by xdg-open as an
    // option.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.wowhead.com/quest=123?x=a&b=c", true},
        {"HTTP://example.org/", true},
        {"file:///tmp/report.html", true},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"https://example.org/\nsecond", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(opener.open(url), ok) << url;
    // Three rows are accepted, so the refused ones never reached the runner.
    ASSERT_EQ(runner.detached.size(), 3u);
    EXPECT_EQ(runner.detached[0].program, "/usr/bin/xdg-open");
    EXPECT_EQ(runner.detached[0].args, std::vector<std::string>{"https://www.wowhead.com/quest=123?x=a&b=c"});
    runner.fail = true;
    // The runner's ProcessError comes back as false.
    EXPECT_FALSE(opener.open("https://example.org/"));
}

TEST(Identity, LoginNameThenUsernameThenUser) {
    using helmdeck::user_id;
    const auto login = [](std::optional<std::string> v) { return [v] { return v; }; };
    EXPECT_EQ(user_id(login("ada"), env_with("bob")), "ada");
    // An empty login name goes straight to "user"; USERNAME is asked only when there is no login
    // name.
    EXPECT_EQ(user_id(login(""), env_with("bob")), "user");
    EXPECT_EQ(user_id(login(std::nullopt), env_with("bob")), "bob");
    EXPECT_EQ(user_id(login(std::nullopt), env_with("")), "user");
    EXPECT_EQ(user_id(login(std::nullopt), env_with(std::nullopt)), "user");
    EXPECT_FALSE(user_id().empty());
}
