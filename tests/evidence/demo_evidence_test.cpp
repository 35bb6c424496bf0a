// The demo game folder's evidence records, read by the location sync and
// the bug collection against the demo repository of the same world: each
// case the generator planted gives what it was planted for.
#include <gtest/gtest.h>

#include "savedvars/demo_game.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/evidence/bug_collection.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/questindex/quest_index.hpp"

using namespace helmdeck;

namespace {

// Adds a data repository of the same world to the demo game folder, so that records and shipped
// endpoints can be compared. The repository must be generated before GameData reads it; data then
// holds the snapshot both tests use.
struct DemoEvidence : DemoGame {
    std::shared_ptr<const GameDataSnapshot> data;
    DemoEvidence() {
        const auto gen = run_program("fixturegen", {"repo", (dir / "repo").string(), "--catalog", "600"});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        data = GameData(dir / "repo").refresh();
    }
    FlavorSearch search() const {
        FlavorSearch s;
        s.wow_dir = game().string();
        // The install folders are emptied so that the search rests on the demo's own game folder.
        s.install_folders.clear();
        return s;
    }
};

}  // namespace

TEST(DemoEvidence, TheLocationSyncSeesEachPlantedCase) {
    DemoEvidence demo;
    std::set<std::int64_t> maps;
    // Points on maps outside this set would be dropped, so it takes the map ids of the
    // repository's zones.
    for (const auto& [id, name] : demo.data->zones.u2n.ordered()) maps.insert(id);
    SyncOptions options;
    options.search = demo.search();
    options.staging = demo.dir / "staging";
    options.known_maps = maps;
    const LocationSyncResult result = sync(options);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.sv_path, std::optional<std::string>(demo.evidence_file().string()));
    EXPECT_EQ(result.candidates.size(), 1u) << "the second flavour's account file holds no evidence";
    EXPECT_EQ(result.schema, std::optional<std::int64_t>(3));
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.records, 18) << "two junk records with an event count, nested and event-less tables do not";

    std::map<std::int64_t, EvidenceInboxRow> rows;
    for (const auto& row : inbox_rows(result.proposals, &demo.data->endpoints)) rows[row.qid] = row;
    // Looks a planted case up by name and returns a copy of its row. The count is checked first
    // because rows[qid] would silently create an empty row for an absent quest.
    auto row = [&](const char* name) {
        const long long qid = demo.evidence_case(name);
        EXPECT_TRUE(rows.count(qid)) << name;
        return rows[qid];
    };
    const EvidenceInboxRow agreeing = row("agreeing");
    EXPECT_EQ(agreeing.start_diff, "MATCH");
    EXPECT_EQ(agreeing.end_diff, "MATCH");
    EXPECT_EQ(agreeing.trust, "TRUSTED");
    EXPECT_EQ(agreeing.proposal->pickup.candidates.at(0).confidence, "HIGH");
    EXPECT_TRUE(agreeing.proposal->objective.candidates.empty()) << "150 percent is no place";
    EXPECT_EQ(row("pickupConflict").start_diff, "DIFFERENT");
    const EvidenceInboxRow elsewhere = row("turninDifferentMap");
    EXPECT_EQ(elsewhere.end_diff, "DIFFERENT");
    EXPECT_EQ(elsewhere.trust, "UNVERIFIED");
    // The target of this turn-in was only observed, so its id is listed here and the row stays
    // UNVERIFIED.
    EXPECT_EQ(elsewhere.proposal->turnin.candidates.at(0).observed_targets, std::vector<std::int64_t>{99999});
    // Sightings from two builds are kept apart by the sync and end in a conflict; the bug
    // collection has no finding for the same case.
    EXPECT_EQ(row("buildConflict").start, "CONFLICT");
    EXPECT_EQ(row("buildConflict").start_diff, "CONFLICT");
    const EvidenceInboxRow objectives = row("objectives");
    EXPECT_EQ(objectives.start_diff, "MATCH");
    EXPECT_EQ(objectives.proposal->objective.status, "CONFLICT");
    EXPECT_EQ(row("enderAtDetail").start_diff, "DIFFERENT") << "an ender at the detail window is a pickup";
    EXPECT_EQ(row("unknownTwice").start_diff, "CANONICAL_MISSING");
    EXPECT_EQ(row("noShippedEndpoint").start_diff, "CANONICAL_MISSING");
    EXPECT_FALSE(rows.count(0));
}

TEST(DemoEvidence, TheBugCollectionFindsEachPlantedCase) {
    DemoEvidence demo;
    EXPECT_EQ(default_bug_sv(demo.search()), demo.evidence_file());
    // With the install folders emptied and no game folder named, the fixed default path is the
    // answer.
    FlavorSearch nowhere;
    nowhere.install_folders.clear();
    EXPECT_EQ(default_bug_sv(nowhere), fixed_default_sv());

    const auto records = parse_beta_sv(demo.evidence_file());
    QuestIndexRow known;
    // One blank row stands for each known quest, because the kinds depend on whether the pointer
    // is null and not on the row's content. The lambda holds it by reference, so it must live as
    // long as the lookup.
    const QuestRowLookup lookup = [&](std::int64_t qid) -> const QuestIndexRow* {
        return demo.data->catalog.count(qid) ? &known : nullptr;
    };
    std::map<long long, std::vector<std::string>> by_quest;
    for (const BugFinding& f : collect_findings(records, lookup, demo.data->endpoints)) by_quest[f.qid].push_back(f.kind);
    // A quest without findings gets an empty list from operator[], which then equals Kinds{}.
    auto kinds = [&](const char* name) { return by_quest[demo.evidence_case(name)]; };
    using Kinds = std::vector<std::string>;
    EXPECT_EQ(kinds("agreeing"), Kinds{});
    EXPECT_EQ(kinds("pickupConflict"), Kinds{"PICKUP_COORD_CONFLICT"});
    EXPECT_EQ(kinds("turninDifferentMap"), Kinds{"TURNIN_DIFFERENT_MAP"});
    EXPECT_EQ(kinds("buildConflict"), Kinds{});
    EXPECT_EQ(kinds("objectives"), Kinds{});
    EXPECT_EQ(kinds("enderAtDetail"), Kinds{"PICKUP_COORD_CONFLICT"});
    // The second sighting is what adds QID_NOT_IN_CANONICAL_DB; one alone, as in unknownOnce, does
    // not.
    EXPECT_EQ(kinds("unknownTwice"), (Kinds{"QID_NOT_IN_CANONICAL_DB", "NO_SHIPPED_PICKUP", "NO_SHIPPED_TURNIN"}));
    EXPECT_EQ(kinds("unknownOnce"), Kinds{"NO_SHIPPED_PICKUP"});
    EXPECT_EQ(kinds("noShippedEndpoint"), Kinds{"NO_SHIPPED_PICKUP"});
}
