/*
 * Drives the corrections command through run_probe and checks exit codes, printed JSON and the
 * files left in the workspace. One workspace serves the whole sequence, so each step builds on the
 * state the earlier steps left.
 */
#include <gtest/gtest.h>

#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

// The program path from outside: a damaged store is set aside, the player's
// next approval lands in a fresh file, and an undo goes back to empty.
TEST(ProbeCorrections, DamagedStoreIsKeptAsideAndWorkGoesOn) {
    ScratchDir dir;
    const std::string ws = dir.path().string();
    dir.write("state/quest_corrections.json", "{\"kind\": \"WAYLOFT_QUEST_CORRECTIONS\", \"records\": {");

    auto r = run_probe({"corrections", "show", "--workspace", ws});
    // Reading a damaged store still succeeds and shows no records; the move to the corrupt file
    // happens during this read.
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Json::parse(r.out)["records"].empty());
    EXPECT_EQ(helmdeck::read_file(dir / "state/quest_corrections.corrupt.json"),
              "{\"kind\": \"WAYLOFT_QUEST_CORRECTIONS\", \"records\": {");

    const std::string record =
        R"({"qid": 5001, "rev": 0, "pickup": {"entityType": "NPC", "entityId": 3, "name": "Gornek",
            "mapID": 1411, "x": 0.5, "y": 0.3}, "createdUtc": "2026-01-01T00:00:00+00:00"})";
    r = run_probe({"corrections", "apply", "APPROVE", "--workspace", ws, "--by", "ana"}, record);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json stored = Json::parse(r.out);
    EXPECT_EQ(stored["status"], "APPROVED");
    // The creation time sent in is kept, not replaced with the time of the approval.
    EXPECT_EQ(stored["createdUtc"], "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(Json::parse(helmdeck::read_file(dir / "state/quest_corrections.json"))["records"]["5001"], stored);

    r = run_probe({"corrections", "undo", "--workspace", ws});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)["op"], "APPROVE");
    EXPECT_TRUE(Json::parse(helmdeck::read_file(dir / "state/quest_corrections.json"))["records"].empty());
    // With the history empty, undo prints null.
    EXPECT_EQ(Json::parse(run_probe({"corrections", "undo", "--workspace", ws}).out), Json());

    // Exit code 2 covers both an unknown operation and a record that is not an object.
    EXPECT_EQ(run_probe({"corrections", "apply", "DELETE", "--workspace", ws}, record).exit_code, 2);
    EXPECT_EQ(run_probe({"corrections", "apply", "APPROVE", "--workspace", ws}, "[1]").exit_code, 2);
}
