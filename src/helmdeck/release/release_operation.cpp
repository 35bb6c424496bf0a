/*
 * Builds the descriptor of the release run and the two local checks it rests on. At launch the
 * last candidate pass is copied and the ledger service fetched; the work then hashes the
 * candidates, gathers the changelog's inputs and hands both to the packing step. One shared flag
 * goes from the work to the success handler, which logs when the packed ledger and the saved one
 * differ.
 */
#include "helmdeck/release/release_operation.hpp"

#include <atomic>
#include <system_error>

#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/overrides/ledger_service.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Whether the saved ledger file holds other edits than the window's ledger
// (an unreadable file counts as different; no file as an empty ledger).
bool saved_ledger_differs(const Paths& paths, const OverrideLedger& window_ledger) {
    const fs::path file = ledger_path(paths);
    std::error_code ec;
    // The error code form does not throw: a failed query counts as no file. With no file and an
    // empty window ledger the answer is false, so nothing is logged.
    if (!fs::exists(file, ec)) return !(window_ledger == OverrideLedger{});
    try {
        return !(load_ledger(file) == window_ledger);
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

std::optional<RebuildTotals> staged_rebuild_totals(const Paths& paths) {
    const fs::path file = rebuild_staging_dir(paths) / REBUILD_REPORT_FILE;
    const std::optional<std::string> text = try_read_file(file);
    // No staged rebuild is a normal case and gives no totals, while a file that is there but
    // cannot be parsed stops the run with ValueError.
    if (!text) return std::nullopt;
    const std::optional<Json> report = read_json_bounded(*text);
    if (!report) throw ValueError(file.string() + " is not JSON");
    return rebuild_totals_from_json(*report);
}

OperationDescriptor release_operation(ReleaseHooks hooks) {
    // The launch handler holds the hooks through a shared pointer, so copies of the descriptor use
    // one set and it lives as long as any of them.
    auto shared = std::make_shared<const ReleaseHooks>(std::move(hooks));
    // Set by the last run's work, read after it has ended.
    auto ledger_differs = std::make_shared<std::atomic<bool>>(false);
    OperationDescriptor d;
    d.name = RELEASE_OPERATION;
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("rel.start"), tr.tr("rel.start_detail"), tr.tr("rel.start_log")};
    };
    d.launch = [shared, ledger_differs](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // A copy, because the hook gives a bare pointer to be read on the window thread, while the
        // work uses the result later.
        std::optional<PrepareResult> prepare;
        if (shared->last_prepare)
            if (const PrepareResult* last = shared->last_prepare()) prepare = *last;
        std::shared_ptr<LedgerService> ledger = shared->ledger ? shared->ledger() : nullptr;
        // Cleared at each launch, since the flag outlives a run: a run without a ledger never
        // stores it and would otherwise repeat the last answer.
        ledger_differs->store(false);
        const Paths paths = host.paths();
        // The worker's own translator in the window's language.
        auto tr = std::make_shared<const Translator>(host.translator().language());
        return OperationLaunch{
            [paths, prepare = std::move(prepare), ledger, ledger_differs, tr](OperationRunner& runner) -> std::any {
                const ReleaseManifest manifest = build_manifest(paths);
                runner.progress(tr->tr("app.manifest_files", {{"n", manifest.files.size()}}));
                const std::optional<RebuildTotals> rebuild = staged_rebuild_totals(paths);
                std::optional<OverrideLedger> copy;
                if (ledger) {
                    // One snapshot serves both the comparison and the changelog, so the logged
                    // line speaks of the same edits the package lists, even if the window's ledger
                    // changes meanwhile.
                    copy = ledger->snapshot();
                    ledger_differs->store(saved_ledger_differs(paths, *copy));
                }
                const std::string text = changelog(copy ? &*copy : nullptr, prepare ? &*prepare : nullptr,
                                                   rebuild ? &*rebuild : nullptr);
                return stage_zip(manifest, text, default_zip_path(paths));
            },
            {}};
    };
    d.on_success = [ledger_differs](OperationHost& host, const OpResult& result) {
        if (ledger_differs->load()) host.log(RELEASE_UNSAVED_LEDGER);
        // A package that fails its read-back is still returned as a value, so the failure shows
        // here as FAIL and not as an exception.
        if (const ReviewZip* zip = result.value_as<ReviewZip>())
            host.log("Release ZIP: " + zip->zipPath + " verify=" + (zip->verify.ok ? "OK" : "FAIL"));
    };
    d.result_pages = {"release"};
    d.keep_result = true;
    return d;
}

}  // namespace helmdeck
