/*
 * Drives the command-line probe as a separate process through profile, route and share commands.
 * Each step feeds the next: the profile id goes into the route, the route id into the encoder, and
 * the printed code into the decoder's standard input. The steps share one workspace folder, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::Json;

// From outside: a profile, a route of it, its share code, and the code
// decoded back; a damaged code fails with its refusal code.
TEST(ProbeShare, ProfileRouteEncodeDecode) {
    const ScratchDir scratch;
    const fs::path& dir = scratch.path();
    const std::string ws = dir.string();

    // The padded name and lower-case race check that input is normalised. The faction is not
    // passed and must follow from the race.
    auto r = run_probe({"profile", "add", "--workspace", ws, "--name", " Main ", "--race", "troll", "--class", "shaman",
                        "--start", "10", "--end", "20", "--playstyle", "group"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json profile = Json::parse(r.out);
    EXPECT_EQ(profile["name"], "Main");
    EXPECT_EQ(profile["faction"], "Horde");
    EXPECT_EQ(profile["playstyle"], "GROUP");

    // The list holds 844 twice. The repeat is dropped and the first position kept, leaving 844,
    // 845, 871.
    r = run_probe({"route", "new", "--workspace", ws, "--profile", profile["profileId"], "--name", "Barrens",
                   "--quests", "844,845,844,871"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json route = Json::parse(r.out);
    EXPECT_EQ(route["levelStart"], 10);
    EXPECT_EQ(route["quests"].size(), 3u);
    // Reads the stored file directly, which shows that the route was saved and not merely printed.
    EXPECT_EQ(Json::parse(helmdeck::read_file(dir / "state/personal_routes.json"))["routes"][route["routeId"].get<std::string>()]["name"],
              "Barrens");

    r = run_probe({"share", "encode", "--workspace", ws, "--route", route["routeId"]});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(r.out.starts_with("WLR1:"));

    r = run_probe({"share", "decode"}, r.out);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json payload = Json::parse(r.out);
    EXPECT_EQ(payload["route"]["quests"], Json::parse("[844,845,871]"));
    EXPECT_EQ(payload["profile"]["race"], "TROLL");
    // The decoder prints canonical JSON and one line break, so parsing and writing it again must
    // give the same bytes.
    EXPECT_EQ(r.out, helmdeck::canonical_json(payload) + "\n");

    // The quest id changes but the old checksum stays, so the file text parses and then fails on
    // the checksum.
    Json broken = payload;
    broken["route"]["quests"][0] = 1;
    r = run_probe({"share", "decode"}, broken.dump(2));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "ShareError: ERR_CHECKSUM\n");

    // An unknown profile id ends with exit code 1 and a KeyError naming the id.
    r = run_probe({"route", "new", "--workspace", ws, "--profile", "P-NONE", "--name", "x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "KeyError: P-NONE\n");
}

// Standard input far beyond the largest share input is refused without
// being read to its end.
TEST(ProbeShare, DecodeRefusesOversizedInput) {
    const auto r = run_probe({"share", "decode"}, std::string(8'000'000, 'A'));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "ShareError: ERR_TOO_LARGE\n");
}
