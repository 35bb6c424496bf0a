#pragma once
// What the route maintenance feature keeps for the window and hands its
// pages and operations: the window's one override ledger (loaded on first
// use from the workspace's ledger file, guarded by its own lock), the cache
// of the frozen bundle's patch cells, and edit sessions over both. The hub
// holds these as a feature service without knowing them.

#include <functional>
#include <memory>

#include "helmdeck/overrides/edit_session.hpp"
#include "helmdeck/overrides/ledger_service.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"

namespace helmdeck {

class HelmdeckApp;

// The window's ledger. A foreign or unreadable ledger file makes every
// read of it fail (LedgerError, ValueError) until the file is mended.
std::shared_ptr<LedgerService> route_ledger(HelmdeckApp& hub);
// Keeps `ledger` as the window's ledger, then writes it; a failing write
// reaches the caller, the window holds the new ledger all the same.
void set_ledger(HelmdeckApp& hub, OverrideLedger ledger);
// The cache of the repository's frozen bundle's patch cells.
std::shared_ptr<PatchCellCache> patch_cell_cache(HelmdeckApp& hub);
// A new edit session over the hub's quest index and ledger (the patch
// cells read through the cache on its first patch check).
std::unique_ptr<EditSession> make_edit_session(HelmdeckApp& hub);
// The same over a quest index the caller holds (a page that built its own
// off the window thread); none given: the hub's.
std::unique_ptr<EditSession> make_edit_session(HelmdeckApp& hub, std::shared_ptr<const QuestIndex> index);
// Taken on the window thread, run on a worker: reads the frozen bundle's
// patch cells into the cache, so no session reads them on the window thread.
std::function<void()> patch_cells_warmer(HelmdeckApp& hub);

}  // namespace helmdeck
