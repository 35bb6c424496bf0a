// hk-probe's providers commands and the providers generator, from outside.

#include <gtest/gtest.h>

#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::OrderedJson;

TEST(ProvidersProbe, AddPrintsTheFullIdAndARefusalItsCodes) {
    ScratchDir ws;
    const std::string description = R"({"title": "Mine", "parser": "generic_records", "trusted": true, "urls": {"q": "https://x.org/q.lua"}})";
    // The given id is lowercased and prefixed, so "Mine" is stored as custom_mine. Callers need
    // the printed form to refer to the provider later.
    const auto added = run_probe({"providers", "add", "--workspace", ws.path().string(), "--id", "Mine"}, description);
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(added.out, "custom_mine\n");
    // The blank title and the missing trust are both wrong, and both codes must come back in one
    // message, so checking may not stop at the first problem.
    const auto refused = run_probe({"providers", "add", "--workspace", ws.path().string(), "--id", "other"},
                                   R"({"title": " ", "parser": "generic_records", "trusted": false, "urls": {"q": "https://x.org/q"}})");
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "ValueError: ERR_TITLE,ERR_TRUST\n");
    // "mine" differs from the first id only in case and so folds to the same custom_mine.
    const auto duplicate = run_probe({"providers", "add", "--workspace", ws.path().string(), "--id", "mine"}, description);
    EXPECT_EQ(duplicate.err, "ValueError: ERR_DUPLICATE\n");
    // Reads the stored state in this process, not through the probe: the one successful add was
    // saved, and neither refused one left an entry.
    EXPECT_EQ(helmdeck::ProviderRegistry(ws / "state").custom_providers().size(), 1u);
}

TEST(ProvidersProbe, ParsePrintsRecordsOrTheRefusal) {
    ScratchDir dir;
    const auto file = dir.write("q.lua", "QuestieDB.questKeys = { ['name'] = 1 }\n[5] = {\"Five\"}\n");
    // Each input is passed as role=path, the role being the key under which the parser looks for
    // its text.
    const auto parsed = run_probe({"providers", "parse", "questiedb", "quest=" + file.string()});
    ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
    EXPECT_EQ(OrderedJson::parse(parsed.out), OrderedJson::parse(R"({"5": {"name": "Five"}})"));
    const auto empty = dir.write("e.lua", "nothing");
    const auto refused = run_probe({"providers", "parse", "everythingquests", "available=" + empty.string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "ValueError: EverythingQuests parse produced no quests\n");
    // The same file that everythingquests refuses is fine for markers, which prints an empty
    // object and exits with 0.
    const auto markers = run_probe({"providers", "parse", "markers", "quests=" + empty.string()});
    EXPECT_EQ(markers.exit_code, 0);
    EXPECT_EQ(markers.out, "{}\n");
    // An unknown parser name exits with 2, which sets it apart from the 1 of a parser that ran and
    // refused its input.
    EXPECT_EQ(run_probe({"providers", "parse", "nosuch", "a=" + empty.string()}).exit_code, 2);
}

TEST(ProvidersGenerator, SnapshotsHoldWhatTheGeneratorPromises) {
    ScratchDir dir;
    // The repo has to exist first, because the providers run below reads it through --repo.
    ASSERT_TRUE(run_program("fixturegen", {"repo", (dir / "repo").string()}).ok());
    const auto run = run_program("fixturegen", {"providers", (dir / "out").string(), "--repo", (dir / "repo").string(), "--new", "12"});
    ASSERT_TRUE(run.ok()) << run.err;
    const OrderedJson manifest = OrderedJson::parse(run.out);
    ASSERT_EQ(manifest["newIds"].size(), 12u);
    // A second run into another directory must print the same manifest, so the output may depend
    // neither on the clock or chance nor on the target path.
    const auto again = run_program("fixturegen", {"providers", (dir / "again").string(), "--repo", (dir / "repo").string(), "--new", "12"});
    EXPECT_EQ(again.out, run.out);

    const auto cache = dir / "out/online_cache";
    const auto quest_file = *helmdeck::newest_snapshot(cache, "questiedb_zozezod") / "zozezodQuestDB.lua";
    const std::string questie = helmdeck::read_file(quest_file);
    EXPECT_NE(questie.find("\r\n"), std::string::npos);
    // The path uses the snapshot name from the first run's manifest, so this checks that the
    // second run chose the same directory name as well as the same bytes.
    EXPECT_EQ(helmdeck::read_file(dir / "again/online_cache/questiedb_zozezod" /
                                  manifest["providers"]["questiedb_zozezod"]["snapshot"].get<std::string>() /
                                  "zozezodQuestDB.lua"),
              questie);
    const auto quests = helmdeck::parse_questiedb_quest(questie);
    EXPECT_EQ(quests.count(999999), 0u);  // the row spread over two lines
    const std::int64_t first_new = manifest["newIds"][0];
    // Fatal, because the comparisons further down call at() with this id and would throw without
    // it.
    ASSERT_EQ(quests.count(first_new), 1u);
    const auto eq = helmdeck::parse_everythingquests(
        {{"available", helmdeck::read_file(*helmdeck::newest_snapshot(cache, "everythingquests") / "QuestAvailable_Zozezod.lua")},
         {"turnin", helmdeck::read_file(*helmdeck::newest_snapshot(cache, "everythingquests") / "QuestTurnIn_Zozezod.lua")}});
    // New quest 0 agrees across the two providers, new quest 1 conflicts, new quest 2 is QuestieDB's alone.
    EXPECT_EQ(eq.at(first_new).name, quests.at(first_new).name);
    const std::int64_t second = manifest["newIds"][1], third = manifest["newIds"][2];
    // Both at() calls throw for an absent id, so the second quest must be present in both
    // providers and differ in name, not merely be missing from one.
    EXPECT_NE(eq.at(second).name, quests.at(second).name);
    EXPECT_EQ(eq.count(third), 0u);
    const auto builds = helmdeck::parse_wowforever_builds(
        helmdeck::read_file(*helmdeck::newest_snapshot(cache, "wowforever_builds") / "QuestData.lua"));
    EXPECT_FALSE(builds.empty());
    bool unknown_spawn = false;
    // One build whose start has both coordinates at -1 is enough; startAt is tested first because
    // it may be empty.
    for (const auto& [qid, r] : builds) unknown_spawn |= r.startAt && r.startAt->x == -1 && r.startAt->y == -1;
    EXPECT_TRUE(unknown_spawn);
    EXPECT_FALSE(helmdeck::parse_marker_records(
                     helmdeck::read_file(*helmdeck::newest_snapshot(cache, "zozezod_quest_markers") / "ZozezodQuests.lua"))
                     .empty());
}
