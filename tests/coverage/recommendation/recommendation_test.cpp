// The recommendation's scoring, status and reason rules, the scan's
// coverage, progress and sorting, and the continuation seed.

#include <gtest/gtest.h>

#include <functional>

#include "helmdeck/coverage/quest_recommendation.hpp"

using namespace helmdeck;

namespace {

CanonicalEndpoint point(std::int64_t map, double x, double y) {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    return e;
}

// The turn-in sits on the very edge, at 0 and 1, which still counts as a valid position.
const EndpointPair GOOD_SIDES{point(1429, 0.4, 0.6), point(1429, 0, 1)};

// A playable quest: levels 10/8, stated prerequisites, a known zone.
CatalogRecord quest(QuestId id, const std::function<void(CatalogRecord&)>& edit = {}) {
    CatalogRecord r;
    r.id = id;
    r.name = "Q";
    r.questLevel = 10;
    r.minLevel = 8;
    r.prereqs_known = true;
    r.zone = "Elwynn Forest";
    r.faction = "Alliance";
    // Runs last, so an edit can override or reset any default above.
    if (edit) edit(r);
    return r;
}

// One game data snapshot in memory.
struct World {
    std::shared_ptr<GameDataSnapshot> gd = std::make_shared<GameDataSnapshot>();
    // Adding an id again replaces its record and sides. An empty pair is stored as well and stands
    // for a quest without usable endpoints.
    void add(const CatalogRecord& r, const EndpointPair& sides = GOOD_SIDES) {
        gd->catalog[r.id] = r;
        gd->endpoints[r.id] = sides;
    }
};

// With the default levels, a quest of level 10 and gate 8 sits right at the start level, the base
// case from which the score table below departs.
PersonalProfile profile(std::string race = "human", std::string klass = "priest", int start = 10, int end = 30,
                        std::vector<std::string> zones = {}) {
    PersonalProfile p;
    p.race = race;
    p.klass = klass;
    p.level_start = start;
    p.level_end = end;
    p.preferred_zones = zones;
    return p;
}

std::vector<std::string> keys(const ReasonList& reasons) {
    std::vector<std::string> out;
    // A reason with a value reads key=value, such as why.NOT_SOLO=ELITE; without one it is the key
    // alone.
    for (const auto& r : reasons) out.push_back(std::string(r.key) + (r.value ? "=" + *r.value : ""));
    return out;
}

using V = std::vector<std::string>;
using S = RecommendationStatus;

}  // namespace

