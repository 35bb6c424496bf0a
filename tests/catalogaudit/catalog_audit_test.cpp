/*
 * Tests the catalogue audit from its single steps up to the files it writes. The first tests call
 * the prerequisite, group, exclusion and profile checks directly on small catalogues made by
 * quest() and catalogue_of(). Later ones join World, the data in memory, with AuditRepo, a
 * repository on disk with a classifier program, and run the whole audit through World::audit().
 * Its result then feeds the reference catalogue and the gate file, whose hash is recomputed
 * outside the program. A classifier that can't be used blocks the audit's status but doesn't stop
 * the audit.
 */
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "helmdeck/catalogaudit/catalog_audit.hpp"
#include "helmdeck/catalogaudit/reference_catalog.hpp"
#include "helmdeck/platform/process.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck::catalogaudit {
namespace {

namespace fs = std::filesystem;
using verification::EligibilityBuckets;
using verification::EvidenceMap;

// Builds a record at level 10 unless the fields say otherwise. Masks, faction and level are copied
// from the fields into the typed members too, so both views of the record agree.
CatalogRecord quest(std::int64_t id, std::vector<std::int64_t> prereqs = {}, Json fields = Json::object()) {
    CatalogRecord r;
    r.id = id;
    r.name = "Quest " + std::to_string(id);
    r.questLevel = 10;
    r.prereqs = std::move(prereqs);
    // Going through text converts the sorted JSON type into the ordered one that the record holds.
    r.fields = OrderedJson::parse(fields.dump());
    if (fields.contains("classMask")) r.classMask = fields["classMask"].get<Mask>();
    if (fields.contains("raceMask")) r.raceMask = fields["raceMask"].get<Mask>();
    if (fields.contains("faction")) r.faction = fields["faction"].get<std::string>();
    if (fields.contains("questLevel")) r.questLevel = fields["questLevel"].get<std::int64_t>();
    return r;
}

Catalog catalogue_of(std::vector<CatalogRecord> records) {
    Catalog c;
    // The move is only a cast until the assignment runs, so the id can still be read as the key. A
    // repeated id would replace the earlier record.
    for (auto& r : records) c[r.id] = std::move(r);
    return c;
}

TEST(PrereqAudit, ReachabilityAndBlockers) {
    // 1 <- 2 plain chain; 10 is policy-excluded, 11 needs it, 12 needs 11;
    // 20 and 21 need each other; 30 has OR [10, 1]; 31 has OR [10, 99]
    // with 99 in no bucket.
    const auto cat = catalogue_of({quest(1), quest(2, {1}), quest(10), quest(11, {10}), quest(12, {11}),
                                   quest(20, {21}), quest(21, {20}), quest(30), quest(31)});
    const std::map<QuestId, std::string> policy{{10, "dungeon"}};
    // Quest 10 is left out because the policy excludes it, and 99 appears only inside an OR group.
    const QuestSet eligible{1, 2, 11, 12, 20, 21, 30, 31};
    const OrMap or_map{{30, {{10, 1}}}, {31, {{10, 99}}}};
    const auto audit = prereq_audit(cat, policy, eligible, or_map, {});

    // Quest 2 follows from 1, and 30 needs just one of its alternatives, which 1 provides. Quests
    // 20 and 21 wait for each other, so neither can ever become reachable.
    EXPECT_EQ(audit.reachable, (QuestSet{1, 2, 30}));
    const auto& c = audit.conditional;
    ASSERT_EQ(c.size(), 5u);
    EXPECT_FALSE(c.at(11).transitiveOnly);
    // Quest 11 is blocked directly, as its prerequisite lies outside the eligible set.
    EXPECT_EQ(c.at(11).blockDetail, (OrderedJson{{"andExcluded", {10}}}));
    EXPECT_EQ(c.at(11).requiresCompletedPrereqs, std::vector<std::int64_t>{10});
    EXPECT_TRUE(c.at(12).transitiveOnly);
    EXPECT_EQ(c.at(12).blockDetail, (OrderedJson{{"andBlockedEligible", {11}}}));
    // Quest 12 is blocked only through 11, which is itself eligible. The chain is followed to its
    // root, so the quest to complete is 10 and not 11.
    EXPECT_EQ(c.at(12).requiresCompletedPrereqs, std::vector<std::int64_t>{10});
    EXPECT_TRUE(c.at(20).transitiveOnly);
    // A closed loop leads to no quest outside the eligible set, so there is nothing to name as the
    // missing step.
    EXPECT_TRUE(c.at(20).requiresCompletedPrereqs.empty());
    EXPECT_TRUE(c.at(21).requiresCompletedPrereqs.empty());
    EXPECT_FALSE(c.at(31).transitiveOnly);
    // The group appears in both lists: none of its quests is reachable, and none is even eligible.
    // With one eligible but blocked member it would belong only in the first.
    EXPECT_EQ(c.at(31).blockDetail,
              (OrderedJson{{"orGroupsUnsatisfied", {{10, 99}}}, {"orGroupsAllNonEligible", {{10, 99}}}}));
    EXPECT_EQ(c.at(31).requiresCompletedPrereqs, (std::vector<std::int64_t>{10, 99}));
    // The direct ones are 11 and 31; the other three are 12, 20 and 21. Together they make up the
    // five conditional quests.
    EXPECT_EQ(audit.directCrossings, 2);
    EXPECT_EQ(audit.transitiveOnly, 3);
}

TEST(PrereqAudit, OrderOfIdsDoesNotMatter) {
    // A later-numbered prerequisite still makes its quest reachable.
    const auto cat = catalogue_of({quest(5, {9}), quest(9)});
    // A single pass in ascending order would look at 5 before 9 is known to be reachable and miss
    // it.
    const auto audit = prereq_audit(cat, {}, {5, 9}, {}, {});
    EXPECT_EQ(audit.reachable, (QuestSet{5, 9}));
    EXPECT_TRUE(audit.conditional.empty());
}

TEST(PrereqAudit, UnknownAndMissingPrerequisitesAreDirectCrossings) {
    const auto cat = catalogue_of({quest(1, {2, 3}), quest(2)});
    const auto audit = prereq_audit(cat, {}, {1}, {}, {2});
    // Quest 2 is in the catalogue but its eligibility is unknown; quest 3 is not in the catalogue
    // at all. They are reported apart, yet both count as steps still to be completed.
    EXPECT_EQ(audit.conditional.at(1).blockDetail, (OrderedJson{{"andUnknown", {2}}, {"andMissing", {3}}}));
    EXPECT_EQ(audit.conditional.at(1).requiresCompletedPrereqs, (std::vector<std::int64_t>{2, 3}));
}

TEST(ReferenceGroup, FirstMatchWins) {
    const std::string raid = "raid", odd = "world_boss";
    // Each line gives the function several reasons at once, to show which one wins: level above
    // 60, then the tier, then unknown availability, then conditional. Only a quest with none of
    // them is a solo route.
    EXPECT_EQ(reference_group(quest(1, {}, {{"questLevel", 61}}), &raid, false, false), "HIGH_LEVEL");
    EXPECT_EQ(reference_group(quest(1), &raid, true, true), "OPTIONAL_GROUP_RAID");
    EXPECT_EQ(reference_group(quest(1), &odd, false, false), "OPTIONAL_GROUP_DUNGEON");
    EXPECT_EQ(reference_group(quest(1), nullptr, true, true), "UNKNOWN_AVAILABILITY");
    EXPECT_EQ(reference_group(quest(1), nullptr, false, true), "SOLO_CONDITIONAL");
    EXPECT_EQ(reference_group(quest(1), nullptr, false, false), "SOLO_ROUTE");
}

TEST(ExclusionAudit, ComparesThePolicyWithFreshFacts) {
    const auto cat = catalogue_of({quest(1), quest(2), quest(3, {}, {{"classMask", 64}}), quest(4), quest(5)});
    // One policy entry for each outcome: 1 agrees with the classifier, 2 has another tier, 3 has
    // no facts and 77 is not in the catalogue.
    const std::map<QuestId, std::string> policy{{1, "dungeon"}, {2, "raid"}, {3, "dungeon"}, {77, "raid"}};
    ClassifierFacts facts;
    facts[1] = {"NOT_SOLO", "DUNGEON", Json::array()};
    facts[2] = {"NOT_SOLO", "DUNGEON", Json::parse(R"([{"signal":"instance"}])")};
    // Quests 4 and 5 are not in the policy. The first is merely suspect, the second is clearly not
    // solo.
    facts[4] = {"SUSPECT", std::nullopt, Json::parse(R"([{"signal":"kw","word":"totem"}])")};
    facts[5] = {"NOT_SOLO", "RAID", Json::array()};

    const auto on = exclusion_audit(cat, policy, facts, true);
    const auto& diffs = on.json["diffs"];
    ASSERT_EQ(diffs.size(), 3u);  // 2 (raid vs dungeon), 3 and 77 without facts
    // Quest 1 makes no difference, because dungeon and DUNGEON are compared without regard to
    // case.
    EXPECT_EQ(diffs[0]["qid"], 2);
    EXPECT_EQ(diffs[0]["fresh"], "DUNGEON");
    EXPECT_EQ(diffs[1]["qid"], 3);
    EXPECT_TRUE(diffs[1]["fresh"].is_null());
    // Quest 77 has no catalogue record to take a name from.
    EXPECT_TRUE(diffs[2]["name"].is_null());
    // Quest 2 is not among them: its tier differs, but the classifier still says it is not solo.
    EXPECT_EQ(on.json["falsePositiveCandidates"], (OrderedJson{3, 77}));
    EXPECT_EQ(on.json["suspectInCatalog"][0]["signals"], (OrderedJson{"kw"}));
    // This is quest 5. The suspect quest 4 is listed separately and not counted here.
    EXPECT_EQ(on.json["counts"]["missingExclusionCandidates"], 1);
    EXPECT_EQ(on.json["counts"]["classMaskedExcluded"], 1);
    // The tiers are counted over the policy itself, so 77 is included: 1 and 3 are dungeon, 2 and
    // 77 are raid.
    EXPECT_EQ(on.json["byTier"], (OrderedJson{{"dungeon", 2}, {"raid", 2}}));
    EXPECT_EQ(on.policyNotInCatalog, 1);

    // Without a classifier, missing facts say nothing about a quest. Comparing anyway would report
    // every policy entry as a difference.
    const auto off = exclusion_audit(cat, policy, {}, false);
    EXPECT_TRUE(off.json["diffs"].empty());
    EXPECT_TRUE(off.json["falsePositiveCandidates"].empty());
}

TEST(ProfileAudit, ImpossibleClassGates) {
    // 4096 lies outside the known class bits; a Shaman quest limited to
    // Alliance humans has no legal profile at all.
    const auto cat = catalogue_of({quest(1, {}, {{"classMask", 4096}}),
                                   quest(2, {}, {{"classMask", 64}, {"raceMask", 1}, {"faction", "Alliance"}}),
                                   quest(3, {}, {{"classMask", 64}})});
    const auto audit = profile_audit(cat, {}, {1, 2, 3}, {1, 2, 3}, {});
    ASSERT_EQ(audit.impossibleGates.size(), 2u);
    // 4096 is 0x1000 in hex. The message shows just the bits that match no class.
    EXPECT_EQ(audit.impossibleGates[0]["reason"], "classMask bits outside known space: 0x1000");
    EXPECT_EQ(audit.impossibleGates[1]["qid"], 2);
    EXPECT_EQ(audit.impossibleGates[1]["reason"], "classMask allows no profile of its declared class");
    // Quest 1 names no known class, so it is counted here and not under a class.
    EXPECT_EQ(audit.json["classAudit"]["<none>"]["eligible"], 1);
    EXPECT_EQ(audit.json["classAudit"]["SHAMAN"]["eligible"], 2);
    // Both Shaman quests are eligible, but only quest 3 fits a profile that can exist.
    EXPECT_EQ(audit.json["classAudit"]["SHAMAN"]["legalForSomeProfile"], 1);
    // The Shaman quest of both factions is legal for the five Shaman profiles.
    int shaman_profiles = 0;
    // Counts profiles with at least one eligible quest, not quests. Quests 1 and 2 fit no profile,
    // so every profile counted here comes from quest 3.
    for (const auto& p : audit.json["perProfile"]) shaman_profiles += p["eligible"].get<int>() > 0 ? 1 : 0;
    EXPECT_EQ(shaman_profiles, 5);
}

// A repository with our classifier stand-in in the given mode.
struct AuditRepo {
    ScratchDir dir;
    SystemProcessRunner runner;
    // Uses dir, so dir must stay declared above it: members are initialised in the order of their
    // declaration.
    fs::path root = dir.path() / "repo";

