// From outside: hk-probe's prepare run over a demo world with 250 review
// quests and the loopback server in the tooltip service's place.
#include <gtest/gtest.h>

#include <set>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/https_server.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::Json;

namespace {

// 414 new quests over the demo repository give 250 review candidates.
constexpr int NEW_QUESTS = 414;

// The fields build on each other: dir must be declared before repo and ws, because members are
// initialised in declaration order and both paths are made from it.
struct World {
    ScratchDir dir;
    fs::path repo = dir / "repo";
    fs::path ws = dir / "ws";

    World() {
        // The repository comes first, since the provider snapshots are generated against it. These
        // are EXPECT checks because gtest's fatal ASSERT macros cannot be used in a constructor,
        // so a failed generation shows up again in the tests' own counts.
        EXPECT_EQ(run_program("fixturegen", {"repo", repo.string(), "--provider-endpoints", "3"}).exit_code, 0);
        EXPECT_EQ(run_program("fixturegen", {"providers", ws.string(), "--repo", repo.string(), "--new",
                                             std::to_string(NEW_QUESTS)})
                      .exit_code,
                  0);
    }

    // Runs one prepare pass over the same workspace, so whatever an earlier pass left in staging
    // is there for the next. Output that is not JSON becomes a discarded value instead of an
    // exception, and the checks on it then fail.
    Json run(std::vector<std::string> extra) const {
        std::vector<std::string> args = {"prepare", "run", "--workspace", ws.string(), "--repo", repo.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = run_probe(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return Json::parse(r.out, nullptr, false);
    }
    // Points the pass at the loopback server and its certificate authority. The sleep of 0 keeps a
    // pass of 200 requests from waiting between them.
    Json fetching(const LoopbackHttpsServer& server) const {
        return run({"--fetch-tooltips", "--tooltip-base", server.origin(), "--ca", server.ca_file().string(),
                    "--tooltip-sleep", "0"});
    }
    // Keeps the order of the candidates file, because the first pass is checked request by request
    // against it. It needs a pass that has already written staging.
    std::vector<long long> review_ids() const {
        const Json doc = Json::parse(helmdeck::read_file(ws / "staging" / "prepare_candidates.json"));
        std::vector<long long> out;
        for (const Json& c : doc["review"]) out.push_back(c["qid"].get<long long>());
        return out;
    }
};

// The logged path includes the query, while the server's routes below are keyed by the part before
// it.
std::string tooltip_path(long long qid) { return "/tooltip/quest/" + std::to_string(qid) + "?dataEnv=8&locale=0"; }

}  // namespace

TEST(PrepareProbe, ManualPassesAskTheCapThenTheRestAndRefusalsAreCachedOnly) {
    World w;
    const Json plain = w.run({});
    // Fatal, as the code below indexes review up to 249.
    ASSERT_EQ(plain["review"], 250);
    EXPECT_EQ(plain["staging"], (w.ws / "staging").string());
    const std::vector<long long> review = w.review_ids();
    ASSERT_EQ(review.size(), 250u);

    // The body is JSON carried as a string, hence the dump of the inner object.
    const Json answer = {{"body", Json{{"name", "Demo tooltip"}, {"tooltip", "Requires level 10"}}.dump()}};
    LoopbackHttpsServer server(w.dir / "server",
                               {{"default", answer},
                                {"routes",
                                 {{"/tooltip/quest/" + std::to_string(review[0]), {{"status", 404}, {"body", "gone"}}},
                                  {"/tooltip/quest/" + std::to_string(review[1]), {{"status", 202}, {"body", "wait"}}},
                                  {"/tooltip/quest/" + std::to_string(review[2]), {{"status", 500}, {"body", "oops"}}}}}});

    // A pass without the flag asks nothing.
    EXPECT_TRUE(server.requests().empty());

    // First manual pass: the cap of 200, in review order, with the agent's name.
    const Json first = w.fetching(server);
    // A copy of the log, so it stays whole when the log is cleared for the next pass.
    const auto asked = server.requests();
    ASSERT_EQ(asked.size(), 200u);
    for (std::size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(asked[i].path, tooltip_path(review[i]));
    EXPECT_EQ(asked[0].headers.value("User-Agent", ""), "WayloftHK/1.0 (private QA; +wowhead fair-use single-page fetch)");
    // Only the 404 says that a quest does not exist; the 202 and the 500 lead to no INVALID
    // advice.
    EXPECT_EQ(first["advisoryVerdicts"]["INVALID"], 1);
    const Json verdicts = Json::parse(helmdeck::read_file(w.ws / "staging" / "review_verdicts.json"));
    const Json& removed = verdicts["byQid"][std::to_string(review[0])];
    EXPECT_EQ(removed["verdict"], "INVALID");
    EXPECT_EQ(removed["proposals"][0]["action"], "REMOVE");
    const Json cache = Json::parse(helmdeck::read_file(w.ws / "staging" / "tooltip_cache.json"));
    EXPECT_EQ(cache["byQid"][std::to_string(review[0])]["http"], 404);
    EXPECT_FALSE(cache["byQid"].contains(std::to_string(review[1])));
    EXPECT_FALSE(cache["byQid"].contains(std::to_string(review[2])));
    // 200 asked, less the 202 and the 500; the 404 is a final answer and is counted.
    EXPECT_EQ(cache["byQid"].size(), 198u);

    // Second: the 50 never asked, and the 202 and the 500 once more.
    server.clear_log();
    w.fetching(server);
    // A multiset ignores the order but keeps duplicates, so a quest asked twice in one pass would
    // fail the comparison. 50 new paths and 2 repeated ones make 52.
    std::multiset<std::string> second;
    for (const auto& r : server.requests()) second.insert(r.path);
    std::multiset<std::string> expected = {tooltip_path(review[1]), tooltip_path(review[2])};
    for (std::size_t i = 200; i < 250; ++i) expected.insert(tooltip_path(review[i]));
    EXPECT_EQ(second, expected);

    // An automatic-like pass without the flag asks nothing, and the advice stays.
    server.clear_log();
    // The INVALID count comes from what the earlier passes left behind, since this one fetches
    // nothing. With --no-artifacts the summary has no staging key at all.
    const Json quiet = w.run({"--no-artifacts"});
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(quiet.contains("staging"));
    EXPECT_EQ(quiet["advisoryVerdicts"]["INVALID"], 1);
}

// The server drops each connection, so no request gets an HTTP status. The pass gives up after 5
// of a possible 200 attempts, yet still exits with 0 and reports its 250 review rows.
TEST(PrepareProbe, ADeadServiceEndsTheRefreshAfterFiveAttempts) {
    World w;
    LoopbackHttpsServer server(w.dir / "server", {{"default", {{"drop", true}}}});
    const Json summary = w.fetching(server);
    EXPECT_EQ(summary["review"], 250);
    EXPECT_EQ(server.requests().size(), 5u);
    // Nothing answered, nothing cached: the next manual pass asks them all again.
    const Json cache = Json::parse(helmdeck::read_file(w.ws / "staging" / "tooltip_cache.json"));
    // The cache file is written even so, with byQid as an empty object rather than null or absent.
    EXPECT_EQ(cache["byQid"], Json::object());
}
