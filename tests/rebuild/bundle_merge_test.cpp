// The merge of fresh routes into the frozen bundle: prefix bands, missing
// bands, patch-protected cells and the lifecycle proof of REQUIRE quests.

#include <gtest/gtest.h>

#include "helmdeck/rebuild/bundle_merge.hpp"
#include "rebuild_test_support.hpp"

namespace helmdeck {
namespace {

using namespace rebuildtest;

// Checks how freshly planned routes are merged into the frozen bundle. Each test builds a small
// frozen bundle of thirteen bands per profile, derives a fresh one from it, changes chosen routes
// and merges with the affected cells of a ledger. Affected bands are taken from the fresh side
// only if they pass the patch tag and lifecycle checks, while bands before them must equal the
// frozen ones. The merged bundle and its report are then compared. Ledger and quest lookup go to
// both compute_affected and merge_bundles, and the two calls must get the same ones.
const std::string ORC = "ORC:WARRIOR";

// The routes of `bundle` for one profile, as a driver would answer.
OrderedJson fresh_of(const OrderedJson& bundle, const std::string& key) {
    OrderedJson routes = OrderedJson::array();
    for (const auto& r : bundle["routes"])
        if (r["profile"]["key"] == key) routes.push_back(r);
    return {{"routes", routes}};
}

// Returns a reference into the bundle, so callers edit the route in place. It looks at the start
// level and not at the profile, so it suits bundles of a single profile.
OrderedJson& route_at(OrderedJson& bundle, std::int64_t lo) {
    for (auto& r : bundle["routes"])
        if (r["levelRange"]["start"] == lo) return r;
    throw std::runtime_error("no route");
}

TEST(LifecycleProof, NeedsAPickupAndATurnIn) {
    EXPECT_TRUE(lifecycle_ok(route(ORC, 1, {5}), 5).ok);
    OrderedJson pickup_only = route(ORC, 1, {});
    pickup_only["actions"].push_back({{"actionType", "PICKUP"}, {"questId", 5}});
    EXPECT_EQ(lifecycle_ok(pickup_only, 5).missing, std::vector<std::string>{"NO_TURNIN_ACTION"});
    // Actions of quest 6 prove nothing for quest 5. Both gaps are reported, pickup first.
    EXPECT_EQ(lifecycle_ok(route(ORC, 1, {6}), 5).missing,
              (std::vector<std::string>{"NO_PICKUP_ACTION", "NO_TURNIN_ACTION"}));
    // An actions member that is not an array fails the proof instead of throwing.
    EXPECT_FALSE(lifecycle_ok(OrderedJson::parse(R"({"actions": "x"})"), 5).ok);
}

TEST(BundleMerge, AffectedBandsAreTakenAndPrefixBandsVerified) {
    const OrderedJson frozen = small_bundle({ORC, "HUMAN:MAGE"});
    OrderedJson fresh = fresh_of(frozen, ORC);
    for (auto& r : fresh["routes"])
        if (r["levelRange"]["start"].get<int>() >= 26) r["notes"] = "replanned T65";
    const OverrideLedger l = ledger_of({edit("E1", 30, ledger::PREFER, {ORC})});
    const QuestRowLookup q = lookup({row(30, 30)});
    const MergedBundle m = merge_bundles(frozen, {{ORC, fresh}}, compute_affected(l, q), l, q);
    EXPECT_EQ(*m.report.rebuilt.find(ORC), (std::vector<std::int64_t>{26, 30, 35, 40, 45, 50, 55}));
    // These are the thirteen bands of the profile without edits and the orc warrior's six bands
    // before 26.
    EXPECT_EQ(m.report.unaffectedVerified, 13 + 6);
    EXPECT_TRUE(m.report.blocked.items.empty());
    // Index 7 is the band starting at 30.
    EXPECT_EQ(m.bundle["routes"][7]["notes"], "replanned T65");
    EXPECT_EQ(m.bundle["phase4"]["rebuiltCells"], 7);
    // The frozen object's other members stay, in their order, phase4 last.
    std::vector<std::string> keys;
    for (const auto& [k, v] : m.bundle.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "routes", "tail", "phase4"}));
    // The same inputs merge to the same bytes.
    EXPECT_EQ(m.bundle.dump(), merge_bundles(frozen, {{ORC, fresh}}, compute_affected(l, q), l, q).bundle.dump());
}

