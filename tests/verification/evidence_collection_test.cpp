// The evidence collection over small provider snapshots, a sync document
// and quest cache ids.

#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/verification/evidence/evidence_collection.hpp"
#include "verification_world.hpp"

namespace helmdeck::verification {
namespace {

using testing::kItemKeys;
using testing::kNpcKeys;
using testing::kObjectKeys;
using testing::kQuestKeys;
using testing::small_game;
using testing::snapshot_of;

// Builds one provider snapshot whose four tables refer to each other. Quest 100 starts from item
// 700, whose row leads to NPCs 10 and 11 and object 20, and their rows hold the spawns. Quest 101
// lists NPC 10 twice and adds a trigger area, and quest 102 has no objective at all.
SourceSnapshots questie_world() {
    SourceSnapshots s;
    s["questiedb"] = snapshot_of(
        "abc123",
        {{"quest", std::string(kQuestKeys) +
                       "[100] = {\"Item start\",{nil,nil,{700}},{{10}},3,5,{{{10}}},nil,0,9415},\n"
                       "[101] = {\"Twice\",{{10,10},{20}},nil,3,5,nil,{\"Reach\",{[9416]={{10,20}}}},nil,-5},\n"
                       "[102] = {\"Talk only\",{{10}},{{10}},3,5,{},nil,nil,9999},\n"},
         {"npc", std::string(kNpcKeys) +
                     "[10] = {\"Vendor\",{[9415]={{50,50}},[7777]={{20,30}}}},\n"
                     "[11] = {\"Dropper\",{[9415]={{60,60},{-1,-1}}}},\n"},
         {"object", std::string(kObjectKeys) + "[20] = {\"Chest\",{[9416]={{0.25,0.75}}}},\n"},
         {"item", std::string(kItemKeys) + "[700] = {\"Letter\",{11},{20},{10}},\n"}});
    return s;
}

TEST(EvidenceCollection, QuestieRowsBecomePointsOfTheirEntities) {
    const auto game = small_game();
    // With no sync document and no cached quest ids, everything found here comes from the
    // snapshot.
    const EvidenceMap evidence = collect_evidence(questie_world(), *game, std::nullopt, {});
    ASSERT_EQ(evidence.size(), 3u);

    // An item start: the vendor's points, then the dropper's, then the object's, all the item's and approximate.
    const QuestEvidence& item = evidence.at(100);
    ASSERT_EQ(item.start.size(), 5u);
    // Spawns are percentages, so {20,30} becomes 0.2, 0.3. The object's {0.25,0.75} is small
    // enough to be read as fractions already and is not scaled.
    const std::vector<std::pair<double, double>> expected = {{0.5, 0.5}, {0.2, 0.3}, {0.6, 0.6}, {-1, -1}, {0.25, 0.75}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(item.start[i].entityKind, "ITEM");
        EXPECT_EQ(item.start[i].entityId, 700);
        EXPECT_EQ(item.start[i].entityName, "Letter");
        EXPECT_TRUE(item.start[i].approx);
        EXPECT_DOUBLE_EQ(*item.start[i].x, expected[i].first) << i;
        EXPECT_DOUBLE_EQ(*item.start[i].y, expected[i].second) << i;
    }
    // The hash is that of the file the position was read from, not of the quest or item file that
    // led there.
    EXPECT_EQ(item.start[0].fileSha, "sha-npc");
    EXPECT_EQ(item.start[4].fileSha, "sha-object");
    // A zone without a uiMap id: no map, marked unresolved; -1,-1 kept as read.
    EXPECT_FALSE(item.start[1].mapID);
    EXPECT_TRUE(item.start[1].mapUnresolved);
    // An unusable position does not cost the point its map: area 9415 still gives 1415.
    EXPECT_EQ(item.start[3].mapID, 1415);
    // NPC 10 ends the quest and has two spawns, hence two points. Named directly by the quest,
    // they are exact, unlike those reached through an item.
    ASSERT_EQ(item.end.size(), 2u);
    EXPECT_EQ(item.end[0].entityKind, "NPC");
    EXPECT_EQ(item.end[0].entityName, "Vendor");
    EXPECT_FALSE(item.end[0].approx);
    EXPECT_EQ(item.objectives.size(), 2u);
    EXPECT_TRUE(item.nonSpatial.empty());
    const GateFacts* facts = item.find_gate("questie");
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->name, "Item start");
    EXPECT_EQ(facts->minLevel, 3);
    EXPECT_EQ(facts->questLevel, 5);
    // The quest's own area 9415 goes through the same table as the spawns.
    EXPECT_EQ(facts->uiMap, 1415);

