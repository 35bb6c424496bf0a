#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/services/quest_index.hpp"
#include "scratch_dir.hpp"

using namespace helmdeck;

// The index over the generated demo repository, its catalogue standing in
// for the workspace's baseline: both readers of the file agree, every
// catalogue quest has a row, and the shipped endpoints give statuses.
TEST(DemoQuestIndex, BuildsOverTheDemoRepository) {
    ScratchDir dir;
    SystemProcessRunner runner;
    ProcessRequest r;
    r.program = std::string(HELMDECK_BIN_DIR) + "/fixturegen";
    r.args = {"repo", (dir / "repo").string()};
    const auto gen = runner.run(r);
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