    explicit AuditRepo(const std::string& mode, bool with_catalogue = true) {
        fs::create_directories(root / "tools");
        // In the mode "missing" the program itself is left out; each other mode is written to a
        // file beside the copied program.
        if (mode != "missing") {
            const auto tool = root / "tools" / "solo_eligibility";
            fs::copy_file(fs::path(HELMDECK_BIN_DIR) / "standins" / "solo_eligibility", tool);
            dir.write("repo/tools/solo_eligibility.mode", mode);
        }
        // Gives quest 1 the OR group [2]. The record in World carries different text for the same
        // field, which shows which source is in use.
        if (with_catalogue) dir.write("repo/DB/zozezod/quest.lua", "[1] = {orPrereqs = {{2}}},\n");
        dir.write("repo/audit/evidence_new_sources.json",
                  R"({"quests":{"3":{"classification":{"group":{"tier":"RAID","basis":"marker"}}},
                                "900":{"chain":{"prereqs":{"a":["1","-2","x"]}}}}})");
    }
};

// Four quests that cover the three buckets: 1 and 2 eligible, 3 excluded as raid, 4 unknown.
// Quests 500 and 600 are known only to the evidence and the T119 import.
struct World {
    GameDataSnapshot game;
    EligibilityBuckets buckets;
    EvidenceMap evidence;
    playable::T119Import t119;

