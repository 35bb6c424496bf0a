// The recommendation's scoring, status and reason rules, the scan's
// coverage, progress and sorting, and the continuation seed.

#include <gtest/gtest.h>

#include "helmdeck/services/quest_recommendation.hpp"

using namespace helmdeck;

namespace {

// A small catalogue in memory; the zone name is the record's "zone" text.
class FakeGameData : public RecommendationGameData {
public:
    // Ordered by quest id, so for_each_quest visits the quests in ascending order however a test
    // filled the map.
    std::map<std::int64_t, Json> catalog;
    std::map<std::int64_t, Json> endpoints;  // {"pickup": .., "turnin": ..}
    std::map<std::int64_t, std::string> solo;
    // Tests raise this by hand. Changing the catalogue alone does not move it, and the scanner
    // test makes use of that.
    std::uint64_t gen = 1;

    void for_each_quest(const std::function<void(std::int64_t, const Json&)>& visit) const override {
        for (const auto& [qid, record] : catalog) visit(qid, record);
    }
    // A missing zone and one that is not text both give an empty name, which the scan reports as
    // an unknown zone.
    std::string zone_name(const Json& record) const override {
        return record.contains("zone") && record["zone"].is_string() ? record["zone"].get<std::string>() : "";
    }
    // Gives null for a quest without endpoints and for a missing side. The contains check has to
    // come first, because operator[] on a const Json needs the key to exist. The pointer leads
    // into the map, so it holds only as long as that entry is left alone.
    const Json* endpoint_side(std::int64_t qid, std::string_view side) const override {
        const auto it = endpoints.find(qid);
        if (it == endpoints.end() || !it->second.contains(side)) return nullptr;
        return &it->second[std::string(side)];
    }
    // Null means no exclusion. Otherwise the text is the value shown in the reason, as in
    // why.NOT_SOLO=ELITE.
    const std::string* solo_exclusion(std::int64_t qid) const override {
        const auto it = solo.find(qid);
        return it == solo.end() ? nullptr : &it->second;
    }
    std::uint64_t generation() const override { return gen; }
};

// The turn-in lies at x 0 and y 1, the very edges of the range, so the tests using these sides
// also check that both limits count as valid.
const Json GOOD_SIDES = Json::parse(R"({"pickup":{"mapID":1429,"x":0.4,"y":0.6},"turnin":{"mapID":1429,"x":0,"y":1}})");

// A playable quest: levels 10/8, stated prerequisites, a known zone.
Json quest(Json changes = Json::object()) {
    Json record = Json::parse(R"({"name":"Q","questLevel":10,"minLevel":8,"prereqs":[],"_prereqs_known":true,
                                   "zone":"Elwynn Forest","faction":"Alliance"})");
    // The update replaces whole values, so a changed prereqs list takes the place of the old one
    // and is not merged with it.
    record.update(changes);
    // A null in changes means that the field is absent, so its key is removed again after the
    // update. The loop walks changes and not record, since erasing from the container being walked
    // would invalidate the iterator.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it->is_null()) record.erase(it.key());
    }
    return record;
}

// The defaults put the start at 10, the level of the default quest, so that quest has no level
// distance. Race and class are in lower case here while coverage keys are in upper case, so the
// scan has to match them regardless of case.
RecommendationProfile profile(std::string race = "human", std::string klass = "priest", int start = 10,
                              int end = 30, std::vector<std::string> zones = {}) {
    return RecommendationProfile{race, klass, "", start, end, zones};
}

