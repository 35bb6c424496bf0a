// The verification pass over a small world on disk: the four files, the
// report's form, the gates' arithmetic and the manifest difference.

#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/verification/verification_pass.hpp"
#include "verification_world.hpp"

namespace helmdeck::verification {
namespace {

using testing::endpoint;
using testing::kNpcKeys;
using testing::kQuestKeys;
using testing::quest_record;
using testing::small_game;

// By the key positions, Alpha starts and ends at NPC 10, while Delta starts there, has no finisher
// and names 10 as an objective. Quest 900 is not in the catalogue, so it reaches the verdicts
// through this evidence alone.
const std::string kQuestFile = std::string(kQuestKeys) +
                               "[1] = {\"Alpha\",{{10}},{{10}},8,10,nil,nil,nil,9415},\n"
                               "[4] = {\"Delta\",{{10}},nil,10,12,{{{10}}},nil,nil,9415},\n"
                               "[900] = {\"Stray\",nil,nil,1,1},\n";
// The spawn 50,50 in area 9415 becomes 0.5,0.5 on map 1415, the place of Alpha's canonical
// endpoints.
const std::string kNpcFile = std::string(kNpcKeys) + "[10] = {\"Herald\",{[9415]={{50,50}}}},\n";
// The position 50.2,50.1 differs slightly from the Herald's 50,50. The two sources must still
// count as agreeing on Delta's start.
const std::string kBuildsFile =
    "QuestData = {\n  { id = 4, title = \"Delta\", slug = \"d\", level = 12, req = 10, side = \"Both\", startAt = { "
    "zone = \"Demo Vale\", x = 50.2, y = 50.1 } },\n}\n";

// Each quest stands for one outcome: Alpha is eligible with both endpoints, Beta is excluded
// because level 61 is above 60, Gamma has no source that mentions it, and Delta is eligible but
// has no canonical endpoint.
std::shared_ptr<GameDataSnapshot> world_game() {
    auto game = small_game();
    game->catalog[1] = quest_record(1, "Alpha", 10, 8);
    game->catalog[2] = quest_record(2, "Beta", 61, 60);
    game->catalog[3] = quest_record(3, "Gamma", 5, 3);
    game->catalog[4] = quest_record(4, "Delta", 12, 10);
    // The families decide the category together with the evidence: this pickup ends up
    // corroborated, while the turn-in below, at the same NPC and place, ends up game confirmed.
    game->endpoints[1].pickup = endpoint(1415, 0.5, 0.5, "NPC:10", {"QUESTIEDB_ZOZEZOD", "ATT"});
    game->endpoints[1].turnin = endpoint(1415, 0.5, 0.5, "NPC:10", {"WORLDB_PRIOR"});
    return game;
}

struct World {
    ScratchDir dir;
    VerificationInputs inputs;
    // The cache layout is provider, revision, file, and the directory names rev1 and rev2 are what
    // the report prints as revisions. Two further providers get no directory, so they show up as
    // missing.
    World() {
        write_file_atomic(dir.path() / "online_cache/questiedb_zozezod/rev1/zozezodQuestDB.lua", kQuestFile);
        write_file_atomic(dir.path() / "online_cache/questiedb_zozezod/rev1/zozezodNpcDB.lua", kNpcFile);
        write_file_atomic(dir.path() / "online_cache/wowforever_builds/rev2/QuestData.lua", kBuildsFile);
        // The sync document is deliberately not valid JSON, and the pass has to finish all the
        // same.
        write_file_atomic(dir.path() / "staging" / SYNC_DOCUMENT, "{not json");
        inputs.game = world_game();
        inputs.staging = dir.path() / "staging";
        inputs.workspace = dir.path();
        inputs.cache_root = dir.path() / "online_cache";
        // A fixed clock makes the time stamp predictable, which the exact comparisons of the
        // report and the Markdown need.
        inputs.clock = [] {
            stamps::TimePoint t;
            stamps::parse_iso("2026-12-01T10:00:00+00:00", t);
            return t;
        };
    }
};

TEST(VerificationPass, WritesTheFourFilesOfAFailingRefresh) {
    World w;
    // An exception from the refresh must not end the pass: its text becomes the detail, and the
    // verification goes on with the cached files.
    w.inputs.refresh = []() -> std::optional<std::string> { throw std::runtime_error("network is unreachable"); };
    const VerificationRun run = run_pass(w.inputs);
    const VerificationReport& r = run.report;

    EXPECT_TRUE(r.onlineRefresh.attempted);
    EXPECT_EQ(r.onlineRefresh.ok, false);
    EXPECT_EQ(r.onlineRefresh.detail, "network is unreachable");
    EXPECT_EQ(r.buckets.eligible, (std::vector<std::int64_t>{1, 4}));
    ASSERT_EQ(r.verdicts.size(), 5u);  // the catalogue and the stray quest of the evidence
    EXPECT_EQ(r.verdicts.at(900).gate.missing, "canonical");
    EXPECT_EQ(r.verdicts.at(1).start.category, "INDEPENDENT_SOURCE_CORROBORATED");
    EXPECT_EQ(r.verdicts.at(1).end.category, "GAME_CONFIRMED");
    EXPECT_EQ(r.verdicts.at(4).gate.category, "INDEPENDENT_SOURCE_CORROBORATED");
    // Only Delta's start is proposed: the game data lacks it and two families agree on it. Alpha's
    // start is already there, and no source gives an end for Delta.
    ASSERT_EQ(r.staged.size(), 1u);
    EXPECT_EQ(r.staged[0].qid, 4);
    EXPECT_EQ(r.staged[0].field, "start");
    EXPECT_EQ(r.staged[0].proposed.entity, "NPC:10");
    EXPECT_EQ(r.staged[0].supportFamilies, (std::vector<std::string>{"builds", "questie"}));
    ASSERT_EQ(r.gapQueue.size(), 2u);
    // The second entry is Delta: its gate is corroborated and so not listed, while the other three
    // fields are unverified.
    EXPECT_EQ(r.gapQueue[1].missingFields, (std::vector<std::string>{"start", "objectives", "end"}));
    EXPECT_EQ(r.gapQueue[1].providersMissing, (std::vector<std::string>{"everythingquests", "markers"}));

    const OrderedJson report = OrderedJson::parse(read_file(w.inputs.staging / REPORT_FILE));
    // Parsing into an ordered document keeps the keys as written, so this checks their order in
    // the file too.
    std::vector<std::string> keys;
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"generated", "goalPercent", "status", "releaseGatePassed", "onlineRefresh",
                                              "sources", "denominator", "gates", "counts", "gapQueueSize", "gapQueue",
                                              "verdicts", "stagedMerge", "notes"}));
    std::vector<std::string> counts;
    for (const auto& [key, value] : report["counts"].items()) counts.push_back(key + "=" + value.dump());
    // The counts cover all five verdicts, not only the eligible quests, so each field adds up to
    // five: the gate has 1 + 3 + 1, for example.
    EXPECT_EQ(counts, (std::vector<std::string>{
                          "end:GAME_CONFIRMED=1", "end:MISSING=4", "gate:INDEPENDENT_SOURCE_CORROBORATED=1",
                          "gate:MISSING=3", "gate:SINGLE_SOURCE_CANDIDATE=1", "objectives:MISSING=2",
                          "objectives:SINGLE_SOURCE_CANDIDATE=3", "start:INDEPENDENT_SOURCE_CORROBORATED=1", "start:MISSING=4"}));
    EXPECT_EQ(report["notes"].size(), 4u);
    EXPECT_EQ(report["notes"][1], REPORT_NOTES[1]);
    EXPECT_EQ(report["generated"], "2026-12-01T10:00:00+00:00");
    // The buckets add up to the four catalogue quests, 2 + 1 + 0 + 1. The stray quest 900 has a
    // verdict but is not part of the denominator.
    EXPECT_EQ(report["denominator"].dump(),
              R"({"eligible":2,"excluded":1,"gated":0,"unknownEligibility":1,"excludedQids":[{"qid":2,"reason":"level>60"}],)"
              R"("unknownEligibilityQids":[{"qid":3,"reason":"no source confirms availability"}]})");
    // The start of the raw text pins what parsing would hide: an indent of one space, and 99.0
    // written with its decimal. The sources file further down is indented by two.
    EXPECT_TRUE(read_file(w.inputs.staging / REPORT_FILE).starts_with("{\n \"generated\": \"2026-12-01T10:00:00+00:00\",\n \"goalPercent\": 99.0,"));
    const OrderedJson staged = OrderedJson::parse(read_file(w.inputs.staging / STAGED_FILE));
    EXPECT_EQ(staged["proposals"].size(), 1u);
    const std::string sources = read_file(w.inputs.staging / SOURCES_FILE);
    EXPECT_TRUE(sources.starts_with("{\n  \"questiedb\": {\n    \"revision\": \"rev1\","));

    const std::string md = read_file(w.inputs.staging / MARKDOWN_FILE);
    // Each percentage is over the two eligible quests. Delta passes the gate row and Alpha the
    // start and end rows, so no quest is complete and the last row is 0. File hashes are cut to
    // twelve characters and computed from the same constants that were written to disk.
    const std::string expected =
        "# HK28 — 99% field-level verification coverage\n"
        "\n"
        "Generated: 2026-12-01T10:00:00+00:00  ·  status: **NOT_VERIFIED**  ·  release gate: **False**\n"
        "\n"
        "## Gates (99% target)\n"
        "\n"
        "| gate | verified | denominator | % | status |\n"
        "|---|---|---|---|---|\n"
        "| Quest ID + gate | 1 | 2 | 50.00% | FAIL |\n"
        "| START entity + exact map location | 1 | 2 | 50.00% | FAIL |\n"
        "| Actionable objectives (pin or verified non-spatial) | 0 | 2 | 0.00% | FAIL |\n"
        "| END entity + exact map location | 1 | 2 | 50.00% | FAIL |\n"
        "| Complete navigable quest | 0 | 2 | 0.00% | FAIL |\n"
        "\n"
        "## Denominator\n"
        "\n"
        "- eligible: **2**\n"
        "- excluded/disabled: 1\n"
        "- gated (prereq/faction/race-class): 0\n"
        "- unknown eligibility: 1\n"
        "\n"
        "## Sources (pinned)\n"
        "\n"
        "- `everythingquests` rev `—` — no cached files\n"
        "- `markers` rev `—` — no cached files\n"
        "- `questiedb` rev `rev1` — quest:" + sha256_hex(kQuestFile).substr(0, 12) + ", npc:" + sha256_hex(kNpcFile).substr(0, 12) + "\n"
        "- `wowforever_builds` rev `rev2` — questdata:" + sha256_hex(kBuildsFile).substr(0, 12) + "\n"
        "\n"
        "Gap queue: **2** quests — full detail in `coverage_99.json` (`gapQueue` + per-field `verdicts`).\n"
        "\n"
        "Honesty notes:\n"
        "- " + std::string(REPORT_NOTES[0]) + "\n- " + REPORT_NOTES[1] + "\n- " + REPORT_NOTES[2] + "\n- " + REPORT_NOTES[3] + "\n";
    EXPECT_EQ(md, expected);
}

