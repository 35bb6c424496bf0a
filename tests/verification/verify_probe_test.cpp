// The verification from outside: hk-probe over the generated demo world and
// small files, as a test or a user checking the program would run it.

#include <gtest/gtest.h>

#include <regex>

#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {
namespace {

// Runs the real programs on a generated world, so it checks the form of the output and rough
// sizes, where the pass's own tests compare exact values.
TEST(VerifyProbe, RunOnTheGeneratedWorldWritesTheFourFiles) {
    ScratchDir dir;
    // The generator has to succeed first, since the workspace, repository and provider cache used
    // below all come from it.
    const auto gen = run_program("fixturegen", {"demo", (dir / "demo").string()});
    ASSERT_EQ(gen.exit_code, 0) << gen.err;
    const std::string workspace = (dir / "demo/workspace").string();
    const auto out = run_probe({"verify", "run", "--workspace", workspace, "--repo", (dir / "demo/repo").string(),
                                "--cache", (dir / "demo/provider_seed").string()});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    const Json printed = Json::parse(out.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : printed.items()) keys.push_back(key);
    // The probe prints a short summary with six keys; the full report is read from the staging
    // directory afterwards.
    EXPECT_EQ(keys.size(), 6u);
    EXPECT_GT(printed["denominator"].get<int>(), 1000);
    EXPECT_EQ(printed["gates"].size(), 5u);

    const auto staging = dir / "demo/workspace/staging";
    const OrderedJson report = OrderedJson::parse(read_file(staging / "coverage_99.json"));
    keys.clear();
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"generated", "goalPercent", "status", "releaseGatePassed", "onlineRefresh",
                                              "sources", "denominator", "gates", "counts", "gapQueueSize", "gapQueue",
                                              "verdicts", "stagedMerge", "notes"}));
    // Counts keys are "field:CATEGORY", sorted; the demo world holds every kind of source.
    const std::regex count_key("(gate|start|objectives|end):(GAME_CONFIRMED|INDEPENDENT_SOURCE_CORROBORATED|"
                               "SINGLE_SOURCE_CANDIDATE|CONFLICT|MISSING|NOT_APPLICABLE)");
    // Starting from the empty string lets the first key pass. The strict comparison then demands
    // ascending order and also rules out a repeated key.
    std::string previous;
    for (const auto& [key, value] : report["counts"].items()) {
        EXPECT_TRUE(std::regex_match(key, count_key)) << key;
        EXPECT_LT(previous, key);
        previous = key;
    }
    // The demo world has to produce both outcomes for starts, a contradiction and an agreement, so
    // neither path goes untested.
    EXPECT_TRUE(report["counts"].contains("start:CONFLICT")) << "the demo's moved spawns contradict their NPCs";
    EXPECT_TRUE(report["counts"].contains("start:INDEPENDENT_SOURCE_CORROBORATED"));
    EXPECT_EQ(report["notes"].size(), 4u);
    EXPECT_EQ(report["notes"][3], "WDB/builds presence confirms existence only; absence never contradicts (404/stale-cache honesty).");
    // Unlike a world with providers left out, here each of the four must have a pinned revision,
    // so a null revision fails.
    for (const char* provider : {"questiedb", "everythingquests", "markers", "wowforever_builds"})
        EXPECT_TRUE(report["sources"][provider]["revision"].is_string()) << provider;

    const std::string md = read_file(staging / "coverage_99.md");
    // The pattern has to match the whole document. A dot does not match a newline, so each ".*\n"
    // covers the rest of exactly one table row. The eligible count must have the form 1,234, which
    // fits the check above for more than 1000, and the final group demands exactly four notes.
    const std::regex md_form(
        "# HK28 — 99% field-level verification coverage\n\n"
        "Generated: [0-9T:.+-]+  ·  status: \\*\\*NOT_VERIFIED\\*\\*  ·  release gate: \\*\\*False\\*\\*\n\n"
        "## Gates \\(99% target\\)\n\n"
        "\\| gate \\| verified \\| denominator \\| % \\| status \\|\n\\|---\\|---\\|---\\|---\\|---\\|\n"
        "\\| Quest ID \\+ gate \\| [0-9,]+ \\| [0-9],[0-9]{3} \\| [0-9]+\\.[0-9]{2}% \\| FAIL \\|\n"
        "\\| START entity \\+ exact map location \\|.*\n"
        "\\| Actionable objectives \\(pin or verified non-spatial\\) \\|.*\n"
        "\\| END entity \\+ exact map location \\|.*\n"
        "\\| Complete navigable quest \\|.*\n\n"
        "## Denominator\n\n- eligible: \\*\\*[0-9],[0-9]{3}\\*\\*\n- excluded/disabled: [0-9,]+\n"
        "- gated \\(prereq/faction/race-class\\): [0-9,]+\n- unknown eligibility: [0-9,]+\n\n"
        "## Sources \\(pinned\\)\n\n"
        "- `everythingquests` rev `[0-9a-f]{12}` — available:[0-9a-f]{12}, turnin:[0-9a-f]{12}, sources:[0-9a-f]{12}\n"
        "- `markers` rev `[0-9a-f]{12}` — quests:[0-9a-f]{12}\n"
        "- `questiedb` rev `[0-9a-f]{12}` — quest:[0-9a-f]{12}, npc:[0-9a-f]{12}, item:[0-9a-f]{12}, object:[0-9a-f]{12}\n"
        "- `wowforever_builds` rev `[0-9a-f]{12}` — questdata:[0-9a-f]{12}\n\n"
        "Gap queue: \\*\\*[0-9,]+\\*\\* quests — full detail in `coverage_99.json` \\(`gapQueue` \\+ per-field `verdicts`\\)\\.\n\n"
        "Honesty notes:\n(- [^\n]+\n){4}");
    EXPECT_TRUE(std::regex_match(md, md_form)) << md;
    EXPECT_TRUE(OrderedJson::parse(read_file(staging / "coverage_99_staged.json")).contains("proposals"));
    // One entry for each of the four providers, as in the report.
    EXPECT_EQ(OrderedJson::parse(read_file(staging / "coverage_99_sources.json")).size(), 4u);
}