TEST(Recommendation, ScoresStatusesAndReasonsOfSingleQuests) {
    // Only the pickup's x is out of range, so the pickup must be reported and the turn-in must
    // not.
    const EndpointPair invalid_pickup{point(1429, 1.2, 0.5), point(1429, 0.5, 0.5)};
    // Keyed by 1, the quest id each case uses. With both sides given, a quest without canonical
    // endpoints still counts as verified by the player.
    const ApprovedPins pins{{1, EndpointPair{point(1, 0.5, 0.5), point(1, 0.5, 0.25)}}};
    PersonalProfile no_levels = profile();
    // An absent start and an end of 0 both count as not given, so the range becomes 1 to 60.
    no_levels.level_start.reset();
    no_levels.level_end = 0;
    // The entries are read against the default case, which scores 135. Level 25 alone gives 90,
    // and with the gate raised to 20 it gives 75, so a gate below the start is worth 15. A
    // matching preferred zone adds 85 (220), a miss costs 25 (110), an unverified pickup costs 20
    // (115) and a class quest adds 12 (147). Being blocked does not lower the score by itself: the
    // other faction still scores 135.
    const struct {
        const char* name;
        std::function<void(CatalogRecord&)> edit;
        EndpointPair sides;
        PersonalProfile who;
        int score;
        S status;
        V reasons;
        // Entries that stop before these two fields have no solo exclusion and no approved pins.
        std::string solo = "";
        const ApprovedPins* overlay = nullptr;
    } cases[] = {
        {"near, gate below start, verified", {}, GOOD_SIDES, profile(), 135, S::RECOMMENDED, {"why.VERIFIED"}},
        {"15 levels away but gate below start", [](auto& r) { r.questLevel = 25; }, GOOD_SIDES, profile(), 90,
         S::RECOMMENDED, {"why.VERIFIED"}},
        {"15 levels away and gate above start", [](auto& r) { r.questLevel = 25, r.minLevel = 20; }, GOOD_SIDES,
         profile(), 75, S::AVAILABLE, {"why.VERIFIED"}},
        {"preferred zone matches case-folded", {}, GOOD_SIDES, profile("HUMAN", "PRIEST", 10, 30, {"elwynn"}), 220,
         S::RECOMMENDED, {"why.IN_ZONE", "why.VERIFIED"}},
        {"preferred zone matches nothing", {}, GOOD_SIDES, profile("HUMAN", "PRIEST", 10, 30, {"Durotar"}), 110,
         S::RECOMMENDED, {"why.VERIFIED"}},
        {"pickup x out of range", {}, invalid_pickup, profile(), 115, S::REVIEW, {"why.PICKUP_WAYPOINT_UNVERIFIED"}},
        {"no endpoints", {}, EndpointPair{}, profile(), 115, S::REVIEW,
         {"why.PICKUP_WAYPOINT_UNVERIFIED", "why.TURNIN_WAYPOINT_UNVERIFIED"}},
        {"all-class mask is no class quest", [](auto& r) { r.classMask = 1503; }, GOOD_SIDES, profile(), 135,
         S::RECOMMENDED, {"why.VERIFIED"}},
        {"priest mask for a priest", [](auto& r) { r.classMask = 16; }, GOOD_SIDES, profile(), 147, S::RECOMMENDED,
         {"why.CLASS_QUEST", "why.VERIFIED"}},
        {"priest mask for a warrior", [](auto& r) { r.classMask = 16; }, GOOD_SIDES, profile("HUMAN", "WARRIOR"), 135,
         S::BLOCKED, {"why.RACE_OR_CLASS_RESTRICTED", "why.VERIFIED"}},
        {"race mask of the Horde", [](auto& r) { r.raceMask = 178, r.faction.reset(); }, GOOD_SIDES, profile(), 135,
         S::BLOCKED, {"why.RACE_OR_CLASS_RESTRICTED", "why.VERIFIED"}},
        {"other faction", [](auto& r) { r.faction = "Horde"; }, GOOD_SIDES, profile(), 135, S::BLOCKED,
         {"why.OTHER_FACTION", "why.VERIFIED"}},
        {"faction Both", [](auto& r) { r.faction = "Both"; }, GOOD_SIDES, profile("orc", "shaman"), 135,
         S::RECOMMENDED, {"why.VERIFIED"}},
        {"solo exclusion, whatever the playstyle", {}, GOOD_SIDES, profile(), 135, S::BLOCKED,
         {"why.NOT_SOLO=ELITE", "why.VERIFIED"}, "ELITE"},
        {"gate above the end level", [](auto& r) { r.questLevel = 45, r.minLevel = 40; }, GOOD_SIDES, profile(), 75,
         S::BLOCKED, {"why.TOO_HIGH_LEVEL=40", "why.VERIFIED"}},
        {"no level at all", [](auto& r) { r.questLevel.reset(), r.minLevel.reset(); }, GOOD_SIDES, profile(), 120,
         S::BLOCKED, {"why.UNKNOWN_LEVEL", "why.VERIFIED"}},
        {"level text holding a number",
         [](auto& r) { r.questLevel.reset(), r.minLevel.reset(), r.fields["questLevel"] = "12"; }, GOOD_SIDES,
         profile(), 112, S::RECOMMENDED, {"why.VERIFIED"}},
        {"unreadable level", [](auto& r) { r.questLevel.reset(), r.fields["questLevel"] = "ten"; }, GOOD_SIDES,
         profile(), -999, S::BLOCKED, {"why.UNKNOWN_LEVEL"}},
        {"unreadable zone id", [](auto& r) { r.fields["zoneId"] = OrderedJson::array(); }, GOOD_SIDES, profile(),
         -999, S::BLOCKED, {"why.UNKNOWN_LEVEL"}},
        {"prerequisites not stated", [](auto& r) { r.prereqs_known = false; }, GOOD_SIDES, profile(), 135, S::REVIEW,
         {"why.VERIFIED", "why.PREREQUISITES_NEED_REVIEW"}},
        {"zone unknown", [](auto& r) { r.zone.reset(); }, GOOD_SIDES, profile(), 135, S::REVIEW,
         {"why.VERIFIED", "why.QUEST_ZONE_UNKNOWN"}},
        {"approved pins verified by the player", {}, EndpointPair{}, profile(), 135, S::RECOMMENDED,
         {"why.USER_VERIFIED"}, "", &pins},
        {"missing profile levels count as 1 to 60", [](auto& r) { r.questLevel = 55, r.minLevel = 52; }, GOOD_SIDES,
         no_levels, 75, S::AVAILABLE, {"why.VERIFIED"}},
    };
    for (const auto& c : cases) {
        // A new world for each case keeps one entry's solo exclusion from reaching the next.
        World w;
        w.add(quest(1, c.edit), c.sides);
        if (!c.solo.empty()) w.gd->solo[1] = c.solo;
        const auto rows = scan(c.who, *w.gd, ScanInputs{{}, nullptr, nullptr, c.overlay});
        // A quest with an unreadable level must give a row too, scored -999, rather than drop out
        // of the scan.
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].score, c.score) << c.name;
        EXPECT_EQ(status_name(rows[0].status), status_name(c.status)) << c.name;
        EXPECT_EQ(keys(rows[0].reasons), c.reasons) << c.name;
    }
}