TEST(VerificationPass, RefreshDetailAndAbsentRefresh) {
    World w;
    // A refresh that returns no text still counts as done and gets a default detail, while a
    // returned text is passed through unchanged.
    w.inputs.refresh = []() -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(run(w.inputs).onlineRefresh.detail, "done");
    w.inputs.refresh = []() -> std::optional<std::string> { return "4 providers"; };
    EXPECT_EQ(run(w.inputs).onlineRefresh.detail, "4 providers");
    // An empty function means that no refresh was asked for, which is reported differently from
    // one that failed.
    w.inputs.refresh = {};
    const VerificationReport r = run(w.inputs);
    EXPECT_FALSE(r.onlineRefresh.attempted);
    EXPECT_FALSE(r.onlineRefresh.ok);
}

TEST(VerificationPass, EmptyDenominatorFailsEveryGate) {
    ScratchDir dir;
    VerificationInputs inputs;
    // The small game has zones but no quests, and the cache directory does not exist, so every
    // gate is scored as 0 of 0. That must give 0.0 and FAIL, neither a division by zero nor a pass
    // for having nothing left to verify.
    inputs.game = small_game();
    inputs.staging = dir.path() / "staging";
    inputs.cache_root = dir.path() / "none";
    const VerificationReport r = run(inputs);
    EXPECT_EQ(r.status, "NOT_VERIFIED");
    ASSERT_EQ(r.gates.size(), 5u);
    for (const auto& [name, gate] : r.gates) {
        EXPECT_EQ(gate.status, "FAIL") << name;
        EXPECT_EQ(gate.percent, 0.0) << name;
        EXPECT_EQ(gate.denominator, 0) << name;
    }
    // The report files are still written, into a staging directory that the test did not create.
    EXPECT_TRUE(std::filesystem::is_regular_file(inputs.staging / MARKDOWN_FILE));
}

