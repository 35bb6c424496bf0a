/*
 * Fills a correction store with quests in four states and builds a release from it at a fixed
 * time. Approved quests must come out as records in ascending quest order, with unset parts filled
 * by blank values, while the draft, the rejected one and the one needing evidence are left out.
 * The fixed clock makes the generated version and timestamp exact, so both can be compared as
 * text.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/datasync/pack/local_release.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;
using helmdeck::QuestCorrection;

namespace {

// One store with a correction of every status; quest 30 is approved twice
// (revision 2), quest 10 has only a pickup map id and a tricky source address.
void fill(helmdeck::CorrectionStore& store) {
    QuestCorrection approved = QuestCorrection::blank(30);
    approved.set_pickup(helmdeck::make_endpoint("NPC", 44, "Old \"Tom\"", 1412, 0.25, 0.5));
    approved.set_objectives(Json::array({helmdeck::make_objective("Find it", 1412, 0.5, 0.5), Json::object()}));
    store.approve(approved, "tester");
    // Approving the stored record again raises its revision from 1 to 2; the dereference relies on
    // the approval just above having created record 30.
    store.approve(*store.record(30), "tester");

    QuestCorrection map_only = QuestCorrection::blank(10);
    map_only.set_pickup(Json{{"mapID", 1413}});
    map_only.set_source_url("https://example.invalid/?q=\"10\"");
    store.approve(map_only, "tester");

    store.save_draft(QuestCorrection::blank(20), "tester");
    store.reject(QuestCorrection::blank(40), "tester");
    store.needs_evidence(QuestCorrection::blank(50), "tester");
}

}  // namespace

TEST(LocalRelease, OnlyApprovedCorrectionsInQuestOrder) {
    ScratchDir dir;
    helmdeck::CorrectionStore store(dir / "state/quest_corrections.json");
    fill(store);
    // 1766800000 seconds after the epoch is 2025-12-27T01:46:40 UTC, and the same number becomes
    // the middle group of the local version.
    const auto now = helmdeck::stamps::Clock::time_point(std::chrono::seconds(1766800000));
    const Json release = helmdeck::release_from_corrections(store, std::nullopt, now);
    EXPECT_EQ(release["kind"], "WAYLOFT_DATASYNC_RELEASE");
    EXPECT_EQ(release["dbVersion"], "0.1766800000.0");
    EXPECT_EQ(helmdeck::local_db_version(now), "0.1766800000.0");
    EXPECT_EQ(release["generatedUtc"], "2025-12-27T01:46:40+00:00");
    ASSERT_EQ(release["records"].size(), 2u);

    const Json& first = release["records"][0];
    EXPECT_EQ(first["qid"], 10);
    EXPECT_EQ(first["pickup"]["mapID"], 1413);
    // Only mapID was set, so the other endpoint members must be present with blank values rather
    // than missing.
    EXPECT_TRUE(first["pickup"]["x"].is_null());
    EXPECT_EQ(first["pickup"]["entityType"], "");
    EXPECT_EQ(first["turnin"], helmdeck::empty_endpoint());
    EXPECT_EQ(first["sourceUrl"], "https://example.invalid/?q=\"10\"");
    EXPECT_EQ(first["revision"], 1);

    const Json& second = release["records"][1];
    EXPECT_EQ(second["qid"], 30);
    EXPECT_EQ(second["revision"], 2);
    EXPECT_EQ(second["pickup"]["name"], "Old \"Tom\"");
    EXPECT_EQ(second["pickup"]["entityId"], 44);
    // The empty object given as second objective comes out with all four members, an empty text
    // and three nulls.
    EXPECT_EQ(second["objectives"],
              Json::array({{{"desc", "Find it"}, {"mapID", 1412}, {"x", 0.5}, {"y", 0.5}},
                           {{"desc", ""}, {"mapID", nullptr}, {"x", nullptr}, {"y", nullptr}}}));
    for (const Json& record : release["records"]) {
        EXPECT_EQ(record["source"], "LOCAL_USER_CORRECTION");
        EXPECT_EQ(record["confidence"], "USER_APPROVED");
        EXPECT_EQ(record["conflict"], "NONE");
        EXPECT_EQ(record["name"], "");
        EXPECT_FALSE(record["evidenceUtc"].get<std::string>().empty());
    }
    // A given version wins; a local version sorts before any published one.
    EXPECT_EQ(helmdeck::release_from_corrections(store, "0.5.0", now)["dbVersion"], "0.5.0");
    // Groups compare from the left, so the leading 0 loses to 2026 whatever the seconds in the
    // middle are.
    EXPECT_LT(*helmdeck::db_version_key(release["dbVersion"]), *helmdeck::db_version_key("2026.1.1"));
}