TEST(Recommendation, RowFieldsOfAnEvaluatedQuest) {
    World w;
    const ApprovedPins pins{{7, EndpointPair{point(5, 2, 0.5), std::nullopt}}};
    const CatalogRecord record = quest(7, [](auto& r) { r.classMask = 16, r.prereqs = {3, 4}, r.rewardXP = 450; });
    w.add(record);
    const RecommendationRow row = evaluate_quest(*w.gd, 7, record, profile(), &pins);
    EXPECT_EQ(row.name, "Q");
    // The gate is the record's minimum level, 8, not its quest level, 10.
    EXPECT_EQ(row.gate, 8);
    EXPECT_EQ(row.prereqs, (std::vector<QuestId>{3, 4}));
    EXPECT_EQ(row.reward_xp, 450);
    EXPECT_EQ(row.zone, "Elwynn Forest");
    EXPECT_TRUE(row.is_class_quest);
    // The approved pin wins even when it is invalid; the turn-in falls back
    // to the canonical side.
    EXPECT_FALSE(row.pickup);
    EXPECT_EQ(row.turnin, (MapPoint{1429, 0, 1}));
    // Having an approved pin is not enough to count as verified by the player when its pickup is
    // invalid.
    EXPECT_FALSE(row.user_verified);

    // A boolean cannot be read as a level. The row then keeps the name and the score -999, but not
    // the zone that the record states.
    const RecommendationRow bad =
        evaluate_quest(*w.gd, 8, quest(8, [](auto& r) { r.minLevel.reset(), r.fields["minLevel"] = true; }), profile());
    EXPECT_EQ(bad.score, -999);
    EXPECT_EQ(bad.name, "Q");
    EXPECT_TRUE(bad.warnings.empty());
    EXPECT_TRUE(bad.zone.empty());
    EXPECT_FALSE(bad.pickup || bad.turnin);
}

TEST(Recommendation, ScanAppliesCoverageProgressAndRouteAndSorts) {
    World w;
    w.add(quest(1));
    w.add(quest(2, [](auto& r) { r.questLevel = 9; }));  // sorts with 5 by id
    w.add(quest(3));
    w.add(quest(4, [](auto& r) { r.questLevel = 0, r.minLevel = 9; }));  // level 99 when sorting
    w.add(quest(5, [](auto& r) { r.questLevel = 9; }));  // same status and score as 6, lower level
    w.add(quest(6, [](auto& r) { r.questLevel = 11; }));
    CoverageIndex cov;
    cov.ok = true;
    // Quest 1 is also in 40-45, which lies outside the profile's levels 10 to 30, so its label
    // must be 7-12 although 40-45 is listed first. Quest 2 is covered only for another race and
    // class.
    cov.coverage = {{"HUMAN:PRIEST", {{"40-45", {1}}, {"7-12", {1, 3}}}}, {"ORC:SHAMAN", {{"7-12", {2}}}}};
    LinkedProgress progress;
    progress.completed = {1};
    // Quest 1 is both turned in and active; turned in wins, so its row is not marked active.
    progress.active = {1, 3};

    // Route id 9 is not in the catalogue and adds no row.
    const auto rows = scan(profile(), *w.gd, ScanInputs{{1, 9}, &cov, &progress, nullptr});
    std::vector<QuestId> order;
    for (const auto& r : rows) order.push_back(r.qid);
    // Status decides first: the open quests, then 3, which is active, then 1, which is in the
    // route. Among the open ones, 2 and 5 share level 9 and go by id, and 6 follows at level 11.
    EXPECT_EQ(order, (std::vector<QuestId>{2, 5, 6, 4, 3, 1}));
    const auto& in_route = rows.back();
    EXPECT_EQ(in_route.status, S::IN_ROUTE);
    EXPECT_TRUE(in_route.wow_completed);
    EXPECT_FALSE(in_route.wow_active);
    // The progress reason comes first, and the official band is still listed although the status
    // is IN_ROUTE.
    EXPECT_EQ(keys(in_route.reasons), (V{"why.COMPLETED_IN_GAME", "why.IN_OFFICIAL=7-12", "why.VERIFIED"}));
    const auto& active = rows[4];
    EXPECT_EQ(active.status, S::ACTIVE_QUEST);
    EXPECT_EQ(keys(active.reasons), (V{"why.ACTIVE_IN_GAME", "why.IN_OFFICIAL=7-12", "why.VERIFIED"}));
    EXPECT_TRUE(active.in_official);

    // Without coverage data nothing is in the official route.
    cov.ok = false;
    // The index still holds its bands here; only its ok flag is off.
    for (const auto& r : scan(profile(), *w.gd, ScanInputs{{}, &cov, nullptr, nullptr})) {
        EXPECT_FALSE(r.in_official) << r.qid;
        EXPECT_FALSE(r.official_band) << r.qid;
        EXPECT_NE(r.status, S::IN_OFFICIAL) << r.qid;
    }
    cov.ok = true;
    const auto official = scan(profile(), *w.gd, ScanInputs{{}, &cov, nullptr, nullptr});
    // Without progress and route, quests 1 and 3 both count as official and come last, 3 after 1
    // by id.
    EXPECT_EQ(official[5].qid, 3);
    EXPECT_EQ(official[5].status, S::IN_OFFICIAL);
}

