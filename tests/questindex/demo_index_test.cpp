#include <gtest/gtest.h>

#include "helmdeck/questindex/quest_index.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

// The index over the generated demo repository, its catalogue standing in
// for the workspace's baseline: both readers of the file agree, every
// catalogue quest has a row, and the shipped endpoints give statuses.
TEST(DemoQuestIndex, BuildsOverTheDemoRepository) {
    ScratchDir dir;
    const auto gen = run_program("fixturegen", {"repo", (dir / "repo").string()});
    ASSERT_EQ(gen.exit_code, 0) << gen.err;

    const QuestIndex index({dir / "repo/DB/zozezod/quest.lua", dir / "repo"});
    ASSERT_GE(index.rows().size(), 4000u);
    std::size_t with_zone = 0, shipped = 0;
    for (const QuestIndexRow& row : index.rows()) {
        if (!row.zone.empty()) ++with_zone;
        if (row.endpointStatus == "SHIPPED") ++shipped;
        EXPECT_EQ(row.source, "baseline");
    }
    EXPECT_GT(with_zone, 0u);
    EXPECT_GT(shipped, 0u);
    EXPECT_FALSE(index.zones().empty());
    const QuestIndexRow& first = index.rows().front();
    QuestSearch by_id;
    by_id.text = std::to_string(first.qid);
    ASSERT_EQ(index.search(by_id).size(), 1u);
    EXPECT_EQ(index.search(by_id)[0]->qid, first.qid);
}

// From outside: a search over the demo repository with a candidate pass
// overlaid, rows printed as JSON.
TEST(DemoQuestIndex, ProbeSearchWithACandidatePass) {
    ScratchDir dir;
    ASSERT_EQ(run_program("fixturegen", {"repo", (dir / "repo").string()}).exit_code, 0);
    dir.write("pass.json", R"({"candidates": {"review": [{"qid": 990001, "name": "Brand New Errand",
        "questLevel": 12, "pickup": {"status": "CONSENSUS"}, "turnin": {"status": "NONE"}}]}})");

    const auto found =
        run_probe({"questindex", "search", "--workspace", (dir / "ws").string(), "--repo", (dir / "repo").string(),
                   "--baseline", (dir / "repo/DB/zozezod/quest.lua").string(), "--pass", (dir / "pass.json").string(),
                   "--text", "  brand new ", "--max-level", "20"});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    const Json rows = Json::parse(found.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["qid"], 990001);
    EXPECT_EQ(rows[0]["source"], "review");
    EXPECT_EQ(rows[0]["endpointStatus"], "PARTIAL");
    EXPECT_EQ(rows[0]["candidate"]["name"], "Brand New Errand");
    EXPECT_TRUE(rows[0]["zoneOrSort"].is_null());

    const auto missing =
        run_probe({"questindex", "search", "--workspace", (dir / "ws").string(), "--repo", (dir / "repo").string()});
    EXPECT_EQ(missing.exit_code, 1);  // the workspace has no baseline file
    EXPECT_NE(missing.err.find("IoError"), std::string::npos) << missing.err;
}