    // The same NPC twice as a starter gives its points once; the trigger area is a point of the quest file.
    const QuestEvidence& twice = evidence.at(101);
    EXPECT_EQ(twice.start.size(), 3u);  // NPC 10 once (two spawns), then object 20
    ASSERT_EQ(twice.objectives.size(), 1u);
    EXPECT_EQ(twice.objectives[0].entityKind, "AREA");
    EXPECT_FALSE(twice.objectives[0].entityId);
    // The trigger area's key 9416 resolves to map 1416, although no NPC or object stands behind
    // the point.
    EXPECT_EQ(twice.objectives[0].mapID, 1416);
    EXPECT_EQ(twice.objectives[0].fileSha, "sha-quest");
    EXPECT_FALSE(twice.find_gate("questie")->uiMap);  // a sort (zoneOrSort below 1) has no map
    EXPECT_TRUE(twice.nonSpatial.empty());

    // An empty objective list with no trigger area marks the quest as one without a place to go,
    // recorded under the provider's family.
    EXPECT_EQ(evidence.at(102).nonSpatial, (std::set<std::string>{"questie"}));
    EXPECT_FALSE(evidence.at(102).find_gate("questie")->uiMap);  // area not in the table
}

// Three providers describe quest 300, but two of them belong to one family. The test follows how
// their facts merge into one gate record while each point keeps its own provider.
TEST(EvidenceCollection, AttSourcesShareOneFamilyAndOneGateRecord) {
    SourceSnapshots s;
    // The ull suffixes matter: the sum is far beyond 32 bits and has to be built in 64-bit
    // arithmetic.
    const std::uint64_t turnin = 5000ull * 1000000000ull + 1ull * 100000000ull + 2500ull * 10000 + 7500ull;
    s["everythingquests"] = snapshot_of(
        "eqrev", {{"available", "local EQ = {}\nEQ.names = {\n  [300] = \"Shared\",\n}\nEQ.gates = {\n  [300] = " +
                                    std::to_string(4ull * 100000000000ull + 9ull * 1000000000ull + 7) + ",\n}\n"},
                  {"turnin", "EQ.turnin = {\n  [300] = {" + std::to_string(turnin) + "},\n}\n"}});
    s["markers"] = snapshot_of(
        "mkrev", {{"quests", "ZozezodQuests = {\n  [300] = {mapID=1415,x=10,y=15,qg=3000,minLevel=5,faction=\"Horde\","
                             "attTitle=\"Shared marker\"},\n}\n"}});
    s["wowforever_builds"] = snapshot_of(
        "bdrev", {{"questdata", "QuestData = {\n  { id = 300, title = \"Shared\", slug = \"s\", level = 9, req = 4, "
                                "side = \"Horde\", startAt = { zone = \"demo vale\", x = 41.5, y = 62.25 }, turnInAt = "
                                "{ zone = \"Nowhere\", x = 44.0, y = 60.5 } },\n}\n"}});
    const auto game = small_game();
    const EvidenceMap evidence = collect_evidence(s, *game, std::nullopt, {});
    const QuestEvidence& e = evidence.at(300);
    // everythingquests and markers both count as att, so three providers amount to two independent
    // families.
    EXPECT_EQ(e.existence, (std::set<std::string>{"att", "builds"}));
    EXPECT_EQ(e.providers, (std::set<std::string>{"everythingquests", "markers", "wowforever_builds"}));
    const GateFacts* att = e.find_gate("att");
    ASSERT_NE(att, nullptr);
    EXPECT_EQ(att->name, "Shared marker");  // the markers overwrite
    // The marker row carries no quest level, so the value from everythingquests survives the
    // overwrite; the builds' level goes into a gate record of its own.
    EXPECT_EQ(att->questLevel, 9);
    EXPECT_EQ(att->minLevel, 5);
    EXPECT_EQ(att->faction, "Horde");
    ASSERT_EQ(e.start.size(), 2u);
    EXPECT_EQ(e.start[0].provider, "markers");
    EXPECT_EQ(e.start[0].entityKind, "NPC");
    EXPECT_EQ(e.start[0].entityId, 3000);
    // The marker's x=10 is a percentage and becomes 0.10.
    EXPECT_DOUBLE_EQ(*e.start[0].x, 0.10);
    EXPECT_EQ(e.start[1].mapID, 1415);  // zone names compare without case
    ASSERT_EQ(e.end.size(), 2u);
    EXPECT_EQ(e.end[0].provider, "everythingquests");
    // The expected kind comes from the decoder itself, so this checks that the collection passes
    // the decoded type on.
    EXPECT_EQ(e.end[0].entityKind, decode_eq_turnin(turnin).entityType);
    // This turn-in has no usable map, so the point is kept but flagged as approximate and
    // unresolved.
    EXPECT_TRUE(e.end[0].approx && e.end[0].mapUnresolved);
    EXPECT_FALSE(e.end[0].mapID);
    EXPECT_TRUE(e.end[1].mapUnresolved);  // a zone name the tables lack
    EXPECT_EQ(e.end[1].family, "builds");
}

TEST(EvidenceCollection, ClientSyncAndQuestCache) {
    // The five pickup candidates cover a trusted NPC, a trusted name without an id, a trusted
    // object, an untrusted NPC and a row without x. The last byQid key is not a number.
    const Json sync = Json::parse(R"({
      "generatedUtc": "2026-12-01T10:00:00+00:00",
      "byQid": {
        "400": {"pickup": {"candidates": [
            {"mapID": 1415, "x": 0.5, "y": 0.5, "npc": 77, "npcName": "Giver", "npcTrusted": true},
            {"mapID": 1415, "x": 0.6, "y": 0.6, "npcName": "Nobody", "npcTrusted": true},
            {"mapID": 1415, "x": 0.7, "y": 0.7, "objectId": 9, "objectTrusted": true},
            {"mapID": 1415, "x": 0.8, "y": 0.8, "npc": 78, "npcTrusted": false},
            {"mapID": 1415, "y": 0.8}]},
          "end": {"candidates": [{"mapID": 1416, "x": 0.1, "y": 0.2}]}},
        "not a quest": {"pickup": {"candidates": [{"mapID": 1, "x": 0.1, "y": 0.1}]}}
      }})");
    const auto game = small_game();
    // Quest 400 is in both the sync document and the cache list, quest 500 in the cache list only.
    const EvidenceMap evidence = collect_evidence({}, *game, sync, {400, 500});
    // The key that is not a quest id is skipped and leaves no empty record.
    ASSERT_EQ(evidence.size(), 2u);
    const QuestEvidence& e = evidence.at(400);
    EXPECT_EQ(e.providers, (std::set<std::string>{"owner_client", "wdb"}));
    // The candidate without x is dropped, so five rows give four points.
    ASSERT_EQ(e.start.size(), 4u);
    EXPECT_EQ(e.start[0].entityKind, "NPC");
    EXPECT_EQ(e.start[0].entityId, 77);
    // The client has no snapshot revision; the document's generation time takes that place.
    EXPECT_EQ(e.start[0].revision, "2026-12-01T10:00:00+00:00");
    EXPECT_FALSE(e.start[1].entityKind);  // trusted, but no id
    EXPECT_EQ(e.start[2].entityKind, "OBJECT");
    EXPECT_EQ(e.start[2].entityId, 9);
    EXPECT_FALSE(e.start[3].entityId);  // an untrusted target is never an entity
    // A client position is approximate even when its target is trusted.
    for (const EvidencePoint& p : e.start) EXPECT_TRUE(p.approx);
    ASSERT_EQ(e.end.size(), 1u);  // "end" stands in for "turnin"
    EXPECT_EQ(e.end[0].mapID, 1416);

