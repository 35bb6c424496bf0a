/*
 * Describes the cache scan as an operation the window can start. The launch step reads settings,
 * paths and translation on the window thread and hands back a closure that owns copies of them.
 * That closure decodes the cache, loads and gates the baseline, compares and writes the reports,
 * posting progress through its runner. Its result carries the comparison and the build, and leaves
 * out the decoded evidence.
 */
#include "helmdeck/questcache/scan_operation.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/questcache/quest_cache_reports.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

OperationDescriptor wdb_scan_operation() {
    OperationDescriptor d;
    d.name = "wdb";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{"WoW cache scan", "decoding WDB…", tr.tr("app.wdb_started")};
    };
    d.launch = [](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // Inputs are taken here, on the window thread.
        Settings& settings = host.settings();
        // An unset cache path becomes an empty one; no check is made here, so the operation
        // launches with it too.
        const std::filesystem::path cache = settings.get(setting::wow_cache_path).value_or("");
        const std::filesystem::path baseline = host.baseline_path();
        std::filesystem::path output_file = host.paths().default_output;
        // A stored but empty output path counts as unset and leaves the default in force.
        if (auto stored = settings.get(setting::output_path); stored && !stored->empty()) output_file = *stored;
        // The setting names a file, so "out/data.txt" puts the reports into "out".
        const std::filesystem::path output = output_file.parent_path();
        const std::string decoding = host.translator().tr("app.wdb_decoding");
        // Captured by value, since the work runs after this launch call and its locals are gone.
        return OperationLaunch{[cache, baseline, output, decoding](OperationRunner& runner) -> std::any {
                                   runner.progress(decoding);
                                   const CacheEvidence evidence = decode_cache(cache_folder_of(cache));
                                   runner.progress("WDB build=" + std::to_string(evidence.build) + "; comparing…");
                                   const Baseline base = load_wayloft_quest_db(baseline);
                                   validate_baseline_size(base);
                                   WdbScanResult result;
                                   result.comparison =
                                       compare_evidence(evidence, base, stamps::iso_local(stamps::now()));
                                   write_report_set(output, build_cache_reports(evidence, result.comparison));
                                   result.wdb_build = evidence.build;
                                   return result;
                               },
                               {}};
    };
    d.result_pages = {"wowcache"};
    d.keep_result = true;
    return d;
}

}  // namespace helmdeck
