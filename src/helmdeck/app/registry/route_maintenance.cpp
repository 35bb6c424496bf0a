/*
 * Keeps one ledger service and one patch cell cache per hub in a single feature object and hands
 * both out as shared pointers. Edit sessions combine that ledger with the caller's quest index, or
 * the hub's when none is given, and read patch cells through the cache on demand. The warmer fills
 * the same cache beforehand, so both have to name the same bundle path.
 */
#include "helmdeck/app/registry/route_maintenance.hpp"

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"

namespace helmdeck {

namespace {

// The feature's state as the hub holds it.
struct RouteMaintenance {
    std::shared_ptr<LedgerService> ledger;
    std::shared_ptr<PatchCellCache> patch_cells = std::make_shared<PatchCellCache>();
};

RouteMaintenance& feature_of(HelmdeckApp& hub) {
    return hub.feature<RouteMaintenance>([&hub] {
        auto made = std::make_shared<RouteMaintenance>();
        made->ledger = std::make_shared<LedgerService>(ledger_path(hub.paths()));
        return made;
    });
}

}  // namespace

std::shared_ptr<LedgerService> route_ledger(HelmdeckApp& hub) { return feature_of(hub).ledger; }

void set_ledger(HelmdeckApp& hub, OverrideLedger ledger) { route_ledger(hub)->set_ledger(std::move(ledger)); }

std::shared_ptr<PatchCellCache> patch_cell_cache(HelmdeckApp& hub) { return feature_of(hub).patch_cells; }

std::unique_ptr<EditSession> make_edit_session(HelmdeckApp& hub) { return make_edit_session(hub, nullptr); }

std::unique_ptr<EditSession> make_edit_session(HelmdeckApp& hub, std::shared_ptr<const QuestIndex> index) {
    if (!index) index = hub.quest_index();
    EditSessionOptions options;
    options.repo_root = hub.paths().repo_root;
    // Cache and path are captured by value, so the callback needs neither the hub nor the locals
    // of this call.
    options.patch_cells = [cache = patch_cell_cache(hub), bundle = frozen_bundle_path(hub.paths())] {
        return cache->cells(bundle);
    };
    return std::make_unique<EditSession>(lookup_of(std::move(index)), *route_ledger(hub), std::move(options));
}

std::function<void()> patch_cells_warmer(HelmdeckApp& hub) {
    return [cache = patch_cell_cache(hub), bundle = frozen_bundle_path(hub.paths())] {
        // Without a bundle there is nothing to warm. The returned cells are dropped, as only the
        // filled cache counts.
        if (std::filesystem::exists(bundle)) (void)cache->cells(bundle);
    };
}

}  // namespace helmdeck
