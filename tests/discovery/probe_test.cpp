// From outside: hk-probe's eq and candidates commands over the hand-written
// snapshot and over the generated demo repository and provider snapshots.
#include <gtest/gtest.h>

#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

namespace {

// For commands that must succeed: a non-zero exit is reported together with the probe's error
// output. Cases that expect a refusal call run_probe directly and look at the exit code.
Json probe_json(const std::vector<std::string>& args) {
    const auto r = run_probe(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

}  // namespace

TEST(DiscoveryProbe, EqCommands) {
    // The flag changes only the kind in front of the colon; the id 4321 is the same either way.
    EXPECT_EQ(probe_json({"eq", "pin", "4321512009876"})["entity"], "NPC:4321");
    EXPECT_EQ(probe_json({"eq", "pin", "4321512009876", "--no-shift"})["entity"], "KIND5:4321");
    // The digits read from left to right as 10, 12, 1, 77 and 1024, with zeros padding the 77.
    EXPECT_EQ(probe_json({"eq", "gate", "1012100771024"}),
              Json::parse(R"({"requiredLevel":10,"questLevel":12,"specialFlags":1,"requiredRaces":77,"requiredClasses":1024})"));
    const Json snapshot = probe_json({"eq", "load", std::string(HELMDECK_FIXTURES_DIR) + "/discovery/eq"});
    EXPECT_EQ(snapshot["chain"]["100"], 300);
    EXPECT_EQ(snapshot["objectNames"]["2"], "Wanted Poster");
    // A sign, 2^64 (one more than an unsigned 64-bit number can hold) and a trailing letter are
    // each refused with exit code 2, not cut down to a usable number.
    for (const char* bad : {"-1", "18446744073709551616", "12x"}) EXPECT_EQ(run_probe({"eq", "pin", bad}).exit_code, 2) << bad;
}

// Takes the path from generated files to sorted candidates. The generator steps are fatal because
// everything after them reads what they wrote.
TEST(DiscoveryProbe, CandidatesOverTheDemoWorld) {
    ScratchDir dir;
    ASSERT_EQ(run_program("fixturegen", {"repo", (dir / "repo").string(), "--provider-endpoints", "3"}).exit_code, 0);
    const auto gen = run_program("fixturegen", {"providers", (dir / "ws").string(), "--repo", (dir / "repo").string(),
                                                "--new", "40"});
    ASSERT_EQ(gen.exit_code, 0) << gen.err;
    const Json manifest = Json::parse(gen.out);
    // The ids come from the generator's manifest, so the test does not depend on how new quests
    // are numbered. --routed takes them as one comma-separated argument.
    const std::string routed = std::to_string(manifest["newIds"][0].get<long long>()) + "," +
                               std::to_string(manifest["newIds"][1].get<long long>());
    const Json run = probe_json({"candidates", "build", "--workspace", (dir / "ws").string(), "--repo",
                                 (dir / "repo").string(), "--routed", routed});
    ASSERT_TRUE(run.is_object());
    EXPECT_EQ(run["totalNew"], 40);
    EXPECT_GT(run["totalScanned"].get<long long>(), 40);
    // The three buckets together account for all 40 new quests, so no row is lost or held twice
    // without another going missing.
    EXPECT_EQ(run["accepted"].size() + run["review"].size() + run["blocked"].size(), 40u);
    // Three families meet at the new quests' places: some become consensus;
    // the repository ships both sides of the first and third new quest.
    std::size_t consensus = 0, routed_rows = 0, shipped = 0;
    // Each comparison adds 0 or 1. consensus looks at the pickup side only, while shipped counts
    // sides, so a quest shipped on both adds 2.
    for (const char* bucket : {"accepted", "review", "blocked"})
        for (const Json& c : run[bucket]) {
            consensus += c["pickup"]["status"] == "CONSENSUS";
            routed_rows += c["alreadyRouted"].get<bool>();
            shipped += (c["pickup"]["status"] == "SHIPPED") + (c["turnin"]["status"] == "SHIPPED");
        }
    EXPECT_GT(consensus, 0u);
    EXPECT_EQ(routed_rows, 2u);
    EXPECT_EQ(shipped, 5u);
    // One bad id refuses the whole list; the valid 1 before it is not used on its own.
    EXPECT_EQ(run_probe({"candidates", "build", "--workspace", (dir / "ws").string(), "--repo",
                         (dir / "repo").string(), "--routed", "1,x"})
                  .exit_code,
              2);
}
