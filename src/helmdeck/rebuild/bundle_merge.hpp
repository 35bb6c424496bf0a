#pragma once
// Splicing rebuilt routes into the frozen official bundle, route by route,
// only where three proofs hold: a band before the profile's first affected
// band is unchanged, every patch tag of a frozen cell survives, and every
// REQUIRE quest of the cell has real PICKUP and TURNIN actions. Where a
// proof fails, the frozen route stays and the report says why. Fresh
// routes of cells the frozen bundle lacks are never added.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/rebuild/affected_cells.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct LifecycleProof {
    bool ok = true;
    std::vector<std::string> missing;  // "NO_PICKUP_ACTION", then "NO_TURNIN_ACTION"
};

// Whether the route picks the quest up and turns it in (objective steps are
// not required: some quests complete at once).
LifecycleProof lifecycle_ok(const OrderedJson& route, std::int64_t qid);

// Profile key -> the driver's bundle for that profile.
using FreshBundles = std::map<std::string, OrderedJson>;

class BundleMerger {
public:
    // `patch` holds the frozen bundle's patch cells; `require` the cells
    // where REQUIRE quests are proven. The fresh bundles must outlive the merger.
    BundleMerger(const FreshBundles& fresh, AffectedCells affected, RequireCells require,
                 std::shared_ptr<const PatchCells> patch);

    // The route that takes this frozen route's place in the staged bundle:
    // the frozen one itself when it is kept.
    const OrderedJson& merge_route(const OrderedJson& frozen_route);

    const RebuildReport& report() const { return report_; }
    RebuildReport take_report() { return std::move(report_); }
    // The counts of the staged bundle's phase4 block (build failures that
    // the pass adds afterwards are not among them).
    Phase4 phase4() const;

private:
    struct FreshRoute {
        const OrderedJson* route = nullptr;
        mutable std::optional<std::string> text;  // its JSON text, made on first use
        const std::string& json_text() const;
    };
    const FreshRoute* fresh_route(const std::string& key, std::int64_t lo) const;
    std::optional<std::string> require_edit(const std::string& key, std::int64_t qid) const;

    std::map<std::string, std::map<std::int64_t, FreshRoute>> fresh_;
    AffectedCells affected_;
    RequireCells require_;
    std::shared_ptr<const PatchCells> patch_;
    RebuildReport report_;
    std::int64_t blocked_codes_ = 0;
};

struct MergedBundle {
    OrderedJson bundle;
    RebuildReport report;
};

// The whole merge in memory: the staged bundle is a copy of the frozen one
// with its routes merged and `phase4` set.
MergedBundle merge_bundles(const OrderedJson& frozen, const FreshBundles& fresh, const AffectedCells& affected,
                           const OverrideLedger& ledger, const QuestRowLookup& lookup = {});

}  // namespace helmdeck
