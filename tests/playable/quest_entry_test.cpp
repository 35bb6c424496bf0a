/*
 * Checks how one quest's evidence becomes its exported entry: which waypoints it gets, how
 * disagreements are settled and what is said when no place is known. Entry owns the record,
 * evidence, client import and correction records, and its build() passes pointers to them into
 * quest_entry. Besides the returned document, the call adds to the statistics and to the conflict
 * queue, so the tests look at all three.
 */
#include <gtest/gtest.h>

#include "helmdeck/playable/quest_entry.hpp"

namespace helmdeck::playable {
namespace {

using verification::EvidencePoint;
using verification::QuestEvidence;

EvidencePoint point(double x, const char* provider, const char* family, std::int64_t map = 1440) {
    EvidencePoint p;
    p.provider = provider;
    p.family = family;
    p.mapID = map;
    p.x = x;
    p.y = 0.5;
    return p;
}

// One opted-in correction point for the quest's START role.
OrderedJson opted_start(std::int64_t qid, double x) {
    // std::to_string writes six decimals, so 0.4 goes in as 0.400000 and reads back as 0.4.
    return OrderedJson::parse(R"({")" + std::to_string(qid) + R"(":{"roles":{"START":{"candidates":[
        {"mapID":1440,"x":)" + std::to_string(x) + R"(,"y":0.5,"approx":false,"origin":"correction","optIn":true,
         "provenance":{"approvedUtc":"2026-12-01T00:00:00+00:00"}}]}}}})");
}

struct Entry {
    CatalogRecord record;
    QuestEvidence evidence;
    T119Import t119;
    OrderedJson fallback = OrderedJson::object();
    ExportStats stats;
    OrderedJson queue = OrderedJson::array();

    Entry() {
        record.id = 7;
        record.name = "Seven";
        evidence.qid = 7;
    }
    // The context only points at the members, so they can be changed up to the moment of this
    // call. Counters and queue are not reset: a second call on the same object would add to them.
    OrderedJson build() {
        QuestContext q;
        q.record = &record;
        q.evidence = &evidence;
        q.t119 = &t119;
        q.fallback = &fallback;
        return quest_entry(7, q, stats, queue);
    }
};

TEST(RoleEmission, TwoSingleFamilyClustersAreContested) {
    Entry e;
    // The points are far apart and each has the support of one family, so neither place wins. The
    // first one is exported all the same, with the other as its alternative, and the quest is
    // queued as unresolved.
    e.evidence.start = {point(0.2, "questiedb", "questie"), point(0.7, "everythingquests", "att")};
    const auto entry = e.build();
    const auto& start = entry["waypoints"][0];
    EXPECT_EQ(start["positionKind"], "START_AREA");
    EXPECT_EQ(start["x"], 0.2);
    EXPECT_EQ(start["conflictNote"], "alternative cluster(s) disagree");
    ASSERT_EQ(start["alternatives"].size(), 1u);
    EXPECT_EQ(start["alternatives"][0]["x"], 0.7);
    EXPECT_EQ(e.stats.conflicted, 1);
    ASSERT_EQ(e.queue.size(), 1u);
    EXPECT_TRUE(e.queue[0]["conflicts"][0]["resolvedBy"].is_null());
    // The key is left out when the point names no entity; it is not written as null.
    EXPECT_FALSE(e.queue[0]["conflicts"][0]["alternatives"][0].contains("entityKind"));
}

TEST(RoleEmission, AnOptedInPointResolvesTheContest) {
    Entry e;
    e.evidence.start = {point(0.2, "questiedb", "questie"), point(0.7, "everythingquests", "att")};
    e.fallback = opted_start(7, 0.4);
    const auto entry = e.build();
    const auto& start = entry["waypoints"][0];
    EXPECT_EQ(start["x"], 0.4);
    EXPECT_EQ(start["fallback"], true);
    EXPECT_EQ(start["resolvedConflict"], "USER_OPTIN");
    // The correction takes the place of the leading cluster, so that cluster joins the
    // alternatives as well.
    EXPECT_EQ(start["alternatives"].size(), 2u);  // both evidence clusters
    EXPECT_EQ(e.stats.conflicted, 0);
    EXPECT_EQ(e.stats.fallbackResolvedConflicts, 1);
    // A settled conflict stays in the queue with the reason; it just moves from one counter to the
    // other.
    EXPECT_EQ(e.queue[0]["conflicts"][0]["resolvedBy"], "USER_OPTIN");
}

TEST(RoleEmission, AClearWinnerIgnoresOptedInPoints) {
    Entry e;
    // Two families agree on 0.2 and one says 0.8, so there is no contest, and the opted-in point
    // at 0.4 has nothing to settle.
    e.evidence.start = {point(0.2, "questiedb", "questie"), point(0.2, "everythingquests", "att"),
                        point(0.8, "wowforever_builds", "builds")};
    e.fallback = opted_start(7, 0.4);
    const auto entry = e.build();
    const auto& start = entry["waypoints"][0];
    EXPECT_EQ(start["x"], 0.2);
    EXPECT_FALSE(start.contains("fallback"));
    EXPECT_FALSE(start.contains("conflictNote"));
    EXPECT_EQ(start["confidence"], "CROSS_FAMILY_CORROBORATED");
    EXPECT_TRUE(e.queue.empty());
}

