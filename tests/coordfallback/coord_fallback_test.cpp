// The coordinate fallback store: regeneration from corrections and sync
// proposals, the opt-in rules, the file and the export points.

#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"
#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck::coordfallback {
namespace {

// Omitted sides arrive as an empty object or list and yield no candidate. The approval time set
// here returns in the provenance and as the export revision, and the empty sourceUrl returns as
// null.
QuestCorrection approved(long long qid, Json pickup, Json turnin = Json::object(), Json objectives = Json::array()) {
    return QuestCorrection(Json{{"qid", qid},
                                {"status", "APPROVED"},
                                {"rev", 3},
                                {"approvedUtc", "2026-11-01T09:00:00+00:00"},
                                {"by", "owner"},
                                {"sourceUrl", ""},
                                {"pickup", std::move(pickup)},
                                {"turnin", std::move(turnin)},
                                {"objectives", std::move(objectives)}});
}

// Takes Json rather than numbers so that a case can pass a wrong type, such as a text coordinate
// or a fractional map id.
Json side(Json map, Json x, Json y, const char* type = "NPC", Json id = 10) {
    return Json{{"mapID", std::move(map)}, {"x", std::move(x)}, {"y", std::move(y)}, {"entityType", type}, {"entityId", std::move(id)}, {"name", "Giver"}};
}

// Puts the candidates under quest 77 as pickups, which build_records files under the START role.
// The place in the list becomes part of the origin: the first is sync:pickup:0.
Json sync_doc(std::vector<Json> pickup_candidates) {
    return Json{{"generatedUtc", "2026-12-01T10:00:00+00:00"},
                {"byQid", {{"77", {{"pickup", {{"status", "PROPOSED"}, {"candidates", std::move(pickup_candidates)}}}}}}}};
}

// Without an npc the key is absent rather than null, and npcTrusted is false. With one, the
// candidate counts as trusted and is given the entity kind NPC.
Json candidate(double x, double y, std::optional<int> npc = std::nullopt) {
    Json c{{"mapID", 1415}, {"x", x}, {"y", y}, {"npcName", "Someone"}, {"npcTrusted", npc.has_value()},
           {"confidence", "LOW"}, {"events", 2}, {"sessions", 1}, {"observedTargets", {5}}, {"builds", {"1.15.8"}},
           {"firstUtc", "a"}, {"lastUtc", "b"}};
    if (npc) c["npc"] = *npc;
    return c;
}

// at() throws on a missing quest or role, so a wrong path fails the test instead of reading a
// null. The reference points into records, which must outlive it.
const OrderedJson& candidates_of(const OrderedJson& records, const char* qid, const char* role) {
    return records.at(qid).at("roles").at(role).at("candidates");
}

// A record appears only if one of its candidates survives, so the presence of key "5" shows
// whether the lone pickup was accepted. 0.0 is a real coordinate and must not be read as missing,
// whereas 1.0001 lies off the map.
TEST(CoordFallback, CorrectionSidesAndTheirValueChecks) {
    struct Case {
        const char* what;
        Json pickup;
        bool candidate;
    };
    const Case cases[] = {
        {"x 0.0 is kept", side(1415, 0.0, 0.5), true},
        {"x 1.0001 is dropped", side(1415, 1.0001, 0.5), false},
        {"a map id of 0", side(0, 0.5, 0.5), false},
        {"a real map id", side(1415.5, 0.5, 0.5), false},
        {"no coordinates", Json{{"mapID", 1415}, {"x", nullptr}, {"y", nullptr}}, false},
        {"a text coordinate", side(1415, "0.5", 0.5), false},
    };
    for (const Case& c : cases) {
        const std::vector<QuestCorrection> store = {approved(5, c.pickup)};
        const OrderedJson records = build_records(&store, {}, nullptr);
        EXPECT_EQ(records.contains("5"), c.candidate) << c.what;
    }
    const std::vector<QuestCorrection> store = {
        approved(5, side(1415, 0.0, 0.5, "", 0), side(1416, 0.2, 0.3, "ITEM", 44),
                 Json::array({Json{{"desc", "Kill boars"}, {"mapID", 1415}, {"x", 0.1}, {"y", 0.1}},
                              Json{{"desc", ""}, {"mapID", nullptr}, {"x", nullptr}, {"y", nullptr}},
                              Json{{"desc", ""}, {"mapID", 1415}, {"x", 0.2}, {"y", 0.2}}})),
        QuestCorrection(Json{{"qid", 6}, {"status", "DRAFT"}, {"pickup", side(1415, 0.5, 0.5)}}),
    };
    const OrderedJson records = build_records(&store, {}, nullptr);
    ASSERT_EQ(records.size(), 1u);  // the draft gives nothing
    const OrderedJson& start = candidates_of(records, "5", "START")[0];
    EXPECT_EQ(start["x"], 0.0);
    // The empty entity type and the id 0 are stored as null, so neither passes for a real entity.
    EXPECT_TRUE(start["entityKind"].is_null());
    EXPECT_TRUE(start["entityId"].is_null());
    EXPECT_EQ(start["origin"], "correction:pickup");
    // An approved correction is opted in from the start, unlike a sync candidate, which waits for
    // opt_in.
    EXPECT_EQ(start["optIn"], true);
    EXPECT_EQ(start["provenance"].dump(),
              R"({"kind":"correction","rev":3,"approvedUtc":"2026-11-01T09:00:00+00:00","by":"owner","sourceUrl":null})");
    EXPECT_EQ(candidates_of(records, "5", "END")[0]["entityKind"], "ITEM");
    const OrderedJson& objectives = candidates_of(records, "5", "OBJECTIVE");
    // Three objectives go in, but the second has no point and is skipped. Origins keep the index
    // in the source list, so the remaining two are 0 and 2, not 0 and 1.
    ASSERT_EQ(objectives.size(), 2u);
    EXPECT_EQ(objectives[0]["origin"], "correction:objective:0");
    EXPECT_EQ(objectives[0]["entityName"], "Kill boars");
    EXPECT_TRUE(objectives[0]["entityKind"].is_null());
    EXPECT_EQ(objectives[1]["origin"], "correction:objective:2");
    EXPECT_TRUE(objectives[1]["entityName"].is_null());
}

TEST(CoordFallback, OptInsSurviveOnlyAtTheSamePoint) {
    // A null store means no corrections, and the null third argument means no earlier records to
    // take opt-ins from.
    OrderedJson records = build_records(nullptr, sync_doc({candidate(0.5, 0.5, 9)}), nullptr);
    const OrderedJson& first = candidates_of(records, "77", "START")[0];
    EXPECT_EQ(first["origin"], "sync:pickup:0");
    EXPECT_EQ(first["optIn"], false);
    EXPECT_EQ(first["entityKind"], "NPC");
    EXPECT_EQ(first["provenance"]["syncUtc"], "2026-12-01T10:00:00+00:00");
    // opt_in changes records in place and reports whether the quest, role and origin were found.
    // The changed records then act as the earlier state for the three rebuilds below.
    ASSERT_TRUE(opt_in(records, 77, "START", "sync:pickup:0"));
    EXPECT_FALSE(opt_in(records, 77, "START", "sync:pickup:5"));
    EXPECT_FALSE(opt_in(records, 78, "START", "sync:pickup:0"));

    // Kept: the same point again, with a new candidate behind it.
    const OrderedJson kept = build_records(nullptr, sync_doc({candidate(0.50001, 0.5, 9), candidate(0.7, 0.7)}), &records);
    // 0.50001 against 0.5 is a shift of 0.00001, small enough to count as the same point.
    EXPECT_EQ(candidates_of(kept, "77", "START")[0]["optIn"], true);
    EXPECT_FALSE(candidates_of(kept, "77", "START")[0].contains("optInUtc"));  // the flag only
    EXPECT_EQ(candidates_of(kept, "77", "START")[1]["optIn"], false);
    // Dropped: the list was reordered, another point now stands at origin 0.
    const OrderedJson reordered = build_records(nullptr, sync_doc({candidate(0.7, 0.7), candidate(0.5, 0.5, 9)}), &records);
    EXPECT_EQ(candidates_of(reordered, "77", "START")[0]["optIn"], false);
    // The opted point still exists but has moved from origin 0 to origin 1. Origin and point must
    // both match, so the opt-in does not follow it.
    EXPECT_EQ(candidates_of(reordered, "77", "START")[1]["optIn"], false);
    // Dropped: the same place but another entity.
    const OrderedJson other = build_records(nullptr, sync_doc({candidate(0.5, 0.5, 8)}), &records);
    EXPECT_EQ(candidates_of(other, "77", "START")[0]["optIn"], false);
}

TEST(CoordFallback, ManualEntriesStayUnchanged) {
    OrderedJson existing = OrderedJson::parse(R"({"900":{"roles":{"END":{"candidates":[
        {"origin":"manual:cave mouth","mapID":1415,"x":0.25,"y":0.5,"optIn":true,"note":"by hand"},
        {"origin":"sync:turnin:0","mapID":1415,"x":0.1,"y":0.1,"optIn":true}]}}}})");
    const OrderedJson records = build_records(nullptr, {}, &existing);
    // With neither corrections nor proposals, quest 900 remains because of its manual entry alone.
    ASSERT_EQ(candidates_of(records, "900", "END").size(), 1u);  // the vanished sync candidate is gone
    // Compares the full entry, so extra keys such as note must pass through as well.
    EXPECT_EQ(candidates_of(records, "900", "END")[0], existing["900"]["roles"]["END"]["candidates"][0]);
}

