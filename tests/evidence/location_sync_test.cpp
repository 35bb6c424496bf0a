// The quest location sync: points and their trust, merging of sightings,
// role statuses, differences against the shipped endpoints, the inbox
// filters, and the sync with its staged file.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// A pickup sighting of quest 120 with its coordinates in percent; the tests change or erase single
// fields of it.
Json giver(double x, double y) {
    return Json{{"event", "GIVER"}, {"source", "QUEST_DETAIL"}, {"questID", 120}, {"mapID", 1415},
                {"x", x},           {"y", y},                   {"coordinateSpace", "UIMAP_PERCENT"}};
}

CanonicalEndpoint shipped(std::int64_t map, double x, double y) {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    return e;
}

// Builds a role by hand, without build_proposals, so that a difference can be tested with exact
// coordinates.
RoleBlock one_candidate(std::int64_t map, double x, double y) {
    RoleBlock b;
    LocationCandidate c;
    c.map_id = map;
    c.x = x;
    c.y = y;
    b.candidates.push_back(c);
    b.status = "PROPOSED";
    return b;
}

}  // namespace

TEST(LocationSyncPoints, CoordinatesAreNormalisedOrRefused) {
    struct Case {
        const char* what;
        Json record;
        std::optional<std::pair<double, double>> point;
    };
    Json legacy = giver(0.5, 0.25);
    legacy.erase("coordinateSpace");
    Json legacy_percent = giver(45.5, 30);
    legacy_percent.erase("coordinateSpace");
    Json map_text = giver(50, 50);
    map_text["mapID"] = "1415";
    Json map_word = giver(50, 50);
    map_word["mapID"] = "Elwynn";
    Json x_text = giver(50, 50);
    x_text["x"] = "50";
    // With the percent space named, each value is divided by 100, so 1.0 becomes 0.01. Without it
    // the size decides: 0.5 stays as it is and 45.5 becomes 0.455. A map id may be text if it is a
    // number, but a coordinate may not. A value of 0, below 0 or past 100 percent is refused,
    // whereas the bug collection has no range check.
    const Case cases[] = {
        {"percent space", giver(51.54, 30.84), std::pair{0.5154, 0.3084}},
        {"a legacy fraction stays", legacy, std::pair{0.5, 0.25}},
        {"a legacy value above 1 is percent", legacy_percent, std::pair{0.455, 0.3}},
        {"1.0 in percent space", giver(1.0, 1.0), std::pair{0.01, 0.01}},
        {"zero is refused", giver(0, 50), std::nullopt},
        {"negative is refused", giver(50, -3), std::nullopt},
        {"above 100 percent is refused", giver(100.5, 50), std::nullopt},
        {"a map id as text", map_text, std::pair{0.5, 0.5}},
        {"a map that is no number", map_word, std::nullopt},
        {"a coordinate as text", x_text, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = to_point(c.record);
        ASSERT_EQ(p.has_value(), c.point.has_value());
        if (!p) continue;
        EXPECT_DOUBLE_EQ(p->x, c.point->first);
        EXPECT_DOUBLE_EQ(p->y, c.point->second);
        EXPECT_EQ(p->map_id, 1415);
    }
}

TEST(LocationSyncPoints, OnlyTrustedAttributionsNameTheNpc) {
    Json live = giver(50, 50);
    live["npcID"] = 3429;
    live["targetName"] = "Thrall";
    // This attribution is what makes the id and name count as the NPC's; without it they are only
    // an observed target.
    live["npcAttribution"] = "LIVE_QUEST_UNIT";
    const auto trusted = to_point(live);
    ASSERT_TRUE(trusted);
    EXPECT_TRUE(trusted->npc_trusted);
    EXPECT_EQ(trusted->npc, std::optional<std::int64_t>(3429));
    EXPECT_EQ(trusted->npc_name, std::optional<std::string>("Thrall"));
    EXPECT_FALSE(trusted->has_observed_target);

    // There is no npcAttribution here, so 99999 ends up among the observed targets and npc stays
    // empty.
    Json turnin = Json{{"event", "TURNIN"}, {"questID", 7}, {"mapID", 1415}, {"x", 0.4}, {"y", 0.4}, {"npcID", 99999}};
    const auto proposals = build_proposals({turnin});
    const LocationCandidate& c = proposals.at(7).turnin.candidates.at(0);
    EXPECT_EQ(c.npc, std::nullopt);
    EXPECT_FALSE(c.npc_trusted);
    EXPECT_EQ(c.observed_targets, std::vector<std::int64_t>{99999});
    // The untrusted target leaves the place approximate; the trusted object below has this flag
    // false.
    EXPECT_TRUE(c.approx_only);
    const OrderedJson j = candidate_json(c);
    EXPECT_EQ(j["observedTarget"], 99999);
    EXPECT_TRUE(j["observedTargetName"].is_null());
    EXPECT_EQ(j["approx"], true);

    // A game object offered by a trusted attribution is trusted as an object, never as an NPC.
    Json object = giver(50, 50);
    object["npcID"] = 5;
    object["npcAttribution"] = "CORRELATED_GIVER";
    // giverKind makes the difference: the attribution is trusted, yet the npcID of 5 must not be
    // taken as an NPC.
    object["giverKind"] = "GAMEOBJECT";
    object["objectID"] = 181000;
    const auto obj = build_proposals({object}).at(120).pickup.candidates.at(0);
    EXPECT_FALSE(obj.npc_trusted);
    EXPECT_EQ(obj.object_id, std::optional<std::int64_t>(181000));
    EXPECT_FALSE(obj.approx_only);
    EXPECT_EQ(candidate_json(obj)["objectTrusted"], true);
}

TEST(LocationSyncProposals, SightingsMergeByPlaceNpcAndBuild) {
    // Only x, session and build vary, so nothing else can split or join the sightings.
    auto sighting = [](double x, const char* session, const char* build) {
        Json r = giver(x, 30.84);
        r["npcID"] = 3429;
        r["npcAttribution"] = "LIVE_QUEST_UNIT";
        r["session"] = session;
        r["build"] = build;
        r["time"] = 1777377800;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<Json> records;
        std::string status;
        std::size_t candidates;
        std::string first_confidence;
    };
    // Places are compared after rounding to three decimals: 51.51 and 51.54 both give 0.515 and
    // merge, while 51.56 gives 0.516 and stands alone. A second session raises the merged
    // candidate from MEDIUM to HIGH. A second candidate, even at the same place under another
    // build, makes the role a CONFLICT and lowers the confidence to LOW.
    const Case cases[] = {
        {"equal at three decimals, one session", {sighting(51.51, "s1", "61000"), sighting(51.54, "s1", "61000")},
         "PROPOSED", 1, "MEDIUM"},
        {"equal at three decimals, two sessions", {sighting(51.51, "s1", "61000"), sighting(51.54, "s2", "61000")},
         "PROPOSED", 1, "HIGH"},
        {"apart at three decimals", {sighting(51.54, "s1", "61000"), sighting(51.56, "s1", "61000")}, "CONFLICT", 2,
         "LOW"},
        {"one place under two builds", {sighting(51.54, "s1", "61000"), sighting(51.54, "s1", "61100")}, "CONFLICT",
         2, "LOW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LocationProposal p = build_proposals(c.records).at(120);
        EXPECT_EQ(p.pickup.status, c.status);
        ASSERT_EQ(p.pickup.candidates.size(), c.candidates);
        EXPECT_EQ(p.pickup.candidates[0].confidence, c.first_confidence);
        EXPECT_EQ(p.turnin.status, "NONE");
        EXPECT_EQ(p.pickup.candidates[0].first_utc, std::optional<std::string>("2026-04-28T12:03:20Z"));
    }
    // A time no date holds gives none (past 2262 the clock would wrap).
    for (const double time : {17773778000.0, 1e15, 1e20, -1e20, std::numeric_limits<double>::infinity()}) {
        Json r = sighting(51.51, "s1", "61000");
        r["time"] = time;
        const auto far = build_proposals({r}).at(120).pickup.candidates.at(0);
        EXPECT_EQ(far.first_utc, std::nullopt) << time;
        EXPECT_EQ(far.last_utc, std::nullopt) << time;
    }
    // A merged candidate keeps the first sighting's coordinates.
    const auto merged = build_proposals({sighting(51.51, "s1", "61000"), sighting(51.54, "s1", "61000")});
    // 0.5151 comes from the first record; it is neither the 0.5154 of the second nor the rounded
    // 0.515 used for matching.
    EXPECT_DOUBLE_EQ(merged.at(120).pickup.candidates[0].x, 0.5151);
    EXPECT_EQ(merged.at(120).pickup.candidates[0].events, 2);
}

TEST(LocationSyncProposals, RolesKnownMapsAndSkippedRecords) {
    Json pickup_event_turnin_source = giver(50, 50);
    pickup_event_turnin_source["source"] = "QUEST_TURNED_IN";
    // Event and source disagree here, and the event decides.
    EXPECT_EQ(role_of(pickup_event_turnin_source), "pickup");
    EXPECT_EQ(role_of(Json{{"event", "OBJECTIVE_PROGRESS_AT_PLAYER"}}), "objective");
    // An empty role means that the record belongs to none of the three roles.
    EXPECT_EQ(role_of(Json{{"event", "LOOT"}, {"source", "CHAT"}}), "");

    Json elsewhere = giver(50, 50);
    elsewhere["mapID"] = 1429;
    elsewhere["title"] = "Far Away";
    // Only map 1415 is known, so the point on 1429 is dropped while the quest's entry remains.
    const auto kept = build_proposals({elsewhere}, std::set<std::int64_t>{1415});
    ASSERT_EQ(kept.count(120), 1u);
    EXPECT_EQ(kept.at(120).titles, std::vector<std::string>{"Far Away"}) << "the title still names the quest";
    EXPECT_TRUE(kept.at(120).pickup.candidates.empty());

    Json zero = giver(50, 50);
    zero["questID"] = 0;
    Json text = giver(50, 50);
    text["questID"] = "abc";
    // Quest id 0 and an id that is no number leave no entry at all, not even an empty one.
    EXPECT_TRUE(build_proposals({zero, text}).empty());
}

TEST(LocationSyncDifferences, AgainstTheShippedEndpoint) {
    // Both candidates lie exactly on the shipped point, so a result of CONFLICT shows that the
    // distance does not override it.
    RoleBlock conflict = one_candidate(1415, 0.5, 0.5);
    conflict.candidates.push_back(conflict.candidates[0]);
    conflict.status = "CONFLICT";
    struct Case {
        const char* what;
        RoleBlock block;
        std::optional<CanonicalEndpoint> canonical;
        std::string diff;
    };
    // A map without x and y cannot be measured against and counts as missing.
    CanonicalEndpoint no_coords;
    no_coords.mapID = 1415;
    // The limit lies between 0.015 and 0.025 and so is tighter than that of the bug collection,
    // which passes 0.049.
    const Case cases[] = {
        {"0.015 away", one_candidate(1415, 0.515, 0.5), shipped(1415, 0.5, 0.5), "MATCH"},
        {"0.025 away", one_candidate(1415, 0.525, 0.5), shipped(1415, 0.5, 0.5), "DIFFERENT"},
        {"another map", one_candidate(1429, 0.5, 0.5), shipped(1415, 0.5, 0.5), "DIFFERENT"},
        {"a conflict whatever the distance", conflict, shipped(1415, 0.5, 0.5), "CONFLICT"},
        {"no candidates", RoleBlock{}, shipped(1415, 0.5, 0.5), "NO_PROPOSAL"},
        {"no shipped side", one_candidate(1415, 0.5, 0.5), std::nullopt, "CANONICAL_MISSING"},
        {"a shipped side without a place", one_candidate(1415, 0.5, 0.5), no_coords, "CANONICAL_MISSING"},
    };
    for (const auto& c : cases) EXPECT_EQ(endpoint_diff(c.block, c.canonical), c.diff) << c.what;
}

TEST(LocationSyncInbox, RowsAndFilters) {
    // Three quests cover the three trust levels: 7 has an attributed NPC, 120 an NPC id without
    // attribution, and 300 no NPC. Only 300 has both a pickup and a turn-in, and only 7 has a
    // shipped pickup.
    Json a = giver(50, 50);
    a["title"] = "Wolves 12";
    a["questID"] = 7;
    a["npcID"] = 1;
    a["npcAttribution"] = "LIVE_QUEST_UNIT";
    Json b = giver(50, 50);
    b["questID"] = 120;
    b["title"] = "Boars";
    b["npcID"] = 99;  // untrusted
    Json c = giver(50, 50);
    c["questID"] = 300;
    c["title"] = "Bears";
    Json c_end = c;
    c_end["event"] = "TURNIN";
    c_end["source"] = "QUEST_TURNED_IN";
    const LocationProposals proposals = build_proposals({a, b, c, c_end});
    EndpointMap endpoints;
    endpoints[7].pickup = shipped(1415, 0.5, 0.5);
    const auto rows = inbox_rows(proposals, &endpoints);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].trust, "TRUSTED");
    EXPECT_EQ(rows[0].start_diff, "MATCH");
    EXPECT_EQ(rows[0].end_diff, "NO_PROPOSAL");
    EXPECT_EQ(rows[1].trust, "UNVERIFIED");
    EXPECT_EQ(rows[1].start_diff, "CANONICAL_MISSING");
    EXPECT_EQ(rows[2].trust, "NONE");
    EXPECT_EQ(rows[2].end_cands, 1u);
    // Without endpoints even quest 7, a MATCH before, has nothing to be compared with.
    EXPECT_EQ(inbox_rows(proposals, nullptr)[0].start_diff, "CANONICAL_MISSING");

    auto ids = [](const std::vector<EvidenceInboxRow>& r) {
        std::vector<std::int64_t> out;
        for (const auto& row : r) out.push_back(row.qid);
        return out;
    };
    struct Case {
        InboxFilter filter;
        std::vector<std::int64_t> qids;
    };
    // The filter fields are text, role, trust and difference in this order, and those left out
    // keep their defaults. The text is trimmed and matched without regard to case against title
    // and id: " 12 " finds both "Wolves 12" and quest 120.
    const Case cases[] = {
        {{" 12 "}, {7, 120}},
        {{"BOARS"}, {120}},
        {{"", "both"}, {300}},
        {{"", "has-end"}, {300}},
        {{"", "all", "trusted"}, {7}},
        {{"", "all", "unverified"}, {120}},
        {{"", "all", "all", "match"}, {7}},
        {{"", "all", "all", "canonical-missing"}, {120, 300}},
        {{"", "conflict"}, {}},
    };
    for (const auto& c2 : cases) EXPECT_EQ(ids(inbox_filter(rows, c2.filter)), c2.qids) << c2.filter.text << c2.filter.role;
}

