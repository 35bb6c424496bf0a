// What the repository's route tools hand back, on any bytes: a bundle (the
// planner driver's output or a frozen bundle) read piece by piece, its patch
// cells, and its merge against itself; and a route validator's report
// summarized. The first byte picks which.
#include "fuzz_support.hpp"
#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/rebuild/bundle_merge.hpp"
#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            const helmdeck::OrderedJson bundle = helmdeck::read_bundle_text(text);
            (void)helmdeck::patch_cells(bundle);
            helmdeck::OverrideLedger ledger = helmdeck::empty_ledger();
            helmdeck::NewEditFields f;
            f.questId = 5;
            f.inclusion = helmdeck::ledger::REQUIRE;
            helmdeck::apply_op(ledger, helmdeck::ledger::ADD_EDIT, helmdeck::new_edit(f));
            const helmdeck::AffectedCells affected = helmdeck::compute_affected(ledger, {});
            helmdeck::FreshBundles fresh;
            for (const auto& [key, cells] : affected) fresh[key] = bundle;
            const helmdeck::MergedBundle merged = helmdeck::merge_bundles(bundle, fresh, affected, ledger);
            (void)helmdeck::report_text(merged.report);
            (void)helmdeck::write_json(merged.bundle, helmdeck::JsonFormat{.spaced = true});
        } else if (const auto report = helmdeck::read_json_bounded(text)) {
            (void)helmdeck::to_json(helmdeck::summarize(*report));
        }
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
