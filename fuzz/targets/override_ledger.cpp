// The override ledger file on any bytes: loaded (or refused with the
// ledger's errors), every edit checked and resolved, the rebuild's view of
// it computed, and the file written again and read back the same.
#include "fuzz_support.hpp"
#include "helmdeck/overrides/edit_targets.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/rebuild/affected_cells.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ScratchFolder scratch;
    const auto file = scratch.write("helmdeck/overrides/manual_route_edits.json", fuzz::text_of(data, size));
    try {
        helmdeck::OverrideLedger ledger = helmdeck::load_ledger(file);
        for (const helmdeck::OverrideEdit& e : ledger.edits) {
            (void)helmdeck::validate_edit_shape(e);
            (void)helmdeck::resolve_target_profiles(e);
            (void)helmdeck::edit_target_bands(e, 10, 12);
        }
        const helmdeck::QuestRowLookup none;
        const helmdeck::AffectedCells affected = helmdeck::compute_affected(ledger, none);
        for (const auto& [key, cells] : affected) {
            (void)helmdeck::optout_for_profile(ledger, key, none);
            (void)helmdeck::to_json(helmdeck::require_groups_for_profile(ledger, key, none));
        }
        (void)helmdeck::require_cells(ledger, none);
        helmdeck::save_ledger(ledger, file);
        if (!(helmdeck::load_ledger(file) == ledger)) __builtin_trap();
        while (helmdeck::undo_last(ledger)) {
        }
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
