// hk-probe review rows: the review page's rows as the page loads them from a
// workspace's staged candidates, advisories, location proposals and
// correction store.

#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

TEST(ProbeReviewRows, PrintsEachRowsCellsAndBucket) {
    ScratchDir dir;
    const auto staging = dir / "staging";
    CandidateRun run;
    CandidateRecord accepted;
    accepted.qid = 994;
    accepted.name = "Ashenvale Outrunners";
    accepted.questLevel = 24;
    run.accepted.push_back(accepted);
    CandidateRecord blocked;
    // Lower than the accepted id, yet expected second: rows follow the buckets, not the ids.
    blocked.qid = 77;
    blocked.decision = decision::BLOCK;
    blocked.reasons = {"NO_LEGAL_PROFILE"};
    // Only the flag is set; ALREADY_ROUTED is not among the reasons above, so the cell has to add
    // it from here.
    blocked.alreadyRouted = true;
    run.blocked.push_back(blocked);
    write_candidates(staging, run, {});
    LocationSyncResult sync;
    LocationProposal p;
    p.qid = 994;
    p.pickup.status = "CONFLICT";
    // The turn-in keeps its defaults, so the expected cell shows START with its conflict mark and
    // no END part.
    p.pickup.candidates.resize(2);
    sync.proposals[994] = p;
    write_file_atomic(staging / SYNC_FILE_NAME, sync_file_text(sync));
    // The store lies in the workspace's state folder, beside staging. A blank draft is enough to
    // make the row's verified cell read "draft".
    CorrectionStore(CorrectionStore::default_path(dir / "state")).save_draft(QuestCorrection::blank(77), "user");

    const auto out = run_probe({"review", "rows", "--workspace", dir.path().string()});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    const Json rows = Json::parse(out.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["qid"], 994);
    EXPECT_EQ(rows[0]["wow"], "START⚠");
    EXPECT_EQ(rows[0]["tag"], "d_accept");
    EXPECT_EQ(rows[0]["level"], 24);
    EXPECT_EQ(rows[1]["decision"], "BLOCK");
    EXPECT_EQ(rows[1]["reasons"], "ALREADY_ROUTED, NO_LEGAL_PROFILE");
    EXPECT_EQ(rows[1]["verified"], "draft");
    EXPECT_EQ(rows[1]["routed"], "✓");
    // Quest 77 was given no level, and the JSON says null rather than 0.
    EXPECT_TRUE(rows[1]["level"].is_null());

    // A workspace that does not exist is not an error: the probe exits with 0 and prints an empty
    // array.
    const auto empty = run_probe({"review", "rows", "--workspace", (dir / "nothing").string()});
    ASSERT_EQ(empty.exit_code, 0) << empty.err;
    EXPECT_EQ(Json::parse(empty.out), Json::array());
}

}  // namespace
}  // namespace helmdeck