TEST(LocationSyncRun, StagesTheProposalsAndKeepsThemWhenNothingIsFound) {
    ScratchDir dir;
    const auto staging = dir / "staging";
    const std::string good =
        "WayloftDB = {\n [\"betaEvidence\"] = {\n  [\"schema\"] = 3,\n  [\"records\"] = {\n"
        "   { [\"event\"] = \"GIVER\", [\"questID\"] = 120, [\"title\"] = \"Boars\", [\"mapID\"] = 1415, [\"x\"] = 51.54, "
        "[\"y\"] = 30.84, [\"coordinateSpace\"] = \"UIMAP_PERCENT\" },\n  },\n },\n}\n";
    const auto sv = dir.write("WTF/Account/A/SavedVariables/Wayloft.lua", good);
    SyncOptions options;
    options.flavors = std::vector<std::filesystem::path>{dir.path()};
    options.staging = staging;
    // A fixed clock makes generatedUtc predictable, so the start of the staged text can be
    // compared literally.
    options.clock = [] { return stamps::TimePoint(std::chrono::seconds(1777377800)); };
    const LocationSyncResult first = sync(options);
    ASSERT_FALSE(first.error) << *first.error;
    EXPECT_EQ(first.sv_path, std::optional<std::string>(sv.string()));
    EXPECT_EQ(first.schema, std::optional<std::int64_t>(3));
    EXPECT_FALSE(first.truncated);
    EXPECT_EQ(first.records, 1);
    EXPECT_EQ(first.deduped, 1);
    const std::string staged = read_file(staging / SYNC_FILE_NAME);
    // rfind with position 0 can match only at the start, so this checks the prefix with its key
    // order and its indent of one blank.
    EXPECT_EQ(staged.rfind("{\n \"kind\": \"WAYLOFT_QUEST_LOCATION_SYNC\",\n \"schemaVersion\": 1,\n"
                           " \"generatedUtc\": \"2026-04-28T12:03:20Z\",",
                           0),
              0u)
        << staged.substr(0, 200);
    const auto loaded = load_sync(staging);
    ASSERT_EQ(loaded.size(), 1u);
    // What load_sync reads back must carry everything that proposal_json writes, or the two sides
    // differ.
    EXPECT_EQ(proposal_json(loaded.at(120)), proposal_json(first.proposals.at(120)));
    EXPECT_EQ(proposal_for(120, staging)->titles, std::vector<std::string>{"Boars"});
    EXPECT_FALSE(proposal_for(121, staging));

    // No saved variables, or a named file that is not there: the staged file stays.
    SyncOptions none = options;
    none.flavors = std::vector<std::filesystem::path>{dir / "empty"};
    EXPECT_EQ(sync(none).error, std::optional<std::string>("no_beta_sv"));
    SyncOptions missing = options;
    missing.sv_path = dir / "gone.lua";
    EXPECT_EQ(sync(missing).error, std::optional<std::string>("sv_missing"));
    EXPECT_EQ(read_file(staging / SYNC_FILE_NAME), staged);

    // A cut-off file still gives its complete records.
    dir.write("WTF/Account/A/SavedVariables/Wayloft.lua",
              good.substr(0, good.find("  },\n },")) + "   { [\"event\"] = \"GIVER\", [\"questID\"] = 7");
    // The text ends before the records table closes, with half a record for quest 7 added. Quest
    // 120 is still read, quest 7 is not, and truncated tells that the file was incomplete.
    const LocationSyncResult cut = sync(options);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.records, 1);

    // A file the reader cannot read at all is said, and the staged file stays.
    const std::string staged_cut = read_file(staging / SYNC_FILE_NAME);
    // The cut-off run may have written the staged file anew, so the comparison uses a copy read
    // after it. The length 15 keeps the bytes behind the zero byte in the third input.
    for (const std::string& bad : {"WayloftDB = " + std::string(100000, '{'),
                                   "WayloftDB = { records = " + std::string(1000000, '{'),
                                   std::string("\x01\x9f\xff" "records" "\x00\x7f{{}", 15),
                                   std::string("WayloftDB = { [\"records\"] = { \"open")}) {
        SyncOptions named = options;
        named.sv_path = dir.write("bad.lua", bad);
        const LocationSyncResult unreadable = sync(named);
        ASSERT_TRUE(unreadable.error);
        // The sync puts sv_read: in front of the same "unreadable: " that the bug import reports.
        EXPECT_TRUE(unreadable.error->starts_with("sv_read:unreadable: ")) << *unreadable.error;
        EXPECT_EQ(read_file(staging / SYNC_FILE_NAME), staged_cut);
    }

    // A file without evidence is no candidate; a foreign staged file reads as none.
    dir.write("WTF/Account/B/SavedVariables/WayloftExtra.lua", "WayloftDB = { settings = {} }");
    // The cut file of account A still counts as a candidate, as it holds evidence.
    EXPECT_EQ(discover_sv({dir.path()}).size(), 1u);
    dir.write("staging/quest_location_sync.json", R"({"kind": "OTHER", "byQid": {"1": {}}})");
    // A foreign kind gives no proposals here, unlike the review state of the bug collection, which
    // is read as it stands.
    EXPECT_TRUE(load_sync(staging).empty());
}

TEST(LocationSyncRun, TheNewestCandidateIsPicked) {
    // Three entries share the newest time, 200.0. Among them 30 in the fourth value wins over 20,
    // and the last two are then equal in both, with the one listed first being picked.
    std::vector<SavedVariablesCandidate> c = {{"a", "A", "f", 10, 100.0}, {"b", "B", "f", 20, 200.0},
                                              {"c", "C", "f", 30, 200.0}, {"d", "D", "f", 30, 200.0}};
    EXPECT_EQ(pick_sv(c), std::optional<std::filesystem::path>("c"));
    EXPECT_EQ(pick_sv({}), std::nullopt);
}