    World() {
        // The cut-off text differs on purpose from quest.lua: the audit works with [2] from the
        // file, while the reference catalogue keeps 792 from this field.
        game.catalog = catalogue_of({quest(1, {}, {{"orPrereqs", "{{792"}}), quest(2), quest(3), quest(4)});
        game.solo = {{3, "raid"}};
        buckets.eligible = {1, 2};
        buckets.excluded = {{3, "solo:raid"}};
        buckets.unknownEligibility = {{4, "no source"}};
        evidence[1].qid = 1;
        evidence[1].existence = {"questie"};
        evidence[1].providers = {"questiedb"};
        evidence[500].qid = 500;
        evidence[500].existence = {"att"};
        evidence[500].providers = {"everythingquests"};
        evidence[500].gate("att").name = "Only in a source";
        t119.present = true;
        t119.build = "1.15.7";
        t119.records = Json::parse(R"({"2":{"waypoints":[]},"600":{"waypoints":[]}})");
    }

    CatalogAudit audit(const AuditRepo& repo) const {
        // The inputs are pointers to this object's own members, so they are valid only while it
        // lives; the call below ends well before that.
        AuditInputs in;
        in.game = &game;
        in.repo = repo.root;
        in.buckets = &buckets;
        in.evidence = &evidence;
        in.t119 = &t119;
        // The tools need a runner they can change, but the repository is passed as const. The cast
        // is valid because the tests create their repositories as non-const objects.
        return build_audit(in, RepoTools(repo.root, const_cast<SystemProcessRunner&>(repo.runner)));
    }
};