// Flattens each reason to its key, with "=value" added when it has one, so that a whole list can
// be compared in order.
std::vector<std::string> keys(const std::vector<Reason>& reasons) {
    std::vector<std::string> out;
    for (const auto& r : reasons) out.push_back(std::string(r.key) + (r.value ? "=" + *r.value : ""));
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Recommendation, ScoresStatusesAndReasonsOfSingleQuests) {
    const auto invalid_pickup =
        Json::parse(R"({"pickup":{"mapID":1429,"x":1.2,"y":0.5},"turnin":{"mapID":1429,"x":0.5,"y":0.5}})");
    const ApprovedPins pins{{1, PinSides{Json::parse(R"({"mapID":1,"x":0.5,"y":0.5})"),
                                         Json::parse(R"({"mapID":1,"x":0.5,"y":0.25})")}},
                            {2, PinSides{Json::parse(R"({"mapID":1,"x":5,"y":0.5})"), std::nullopt}}};
    // The expected scores add up from parts. The default quest has 135: a gate at or below the
    // start is worth 15, two valid endpoints 20. Two levels of distance cost 8, so the quest with
    // level text 12 and no gate gets 135 - 15 - 8 = 112. The distance loss stops at 45, which is
    // why quests 15 and 35 levels away both end at 75 when their gate is above the start. A
    // matching preferred zone adds 85, a list without a match takes 25, and a class quest adds 12.
    const struct {
        const char* name;
        Json record;
        Json sides;
        RecommendationProfile profile;
        int score;
        RecommendationStatus status;
        V reasons;
        std::string solo = "";
        // Points to the pins declared above, so they must outlive the table. Null leaves the quest
        // with its own endpoints.
        const ApprovedPins* overlay = nullptr;
    } cases[] = {
        {"near, gate below start, verified", quest(), GOOD_SIDES, profile(), 135,
         RecommendationStatus::RECOMMENDED, {"why.VERIFIED"}},
        {"15 levels away but gate below start", quest({{"questLevel", 25}}), GOOD_SIDES, profile(), 90,
         RecommendationStatus::RECOMMENDED, {"why.VERIFIED"}},
        {"15 levels away and gate above start", quest({{"questLevel", 25}, {"minLevel", 20}}), GOOD_SIDES,
         profile(), 75, RecommendationStatus::AVAILABLE, {"why.VERIFIED"}},
        {"preferred zone matches case-folded", quest(), GOOD_SIDES, profile("HUMAN", "PRIEST", 10, 30, {"elwynn"}),
         220, RecommendationStatus::RECOMMENDED, {"why.IN_ZONE", "why.VERIFIED"}},
        {"preferred zone matches nothing", quest(), GOOD_SIDES, profile("HUMAN", "PRIEST", 10, 30, {"Durotar"}),
         110, RecommendationStatus::RECOMMENDED, {"why.VERIFIED"}},
        {"pickup x out of range", quest(), invalid_pickup, profile(), 115, RecommendationStatus::REVIEW,
         {"why.PICKUP_WAYPOINT_UNVERIFIED"}},
        {"no endpoints", quest(), Json::object(), profile(), 115, RecommendationStatus::REVIEW,
         {"why.PICKUP_WAYPOINT_UNVERIFIED", "why.TURNIN_WAYPOINT_UNVERIFIED"}},
        {"all-class mask is no class quest", quest({{"classMask", 1503}}), GOOD_SIDES, profile(), 135,
         RecommendationStatus::RECOMMENDED, {"why.VERIFIED"}},
        {"priest mask for a priest", quest({{"classMask", 16}}), GOOD_SIDES, profile(), 147,
         RecommendationStatus::RECOMMENDED, {"why.CLASS_QUEST", "why.VERIFIED"}},
        {"priest mask for a warrior", quest({{"classMask", 16}}), GOOD_SIDES, profile("HUMAN", "WARRIOR"), 135,
         RecommendationStatus::BLOCKED, {"why.RACE_OR_CLASS_RESTRICTED", "why.VERIFIED"}},
        {"race mask of the Horde", quest({{"raceMask", 178}, {"faction", nullptr}}), GOOD_SIDES, profile(), 135,
         RecommendationStatus::BLOCKED, {"why.RACE_OR_CLASS_RESTRICTED", "why.VERIFIED"}},
        {"other faction", quest({{"faction", "Horde"}}), GOOD_SIDES, profile(), 135, RecommendationStatus::BLOCKED,
         {"why.OTHER_FACTION", "why.VERIFIED"}},
        {"faction Both", quest({{"faction", "Both"}}), GOOD_SIDES, profile("orc", "shaman"), 135,
         RecommendationStatus::RECOMMENDED, {"why.VERIFIED"}},
        {"solo exclusion, whatever the playstyle", quest(), GOOD_SIDES, profile(), 135,
         RecommendationStatus::BLOCKED, {"why.NOT_SOLO=ELITE", "why.VERIFIED"}, "ELITE"},
        {"gate above the end level", quest({{"questLevel", 45}, {"minLevel", 40}}), GOOD_SIDES, profile(), 75,
         RecommendationStatus::BLOCKED, {"why.TOO_HIGH_LEVEL=40", "why.VERIFIED"}},
        {"no level at all", quest({{"questLevel", nullptr}, {"minLevel", nullptr}}), GOOD_SIDES, profile(), 120,
         RecommendationStatus::BLOCKED, {"why.UNKNOWN_LEVEL", "why.VERIFIED"}},
        {"level text holding a number", quest({{"questLevel", "12"}, {"minLevel", nullptr}}), GOOD_SIDES,
         profile(), 112, RecommendationStatus::RECOMMENDED, {"why.VERIFIED"}},
        {"unreadable level", quest({{"questLevel", "ten"}}), GOOD_SIDES, profile(), -999,
         RecommendationStatus::BLOCKED, {"why.UNKNOWN_LEVEL"}},
        {"prerequisites not stated", quest({{"_prereqs_known", nullptr}}), GOOD_SIDES, profile(), 135,
         RecommendationStatus::REVIEW, {"why.VERIFIED", "why.PREREQUISITES_NEED_REVIEW"}},
        {"zone unknown", quest({{"zone", nullptr}}), GOOD_SIDES, profile(), 135, RecommendationStatus::REVIEW,
         {"why.VERIFIED", "why.QUEST_ZONE_UNKNOWN"}},
        {"approved pins verified by the player", quest(), Json::object(), profile(), 135,
         RecommendationStatus::RECOMMENDED, {"why.USER_VERIFIED"}, "", &pins},
        {"missing profile levels count as 1 to 60", quest({{"questLevel", 55}, {"minLevel", 52}}), GOOD_SIDES,
         RecommendationProfile{"HUMAN", "PRIEST", "", std::nullopt, 0, {}}, 75, RecommendationStatus::AVAILABLE,
         {"why.VERIFIED"}},
    };
    for (const auto& c : cases) {
        // A new catalogue for each case keeps endpoints and exclusions from carrying over. The
        // quest has id 1, which is also the id that the valid approved pins are stored under.
        FakeGameData gd;
        gd.catalog[1] = c.record;
        gd.endpoints[1] = c.sides;
        if (!c.solo.empty()) gd.solo[1] = c.solo;
        const auto rows = scan(c.profile, gd, ScanInputs{{}, nullptr, nullptr, c.overlay});
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].score, c.score) << c.name;
        // Compared by name so that a failure prints the status as text.
        EXPECT_EQ(status_name(rows[0].status), status_name(c.status)) << c.name;
        EXPECT_EQ(keys(rows[0].reasons), c.reasons) << c.name;
    }
}

