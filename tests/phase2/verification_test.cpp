// The phase-2 verification: provider records read from the newest
// snapshots, the gate facts picked across providers, the decisions and
// reasons of each candidate, the route impact and the check of an accepted
// list read back from its file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/phase2/phase2_candidates.hpp"
#include "helmdeck/phase2/phase2_sources.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "phase2_test_world.hpp"

using namespace helmdeck;
using ::testing::ElementsAre;
using phase2test::World;

namespace {

// Sources built by hand: provider key -> quest id -> record JSON.
Phase2Sources sources_of(std::vector<std::pair<std::string, std::map<QuestId, OrderedJson>>> records) {
    // Providers are appended in the order the caller lists them. The parameter is a copy, so
    // moving the maps out of it leaves the caller's data alone.
    Phase2Sources s;
    for (auto& [key, by_id] : records) s.records.emplace_back(key, std::move(by_id));
    return s;
}

// Runs one quest through gates_for and then verify_candidates. With the default empty baseline the
// quest counts as new, so one candidate is expected. The count is checked with EXPECT because a
// fatal gtest assertion cannot be used in a function that returns a value, and the empty case is
// handled so that front() is not called on an empty vector.
Phase2Candidate verify_one(const Phase2Sources& sources, QuestId qid, const Baseline& baseline = {}) {
    std::map<QuestId, GateFacts> facts{{qid, gates_for(qid, sources)}};
    const auto out = verify_candidates(facts, baseline);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? Phase2Candidate{} : out.front();
}

// A record with a name, a level, a giver and a mapped waypoint, so on its own it lacks nothing but
// a second provider and a turn-in. Other cases take a field away from a copy of it.
const OrderedJson MARKER = OrderedJson::parse(
    R"({"name": "Marker Title", "waypoint": {"mapID": 1429, "x": 45.5, "y": 62.25, "coordinateSpace": "UIMAP_PERCENT"},
        "pickupNpc": 321, "faction": "Horde", "minLevel": 12})");

}  // namespace

TEST(Phase2Sources, ReadsTheNewestSnapshotOfEachProvider) {
    World w;
    const Phase2Sources s = load_provider_records(w.cache);
    std::vector<std::string> keys;
    for (const auto& [key, records] : s.records) keys.push_back(key);
    // ElementsAre checks the order as well as the names, so this is also the order of s.records.
    EXPECT_THAT(keys, ElementsAre("questiedb", "everythingquests", "markers", "wowforever_builds"));
    const auto* markers = s.find("markers");
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->count(5009), 0u) << "the older snapshot is passed over";
    EXPECT_EQ(markers->at(5002)["waypoint"]["x"], 45.5);
    // at() throws for an unknown quest, so this proves that the record of 5003 exists and merely
    // has no name.
    EXPECT_EQ(s.find("questiedb")->at(5003).contains("name"), false);
    EXPECT_EQ(s.find("wowforever_builds")->at(5002)["prereq"], 4999);
}

// Three provider folders are removed, yet two entries remain. The everythingquests entry is there
// because its file exists, even though nothing is read from it, and the wowforever_builds entry is
// there without its folder.
TEST(Phase2Sources, ProvidersPresentOnlyAsTheirFilesAre) {
    World w;
    std::filesystem::remove_all(w.cache / "questiedb_zozezod");
    std::filesystem::remove_all(w.cache / "zozezod_quest_markers");
    std::filesystem::remove_all(w.cache / "wowforever_builds");
    // EverythingQuests files that yield nothing: records empty, no SHA.
    w.write_snapshot("everythingquests", "d556d70ab30d", "QuestAvailable_Zozezod.lua", "-- nothing here\n");
    const Phase2Sources s = load_provider_records(w.cache);
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(s.records[0].first, "everythingquests");
    EXPECT_TRUE(s.records[0].second.empty());
    EXPECT_EQ(s.records[1].first, "wowforever_builds") << "always present";
    EXPECT_TRUE(s.records[1].second.empty());
    EXPECT_EQ(s.shas, OrderedJson::object());
}

// A provider whose folder is gone is simply left out, as the test above shows. A folder holding
// the turn-in file without the availability file is an error instead and ends the whole load.
TEST(Phase2Sources, TurnInFileWithoutAvailabilityFileStops) {
    World w;
    const auto folder = w.cache / "everythingquests" / "d556d70ab30d";
    std::filesystem::remove(folder / "QuestAvailable_Zozezod.lua");
    w.write_snapshot("everythingquests", "d556d70ab30d", "QuestTurnIn_Zozezod.lua", "t = {\n  [6001] = {1000123456789},\n}\n");
    EXPECT_THROW(load_provider_records(w.cache), FileNotFoundError);
}

