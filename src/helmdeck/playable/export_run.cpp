/*
 * Refreshes the coordinate fallback store first and builds the export second, because the build
 * loads that store from the same folder.
 */
#include "helmdeck/playable/export_run.hpp"

#include <system_error>

#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/verification/verification_pass.hpp"

namespace fs = std::filesystem;

namespace helmdeck::playable {

OrderedJson run_playable_export(const ExportRun& run) {
    const fs::path staging = run.options.workspace / "staging";
    // The same rule as in build_export; both must agree, or the store would be written where the
    // build does not look.
    const fs::path folder = run.options.folder ? *run.options.folder : staging;
    try {
        std::vector<QuestCorrection> corrections;
        if (run.corrections) corrections = run.corrections();
        coordfallback::SyncData sync;
        // Without a sync document the store is written from the corrections and empty sync data.
        if (auto doc = verification::read_sync_document(folder)) sync = *doc;
        coordfallback::sync_to_file(&corrections, sync, coordfallback::fallback_path(folder));
    } catch (const std::exception&) {
        // The build goes on with whatever fallback store exists.
    }
    // Outside the try block, so a failure of the build itself reaches the caller.
    return build_export(run.options);
}

std::string export_done_line(const OrderedJson& doc) {
    const auto s = export_summary(doc);
    return "Playable export: usable " + format_real(s.usablePercent) + "% · verified " +
           format_real(s.verifiedPercent) + "% · sha " + s.sha12;
}

}  // namespace helmdeck::playable