TEST(Recommendation, RowFieldsOfAnEvaluatedQuest) {
    FakeGameData gd;
    // The pickup pin has x 2, outside the range from 0 to 1, and there is no turn-in pin. One
    // quest thus covers both an invalid pin and an absent one.
    const ApprovedPins pins{{7, PinSides{Json::parse(R"({"mapID":5,"x":2,"y":0.5})"), std::nullopt}}};
    gd.endpoints[7] = GOOD_SIDES;
    const Json record = quest({{"classMask", 16}, {"prereqs", {3, 4}}, {"rewardXP", 450}});
    RecommendationRow row = evaluate_quest(gd, 7, record, profile(), &pins);
    EXPECT_EQ(row.name, "Q");
    // The gate is the minimum level of 8, not the quest level of 10.
    EXPECT_EQ(row.gate, 8);
    EXPECT_EQ(row.prereqs, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(row.reward_xp, 450);
    EXPECT_EQ(row.zone, "Elwynn Forest");
    EXPECT_TRUE(row.is_class_quest);
    // The approved pin wins even when it is invalid; the turn-in falls back
    // to the canonical side.
    EXPECT_FALSE(row.pickup);
    EXPECT_EQ(row.turnin, (MapPoint{1429, 0, 1}));
    EXPECT_FALSE(row.user_verified);

    // An array cannot be read as a level. Such a row keeps its name and gets the score -999, but
    // zone, endpoints and warnings stay empty.
    const RecommendationRow bad = evaluate_quest(gd, 8, quest({{"minLevel", Json::array()}}), profile());
    EXPECT_EQ(bad.score, -999);
    EXPECT_EQ(bad.name, "Q");
    EXPECT_TRUE(bad.warnings.empty());
    EXPECT_TRUE(bad.zone.empty());
    EXPECT_FALSE(bad.pickup || bad.turnin);
}

TEST(Recommendation, ScanAppliesCoverageProgressAndRouteAndSorts) {
    FakeGameData gd;
    for (std::int64_t qid : {1, 2, 3, 4, 5, 6}) {
        gd.catalog[qid] = quest();
        gd.endpoints[qid] = GOOD_SIDES;
    }
    // Levels 9 and 11 are both one level from the start at 10 and lose the same points, so the
    // level has to settle the order between them.
    gd.catalog[5] = quest({{"questLevel", 9}});   // same status and score as 6, lower level
    gd.catalog[6] = quest({{"questLevel", 11}});
    gd.catalog[4] = quest({{"questLevel", 0}, {"minLevel", 9}});  // level 99 when sorting
    gd.catalog[2] = quest({{"questLevel", 9}});   // sorts with 5 by id
    CoverageIndex cov;
    cov.ok = true;
    // Quest 1 is in two bands, and the reasons below expect 7-12 although 40-45 comes first as
    // text. Quest 2 is covered for another profile, which must not make it official for this one.
    cov.coverage = {{"HUMAN:PRIEST", {{"40-45", {1}}, {"7-12", {1, 3}}}}, {"ORC:SHAMAN", {{"7-12", {2}}}}};
    LinkedProgress progress;
    progress.completed = {1};
    // Quest 1 is both completed and active. Completed wins: the row below is not marked active and
    // carries the completed reason alone.
    progress.active = {1, 3};

    // The first input holds the quests already in the route. Quest 9 is not in the catalogue and
    // gives no row.
    const auto rows = scan(profile(), gd, ScanInputs{{1, 9}, &cov, &progress, nullptr});
    std::vector<std::int64_t> order;
    for (const auto& r : rows) order.push_back(r.qid);
    // Status ranks before score: quest 3 is exactly at the start level but is active, so it
    // follows the recommended ones, and quest 1, already in the route, comes last. Quests 2 and 5
    // tie in everything but their id.
    EXPECT_EQ(order, (std::vector<std::int64_t>{2, 5, 6, 4, 3, 1}));
    const auto& in_route = rows.back();
    EXPECT_EQ(in_route.status, RecommendationStatus::IN_ROUTE);
    EXPECT_TRUE(in_route.wow_completed);
    EXPECT_FALSE(in_route.wow_active);
    EXPECT_EQ(keys(in_route.reasons), (V{"why.COMPLETED_IN_GAME", "why.IN_OFFICIAL=7-12", "why.VERIFIED"}));
    const auto& active = rows[4];
    EXPECT_EQ(active.status, RecommendationStatus::ACTIVE_QUEST);
    EXPECT_EQ(keys(active.reasons), (V{"why.ACTIVE_IN_GAME", "why.IN_OFFICIAL=7-12", "why.VERIFIED"}));
    EXPECT_TRUE(active.in_official);

    // Without coverage data nothing is in the official route.
    cov.ok = false;
    // The coverage map is still filled, so this shows that the ok flag alone decides whether it is
    // used.
    for (const auto& r : scan(profile(), gd, ScanInputs{{}, &cov, nullptr, nullptr})) {
        EXPECT_FALSE(r.in_official) << r.qid;
        EXPECT_FALSE(r.official_band) << r.qid;
        EXPECT_NE(r.status, RecommendationStatus::IN_OFFICIAL) << r.qid;
    }
    cov.ok = true;
    const auto official = scan(profile(), gd, ScanInputs{{}, &cov, nullptr, nullptr});
    // With no route and no progress, quests 1 and 3 are both official and go to the end. They tie
    // on level and score, so the higher id is last.
    EXPECT_EQ(official[5].qid, 3);
    EXPECT_EQ(official[5].status, RecommendationStatus::IN_OFFICIAL);
}

TEST(Recommendation, ContinuationSeedFollowsActiveQuestsAndOpenPrerequisites) {
    FakeGameData gd;
    // 10 is active and needs 11 (open), which needs 12 (turned in) and 13 (open).
    // 20 is active but blocked; its prerequisite 21 is reached only through it.
    // 30 is an open class quest, 31 a blocked one, 32 a turned-in one.
    // 40 is an open quest that nothing leads to.
    const std::map<std::int64_t, Json> records = {
        {10, quest({{"prereqs", {11, 99}}})},
        {11, quest({{"prereqs", {12, 13}}})},
        {12, quest()},
        {13, quest({{"questLevel", 30}, {"minLevel", 28}})},
        {20, quest({{"faction", "Horde"}, {"prereqs", {21}}})},
        {21, quest()},
        {30, quest({{"classMask", 16}})},
        {31, quest({{"classMask", 16}, {"faction", "Horde"}})},
        {32, quest({{"classMask", 16}})},
        {40, quest()},
    };
    gd.catalog = records;
    LinkedProgress progress;
    progress.completed = {12, 32};
    progress.active = {10, 20};
    const auto rows = scan(profile(), gd, ScanInputs{{}, nullptr, &progress, nullptr});
    // The expected ids are picked from the rows in scan order, because the seed must keep that
    // order and not the order in which the prerequisites were reached.
    std::vector<std::int64_t> expected;
    for (const auto& r : rows) {
        if (r.qid == 10 || r.qid == 11 || r.qid == 13 || r.qid == 30) expected.push_back(r.qid);
    }
    EXPECT_EQ(continuation_seed(rows), expected);

    // Without progress no quest is active, so the open class quests are what remains. Quest 32 is
    // no longer completed and joins 30, while 31 is still blocked by its faction.
    const auto idle = scan(profile(), gd, ScanInputs{});
    EXPECT_EQ(continuation_seed(idle), (std::vector<std::int64_t>{30, 32}));
}

TEST(Recommendation, ScannerRereadsTheCatalogueOnlyWhenItsGenerationChanges) {
    FakeGameData gd;
    gd.catalog[1] = quest();
    RecommendationScanner scanner;
    ASSERT_EQ(scanner.scan(profile(), gd).size(), 1u);
    gd.catalog[2] = quest();
    EXPECT_EQ(scanner.scan(profile(), gd).size(), 1u);  // same generation: kept facts
    gd.gen = 2;
    const auto rows = scanner.scan(profile(), gd);
    ASSERT_EQ(rows.size(), 2u);
    // The copy carries the same generation, 2, but a different catalogue. The kept facts must
    // therefore be tied to the object as well as to the generation, or this scan would still
    // return two rows.
    FakeGameData other = gd;
    other.catalog.erase(1);
    EXPECT_EQ(scanner.scan(profile(), other).size(), 1u);  // another game data object
}