TEST(VerificationPass, GateArithmetic) {
    struct Case {
        std::int64_t verified, denominator;
        double percent;
        const char* status;
    };
    // Percentages are rounded to two decimals, and 99.0 itself passes. The value for 1 of 800 is
    // exactly 0.125, and the tie goes to the even digit, 0.12, where rounding half up would give
    // 0.13.
    const Case cases[] = {
        {99, 100, 99.0, "PASS"},    {95, 96, 98.96, "FAIL"}, {2, 3, 66.67, "FAIL"}, {1, 800, 0.12, "FAIL"},
        {0, 0, 0.0, "FAIL"},        {198, 200, 99.0, "PASS"}, {5, 5, 100.0, "PASS"},
    };
    for (const Case& c : cases) {
        const GateScore s = score_gate(c.verified, c.denominator, 0);
        // Exact equality on doubles is meant: the rounded score has to be the same value as the
        // two-decimal literal.
        EXPECT_EQ(s.percent, c.percent) << c.verified << "/" << c.denominator;
        EXPECT_EQ(s.status, c.status) << c.verified << "/" << c.denominator;
    }
    EXPECT_EQ(thousands(1234567), "1,234,567");
    EXPECT_EQ(thousands(999), "999");
}

TEST(VerificationPass, ManifestDifference) {
    const SourceManifest next = {{"questiedb", {"rev2", {{"quest", "aa"}, {"npc", "bb"}}}}, {"markers", {std::nullopt, {}}}};
    // With no earlier manifest, each revision and file counts as changed, even the revision of
    // markers, which has no value. The names come out sorted.
    EXPECT_EQ(diff_manifest(std::nullopt, next).changed,
              (std::vector<std::string>{"markers:revision", "questiedb:npc", "questiedb:quest", "questiedb:revision"}));
    // Only npc differs in its hash. The item file exists just in the old manifest, and a file that
    // has gone is not reported as a change.
    const SourceManifest old = {{"questiedb", {"rev2", {{"quest", "aa"}, {"npc", "00"}, {"item", "cc"}}}}, {"markers", {std::nullopt, {}}}};
    EXPECT_EQ(diff_manifest(old, next).changed, (std::vector<std::string>{"questiedb:npc"}));
    EXPECT_TRUE(diff_manifest(next, next).unchanged);
}

}  // namespace
}  // namespace helmdeck::verification