// An EverythingQuests file that yields nothing is accepted with empty records, but a QuestieDB
// file with an empty table raises ValueError.
TEST(Phase2Sources, RefusedQuestieFileStops) {
    World w;
    w.write_snapshot("questiedb_zozezod", "222be9c330f8", "zozezodQuestDB.lua", "return {}\n");
    EXPECT_THROW(load_provider_records(w.cache), ValueError);
}

// Each fact is picked on its own, not record by record. Quest 7 takes its minLevel 9 from the
// first provider, its questLevel 11 from the second and its name from the third.
TEST(Phase2Gates, FirstProviderWithANonEmptyValueWins) {
    const Phase2Sources s = sources_of({
        {"questiedb", {{7, OrderedJson::parse(R"({"questLevel": 0, "requiredLevel": 9})")}}},
        {"everythingquests", {{7, OrderedJson::parse(R"({"name": "", "questLevel": 11, "minLevel": 4})")}}},
        {"markers", {{7, MARKER}}},
        {"wowforever_builds", {{7, OrderedJson::object()}, {8, OrderedJson::parse(R"({"name": "Other"})")}}},
    });
    const GateFacts f = gates_for(7, s);
    EXPECT_EQ(f.qid, 7);
    // The builds record of quest 7 is empty: no provenance.
    EXPECT_THAT(f.provenance, ElementsAre("questiedb", "everythingquests", "markers"));
    EXPECT_EQ(f.name, "Marker Title") << "an empty name is passed over";
    EXPECT_EQ(f.questLevel, 11) << "a zero level is passed over";
    EXPECT_EQ(f.minLevel, 9) << "requiredLevel of an earlier provider before minLevel of a later one";
    EXPECT_EQ(f.faction, "Horde");
    EXPECT_EQ(f.pickupNpc, 321);
    EXPECT_EQ(f.waypoint["mapID"], 1429);
    // A fact that no provider gives stays JSON null.
    EXPECT_TRUE(f.prereq.is_null());
    // This counts the empty builds record too, so it is 4 while provenance has 3 names. The two
    // numbers must not be swapped for each other: an empty record still counts towards consensus
    // in the decision cases below.
    EXPECT_EQ(f.providers_with_record, 4u);
    // A quest no provider knows gives facts without provenance, not an exception.
    EXPECT_TRUE(gates_for(99, s).provenance.empty());
}

// The reasons are compared as an ordered list. A missing name blocks; a missing level, a missing
// pickup endpoint or a single reference asks for review. TURNIN_UNVERIFIED appears in every row
// and by itself still leaves ACCEPT.
TEST(Phase2Verify, DecisionsAndReasons) {
    const OrderedJson named = OrderedJson::parse(R"({"name": "Named", "questLevel": 5})");
    // This one has a giver and coordinates, but map 0 voids the waypoint, so both the pickup
    // endpoint and the confidence are missing.
    const OrderedJson unmapped = OrderedJson::parse(
        R"({"name": "Unmapped", "minLevel": 3, "pickupNpc": 4, "waypoint": {"mapID": 0, "x": 1, "y": 1}})");
    // The opposite gap: map 12 without a giver. The pickup endpoint is missing, but the waypoint
    // still earns a confidence, because that depends on the map and the number of providers.
    const OrderedJson no_giver = OrderedJson::parse(R"({"name": "No giver", "minLevel": 3, "waypoint": {"mapID": 12, "x": 1, "y": 1}})");
    OrderedJson nameless = MARKER;
    nameless.erase("name");
    struct Case {
        const char* label;
        Phase2Sources sources;
        std::string decision;
        std::vector<std::string> reasons;
        std::optional<std::string> confidence;
    };
    // Confidence counts the providers that have a record of the quest, not those that have a
    // waypoint: the record called named has none and still turns SINGLE_REFERENCE into
    // CONSENSUS_CANDIDATE. When the name is missing too, the single reference shows in the
    // confidence but not among the reasons.
    const std::vector<Case> cases = {
        {"markers alone", sources_of({{"markers", {{1, MARKER}}}}), "REVIEW",
         {"SINGLE_REFERENCE_WAYPOINT", "TURNIN_UNVERIFIED"}, "SINGLE_REFERENCE"},
        {"markers and QuestieDB", sources_of({{"questiedb", {{1, named}}}, {"markers", {{1, MARKER}}}}), "ACCEPT",
         {"TURNIN_UNVERIFIED"}, "CONSENSUS_CANDIDATE"},
        {"no name", sources_of({{"questiedb", {{1, OrderedJson::parse(R"({"questLevel": 5})")}}}, {"markers", {{1, nameless}}}}),
         "BLOCK", {"MISSING_NAME", "TURNIN_UNVERIFIED"}, "CONSENSUS_CANDIDATE"},
        {"a single reference never lifts a block", sources_of({{"markers", {{1, nameless}}}}), "BLOCK",
         {"MISSING_NAME", "TURNIN_UNVERIFIED"}, "SINGLE_REFERENCE"},
        {"name only", sources_of({{"everythingquests", {{1, OrderedJson::parse(R"({"name": "Bare"})")}}}}), "REVIEW",
         {"MISSING_LEVEL_INFO", "MISSING_TYPED_PICKUP_ENDPOINT", "TURNIN_UNVERIFIED"}, std::nullopt},
        {"map id 0 is no map", sources_of({{"markers", {{1, unmapped}}}}), "REVIEW",
         {"MISSING_TYPED_PICKUP_ENDPOINT", "TURNIN_UNVERIFIED"}, std::nullopt},
        {"an empty record still makes two providers", sources_of({{"questiedb", {{1, OrderedJson::object()}}}, {"markers", {{1, MARKER}}}}),
         "ACCEPT", {"TURNIN_UNVERIFIED"}, "CONSENSUS_CANDIDATE"},
        {"a map without giver", sources_of({{"markers", {{1, no_giver}}}, {"questiedb", {{1, named}}}}), "REVIEW",
         {"MISSING_TYPED_PICKUP_ENDPOINT", "TURNIN_UNVERIFIED"}, "CONSENSUS_CANDIDATE"},
    };
    for (const auto& c : cases) {
        const Phase2Candidate got = verify_one(c.sources, 1);
        EXPECT_EQ(got.decision, c.decision) << c.label;
        EXPECT_EQ(got.reasons, c.reasons) << c.label;
        EXPECT_EQ(got.waypointConfidence, c.confidence) << c.label;
    }
}