    const QuestEvidence& cached = evidence.at(500);
    // A cached id proves only that the client knows the quest, so it adds existence but no points.
    EXPECT_EQ(cached.existence, (std::set<std::string>{"client"}));
    EXPECT_EQ(cached.providers, (std::set<std::string>{"wdb"}));
    EXPECT_TRUE(cached.start.empty() && cached.end.empty() && cached.objectives.empty());
}

TEST(EvidenceCollection, SmallRules) {
    struct Case {
        double x, y, nx, ny;
    };
    // An x of 50 marks the pair as percentages, so both values are divided and 0.5 becomes 0.005.
    // Values up to 1.5 pass as fractions slightly off the map, and -1,-1 is never scaled.
    for (const Case& c : {Case{1.2, 0.8, 1.2, 0.8}, Case{50, 0.5, 0.5, 0.005}, Case{-1, -1, -1, -1}, Case{1.5, 1.5, 1.5, 1.5}}) {
        const auto [x, y] = _norm_xy(c.x, c.y);
        EXPECT_DOUBLE_EQ(x, c.nx);
        EXPECT_DOUBLE_EQ(y, c.ny);
    }
    EvidencePoint p;
    p.provider = "questiedb";
    p.family = "questie";
    p.x = 0.0;
    p.y = 0.5;
    p.entityId = 0;
    const OrderedJson dict = p.to_dict();
    // Zero is a value: entityId 0 and x 0.0 are written, while unset fields such as mapID and
    // flags that are false are left out. Empty strings still appear.
    EXPECT_EQ(dict.dump(), R"({"provider":"questiedb","family":"questie","revision":"","fileSha":"","entityId":0,"x":0.0,"y":0.5})");
    EvidencePoint near = p;
    near.x = 0.0004;  // the same at three decimals
    EvidencePoint approx = p;
    approx.approx = true;
    // The first two and the last point share one key, and the approx flag makes the third
    // distinct, so two remain.
    EXPECT_EQ(_dedupe_points({p, near, approx, p}).size(), 2u);
    // Blanks around the digits are allowed, but anything else besides a whole number gives no id.
    EXPECT_EQ(quest_id_key(" 12 "), 12);
    EXPECT_FALSE(quest_id_key("12a"));
    EXPECT_FALSE(quest_id_key("1.5"));
}

