// hk-probe's providers status, seed and import commands over the generated
// provider seed, and its online summary and rows commands over a report.

#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::OrderedJson;

namespace {

// Joins each id and state in row order, so comparing the list checks the order of the providers
// too. The tests below rely on that order when they index rows by number.
std::vector<std::string> states_of(const OrderedJson& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row["id"].get<std::string>() + "=" + row["state"].get<std::string>());
    return out;
}

TEST(ProvidersProbe, StatusSeedAndImportOverTheGeneratedSeed) {
    ScratchDir dir;
    ASSERT_TRUE(run_program("fixturegen", {"repo", (dir / "repo").string()}).ok());
    const auto gen = run_program("fixturegen", {"providers", (dir / "seed").string(), "--repo", (dir / "repo").string(),
                                                "--layout", "seed"});
    ASSERT_TRUE(gen.ok()) << gen.err;
    const std::string ws = (dir / "ws").string(), seed = (dir / "seed").string();

    // Nothing is installed yet, so the four providers show as bundled from the seed. Asking for
    // the status must not install them: the seed command afterwards still reports all four as its
    // own work.
    const auto before = run_probe({"providers", "status", "--workspace", ws, "--seed", seed});
    ASSERT_EQ(before.exit_code, 0) << before.err;
    EXPECT_EQ(states_of(OrderedJson::parse(before.out)),
              (std::vector<std::string>{"everythingquests=bundled", "questiedb_zozezod=bundled",
                                        "wowforever_builds=bundled", "zozezod_quest_markers=bundled"}));

    const auto seeded = run_probe({"providers", "seed", "--workspace", ws, "--seed", seed});
    ASSERT_EQ(seeded.exit_code, 0) << seeded.err;
    EXPECT_EQ(seeded.out, R"(["everythingquests","questiedb_zozezod","wowforever_builds","zozezod_quest_markers"])"
                          "\n");
    // Seeding again prints an empty list, as it names only what this run installed and leaves
    // existing providers alone.
    EXPECT_EQ(run_probe({"providers", "seed", "--workspace", ws, "--seed", seed}).out, "[]\n");
    // Without --seed the states can come only from the workspace, which shows that the snapshots
    // were really put there.
    const OrderedJson after = OrderedJson::parse(run_probe({"providers", "status", "--workspace", ws}).out);
    EXPECT_EQ(states_of(after),
              (std::vector<std::string>{"everythingquests=installed", "questiedb_zozezod=installed",
                                        "wowforever_builds=installed", "zozezod_quest_markers=installed"}));
    EXPECT_EQ(after[1]["files"].size(), 4u);  // the QuestieDB snapshot's four files
    EXPECT_EQ(after[1]["missingFiles"], OrderedJson::array());

    dir.write("pick/ZozezodQuests.lua", "ZozezodQuests = {}\n");
    // The folder is given without a provider id, so the command has to work out the provider from
    // the files in it. The Lua table is empty, which does not stop the import.
    const auto imported = run_probe({"providers", "import", "--workspace", ws, (dir / "pick").string()});
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    const OrderedJson result = OrderedJson::parse(imported.out);
    EXPECT_EQ(result["provider"], "zozezod_quest_markers");
    EXPECT_EQ(result["reused"], false);
    // Row 3 is zozezod_quest_markers. Its current snapshot must now be the imported one and not
    // the one that seeding installed.
    EXPECT_EQ(OrderedJson::parse(run_probe({"providers", "status", "--workspace", ws}).out)[3]["snapshot"],
              result["snapshot"]);

    dir.write("other/readme.txt", "no provider");
    const auto refused = run_probe({"providers", "import", "--workspace", ws, (dir / "other").string()});
    EXPECT_EQ(refused.exit_code, 1);
    // This refusal arrives as JSON on standard output with exit code 1, unlike the ValueError text
    // that providers add writes to standard error.
    EXPECT_EQ(OrderedJson::parse(refused.out)["error"], "unrecognised provider files");
    // Leaving out the folder is a usage error and exits with 2.
    EXPECT_EQ(run_probe({"providers", "import", "--workspace", ws}).exit_code, 2);
}

TEST(OnlineProbe, SummaryAndRowsOfTheLastReport) {
    ScratchDir ws;
    // A workspace without a report is no error: each command prints the empty form of its usual
    // result, an object here and an array for the rows.
    EXPECT_EQ(run_probe({"online", "summary", "--workspace", ws.path().string()}).out, "{}\n");
    EXPECT_EQ(run_probe({"online", "rows", "--workspace", ws.path().string()}).out, "[]\n");

    OrderedJson report = {{"kind", "ONLINE_QUEST_DB_CANDIDATE"}, {"generatedAt", "2026-12-01T10:00:00+00:00"}};
    report["providers"] = {{"p1", {{"title", "One"}, {"error", nullptr}}}, {"p2", {{"title", "Two"}, {"error", nullptr}}}};
    // Both providers report the same new id 77 and differ only in its name. The doubled braces
    // around "77" matter: a list of pairs that start with a string becomes a JSON object, while
    // {77} becomes an array.
    const auto comparison = [](const char* name) {
        return OrderedJson{{"providerRecords", 1}, {"newToBaseline", 1}, {"newIdList", {77}},
                           {"names", {{"77", name}}}, {"changedQuestIds", OrderedJson::array()},
                           {"changedSample", OrderedJson::array()}};
    };
    // The two names differ in case and punctuation, and must still count as the same name for the
    // confidence text below.
    report["comparison"] = {{"p1", comparison("Wanted - X")}, {"p2", comparison("WANTED: X")}};
    ws.write("reports/online_candidate.json", report.dump());

    const auto summary = run_probe({"online", "summary", "--workspace", ws.path().string()});
    ASSERT_EQ(summary.exit_code, 0) << summary.err;
    const OrderedJson s = OrderedJson::parse(summary.out);
    EXPECT_EQ(s["verifiedNewQuestIds"], OrderedJson::array({77}));
    // Counts reports, not quests: 1 from each provider makes 2, while the verified list above
    // holds id 77 just once.
    EXPECT_EQ(s["occurrenceNewSum"], 2);
    const OrderedJson rows = OrderedJson::parse(run_probe({"online", "rows", "--workspace", ws.path().string()}).out);
    // The two reports of quest 77 are merged into one row that joins the provider titles. The
    // Czech confidence text says that 2 sources agree on the name.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["source"], "One + Two");
    EXPECT_EQ(rows[0]["confidence"], "2 zdroje souhlasí s názvem");
}

}  // namespace