// Quest 5002 is put together from three providers: name and levels 14 and 12 from questiedb, the
// pickup and Horde from markers, which comes before the Alliance of the builds record, and prereq
// and next from the builds.
TEST(Phase2Verify, CandidateFieldsAndTheBaseline) {
    const Phase2Sources s = sources_of({
        {"questiedb", {{5002, OrderedJson::parse(R"({"name": "Boars", "questLevel": 14, "requiredLevel": 12})")},
                       {100, OrderedJson::parse(R"({"name": "Known"})")}}},
        {"markers", {{5002, MARKER}, {100, MARKER}}},
        {"wowforever_builds", {{5002, OrderedJson::parse(R"({"name": "B", "prereq": 4999, "next": 5005, "faction": "Alliance"})")}}},
    });
    std::map<QuestId, GateFacts> facts;
    for (QuestId q : {100, 5002}) facts[q] = gates_for(q, s);
    // The row is default-constructed, so the presence of key 100 alone is enough to drop that
    // quest.
    const Baseline baseline{{100, BaselineRow{}}};
    const auto out = verify_candidates(facts, baseline);
    ASSERT_EQ(out.size(), 1u) << "a quest of the baseline is never listed";
    const OrderedJson j = out[0].to_json();
    // The provenance is in alphabetical order here, unlike in the gate facts, which keep provider
    // order. The raceMask is the value faction_racemask gives for Horde, and pickupNpc 321 becomes
    // the entity NPC:321.
    EXPECT_EQ(j, OrderedJson::parse(R"({
        "qid": 5002, "name": "Boars", "questLevel": 14, "minLevel": 12, "faction": "Horde",
        "raceMask": 8589934770, "prereq": 4999, "next": 5005, "newToCanonical": true,
        "waypointConfidence": "CONSENSUS_CANDIDATE", "decision": "ACCEPT", "reasons": ["TURNIN_UNVERIFIED"],
        "provenance": ["markers", "questiedb", "wowforever_builds"],
        "pickup": {"entity": "NPC:321", "mapID": 1429, "x": 45.5, "y": 62.25, "family": "ATT_PINS"},
        "turnin": null})"));
}

// Both masks are larger than 4294967295, so they do not fit in 32 bits, and they have no bit in
// common. The lookup is case-sensitive, and an unknown faction gives no value rather than a zero
// mask.
TEST(Phase2Verify, FactionRaceMasks) {
    EXPECT_EQ(faction_racemask("Horde"), Mask{8589934770});
    EXPECT_EQ(faction_racemask("Alliance"), Mask{4294967373});
    EXPECT_EQ(faction_racemask("Neutral"), std::nullopt);
    EXPECT_EQ(faction_racemask("horde"), std::nullopt);
}