TEST(VerifyProbe, QuestieMapsAndTheFallbackStore) {
    ScratchDir dir;
    // The row puts 12 in two places, as the zone id of the spawn block and as the plain zoneID
    // cell, to show that each requested kind reads its own cell.
    write_file_atomic(dir / "npc.lua", "QuestieDB.npcKeys = { ['name'] = 1, ['spawns'] = 2, ['zoneID'] = 3 }\n"
                                       "[7] = {\"Seven\",{[12]={{1.5,-1}}},12},\n");
    const auto npcs = run_probe({"questie", "entities", (dir / "npc.lua").string(), "--decl", "npcKeys", "--field",
                                 "spawns=spawns", "--field", "zoneID=int"});
    ASSERT_EQ(npcs.exit_code, 0) << npcs.err;
    // The comparison covers the exact text: -1 prints as -1.0 because spawn coordinates are
    // floating-point, while zoneID stays an integer. The name appears without being requested.
    EXPECT_EQ(npcs.out, "{\"7\":{\"name\":\"Seven\",\"spawns\":{\"12\":[[1.5,-1.0]]},\"zoneID\":12}}\n");
    // An unknown field kind is a usage error with exit code 2, not a field that is quietly
    // ignored.
    EXPECT_EQ(run_probe({"questie", "entities", (dir / "npc.lua").string(), "--decl", "npcKeys", "--field", "x=float"}).exit_code, 2);
    write_file_atomic(dir / "quest.lua", "QuestieDB.questKeys = { ['name'] = 1 }\n[3] = {\"Three\"},\n");
    const auto quests = run_probe({"questie", "quests", (dir / "quest.lua").string()});
    ASSERT_EQ(quests.exit_code, 0) << quests.err;
    // The declaration has only the name, so objectives reads as nil and the quest counts as
    // completing by itself.
    EXPECT_EQ(Json::parse(quests.out)["3"]["autoComplete"], true);

    const std::string workspace = (dir / "ws").string();
    // One quest with a single pickup candidate and no turn-in, so that only the START role has
    // something to choose.
    write_file_atomic(dir / "ws/staging/quest_location_sync.json",
                      R"({"kind":"WAYLOFT_QUEST_LOCATION_SYNC","generatedUtc":"2026-12-01T10:00:00+00:00","byQid":{"9":{"qid":9,"pickup":{"status":"PROPOSED",)"
                      R"("candidates":[{"mapID":1415,"x":0.5,"y":0.5,"npc":4,"npcTrusted":true}]}}}})");
    const auto synced = run_probe({"fallback", "sync", "--workspace", workspace});
    ASSERT_EQ(synced.exit_code, 0) << synced.err;
    const Json sync = Json::parse(synced.out);
    EXPECT_EQ(sync["present"], true);
    // The pickup becomes the START role. The origin joins the document, the part and the
    // candidate's index, and it is the handle that the opt-in below has to repeat.
    EXPECT_EQ(sync["records"]["9"]["roles"]["START"]["candidates"][0]["origin"], "sync:pickup:0");
    // The command prints whether the choice was accepted, and the next check makes sure that it
    // also reached the store file in staging.
    const auto on = run_probe({"fallback", "optin", "--workspace", workspace, "--qid", "9", "--role", "START", "--origin", "sync:pickup:0"});
    EXPECT_EQ(on.out, "true\n") << on.err;
    EXPECT_NE(read_file(dir / "ws/staging/coord_fallback.json").find("\"optIn\": true"), std::string::npos);
    // The origin exists, but only under START. Asking for it under END is a valid request that
    // finds nothing, so it prints false.
    const auto none = run_probe({"fallback", "optin", "--workspace", workspace, "--qid", "9", "--role", "END", "--origin", "sync:pickup:0"});
    EXPECT_EQ(none.out, "false\n");
    // A role outside the known ones is refused with exit code 2, which sets a malformed request
    // apart from one without a match.
    EXPECT_EQ(run_probe({"fallback", "optin", "--workspace", workspace, "--qid", "9", "--role", "SIDE", "--origin", "x"}).exit_code, 2);
}

}  // namespace
}  // namespace helmdeck
