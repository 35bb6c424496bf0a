// The candidate engine: merged evidence, slots, gates and buckets over
// small provider data built in place.
#include <gtest/gtest.h>

#include "helmdeck/discovery/candidate_engine.hpp"

using namespace helmdeck;

namespace {

// A quest with an EverythingQuests title, gate 10/12 for everyone and a
// start pin on map 1411 at (0.5, 0.5), plus a marker row on `map` at
// (50 + dx, 50) percent.
ProviderData two_family_quest(QuestId qid, double dx, std::int64_t map = 1411) {
    ProviderData d;
    d.eq.names[qid] = "Two families";
    // The leading digits hold the required level 10 and the quest level 12; the zeros that follow
    // leave races and classes open.
    d.eq.gates[qid] = decode_gate(1012000000000);
    d.eq.starts[qid] = {{1411, {decode_pin(31150005000, false)}}};
    QuestMarkerRow mk;
    mk.mapID = map;
    // Percent becomes a fraction: dx = 2 puts the marker at 0.52 against the start pin's 0.5, so
    // dx is the gap between the two families in percent of the map.
    mk.x = (50 + dx) / 100.0;
    mk.y = 0.5;
    mk.qg = 31;
    d.markers[qid] = mk;
    return d;
}

// Runs both halves of the engine with an empty baseline, so the quest is judged as new and cannot
// come out as "KNOWN".
CandidateRecord one(const ProviderData& d, QuestId qid, const ShippedEndpoints& shipped = {}) {
    return verify_candidate(collect_candidate(qid, d), {}, shipped);
}

bool has(const std::vector<std::string>& list, const char* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(CandidateEngine, PickupSlotsByDistance) {
    struct Case {
        double dx;
        std::int64_t map;
        const char* status;
        const char* decision;
        std::vector<std::string> families;
    };
    // A gap of 2 joins the families, 4 is too far to agree but too near to contradict, and 6 is a
    // conflict. Different maps conflict even at the same coordinates. The undecided case lists no
    // families, as none confirms the other.
    const Case cases[] = {
        {2, 1411, "CONSENSUS", "ACCEPT", {"ATT", "EQ"}},
        {4, 1411, "SINGLE_REFERENCE", "REVIEW", {}},
        {6, 1411, "CONFLICT", "BLOCK", {"ATT", "EQ"}},
        {0, 1412, "CONFLICT", "BLOCK", {"ATT", "EQ"}},
    };
    for (const Case& c : cases) {
        ProviderData d = two_family_quest(5, c.dx, c.map);
        d.eq.turnins[5] = {{1411, {decode_pin(31150005000)}}};
        d.markers[5].mapID = c.map;
        d.markers[5].x = (50 + c.dx) / 100.0;
        // A turn-in from two families as well, so only the pickup decides.
        d.questie[5].finishedByRaw = "{{31}}";
        // Area 12 is mapped to map 1411 below, so this spawn becomes (0.5, 0.5) there and agrees
        // with the EverythingQuests turn-in. Without that second family each case would also carry
        // a turn-in problem.
        d.npcs[31].spawns = {{12, {{50, 50}}}};
        d.npcs[31].zoneID = 12;
        d.area2uimap[12] = 1411;
        const CandidateRecord r = one(d, 5);
        EXPECT_EQ(r.pickup.status, c.status) << c.dx << "/" << c.map;
        EXPECT_EQ(r.decision, c.decision) << c.dx << "/" << c.map;
        EXPECT_EQ(r.pickup.families, c.families) << c.dx << "/" << c.map;
        EXPECT_EQ(r.turnin.status, "CONSENSUS") << c.dx;
        if (r.pickup.status == std::string("CONSENSUS")) {
            ASSERT_TRUE(r.pickup.pin);
            EXPECT_EQ(r.pickup.pin->family, "EQ");  // the first family's pin represents the cluster
            EXPECT_EQ(r.pickup.confidence, "CANDIDATE");
        }
        // Both families have a pin here, and the slot keeps the EQ one.
        if (r.pickup.status == std::string("SINGLE_REFERENCE")) EXPECT_EQ(r.pickup.pin->family, "EQ");
    }
}

TEST(CandidateEngine, ShippedSideWinsOverConflictingPins) {
    // A gap of 20 would be a conflict, and so a block, if the pins were weighed.
    const ProviderData d = two_family_quest(5, 20);
    ShippedEndpoints shipped;
    ShippedEndpoint side;
    side.mapID = 1411;
    side.x = 0.1;
    side.y = 0.2;
    side.entity = "NPC:9";
    side.name = "Shipped";
    side.confidence = "SHIPPED_A";
    // The shipped place is near neither pin, which shows that it is taken as it stands and not
    // checked against them.
    shipped[5].pickup = side;
    const CandidateRecord r = one(d, 5, shipped);
    EXPECT_EQ(r.pickup.status, "SHIPPED");
    EXPECT_EQ(r.pickup.shipped, side);
    EXPECT_EQ(r.pickup.confidence, "SHIPPED_A");
    EXPECT_FALSE(has(r.reasons, "PICKUP_COORDINATE_CONFLICT"));
    // The missing turn-in is the one reason left, so the quest goes to review instead of being
    // blocked.
    EXPECT_EQ(r.reasons, (std::vector<std::string>{"MISSING_TURNIN_ENDPOINT"}));
    EXPECT_EQ(r.decision, "REVIEW");

    // The repository's grade gains its prefix.
    EndpointMap repo;
    repo[5].turnin = side;
    // The repository stores the bare letter; shipped_endpoints turns "B" into "SHIPPED_B" when it
    // builds the map the engine reads.
    repo[5].turnin->confidence = "B";
    EXPECT_EQ(shipped_endpoints(repo).at(5).turnin->confidence, "SHIPPED_B");
}

TEST(CandidateEngine, MasksFactionsAndProfiles) {
    ProviderData d;
    d.eq.names[1] = "Everyone";
    // Zero in a gate means no restriction: it widens to ALL_RACES and to all 56 legal race and
    // class pairs.
    d.eq.gates[1] = decode_gate(1012000000000);  // races 0, classes 0
    d.eq.names[2] = "Alliance warriors";
    d.eq.gates[2] = decode_gate(1012000770001);
    // Quest 3 has just a marker row, which brings a faction but no masks.
    d.markers[3].mapID = 1;
    d.markers[3].attTitle = "Neutral marker";
    d.markers[3].faction = "Neutral";
    d.markers[3].minLevel = 5;

    const CandidateRecord all = one(d, 1);
    EXPECT_EQ(all.raceMask, ALL_RACES);
    // With both sides allowed there is no single faction to name, so the field stays unset.
    EXPECT_FALSE(all.faction);
    EXPECT_EQ(all.legalProfiles.size(), 56u);
    EXPECT_EQ(all.maskSource, "everythingquests");

    const CandidateRecord alliance = one(d, 2);
    EXPECT_EQ(alliance.raceMask, ALLIANCE_ALL);
    EXPECT_EQ(alliance.faction, "Alliance");
    EXPECT_EQ(alliance.legalProfiles,
              (std::vector<std::string>{"HUMAN:WARRIOR", "DWARF:WARRIOR", "NIGHTELF:WARRIOR", "GNOME:WARRIOR",
                                        "HIGH_ORDER_SKYBORNE:WARRIOR"}));

    const CandidateRecord neutral = one(d, 3);
    // This 0 means that no source gave a mask, as the unset maskSource shows, and not that
    // everyone may take the quest. The profiles stay empty and the quest needs review, although
    // its faction is known.
    EXPECT_EQ(neutral.raceMask, 0u);
    EXPECT_FALSE(neutral.maskSource);
    EXPECT_EQ(neutral.faction, "Neutral");
    EXPECT_TRUE(neutral.legalProfiles.empty());
    EXPECT_TRUE(has(neutral.reasons, "NO_LEGAL_PROFILE"));
    EXPECT_EQ(neutral.decision, "REVIEW");
}

TEST(CandidateEngine, LevelsAndBands) {
    struct Case {
        std::optional<std::uint64_t> gate;
        std::optional<std::int64_t> questie_required;
        std::optional<std::int64_t> marker_min;
        std::optional<std::int64_t> min_level;
        std::optional<int> band;
        bool beyond;
    };
    // A required level of 0 counts as unknown, so QuestieDB is asked next and the marker row after
    // it. If both are silent, minLevel stays unset and the quest level places the quest: 12 gives
    // band 1. Level 60 is the last with a band, 12; at 61, or with no level at all, the band is
    // unset and GATE_BEYOND_60 is given.
    const Case cases[] = {
        {12000000000, 8, 5, 8, 1, false},                      // required 0: QuestieDB's level
        {12000000000, std::nullopt, 5, 5, 0, false},           // then the marker row's
        {12000000000, std::nullopt, std::nullopt, std::nullopt, 1, false},  // gate 12 from the quest level
        {6112000000000, std::nullopt, std::nullopt, 61, std::nullopt, true},
        {6012000000000, std::nullopt, std::nullopt, 60, 12, false},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        ProviderData d;
        d.eq.names[1] = "Levels";
        if (c.gate) d.eq.gates[1] = decode_gate(*c.gate);
        if (c.questie_required) d.questie[1].requiredLevel = c.questie_required;
        if (c.marker_min) {
            d.markers[1].mapID = 1;
            d.markers[1].minLevel = c.marker_min;
        }
        const CandidateRecord r = one(d, 1);
        const std::string label = std::to_string(c.gate.value_or(0));
        EXPECT_EQ(r.minLevel, c.min_level) << label;
        EXPECT_EQ(r.targetBandIndex, c.band) << label;
        EXPECT_EQ(has(r.reasons, "GATE_BEYOND_60"), c.beyond) << label;
        // The third case has no minimum level but is not flagged, since its quest level is known;
        // just the case without a gate is.
        EXPECT_EQ(has(r.reasons, "MISSING_LEVEL_INFO"), !c.gate) << label;
    }
    // Zero and negative levels fall into band 0 instead of giving a negative index, and the first
    // step up lies between 7 and 8.
    EXPECT_EQ(band_index_for_gate(0), 0);
    EXPECT_EQ(band_index_for_gate(-3), 0);
    EXPECT_EQ(band_index_for_gate(7), 0);
    EXPECT_EQ(band_index_for_gate(8), 1);
}

TEST(CandidateEngine, PrerequisitesAndExclusions) {
    ProviderData d;
    for (QuestId q : {1, 2, 3}) d.eq.names[q] = "Q";
    // A choice with a single member is no choice, so 300 becomes a plain edge; the three members
    // of the next quest stay together as one sorted group.
    d.eq.preOr[1] = {300};
    d.eq.preOr[2] = {303, 301, 302};
    // Quest 3 names itself, which would make it wait for itself, so that entry is dropped and
    // noted as a reason. The doubled 9 merges, and with parent 4 and the marker's 2 the edges
    // become 2, 4, 9.
    d.eq.preAll[3] = {3, 9, 9};
    d.eq.parent[3] = 4;
    d.markers[3].mapID = 1;
    d.markers[3].sourceQuests = {2};
    // The chain and exclusion lists both feed the exclusions, which is why 300 appears twice in
    // the sorted result.
    d.eq.chain[1] = {301, 300};
    d.eq.excl[1] = {300};

    const CandidateRecord a = one(d, 1);
    EXPECT_EQ(a.prereqEdges, (std::vector<QuestId>{300}));
    EXPECT_TRUE(a.orGroups.empty());
    EXPECT_EQ(a.exclusions, (std::vector<QuestId>{300, 300, 301}));  // duplicates kept

    const CandidateRecord b = one(d, 2);
    EXPECT_TRUE(b.prereqEdges.empty());
    EXPECT_EQ(b.orGroups, (std::vector<std::vector<QuestId>>{{301, 302, 303}}));

    const CandidateRecord c = one(d, 3);
    EXPECT_EQ(c.prereqEdges, (std::vector<QuestId>{2, 4, 9}));
    EXPECT_TRUE(has(c.reasons, "SELF_PREREQ_REMOVED"));
    EXPECT_FALSE(has(a.reasons, "SELF_PREREQ_REMOVED"));
}

TEST(CandidateEngine, QuestieOnlyQuestAndSpawnMaps) {
    ProviderData d;
    d.questie[7].name = "Questie only";
    d.questie[7].questLevel = 5;
    // The three groups hold NPCs, objects and items in that order, so 40 becomes OBJECT:40 and 50
    // becomes ITEM:50.
    d.questie[7].startedByRaw = "{{31,32,33},{40},{50}}";
    d.npcs[31].name = "Gornek";
    // The NPC's zone is 12, so the point in area 10 is passed over, and the first of the two
    // points in area 12 is used: 45.5 and 30.25 percent become 0.455 and 0.3025.
    d.npcs[31].spawns = {{10, {{1, 1}}}, {12, {{45.5, 30.25}, {46, 31}}}};
    d.npcs[31].zoneID = 12;
    d.npcs[32].spawns = {{14, {{10, 20}}}};  // its zone 12 has no points: placed on area 14's map
    d.npcs[32].zoneID = 12;
    d.area2uimap = {{12, 1411}, {14, 1413}};
    const CandidateRecord r = one(d, 7);
    ASSERT_EQ(r.pickupPins.size(), 5u);
    const Pin& p = r.pickupPins[0];
    EXPECT_EQ(p.family, "QUESTIE");
    EXPECT_EQ(p.provider, "questiedb_zozezod");
    EXPECT_EQ(p.entity, "NPC:31");
    EXPECT_EQ(p.mapID, 1411);
    EXPECT_DOUBLE_EQ(*p.x, 0.455);
    EXPECT_DOUBLE_EQ(*p.y, 0.3025);
    EXPECT_EQ(p.detail, "questie npc spawn");
    EXPECT_EQ(p.entityName, "Gornek");
    EXPECT_EQ(r.pickupPins[1].mapID, 1413);
    EXPECT_DOUBLE_EQ(*r.pickupPins[1].x, 0.1);
    // These are NPC 33, which has no data, the object and the item. They are kept without
    // coordinates, so the starter is still known by its entity.
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(r.pickupPins[i].detail, "questie entity only");
        EXPECT_FALSE(r.pickupPins[i].has_coords());
    }
    EXPECT_EQ(r.pickupPins[3].entity, "OBJECT:40");
    EXPECT_EQ(r.pickupPins[4].entity, "ITEM:50");
    EXPECT_EQ(r.providers, (std::vector<std::string>{"questiedb_zozezod"}));
    EXPECT_EQ(r.pickup.status, "SINGLE_REFERENCE");  // one family, two maps: no conflict
    EXPECT_EQ(r.decision, "REVIEW");
    EXPECT_EQ(r.reasons, (std::vector<std::string>{"MISSING_TURNIN_ENDPOINT", "PICKUP_SINGLE_REFERENCE"}));
}

TEST(CandidateEngine, BuildBucketsScanAndRouting) {
    ProviderData d = two_family_quest(5, 2);
    d.eq.turnins[5] = {{1411, {decode_pin(31150005000)}}};
    d.markers[5].qg = 31;
    d.questie[5].finishedByRaw = "{{31}}";
    d.npcs[31].spawns = {{12, {{50, 50}}}};
    d.npcs[31].zoneID = 12;
    d.area2uimap[12] = 1411;
    // A title alone gets a quest scanned. With no places it can be neither confirmed nor
    // contradicted, so it ends in review.
    d.eq.names[6] = "Review me";  // no places
    d.eq.gates[7] = decode_gate(1012000000000);  // no name: blocked
    d.eq.names[8] = "In the baseline";
    d.eq.turnins[9] = {{1411, {decode_pin(31150005000)}}};  // a turn-in alone is not scanned

    // Quests 5 to 8 are scanned, which makes 4; the baseline holds 8, leaving 3 new ones, one for
    // each bucket. The last argument lists the routed quests.
    const CandidateRun run = build_candidates(d, {8}, {}, {5, 6});
    EXPECT_EQ(run.totalScanned, 4);
    EXPECT_EQ(run.totalNew, 3);
    ASSERT_EQ(run.accepted.size(), 1u);
    ASSERT_EQ(run.review.size(), 1u);
    ASSERT_EQ(run.blocked.size(), 1u);
    EXPECT_EQ(run.accepted[0].qid, 5);
    EXPECT_TRUE(run.accepted[0].alreadyRouted);
    EXPECT_EQ(run.accepted[0].reasons, (std::vector<std::string>{"ALREADY_ROUTED"}));
    EXPECT_EQ(run.review[0].qid, 6);
    EXPECT_TRUE(run.review[0].alreadyRouted);
    // The flag is set on both routed quests, but the reason is added to the accepted one and not
    // to the one in review.
    EXPECT_FALSE(has(run.review[0].reasons, "ALREADY_ROUTED"));
    EXPECT_EQ(run.blocked[0].qid, 7);
    EXPECT_TRUE(has(run.blocked[0].reasons, "MISSING_NAME"));

    // No data at all runs and gives nothing.
    const CandidateRun none = build_candidates({}, {1}, {});
    // The baseline names quest 1, but totalScanned counts what the provider data holds, which is
    // nothing.
    EXPECT_EQ(none.totalScanned, 0);
    EXPECT_TRUE(none.accepted.empty() && none.review.empty() && none.blocked.empty());
    // The baseline's own quest is "KNOWN" when verified directly.
    EXPECT_EQ(verify_candidate(collect_candidate(8, d), {8}, {}).decision, "KNOWN");
}

TEST(CandidateEngine, RoutedQuestIds) {
    const Json bundle = Json::parse(R"({"routes": [
        {"actions": [{"questId": 1}, {"completionCondition": {"questId": 2}}, {"questId": null,
          "completionCondition": {"questId": 3}}, {"actionType": "MOVE"}, {"questId": "4"}]},
        {"actions": [{"questId": 1.0}, {"questId": 1e300}]},
        "not a route"]})");
    // 2 and 3 come from completion conditions, the latter because its questId is null. 1.0 counts
    // as 1 and merges with it. The string "4", the number 1e300, which no integer id can hold, and
    // the route that is not an object are skipped without an error.
    EXPECT_EQ(routed_qid_set(bundle), (std::set<QuestId>{1, 2, 3}));
    // A bundle of the wrong shape gives an empty set instead of throwing.
    EXPECT_TRUE(routed_qid_set(Json::array()).empty());
}

