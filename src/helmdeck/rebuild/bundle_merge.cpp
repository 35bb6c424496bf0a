/*
 * Decides for each frozen route whether the rebuilt route of the same profile and band may replace
 * it, and records every decision in a report. The constructor indexes the fresh routes by profile
 * key and band lower bound; merge_route then looks up one frozen route at a time and applies its
 * checks in a fixed order, returning at the first that settles the matter. The report and the
 * blocked counter grow with each call, so a route must be passed once. phase4 reads the report and
 * therefore has to run before take_report moves it out.
 */
#include "helmdeck/rebuild/bundle_merge.hpp"

#include <algorithm>

#include "helmdeck/routebundle/patch_tags.hpp"

namespace helmdeck {

// Scans all actions of the quest and remembers each type once seen; the order of pickup and
// turn-in plays no part. A route that isn't an object, or has no actions array, lacks both.
LifecycleProof lifecycle_ok(const OrderedJson& route, std::int64_t qid) {
    bool pickup = false, turnin = false;
    if (route.is_object())
        if (const auto actions = route.find("actions"); actions != route.end() && actions->is_array())
            for (const OrderedJson& action : *actions) {
                if (action_quest(action) != qid) continue;
                const auto type = action.find("actionType");
                if (type == action.end() || !type->is_string()) continue;
                const std::string& t = type->get_ref<const std::string&>();
                pickup = pickup || t == "PICKUP";
                turnin = turnin || t == "TURNIN";
            }
    LifecycleProof proof;
    if (!pickup) proof.missing.emplace_back("NO_PICKUP_ACTION");
    if (!turnin) proof.missing.emplace_back("NO_TURNIN_ACTION");
    proof.ok = proof.missing.empty();
    return proof;
}

// The text is cached in a mutable member without a lock, so a merger is to be used from one thread
// at a time.
const std::string& BundleMerger::FreshRoute::json_text() const {
    if (!text) text = canonical_json(*route);
    return *text;
}

BundleMerger::BundleMerger(const FreshBundles& fresh, AffectedCells affected, RequireCells require,
                           std::shared_ptr<const PatchCells> patch)
    : affected_(std::move(affected)), require_(std::move(require)), patch_(std::move(patch)) {
    // A null patch pointer becomes an empty map, so merge_route can search it without a check.
    if (!patch_) patch_ = std::make_shared<const PatchCells>();
    for (const auto& [key, bundle] : fresh) {
        // The entry is made before the bundle is examined. A profile whose bundle has no usable
        // routes is thus still known as rebuilt, and its affected bands are reported as missing
        // instead of being counted as unaffected.
        auto& cells = fresh_[key];
        if (!bundle.is_object()) continue;
        const auto routes = bundle.find("routes");
        if (routes == bundle.end() || !routes->is_array()) continue;
        // Routes that name another profile, or no readable cell, are ignored. Only a pointer into
        // the caller's bundle is stored.
        for (const OrderedJson& route : *routes)
            if (const std::optional<RouteCell> cell = route_cell(route); cell && cell->key == key)
                cells[cell->lo] = FreshRoute{&route, std::nullopt};  // a later duplicate wins
    }
}

const BundleMerger::FreshRoute* BundleMerger::fresh_route(const std::string& key, std::int64_t lo) const {
    const auto profile = fresh_.find(key);
    if (profile == fresh_.end()) return nullptr;
    const auto it = profile->second.find(lo);
    return it == profile->second.end() ? nullptr : &it->second;
}

// Gives the first matching edit in ledger order, or nothing when the profile has no such edit.
std::optional<std::string> BundleMerger::require_edit(const std::string& key, std::int64_t qid) const {
    const auto it = affected_.find(key);
    if (it == affected_.end()) return std::nullopt;
    for (const OverrideEdit& e : it->second.edits)
        if (e.inclusion == ledger::REQUIRE && e.questId == qid) return e.editId;
    return std::nullopt;
}

// Returns a reference into either the frozen or the fresh bundle, so it is valid only as long as
// that source is.
const OrderedJson& BundleMerger::merge_route(const OrderedJson& frozen) {
    const std::optional<RouteCell> cell = route_cell(frozen);
    const auto affected = cell ? affected_.find(cell->key) : affected_.end();
    const std::optional<int> band = cell ? band_index_of_lo(cell->lo) : std::nullopt;
    // A route without a readable cell, of an unaffected profile, of a profile without a fresh
    // bundle or with a lower bound that is no canonical band is kept and counted as verified.
    if (!cell || affected == affected_.end() || !fresh_.count(cell->key) || !band) {
        ++report_.unaffectedVerified;
        return frozen;
    }
    const std::string& key = cell->key;
    const std::int64_t lo = cell->lo;
    const FreshRoute* fresh = fresh_route(key, lo);
    // Records a code in both the report and the counter, since phase4 takes blockedCells from the
    // counter alone.
    const auto block = [&](std::string code) {
        report_.blocked.at(key).push_back(std::move(code));
        ++blocked_codes_;
    };

    // A prefix band must come back unchanged.
    if (!affected->second.bands.count(*band)) {
        // Only a fresh route with different text counts as drift; when the rebuild has none for
        // this band, the frozen one is counted as verified.
        if (fresh && fresh->json_text() != canonical_json(frozen)) {
            block(block_code::prefix_drifted(lo));
        } else {
            ++report_.unaffectedVerified;
        }
        return frozen;
    }
    if (!fresh) {
        block(block_code::missing_in_rebuild(lo));
        return frozen;
    }

    std::vector<std::int64_t> needed;
    if (const auto it = require_.find(*cell); it != require_.end()) needed = it->second;

    // Every patch tag of the frozen cell must survive.
    if (const auto tags = patch_->find(*cell); tags != patch_->end() && !all_tags_in(tags->second, fresh->json_text())) {
        report_.patchedKeptFrozen.push_back(*cell);
        // The frozen route stays in the bundle, so the quests are checked against it and not
        // against the fresh one. Failures carry the patch flag and no edit id.
        for (std::int64_t qid : needed) {
            LifecycleProof proof = lifecycle_ok(frozen, qid);
            if (!proof.ok)
                report_.requireViolations.at(key).at(std::to_string(qid)).push_back(
                    {lo, std::move(proof.missing), std::nullopt, true});
        }
        return frozen;
    }

    // Every REQUIRE quest of the cell must be picked up and turned in.
    bool failed = false;
    // The loop goes on after a failure so that the report names every unproven quest. If 101
    // passes and 102 has no turn-in, one violation is recorded and the whole frozen route stays.
    for (std::int64_t qid : needed) {
        LifecycleProof proof = lifecycle_ok(*fresh->route, qid);
        if (proof.ok) continue;
        failed = true;
        report_.requireViolations.at(key).at(std::to_string(qid)).push_back(
            {lo, std::move(proof.missing), require_edit(key, qid), false});
    }
    if (failed) return frozen;
    report_.rebuilt.at(key).push_back(lo);
    return *fresh->route;
}

Phase4 BundleMerger::phase4() const {
    Phase4 p;
    p.rebuiltCells = static_cast<std::int64_t>(report_.rebuilt_cells());
    p.blockedCells = blocked_codes_;
    p.patchedKeptFrozen = static_cast<std::int64_t>(report_.patchedKeptFrozen.size());
    return p;
}

MergedBundle merge_bundles(const OrderedJson& frozen, const FreshBundles& fresh, const AffectedCells& affected,
                           const OverrideLedger& ledger, const QuestRowLookup& lookup) {
    BundleMerger merger(fresh, affected, require_cells(ledger, lookup), std::make_shared<const PatchCells>(patch_cells(frozen)));
    MergedBundle out;
    // Copying first keeps all other top-level fields of the frozen bundle; only routes and phase4
    // are overwritten.
    out.bundle = frozen;
    OrderedJson routes = OrderedJson::array();
    if (const auto it = frozen.find("routes"); it != frozen.end() && it->is_array())
        for (const OrderedJson& route : *it) routes.push_back(merger.merge_route(route));
    out.bundle["routes"] = std::move(routes);
    out.bundle["phase4"] = to_json(merger.phase4());
    out.report = merger.take_report();
    return out;
}

}  // namespace helmdeck
