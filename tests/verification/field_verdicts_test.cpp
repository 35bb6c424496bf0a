// The verdict rules: agreement of a point with the canonical side, the
// role, gate and objective verdicts, the gap proposal and the buckets.

#include <gtest/gtest.h>

#include "helmdeck/verification/eligibility.hpp"
#include "helmdeck/verification/field_verdicts.hpp"
#include "verification_world.hpp"

namespace helmdeck::verification {
namespace {

using testing::endpoint;
using testing::quest_record;

// Builds an evidence point from the fields the verdict rules look at. The family is derived from
// the provider, so a case cannot pair a provider with the wrong lineage. An empty {} argument
// leaves that field unset.
EvidencePoint point(const std::string& provider, std::optional<std::string> kind, std::optional<std::int64_t> id,
                    std::optional<std::int64_t> map, std::optional<double> x, std::optional<double> y) {
    EvidencePoint p;
    p.provider = provider;
    p.family = std::string(provider_family(provider));
    p.entityKind = std::move(kind);
    p.entityId = id;
    p.mapID = map;
    p.x = x;
    p.y = y;
    return p;
}

// The canonical side of most cases: NPC 10 in the middle of map 1415. The families are the roots
// the record itself rests on, and they count as support next to the evidence. The dereference
// relies on _canon_point returning a value for this endpoint.
CanonicalPoint canonical_npc(std::vector<std::string> families = {"QUESTIEDB_ZOZEZOD"}) {
    return *_canon_point(endpoint(1415, 0.5, 0.5, "NPC:10", std::move(families)));
}

TEST(FieldVerdicts, PointAgreementTable) {
    const CanonicalPoint canon = canonical_npc();
    struct Case {
        const char* what;
        EvidencePoint p;
        Agreement expected;
    };
    // Only a point naming the same entity can conflict. For it, 0.01 away agrees, 0.03 is too far
    // to agree but too near to conflict, and 0.06 conflicts, as does another map. A point without
    // an entity can agree by place but not contradict. With the map equal and no x it agrees,
    // whereas without a map, or at -1,-1, only the entity is confirmed.
    const Case cases[] = {
        {"same NPC, same place", point("markers", "NPC", 10, 1415, 0.51, 0.5), Agreement::agree},
        {"same NPC 0.03 away", point("markers", "NPC", 10, 1415, 0.53, 0.5), Agreement::incomparable},
        {"same NPC 0.06 away", point("markers", "NPC", 10, 1415, 0.56, 0.5), Agreement::conflict},
        {"same NPC on another map", point("markers", "NPC", 10, 1416, 0.5, 0.5), Agreement::conflict},
        {"other NPC, same place", point("markers", "NPC", 11, 1415, 0.5, 0.5), Agreement::incomparable},
        {"other NPC, other map", point("markers", "NPC", 11, 1416, 0.5, 0.5), Agreement::incomparable},
        {"no entity, same place", point("wowforever_builds", {}, {}, 1415, 0.505, 0.5), Agreement::agree},
        {"no entity, other map", point("wowforever_builds", {}, {}, 1416, 0.5, 0.5), Agreement::incomparable},
        {"same NPC without x", point("markers", "NPC", 10, 1415, {}, {}), Agreement::agree},
        {"same NPC without map", point("questiedb", "NPC", 10, {}, 0.1, 0.1), Agreement::entity_only},
        {"same NPC at -1,-1", point("questiedb", "NPC", 10, 1415, -1, -1), Agreement::entity_only},
        {"no entity at -1,-1", point("questiedb", {}, {}, 1415, -1, -1), Agreement::incomparable},
        {"an object of the same id", point("questiedb", "OBJECT", 10, 1415, 0.5, 0.5), Agreement::incomparable},
    };
    for (const Case& c : cases) EXPECT_EQ(_point_agrees(c.p, canon), c.expected) << c.what;
}

// The verdict joins the record's own roots with the families of the supporting points and counts
// lineages, not points. One lineage gives a candidate, two give corroboration, and the client
// alone is enough for confirmation.
TEST(FieldVerdicts, RoleVerdictTable) {
    struct Case {
        const char* what;
        std::optional<CanonicalPoint> canon;
        std::vector<EvidencePoint> points;
        std::string category;
        std::vector<std::string> conflicts;
    };
    // In the case of an outweighed conflict, markers contradicts and everythingquests agrees. Both
    // are att, so the agreement clears the conflict, and att with the questie root makes two
    // lineages. In the -1,-1 case the supporting point is questie like the root, so the count
    // stays at one.
    const Case cases[] = {
        {"questie and att roots, no evidence", canonical_npc({"QUESTIEDB_ZOZEZOD", "ATT"}), {}, "INDEPENDENT_SOURCE_CORROBORATED", {}},
        {"a client root", canonical_npc({"WORLDB_PRIOR"}), {}, "GAME_CONFIRMED", {}},
        {"one root", canonical_npc(), {}, "SINGLE_SOURCE_CANDIDATE", {}},
        {"no root, no evidence", canonical_npc({}), {}, "MISSING", {}},
        {"an unknown key is a community root", canonical_npc({"QUESTIEDB_ZOZEZOD", "SOMEONE"}), {}, "INDEPENDENT_SOURCE_CORROBORATED", {}},
        {"builds agree", canonical_npc(), {point("wowforever_builds", {}, {}, 1415, 0.5, 0.5)}, "INDEPENDENT_SOURCE_CORROBORATED", {}},
        {"client agrees", canonical_npc(), {point("owner_client", {}, {}, 1415, 0.5, 0.5)}, "GAME_CONFIRMED", {}},
        {"the -1,-1 spawn of the canonical NPC", canonical_npc(), {point("questiedb", "NPC", 10, 1415, -1, -1)}, "SINGLE_SOURCE_CANDIDATE", {}},
        {"markers 0.06 away", canonical_npc(), {point("markers", "NPC", 10, 1415, 0.56, 0.5)}, "CONFLICT", {"att"}},
        {"agreement outweighs its own family's conflict", canonical_npc(),
         {point("markers", "NPC", 10, 1415, 0.56, 0.5), point("everythingquests", "NPC", 10, 1415, 0.5, 0.5)}, "INDEPENDENT_SOURCE_CORROBORATED", {}},
        {"only other NPCs", canonical_npc(), {point("markers", "NPC", 11, 1415, 0.5, 0.5)}, "CONFLICT", {"entityMismatch:canonical=NPC:10"}},
        {"a map but no x", *_canon_point(CanonicalEndpoint{1415, std::nullopt, std::nullopt, "NPC:10", "", "", {"ATT"}}),
         {point("markers", "NPC", 10, 1415, 0.5, 0.5)}, "MISSING", {}},
    };
    for (const Case& c : cases) {
        const RoleVerdict v = _role_verdict(c.canon, c.points);
        EXPECT_EQ(v.category, c.category) << c.what;
        EXPECT_EQ(v.conflicts, c.conflicts) << c.what;
    }
    // Index 11 is the last row, the one with a map but no x; a row inserted before it would shift
    // this index.
    const RoleVerdict coords = _role_verdict(cases[11].canon, cases[11].points);
    EXPECT_EQ(coords.missing, "canonicalCoords");
    // Unset is not the same as an empty list: without canonical coordinates no evidence families
    // are reported.
    EXPECT_FALSE(coords.evidenceFamilies);
    // The markers point agrees and brings in att beside the questie root. The builds point is far
    // away but names no entity, so it cannot count as a conflict.
    const RoleVerdict mixed = _role_verdict(canonical_npc(), {point("markers", "NPC", 10, 1415, 0.5, 0.5),
                                                              point("wowforever_builds", {}, {}, 1415, 0.9, 0.9),
                                                              point("questiedb", "NPC", 11, 1415, 0.5, 0.5)});
    // Another NPC of the kind is no mismatch while some point names the canonical one.
    EXPECT_EQ(mixed.category, "INDEPENDENT_SOURCE_CORROBORATED");
    EXPECT_FALSE(mixed.entityMismatch);
    // A spawn at -1,-1 still confirms the entity, so its family appears as evidence and as
    // support.
    const RoleVerdict entity = _role_verdict(canonical_npc(), {point("questiedb", "NPC", 10, 1415, -1, -1)});
    EXPECT_EQ(entity.evidenceFamilies, (std::vector<std::string>{"questie"}));
    EXPECT_EQ(entity.supportFamilies, (std::vector<std::string>{"questie"}));
}

TEST(FieldVerdicts, ConflictDespiteAgreementCarriesTheNote) {
    // Here the contradiction comes from questie, and the only agreeing point is att. The canonical
    // record's own questie root does not clear the conflict; that takes an agreeing point of the
    // same family.
    const RoleVerdict v = _role_verdict(canonical_npc(), {point("markers", "NPC", 10, 1415, 0.5, 0.5),
                                                          point("questiedb", "NPC", 10, 1416, 0.5, 0.5)});
    EXPECT_EQ(v.category, "CONFLICT");
    EXPECT_EQ(v.conflicts, (std::vector<std::string>{"questie"}));
    EXPECT_EQ(v.note, "agreement exists but contradicted by another lineage");
    // The support list is sorted and still includes the root, even though a point of that family
    // conflicts.
    EXPECT_EQ(v.supportFamilies, (std::vector<std::string>{"att", "questie"}));
}

TEST(FieldVerdicts, GapProposalNeedsTwoLineagesInOneBin) {
    // Two points of one family on one bin: no proposal.
    EXPECT_FALSE(_cluster_agreement({point("markers", "NPC", 5, 1415, 0.30, 0.30), point("everythingquests", "NPC", 5, 1415, 0.301, 0.30)}));
    // QuestieDB and the builds in one bin: proposed at the named member.
    const auto g = _cluster_agreement({point("wowforever_builds", {}, {}, 1415, 0.301, 0.302),
                                       point("questiedb", "NPC", 5, 1415, 0.30, 0.30),
                                       point("markers", "NPC", 6, 1416, 0.9, 0.9)});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->entity, "NPC:5");
    EXPECT_EQ(g->mapID, 1415);
    // The position is that of the point naming the NPC, neither the builds' 0.301 nor an average.
    EXPECT_DOUBLE_EQ(*g->x, 0.30);
    EXPECT_EQ(g->supportFamilies, (std::vector<std::string>{"builds", "questie"}));
    EXPECT_TRUE(g->entityConflict.empty());
    // Two named entities: no entity, both listed; -1,-1 points join no bin.
    const auto split = _cluster_agreement({point("questiedb", "NPC", 5, 1415, 0.30, 0.30),
                                           point("markers", "NPC", 6, 1415, 0.30, 0.30),
                                           point("questiedb", "NPC", 5, 1415, -1, -1),
                                           point("wowforever_builds", {}, {}, 1415, -1, -1)});
    ASSERT_TRUE(split);
    EXPECT_FALSE(split->entity);
    EXPECT_EQ(split->entityConflict, (std::vector<std::string>{"NPC:5", "NPC:6"}));
    // Two families with the same -1,-1 would otherwise look like a perfect match.
    EXPECT_FALSE(_cluster_agreement({point("questiedb", "NPC", 5, 1415, -1, -1), point("wowforever_builds", {}, {}, 1415, -1, -1)}));
    // The role verdict without a canonical side carries it.
    const RoleVerdict v = _role_verdict(std::nullopt, {point("wowforever_builds", {}, {}, 1415, 0.301, 0.302),
                                                       point("questiedb", "NPC", 5, 1415, 0.30, 0.30)});
    EXPECT_EQ(v.category, "MISSING");
    EXPECT_EQ(v.missing, "canonical");
    EXPECT_TRUE(v.gapProposal);
}

TEST(FieldVerdicts, GateVerdicts) {
    // The record has quest level 10 and minimum level 8, the values the families' claims are held
    // against.
    CatalogRecord r = quest_record(1, "Q", 10, 8);
    QuestEvidence e;
    e.qid = 1;
    e.existence = {"questie", "builds"};
    // gate() creates the family's record on first use and returns the same one afterwards, so the
    // two builds lines below fill one record.
    e.gate("questie").questLevel = 10;
    e.gate("builds").questLevel = 11;
    e.gate("builds").minLevel = 8;
    const GateVerdict v = _gate_verdict(&r, &e);
    EXPECT_EQ(v.category, "CONFLICT");
    // One deviating level is reported twice: builds says 11 against the canonical 10, and builds
    // also disagrees with questie. The matching minimum level adds nothing.
    ASSERT_EQ(v.fieldConflicts.size(), 2u);
    EXPECT_EQ(to_json(v.fieldConflicts[0]).dump(), R"({"field":"questLevel","canonical":10,"claimed":11,"family":"builds"})");
    EXPECT_EQ(to_json(v.fieldConflicts[1]).dump(), R"({"field":"questLevel","sourcesDisagree":{"10":["questie"],"11":["builds"]}})");

    // With the levels equal, two families back the record and no conflict is left.
    e.gate("builds").questLevel = 10;
    EXPECT_EQ(_gate_verdict(&r, &e).category, "INDEPENDENT_SOURCE_CORROBORATED");
    // The client holds no gate values here; knowing the quest is enough to lift the verdict to
    // confirmed.
    e.existence.insert("client");
    EXPECT_EQ(_gate_verdict(&r, &e).category, "GAME_CONFIRMED");
    // The missing field tells which side is absent: no record gives "canonical", and evidence
    // without content gives "evidence".
    EXPECT_EQ(_gate_verdict(nullptr, &e).missing, "canonical");
    const QuestEvidence none;
    EXPECT_EQ(_gate_verdict(&r, &none).missing, "evidence");
    EXPECT_EQ(_gate_verdict(&r, nullptr).category, "MISSING");
}

// The same evidence object grows step by step, so each expectation depends on the lines before it.
TEST(FieldVerdicts, ObjectiveVerdicts) {
    QuestEvidence e;
    EXPECT_EQ(_objective_verdict(nullptr).category, "MISSING");
    // Evidence that says nothing about objectives is treated like no evidence.
    EXPECT_EQ(_objective_verdict(&e).category, "MISSING");
    e.nonSpatial = {"questie"};
    EXPECT_EQ(_objective_verdict(&e).category, "SINGLE_SOURCE_CANDIDATE");
    // Two families agreeing that there is no place to go corroborate each other.
    e.nonSpatial.insert("att");
    const ObjectiveVerdict non_spatial = _objective_verdict(&e);
    EXPECT_EQ(non_spatial.category, "INDEPENDENT_SOURCE_CORROBORATED");
    EXPECT_EQ(non_spatial.nonSpatialFamilies, (std::vector<std::string>{"att", "questie"}));
    // As soon as a point exists, only families with points count. The two non-spatial claims no
    // longer help, so the verdict drops back to a single source and their list is unset. The point
    // counts although it has no map.
    e.objectives = {point("questiedb", "NPC", 1, {}, 0.1, 0.1)};
    const ObjectiveVerdict spatial = _objective_verdict(&e);
    EXPECT_EQ(spatial.category, "SINGLE_SOURCE_CANDIDATE");
    EXPECT_EQ(spatial.spatialCount, 1);
    EXPECT_FALSE(spatial.nonSpatialFamilies);
}

// Sorts quests into excluded, unknown and eligible, with gated as a marked part of the eligible
// ones. Each quest breaks or meets one rule; quest 4 is the plain case.
TEST(FieldVerdicts, EligibilityBuckets) {
    Catalog catalog;
    // Level 61 is just above the limit of 60. The quest is also marked elite below, but a single
    // reason is reported, the level.
    catalog[1] = quest_record(1, "high", 61, 58);
    catalog[2] = quest_record(2, "solo", 20, 18);
    catalog[3] = quest_record(3, "nobody", 20, 18);
    catalog[4] = quest_record(4, "plain", 20, 18);
    catalog[5] = quest_record(5, "horde", 20, 18);
    catalog[5].faction = "Horde";
    catalog[6] = quest_record(6, "chain", 20, 18);
    catalog[6].prereqs = {4};
    catalog[7] = quest_record(7, "both", 20, 18);
    // "Both" restricts nobody, so unlike "Horde" it does not gate the quest.
    catalog[7].faction = "Both";
    EvidenceMap evidence;
    for (QuestId q : {1, 2, 4, 5, 6, 7}) evidence[q].existence = {"questie"};
    // The subscript alone inserts an empty record. Quest 3 is therefore present in the evidence,
    // but no family vouches for it.
    evidence[3];  // a record without any family
    // The map gives a group mark per quest id, and a quest absent from it can be done alone.
    const EligibilityBuckets b = eligibility(catalog, {{1, "elite"}, {2, "group"}}, evidence);
    EXPECT_EQ(b.excluded, (std::vector<QuestReason>{{1, "level>60"}, {2, "solo:group"}}));
    EXPECT_EQ(b.unknownEligibility, (std::vector<QuestReason>{{3, "no source confirms availability"}}));
    EXPECT_EQ(b.eligible, (std::vector<std::int64_t>{4, 5, 6, 7}));
    // Quest 5 is limited by faction and quest 6 by its prerequisite. Both also stay in the
    // eligible list, so the two lists overlap and must not be added up.
    EXPECT_EQ(b.gated, (std::vector<std::int64_t>{5, 6}));
}

}  // namespace
}  // namespace helmdeck::verification