// Each provider has a folder with one subfolder per revision. The test fixes which subfolder is
// chosen and that files from different revisions do not mix.
TEST(EvidenceCollection, SnapshotsTakeTheNewestFolderAndOnlyItsFiles) {
    ScratchDir dir;
    write_file_atomic(dir.path() / "questiedb_zozezod" / "aaa" / "zozezodQuestDB.lua", "old");
    write_file_atomic(dir.path() / "questiedb_zozezod" / "bbb" / "zozezodQuestDB.lua", "new \xff");
    // An unfinished download, written last, must neither be chosen as the revision nor lend its
    // NPC file to bbb.
    write_file_atomic(dir.path() / "questiedb_zozezod" / ".part-ccc" / "zozezodNpcDB.lua", "partial");
    const SourceSnapshots s = load_source_snapshots(dir.path());
    // The result has an entry for each of the four providers, even those with no folder on disk.
    ASSERT_EQ(s.size(), 4u);
    const ProviderSnapshot& q = s.at("questiedb");
    EXPECT_EQ(q.revision, "bbb");
    ASSERT_EQ(q.files.size(), 1u);
    // The invalid byte is replaced with U+FFFD in the text, so parsers get valid UTF-8.
    EXPECT_EQ(q.text("quest"), "new \xEF\xBF\xBD");
    EXPECT_EQ(q.file("quest")->sha256, sha256_hex("new \xff"));  // of the bytes, before repair
    EXPECT_FALSE(s.at("markers").revision);
    EXPECT_TRUE(s.at("markers").files.empty());
}

}  // namespace
}  // namespace helmdeck::verification