TEST(Phase2Verify, RouteImpact) {
    const auto candidate = [](std::optional<std::int64_t> min_level, std::optional<std::string> faction) {
        Phase2Candidate c;
        c.minLevel = min_level;
        c.faction = std::move(faction);
        return c;
    };
    // The bands fit level / 5 * 5 + 1 in whole numbers: 12 and 14 share band 11, 5 falls in 6 and
    // 60 in 61. A missing level lands in band 1 and a missing faction counts as "both". Repeated
    // bands and factions are listed once, in sorted order.
    EXPECT_EQ(select_route_impact({candidate(12, "Horde"), candidate(std::nullopt, std::nullopt), candidate(14, "Alliance"),
                                   candidate(60, "Horde"), candidate(5, "Horde")}),
              OrderedJson::parse(R"({"impactedBands": [1, 6, 11, 61], "impactedFactions": ["Alliance", "Horde", "both"],
                                     "profilesTotal": 56, "bandsTotal": 13})"));
    // Without candidates the key is still there and holds an empty array.
    EXPECT_EQ(select_route_impact({})["impactedBands"], OrderedJson::array());
}

// The sharp s is folded to "ss", so both spellings of that word meet, while the e with diaeresis
// is dropped and not turned into a plain e. A title made of punctuation alone ends up equal to an
// empty one.
TEST(Phase2Verify, NormalizeTitleKeepsAsciiLettersAndDigits) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Wanted - X  ", "wantedx"}, {"WANTED: X", "wantedx"}, {"Straße", "strasse"}, {"STRASSE", "strasse"},
        {"The 2nd Rise", "the2ndrise"}, {"Zoë's Quest", "zosquest"}, {"", ""}, {"!!!", ""}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_title(text), expected) << text;
}

// In this table NEEDS_WAYPOINT_REVIEW is the one issue that leaves the verdict OK; each of the
// others blocks. A null pickup is accepted, but a pickup object must have both an entity and a
// map. The entry 7 gets no BAD_PICKUP, so an absent pickup is treated like a null one.
TEST(Phase2Check, AcceptedListReadBack) {
    const char* good = R"({"qid": 1, "name": "A", "decision": "ACCEPT", "waypointConfidence": "CONSENSUS_CANDIDATE",
                          "pickup": {"entity": "NPC:3", "mapID": 12}})";
    struct Case {
        const char* label;
        std::string list;
        std::vector<std::string> issues;
        std::string verdict;
    };
    const std::vector<Case> cases = {
        {"fresh list", std::string("[") + good + "]", {}, "OK"},
        {"empty list", "[]", {}, "OK"},
        {"single reference only warns",
         R"([{"qid": 1, "name": "A", "decision": "ACCEPT", "waypointConfidence": "SINGLE_REFERENCE", "pickup": null}])",
         {"NEEDS_WAYPOINT_REVIEW"}, "OK"},
        {"downgraded", R"([{"qid": 1, "name": "A", "decision": "REVIEW", "pickup": null}])", {"DECISION_DOWNGRADED"},
         "BLOCK"},
        {"pickup without map", R"([{"qid": 1, "name": "A", "decision": "ACCEPT", "pickup": {"entity": "NPC:3"}}])",
         {"BAD_PICKUP"}, "BLOCK"},
        {"pickup without entity", R"([{"qid": 1, "name": "A", "decision": "ACCEPT", "pickup": {"mapID": 4}}])",
         {"BAD_PICKUP"}, "BLOCK"},
        {"everything wrong in order",
         R"([{"qid": 1, "name": "", "decision": "BLOCK", "pickup": {}, "waypointConfidence": "SINGLE_REFERENCE"}])",
         {"MISSING_NAME", "DECISION_DOWNGRADED", "BAD_PICKUP", "NEEDS_WAYPOINT_REVIEW"}, "BLOCK"},
        {"an entry that is no record fails closed", "[7]", {"MISSING_NAME", "DECISION_DOWNGRADED"}, "BLOCK"},
    };
    for (const auto& c : cases) {
        // The list is parsed from text for each row, as it would be when read back from a file.
        const AcceptedCheck check = check_accepted(OrderedJson::parse(c.list));
        std::vector<std::string> issues;
        for (const auto& i : check.issues) issues.push_back(i["issue"]);
        EXPECT_EQ(issues, c.issues) << c.label;
        EXPECT_EQ(check.verdict, c.verdict) << c.label;
    }
    // The top level must be an array. A lone record is an error, not a BLOCK verdict.
    EXPECT_THROW(check_accepted(OrderedJson::parse(R"({"qid": 1})")), ValueError);
}