std::vector<std::string> blocker_codes(const CatalogAudit& audit) {
    std::vector<std::string> codes;
    for (const auto& b : audit.blockers) codes.push_back(b["code"].get<std::string>());
    return codes;
}

TEST(CatalogAudit, ClassifierModesDecideTheStatus) {
    const World world;
    const struct {
        const char* mode;
        bool available;
    } cases[] = {{"facts", true}, {"empty", true}, {"failing", false}, {"absent", false}, {"missing", false}};
    // A classifier that runs and reports nothing is still available. One that fails, gives no
    // facts or is not there blocks the audit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        AuditRepo repo(c.mode);
        const auto audit = world.audit(repo);
        EXPECT_EQ(audit.exclusionAudit["classifierAvailable"], c.available);
        EXPECT_EQ(audit.status, c.available ? "PASS" : "BLOCKED");
        if (!c.available) EXPECT_EQ(blocker_codes(audit), std::vector<std::string>{"CLASSIFIER_UNAVAILABLE"});
        // The group sizes must add up to the size of the catalogue, so a quest that is dropped or
        // put in two groups changes the sum.
        std::size_t grouped = 0;
        for (const auto& [name, ids] : audit.groups) grouped += ids.size();
        EXPECT_EQ(grouped, world.game.catalog.size());
    }
}