TEST(QuestEntry, ObjectiveAreasAreCappedAtFour) {
    Entry e;
    // The five places are 0.2 apart and cannot merge, so one of them has to be dropped. Preference
    // counts from 0, which makes 3 the last.
    for (double x : {0.1, 0.3, 0.5, 0.7, 0.9}) e.evidence.objectives.push_back(point(x, "questiedb", "questie"));
    const auto entry = e.build();
    ASSERT_EQ(entry["waypoints"].size(), 4u);
    EXPECT_EQ(entry["waypoints"][3]["positionKind"], "OBJECTIVE_AREA");
    EXPECT_EQ(entry["waypoints"][3]["preference"], 3);
    EXPECT_EQ(entry["bestConfidence"], "SOURCE_REFERENCE");
}

TEST(QuestEntry, GuidanceWhenNothingIsSpatial) {
    Entry e;
    // The guidance sentence names the source that says the quest has no place. A quest without
    // evidence of either kind gets the other sentence, tested below.
    e.evidence.nonSpatial = {"questie"};
    auto entry = e.build();
    EXPECT_EQ(entry["guidance"], "Quest has no map-pinned objective per questie — follow quest text.");
    EXPECT_EQ(entry["bestConfidence"], "MISSING");
    // The list is not left empty: a waypoint without a place carries the guidance.
    EXPECT_EQ(entry["waypoints"][0]["positionKind"], "NONSPATIAL_GUIDANCE");
    EXPECT_EQ(e.stats.noSpatialData, 1);
    EXPECT_EQ(e.stats.nonspatial, 1);

    Entry bare;
    bare.evidence = {};
    EXPECT_EQ(bare.build()["guidance"], "No verified or reference location data — follow quest text.");
}

TEST(QuestEntry, QuestHelperConversions) {
    Entry e;
    e.t119.present = true;
    e.t119.build = "1.15.7";
    // A coordinate above 1 marks the whole point as percent, so 0.9 and 1.6 become 0.009 and
    // 0.016, although 0.9 alone would pass as a fraction. The point at 150 is off the map even as
    // percent, and the fourth has no y; both are dropped. Numbers given as text are converted.
    e.t119.records = Json::parse(R"({"7":{"waypoints":[
        {"mapID":1440,"x":45.5,"y":62.0},
        {"mapID":1440,"x":0.9,"y":1.6},
        {"mapID":1440,"x":150,"y":20},
        {"mapID":1440,"x":0.3},
        {"mapID":"1411","x":"0.25","y":0.5}]}})");
    e.evidence.start = {point(0.2, "questiedb", "questie")};
    const auto entry = e.build();
    const auto& w = entry["waypoints"];
    ASSERT_EQ(w.size(), 4u);  // three kept, then the start
    EXPECT_EQ(w[0]["x"], 0.455);
    EXPECT_EQ(w[0]["y"], 0.62);
    EXPECT_DOUBLE_EQ(w[1]["x"].get<double>(), 0.009);
    EXPECT_DOUBLE_EQ(w[1]["y"].get<double>(), 0.016);
    EXPECT_EQ(w[2]["uiMapID"], 1411);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i]["confidence"], "CLIENT_CONFIRMED");
        EXPECT_EQ(w[i]["preference"], 0);
        // The revision of the source is the build of the import.
        EXPECT_EQ(w[i]["sources"][0]["revision"], "1.15.7");
    }
    // Evidence comes after the client points, which all share preference 0.
    EXPECT_EQ(w[3]["preference"], 3);

    Entry bad;
    // Missing or outlying values drop a point, but a map that is not a number stops the export.
    // Entries are counted from 0, so the second one is reported as entry 1.
    bad.t119.records = Json::parse(R"({"7":{"waypoints":[{"mapID":1440,"x":0.1,"y":0.1},{"mapID":"here","x":1,"y":1}]}})");
    try {
        bad.build();
        FAIL() << "a non-numeric entry must stop the export";
    } catch (const ExportInputError& err) {
        EXPECT_NE(std::string(err.what()).find("entry 1 of quest 7"), std::string::npos) << err.what();
    }
}

TEST(QuestEntry, EligibilityCarriesTheConditionalRecord) {
    Entry e;
    e.record.prereqs = {99};
    catalogaudit::ConditionalRecord cond;
    cond.requiresCompletedPrereqs = {99};
    // The context is filled in by hand because Entry::build does not pass a conditional record.
    // Evidence is left unset, and eligibility has to work without it.
    QuestContext q;
    q.record = &e.record;
    q.t119 = &e.t119;
    q.fallback = &e.fallback;
    q.conditional = &cond;
    const auto entry = quest_entry(7, q, e.stats, e.queue);
    EXPECT_EQ(entry["eligibility"]["routeStatus"], "SOLO_CONDITIONAL");
    EXPECT_EQ(entry["eligibility"]["conditional"]["requiresCompletedPrereqs"], (OrderedJson{99}));
    EXPECT_EQ(entry["eligibility"]["gated"], true);
    // The record has no masks, so all 56 profiles are admitted; gated is true for another reason
    // than the profile gate.
    EXPECT_EQ(entry["eligibility"]["profileCount"], 56);
}

}  // namespace
}  // namespace helmdeck::playable