TEST(CoordFallback, ExportPointsByProvenance) {
    const std::vector<QuestCorrection> store = {approved(77, side(1415, 0.3, 0.3))};
    LocationProposals proposals;
    LocationProposal p;
    p.qid = 77;
    LocationCandidate c;
    c.map_id = 1415;
    c.x = 0.6;
    c.y = 0.6;
    c.npc = 12;
    c.npc_trusted = true;
    p.pickup.candidates = {c};
    proposals[77] = p;
    OrderedJson records = build_records(&store, proposals, nullptr);
    ASSERT_TRUE(opt_in(records, 77, "START", "sync:pickup:0"));
    records["77"]["roles"]["START"]["candidates"].push_back(
        OrderedJson{{"origin", "manual:a"}, {"mapID", 1415}, {"x", 0.9}, {"y", 0.9}, {"optIn", true}});
    records["77"]["roles"]["START"]["candidates"].push_back(
        OrderedJson{{"origin", "manual:b"}, {"mapID", 1415}, {"x", 1.9}, {"y", 0.9}, {"optIn", true}});
    // Four candidates are opted in and three come back, in list order: correction, sync, manual:a.
    // manual:b has x = 1.9 and falls out.
    const std::vector<ExportPoint> points = opted_points(records, 77, "START");
    ASSERT_EQ(points.size(), 3u);  // the point off the map is never exported
    EXPECT_EQ(points[0].provider, "user_corrections");
    EXPECT_EQ(points[0].family, "user_optin");
    EXPECT_EQ(points[0].revision, "2026-11-01T09:00:00+00:00");
    EXPECT_EQ(points[1].provider, "owner_client");
    EXPECT_EQ(points[1].family, "client");
    EXPECT_EQ(points[1].revision, "optin");  // the loader's map has no sync time
    EXPECT_EQ(points[1].entityId, 12);
    EXPECT_EQ(points[2].provider, "coord_fallback");
    EXPECT_EQ(points[2].fallbackOrigin, "manual:a");
    EXPECT_TRUE(points[2].fallback);
    // A role without candidates and a quest without a record both give an empty list rather than
    // an exception.
    EXPECT_TRUE(opted_points(records, 77, "END").empty());
    EXPECT_TRUE(opted_points(records, 5, "START").empty());
}

