// The metadata service's answer about the newest commit, as the network could
// hand it: only a bounded JSON list of commits with a 40-digit sha passes.
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/platform/https_client.hpp"

using namespace helmdeck;

namespace {

// Answers every GET with one fixed body.
class FixedAnswer : public HttpsClient {
public:
    explicit FixedAnswer(std::string body) : body_(std::move(body)) {}
    // Works without a network. The final address equals the requested one, so no redirect is seen,
    // and the status is always 200, which leaves the body as the only thing that can be refused.
    HttpsResponse get(const HttpsRequest& request) const override {
        HttpsResponse response;
        response.final_url = request.url;
        response.status = 200;
        response.body = body_;
        return response;
    }

private:
    std::string body_;
};

// Puts both outcomes into one text: "ok:" and the sha, or the message of the ValueError. Other
// exception types are not caught and fail the test.
std::string outcome(const std::string& body) {
    const FixedAnswer client(body);
    FetchContext context;
    context.client = &client;
    try {
        return "ok:" + latest_commit(context, "owner/repo").sha;
    } catch (const ValueError& e) {
        return e.what();
    }
}

}  // namespace

TEST(CommitAnswer, OnlyABoundedListOfCommitsPasses) {
    const std::string sha(40, 'a');
    // The nested brackets are well-formed JSON, so they have to be refused for their depth,
    // without exhausting the stack. The NULs are appended as a std::string with an explicit
    // length, because a plain literal would end at the first one.
    const struct {
        const char* what;
        std::string body;
        std::string expected;
    } cases[] = {
        {"a commit", R"([{"sha": ")" + sha + R"("}])", "ok:" + sha},
        {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']'),
         "commit list of owner/repo is not a JSON list"},
        {"a list followed by NULs", R"([{"sha": ")" + sha + R"("}])" + std::string(4, '\0'),
         "commit list of owner/repo is not a JSON list"},
        {"an integer past 64 bits", R"([{"sha": ")" + sha + R"(", "n": 99999999999999999999999}])",
         "commit list of owner/repo is not a JSON list"},
        {"an object", R"({"sha": ")" + sha + R"("})", "commit list of owner/repo is not a JSON list"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.body), c.expected) << c.what;
}