TEST(BundleMerge, ProofFailuresKeepTheFrozenRoute) {
    const OrderedJson frozen = small_bundle({ORC});
    OrderedJson fresh = fresh_of(frozen, ORC);
    route_at(fresh, 1)["notes"] = "drifted";                  // a prefix band that changed
    fresh["routes"].erase(fresh["routes"].begin() + 8);       // band 35 missing
    fresh["routes"].push_back(route("ORC:WARRIOR", 23, {1}));  // a cell the frozen bundle lacks
    for (auto& r : fresh["routes"])
        if (r["levelRange"]["start"] == 26) r["actions"].push_back({{"actionType", "PICKUP"}, {"questId", 77}});
    // band 30 (frozen T65) comes back without its tag but with the REQUIRE quest.
    route_at(fresh, 30) = route(ORC, 30, {1030, 77});

    // The PREFER of quest 12 makes everything from band 7 on affected, since level 12 is the end
    // of that band. Band 1 is then the sole prefix band.
    const OverrideLedger l = ledger_of({edit("E7", 77, ledger::REQUIRE, {ORC}), edit("E8", 12, ledger::PREFER, {ORC})});
    // Level 27 puts the proof of quest 77 in band 26.
    const QuestRowLookup q = lookup({row(77, 27), row(12, 12)});
    const MergedBundle m = merge_bundles(frozen, {{ORC, fresh}}, compute_affected(l, q), l, q);

    EXPECT_EQ(*m.report.blocked.find(ORC),
              (std::vector<std::string>{"PREFIX_BAND_1_DRIFTED", "BAND_35_MISSING_IN_REBUILD"}));
    ASSERT_EQ(m.report.patchedKeptFrozen.size(), 1u);
    // The lost patch tag decides here: the fresh route does contain quest 77, yet the frozen one
    // is kept.
    EXPECT_EQ(m.report.patchedKeptFrozen[0], (RouteCell{ORC, 30}));
    // Band 26 only picks the REQUIRE quest up: frozen kept, the edit named.
    const auto* violations = m.report.requireViolations.find(ORC);
    ASSERT_TRUE(violations);
    ASSERT_TRUE(violations->find("77"));
    EXPECT_EQ(*violations->find("77"),
              (std::vector<RequireViolation>{{26, {"NO_TURNIN_ACTION"}, std::string("E7"), false}}));
    EXPECT_EQ(m.bundle["routes"][6], frozen["routes"][6]);
    EXPECT_EQ(m.bundle["routes"][7], frozen["routes"][7]);
    // The extra route starting at 23 has no frozen counterpart and is not added.
    EXPECT_EQ(m.bundle["routes"].size(), 13u);
    // Bands 7 to 25 and 40 to 55 are taken; 1 drifted, 26 failed, 30 frozen, 35 missing.
    EXPECT_EQ(m.report.rebuilt_cells(), 9u);
    EXPECT_EQ(m.bundle["phase4"]["blockedCells"], 2);
    EXPECT_EQ(m.bundle["phase4"]["patchedKeptFrozen"], 1);
    // The one prefix band drifted, so none is left to count as verified.
    EXPECT_EQ(m.report.unaffectedVerified, 0);
    // A reason is written only when a patch-frozen cell caused the violation, which is not the
    // case for band 26.
    EXPECT_EQ(report_text(m.report).find("\"reason\""), std::string::npos);
}

TEST(BundleMerge, APatchFrozenCellProvesItsRequireQuestsOnTheFrozenRoute) {
    const OrderedJson frozen = small_bundle({ORC});
    OrderedJson fresh = fresh_of(frozen, ORC);
    // Dropping the tag makes band 30 a patch-frozen cell for both merges below.
    route_at(fresh, 30)["notes"] = "untagged";
    const OverrideLedger l = ledger_of({edit("E7", 77, ledger::REQUIRE, {ORC})});
    const QuestRowLookup q = lookup({row(77, 30)});
    const MergedBundle m = merge_bundles(frozen, {{ORC, fresh}}, compute_affected(l, q), l, q);
    // A quest of level 30 is proven at band 26, which is not patch-frozen, so the entry names the
    // edit to blame.
    EXPECT_EQ(to_json(m.report)["requireViolations"].dump(),
              R"({"ORC:WARRIOR":{"77":[{"band":26,"missing":["NO_PICKUP_ACTION","NO_TURNIN_ACTION"],"editId":"E7"}]}})");
    const OverrideLedger at30 = ledger_of({edit("E7", 77, ledger::REQUIRE, {ORC})});
    // The edit is unchanged, but level 31 moves the proof into band 30. The frozen route is what
    // gets checked there, and the entry carries a reason in place of the edit id.
    const QuestRowLookup q30 = lookup({row(77, 31)});
    const MergedBundle p = merge_bundles(frozen, {{ORC, fresh}}, compute_affected(at30, q30), at30, q30);
    EXPECT_EQ(to_json(p.report)["requireViolations"].dump(),
              R"({"ORC:WARRIOR":{"77":[{"band":30,"missing":["NO_PICKUP_ACTION","NO_TURNIN_ACTION"],"reason":"PATCH_FROZEN_CELL"}]}})");
}

TEST(BundleMerge, NonCanonicalStartsAndProfilesWithoutAFreshBundleStayFrozen) {
    OrderedJson frozen = small_bundle({ORC});
    // No band starts at 23, so this route can never be an affected cell.
    frozen["routes"].push_back(route(ORC, 23, {5}));
    const OverrideLedger l = ledger_of({edit("E1", 5, ledger::PREFER, {ORC})});
    const QuestRowLookup q = lookup({row(5, 5)});
    const MergedBundle none = merge_bundles(frozen, {}, compute_affected(l, q), l, q);
    // Without a fresh bundle for the profile nothing is replaced, and all 13 + 1 routes count as
    // verified.
    EXPECT_EQ(none.report.unaffectedVerified, 14);
    const MergedBundle some = merge_bundles(frozen, {{ORC, fresh_of(frozen, ORC)}}, compute_affected(l, q), l, q);
    EXPECT_EQ(some.report.rebuilt_cells(), 13u);
    // Level 5 affects all thirteen bands. The route at 23 stays frozen although the fresh bundle
    // holds one too.
    EXPECT_EQ(some.report.unaffectedVerified, 1);
}

}  // namespace
}  // namespace helmdeck