TEST(CatalogAudit, WholeAuditOverASmallWorld) {
    const World world;
    AuditRepo repo("facts");
    const auto audit = world.audit(repo);
    // Quest 1 needs OR [2] (read from quest.lua): reachable once 2 is.
    EXPECT_EQ(audit.catalog["soloReachable"], 2);
    // Quest 1 is here although its only alternative is another quest, since reaching 2 satisfies
    // it.
    EXPECT_EQ(audit.groups.at("SOLO_ROUTE"), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(audit.groups.at("OPTIONAL_GROUP_RAID"), std::vector<std::int64_t>{3});
    EXPECT_EQ(audit.groups.at("UNKNOWN_AVAILABILITY"), std::vector<std::int64_t>{4});
    // The fresh classifier agrees with the shipped raid tier of quest 3.
    EXPECT_TRUE(audit.exclusionAudit["diffs"].empty());
    // The import names 2 and 600; only the first has a catalogue record.
    EXPECT_EQ(audit.t119["inCatalogEligible"], (OrderedJson{2}));
    EXPECT_EQ(audit.t119["outsideCatalog"], (OrderedJson{600}));
    const auto& only = audit.sourceOnlyCandidates;
    // Quest 500 comes from the evidence and 600 from the import. Quest 900, found only in the
    // repository's evidence file, is not a candidate.
    ASSERT_EQ(only.size(), 2u);
    EXPECT_EQ(only[0]["qid"], 500);
    EXPECT_EQ(only[0]["name"], "Only in a source");
    EXPECT_EQ(only[1]["qid"], 600);
    EXPECT_EQ(only[1]["providers"], (OrderedJson{"t119"}));
    EXPECT_EQ(audit.unknownAudit["rows"][0]["qid"], 4);
    EXPECT_EQ(audit.unknownAudit["rows"][0]["status"], "UNKNOWN_AVAILABILITY");
}

TEST(CatalogAudit, MissingInputsAreBlockers) {
    World world;
    world.game.catalog.clear();
    world.buckets = {};
    // Here the repository has no quest.lua and its classifier gives no facts, on top of the empty
    // catalogue and buckets. All three blockers have to be reported together, in this order.
    AuditRepo repo("absent", /*with_catalogue=*/false);
    const auto audit = world.audit(repo);
    EXPECT_EQ(blocker_codes(audit),
              (std::vector<std::string>{"EVIDENCE_ABSENT", "ORPREREQS_UNVERIFIED", "CLASSIFIER_UNAVAILABLE"}));
    EXPECT_EQ(audit.status, "BLOCKED");
}

TEST(UnknownAudit, RowsCarryTheRepositoryEvidence) {
    const auto cat = catalogue_of({quest(7, {3, 1})});
    RepoEvidence repo;
    // Builds come from two places: the keys of the first object and the part before the colon in
    // each snapshot. 11200 occurs in both and must be listed once.
    repo.worlddb[7] = Json::parse(R"({"name":"W","directCacheEvidenceByBuild":{"11200":1},
                                      "directCacheEvidenceBySnapshot":["11300:a","11200:b"]})");
    // The chain ids mix numbers, text and a word, with 5 named by both sources.
    repo.evidence[7] = Json::parse(R"({"classification":{"m":{"basis":"marker"}},
                                       "chain":{"prereqs":{"a":["5","-2","x",4],"b":[5]}}})");
    const auto out = unknown_audit(cat, {7}, repo, {7}, {}, {7});
    const auto& row = out["rows"][0];
    EXPECT_EQ(row["worlddbBuilds"], (OrderedJson{"11200", "11300"}));
    EXPECT_EQ(row["markerBasis"], "marker");
    // Text is read as a number, x is dropped, the repeated 5 is merged and the result is sorted.
    // Negative ids are kept.
    EXPECT_EQ(row["chainPrereqs"], (OrderedJson{-2, 4, 5}));
    // The set passed empty adds no name to this list.
    EXPECT_EQ(row["evidence"], (OrderedJson{"worlddb", "evidenceNewSources", "ownerSync", "wdbSnapshot"}));
    // The catalogue's own prerequisites keep the order of the record and are not sorted.
    EXPECT_EQ(row["catalogPrereqs"], (OrderedJson{3, 1}));
}