TEST(CandidateEngine, StoredFormReadsBack) {
    ProviderData d = two_family_quest(5, 2);
    d.eq.preOr[5] = {1, 2};
    const CandidateRecord r = one(d, 5);
    const OrderedJson j = to_json(r);
    std::vector<std::string> keys;
    for (const auto& [k, _] : j.items()) keys.push_back(k);
    // The list is compared in order, so moving a field in to_json changes the stored form and
    // fails here, even if reading back still works.
    EXPECT_EQ(keys, (std::vector<std::string>{"qid", "providers", "reasons", "pickupPins", "turninPins", "name",
                                              "questLevel", "minLevel", "specialFlags", "raceMask", "classMask",
                                              "maskSource", "faction", "prereqEdges", "orGroups", "exclusions",
                                              "decision", "pickup", "turnin", "legalProfiles", "targetBandIndex",
                                              "alreadyRouted"}));
    // The record passes through text and back, so its unset optionals and nested slots must
    // survive writing and parsing as well as the conversion.
    EXPECT_EQ(candidate_from_json(Json::parse(j.dump())), r);
    EXPECT_EQ(j["pickup"]["pin"].size(), 8u);
    // The mask is unsigned, so -1 must be refused; converted silently, it would turn into a mask
    // with every bit set.
    EXPECT_THROW(candidate_from_json(Json{{"qid", 1}, {"raceMask", -1}}), ValueError);
    // orGroups is a list of lists, so a bare number in the outer list is an error and not a group
    // of one.
    EXPECT_THROW(candidate_from_json(Json{{"qid", 1}, {"orGroups", Json::array({1})}}), ValueError);
}