TEST(CoordFallback, FileLoadSaveAndSync) {
    ScratchDir dir;
    const auto path = fallback_path(dir.path() / "staging");
    // A missing file is neither present nor an error, so a first run can be told from a damaged
    // store.
    EXPECT_FALSE(load(path).present);
    EXPECT_FALSE(load(path).error);

    struct Case {
        const char* text;
        std::optional<std::string> error;
    };
    // Text that does not parse is unreadable; text that parses but is no object, like [1], fails
    // on the version instead. The last case begins with a byte order mark, which the loader must
    // skip.
    const Case cases[] = {
        {"{not json", "unreadable"},
        {R"({"formatVersion":"hk30"})", "formatVersion != hk31-coord-fallback-v1"},
        {"[1]", "formatVersion != hk31-coord-fallback-v1"},
        {"\xEF\xBB\xBF{\"formatVersion\":\"hk31-coord-fallback-v1\",\"records\":{}}", std::nullopt},
    };
    for (const Case& c : cases) {
        write_file_atomic(path, c.text);
        const FallbackStore store = load(path);
        EXPECT_EQ(store.error, c.error) << c.text;
        EXPECT_EQ(store.present, !c.error) << c.text;
    }

    // A foreign store holding a hand-made entry is moved aside, never overwritten.
    const std::string foreign = R"({"formatVersion":"typo","records":{"5":{"roles":{"END":{"candidates":[{"origin":"manual:x"}]}}}}})";
    write_file_atomic(path, foreign);
    const std::vector<QuestCorrection> store = {approved(5, side(1415, 0.5, 0.5))};
    const SyncResult result = sync_to_file(&store, sync_doc({candidate(0.2, 0.2)}), path);
    ASSERT_TRUE(result.moved_aside);
    EXPECT_EQ(read_file(*result.moved_aside), foreign);
    EXPECT_EQ(result.path, path.string());
    const FallbackStore saved = load(path);
    ASSERT_TRUE(saved.present);
    EXPECT_EQ(saved.records, result.records);
    EXPECT_TRUE(saved.records.contains("5") && saved.records.contains("77"));
    const std::string text = read_file(path);
    EXPECT_TRUE(text.starts_with("{\n \"formatVersion\": \"hk31-coord-fallback-v1\",\n \"generatedUtc\": \""));
    EXPECT_TRUE(saved.generatedUtc && saved.generatedUtc->ends_with("+00:00"));

    // A second sync keeps the earlier records as the base.
    OrderedJson records = saved.records;
    ASSERT_TRUE(opt_in(records, 77, "START", "sync:pickup:0"));
    // opt_in touches just the copy in memory; without this save the second sync would load a file
    // where the candidate is not opted in.
    save_records(records, path);
    const SyncResult again = sync_to_file(&store, sync_doc({candidate(0.2, 0.2)}), path);
    EXPECT_FALSE(again.moved_aside);
    EXPECT_EQ(candidates_of(again.records, "77", "START")[0]["optIn"], true);
}

}  // namespace
}  // namespace helmdeck::coordfallback