TEST(ReferenceCatalog, HashIsStableAndMatchesAnIndependentCanonicalDump) {
    const World world;
    // A failing classifier blocks the audit, which shows that the reference can be built all the
    // same and that the gate records the block.
    AuditRepo repo("failing");
    const auto audit = world.audit(repo);
    const auto body = build_reference_catalog(world.game, audit, &world.evidence);
    EXPECT_EQ(body["quests"]["1"]["orPrereqs"], (OrderedJson{{792}}));
    EXPECT_EQ(body["quests"]["3"]["group"], "OPTIONAL_GROUP_RAID");
    EXPECT_EQ(body["quests"]["3"]["soloReason"], "raid");
    EXPECT_EQ(body["quests"]["1"]["evidence"]["providers"], (OrderedJson{"questiedb"}));

    ScratchDir out;
    const auto [path1, sha1] = write_reference(out.path() / "a", body, "2026-12-27T10:00:00+00:00");
    // The body is built again and given another time. Equal hashes therefore mean that the build
    // is repeatable and that the time stamp is not part of the hash.
    const auto [path2, sha2] = write_reference(out.path() / "b", build_reference_catalog(world.game, audit, &world.evidence),
                                               "2026-12-27T11:00:00.5+00:00");
    EXPECT_EQ(sha1, sha2);
    // Recomputes the hash with Python: the stored hash and the time are taken out, the rest is
    // written with sorted keys, no spaces and non-ASCII unescaped, then hashed. The exit code is 0
    // only when both hashes match, so python3 must be installed.
    const std::string check = "python3 -c \"import json,hashlib,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                              "s=d.pop('contentSha256'); d.pop('generated'); "
                              "sys.exit(0 if hashlib.sha256(json.dumps(d,sort_keys=True,separators=(',',':'),"
                              "ensure_ascii=False).encode('utf-8')).hexdigest()==s else 1)\" " +
                              path1.string();
    EXPECT_EQ(std::system(check.c_str()), 0);

    // No previous hash is given, so the gate has nothing to roll back to and both fields must be
    // null.
    const auto gate = write_gate(out.path() / "a", audit, "abc", sha1, std::nullopt, "2026-12-27T10:00:00+00:00");
    EXPECT_EQ(gate["status"], "BLOCKED");
    EXPECT_EQ(gate["releaseApproved"], false);
    EXPECT_EQ(gate["blockers"][0]["code"], "CLASSIFIER_UNAVAILABLE");
    EXPECT_TRUE(gate["frozen"]["previousPlayableSha256"].is_null());
    EXPECT_TRUE(gate["frozen"]["rollbackTo"].is_null());
    // The gate file is placed in the same folder as the reference it describes.
    EXPECT_TRUE(fs::is_regular_file(out.path() / "a" / "t118_exclusion_integrity_gate.json"));
}

}  // namespace
}  // namespace helmdeck::catalogaudit