TEST(Recommendation, ContinuationSeedFollowsActiveQuestsAndOpenPrerequisites) {
    World w;
    // 10 is active and needs 11 (open), which needs 12 (turned in) and 13 (open).
    // 20 is active but blocked; its prerequisite 21 is reached only through it.
    // 30 is an open class quest, 31 a blocked one, 32 a turned-in one.
    // 40 is an open quest that nothing leads to.
    w.add(quest(10, [](auto& r) { r.prereqs = {11, 99}; }));
    // Quest 13 is two steps away from 10, so it is found only if the prerequisites of
    // prerequisites are followed as well.
    w.add(quest(11, [](auto& r) { r.prereqs = {12, 13}; }));
    w.add(quest(12));
    // Gate 28 is above the start level but within the end level 30, so the quest is not blocked as
    // too high.
    w.add(quest(13, [](auto& r) { r.questLevel = 30, r.minLevel = 28; }));
    w.add(quest(20, [](auto& r) { r.faction = "Horde", r.prereqs = {21}; }));
    w.add(quest(21));
    w.add(quest(30, [](auto& r) { r.classMask = 16; }));
    w.add(quest(31, [](auto& r) { r.classMask = 16, r.faction = "Horde"; }));
    w.add(quest(32, [](auto& r) { r.classMask = 16; }));
    w.add(quest(40));
    LinkedProgress progress;
    progress.completed = {12, 32};
    progress.active = {10, 20};
    const auto rows = scan(profile(), *w.gd, ScanInputs{{}, nullptr, &progress, nullptr});
    std::vector<QuestId> expected;
    // The seed keeps the order of the scanned rows, so the expected ids are picked from them in
    // that order.
    for (const auto& r : rows) {
        if (r.qid == 10 || r.qid == 11 || r.qid == 13 || r.qid == 30) expected.push_back(r.qid);
    }
    EXPECT_EQ(continuation_seed(rows), expected);

    const auto idle = scan(profile(), *w.gd, ScanInputs{});
    // With no progress nothing is active, which drops 10, 11 and 13. Quest 32 is no longer turned
    // in and counts as open, while 31 stays blocked by its faction.
    EXPECT_EQ(continuation_seed(idle), (std::vector<QuestId>{30, 32}));
}

TEST(Recommendation, ScannerReadsEachSnapshotOnce) {
    World w;
    w.add(quest(1));
    RecommendationScanner scanner;
    ASSERT_EQ(scanner.scan(profile(), w.gd).size(), 1u);
    // Snapshots are immutable: a reload brings a new one, which is read.
    auto reloaded = std::make_shared<GameDataSnapshot>(*w.gd);
    // Quest 2 has no endpoints but still gives a row, so the row count shows which snapshot was
    // scanned.
    reloaded->catalog[2] = quest(2);
    EXPECT_EQ(scanner.scan(profile(), reloaded).size(), 2u);
    // Going back to the earlier snapshot must give one row again: facts read from one snapshot may
    // not answer for another.
    EXPECT_EQ(scanner.scan(profile(), w.gd).size(), 1u);
}
