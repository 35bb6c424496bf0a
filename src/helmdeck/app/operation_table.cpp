// The program's table of operations: each row is the descriptor of its
// feature, handed what it needs of the hub.

#include "helmdeck/app/operation_table.hpp"

#include "helmdeck/acceptance/acceptance_job.hpp"
#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/registry/release_pages.hpp"
#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/backup/backup_operations.hpp"
#include "helmdeck/bundlecheck/validate_operation.hpp"
#include "helmdeck/clientmaps/map_extract_operation.hpp"
#include "helmdeck/coverage/coverage_operation.hpp"
#include "helmdeck/datasync/service/check_operation.hpp"
#include "helmdeck/frame/job_queue_operation.hpp"
#include "helmdeck/frame/test_suite_operation.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/online/online_operation.hpp"
#include "helmdeck/online/snapshot_import_operation.hpp"
#include "helmdeck/questcache/scan_operation.hpp"
#include "helmdeck/questindex/prepare_operation.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/rebuild/rebuild_operation.hpp"
#include "helmdeck/release/manifest_operation.hpp"
#include "helmdeck/release/release_operation.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/questsite/whfetch_operation.hpp"
#include "helmdeck/app/registry/questsite_pages.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/datasync/service/install_operations.hpp"
#include "helmdeck/evidence/evidence_operations.hpp"
#include "helmdeck/playable/export_operation.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"
#include "helmdeck/verification/verify_operation.hpp"

namespace helmdeck {

namespace {

// The hooks hold the hub by reference and look each object up only when called, so the hub must
// outlive whoever keeps them. The rebuild row of the table uses them as they are; hub_job_handlers
// replaces all four, because its work runs on the worker.
RebuildHooks rebuild_hooks(HelmdeckApp& hub) {
    RebuildHooks hooks;
    hooks.ledger = [&hub] { return route_ledger(hub); };
    hooks.index = [&hub] { return hub.quest_index(); };
    hooks.patch_cache = [&hub] { return patch_cell_cache(hub); };
    // Opens a dialog, so this hook belongs to the window thread.
    hooks.nothing_to_do = [&hub] {
        hub.dialogs().showinfo(qtr(hub.translator(), "nav.routebuilder"), qtr(hub.translator(), "app.no_overrides"));
    };
    return hooks;
}

}  // namespace

// Called through the queue's handlers hook rather than while the table is built, because it
// fetches the route ledger and the patch cell cache on the spot.
JobHandlers hub_job_handlers(HelmdeckApp& hub) {
    JobHandlers handlers;
    handlers["bug-import"] = bug_import_job(hub.settings(), hub.paths(), hub.quest_index_source());
    // The job runs on the worker: it takes what it needs of the hub now.
    RebuildHooks rebuild = rebuild_hooks(hub);
    // The capture calls route_ledger here, on the calling thread, and the hook later only hands
    // back the stored value. Calling it in the body, as rebuild_hooks does, would reach into the
    // hub from the worker. The patch cache below is captured the same way.
    rebuild.ledger = [ledger = route_ledger(hub)] { return ledger; };
    // quest_index_source() itself is called now; the function it returns is what the job calls on
    // the worker, in place of hub.quest_index().
    rebuild.index = hub.quest_index_source();
    rebuild.patch_cache = [cache = patch_cell_cache(hub)] { return cache; };
    // Emptied, since a job on the worker must not open a dialog.
    rebuild.nothing_to_do = {};
    handlers[REBUILD_JOB] = rebuild_job(hub.paths(), std::move(rebuild));
    handlers[VALIDATE_JOB] = validate_staged_job(hub.paths());
    // Unlike the rebuild hooks above, the coverage hook still goes through the hub when called.
    // That is allowed because coverage_cache_shared is a store accessor, which the worker may use
    // too.
    handlers["prepare-candidates"] = prepare_candidates_job(hub.services().prepare_candidates,
                                                            [&hub] { return hub.coverage_cache_shared(); });
    handlers[ACCEPTANCE_JOB] = acceptance_job(hub.paths());
    return handlers;
}

// The service functions and the test suite folder are read while the table is built, so the hub
// must have them set before this call. Stores are reached through lambdas instead, so building the
// table creates none of them.
OperationTable hub_operation_table(HelmdeckApp& hub) {
    JobQueueHooks jobs;
    jobs.queue = [&hub] { return hub.job_queue_shared(); };
    jobs.handlers = [&hub] { return hub_job_handlers(hub); };
    jobs.locked = [&hub] {
        hub.dialogs().showinfo(qtr(hub.translator(), "app.jobqueue"), qtr(hub.translator(), "app.jobqueue_locked"));
    };
    jobs.drained = [&hub] { hub.refresh_jobs_page(); };

    PrepareHooks prepare;
    prepare.pass = hub.services().prepare_candidates;
    prepare.record = hub.services().record_scan;
    prepare.coverage = [&hub] { return hub.coverage_cache_shared(); };
    // The index overlays the last pass: it is built again on next use.
    prepare.finished = [&hub] { hub.drop_quest_index(); };

    OnlineCheckHooks online;
    online.check = hub.services().online_check;
    online.views = hub.services().online_views;
    online.clock = [&hub] { return hub.now(); };
    online.save_settings = [&hub] { hub.save_settings_quietly("online check"); };
    online.note_refresh = hub.services().note_remote_refresh;

    // The hold must be taken before the first file is replaced. One of two paths then ends it:
    // reload when files were replaced, release when none were.
    RestoreHooks restore;
    restore.clock = [&hub] { return hub.now(); };
    restore.hold = [&hub] { hub.hold_workspace(true); };
    restore.reload = [&hub] { hub.reload_workspace_state(); };
    restore.release = [&hub] { hub.hold_workspace(false); };

    // A braced list copies its elements, so OperationDescriptor has to stay copyable even though
    // the hook structs are moved into their factories.
    OperationTable table = {
        wdb_scan_operation(),
        job_queue_operation(std::move(jobs)),
        test_suite_operation(hub.test_suite_dir()),
        prepare_operation(std::move(prepare)),
        online_operation(std::move(online)),
        snapshot_import_operation(),
        map_extract_operation(),
        datasync_check_operation([&hub] { return hub.datasync_shared(); }),
        datasync_install_operation([&hub] { return hub.datasync_shared(); }),
        datasync_rollback_operation([&hub] { return hub.datasync_shared(); }),
        datasync_local_operation([&hub] { return hub.datasync_shared(); },
                                 [&hub] { return hub.corrections().shared_store(); }),
        wowimport_scan_operation(),
        locations_operation([&hub] { return hub.game_data_shared(); }),
        bugs_operation([&hub] { return hub.quest_index_source(); }),
        official_coverage_operation([&hub] { return hub.coverage_cache_shared(); }),
        backup_operation([&hub] { return hub.now(); }),
        restore_operation(std::move(restore)),
        verification::verify99_operation({[&hub] { return hub.game_data_shared(); }, hub.services().online_check}),
        rebuild_operation(rebuild_hooks(hub)),
        validate_operation(ValidateHooks{
            [&hub](const std::filesystem::path& bundle) {
                hub.dialogs().showinfo(qtr(hub.translator(), "nav.testlab"),
                                       qtr(hub.translator(), "app.bundle_missing", {{"path", bundle.string()}}));
            },
            std::nullopt}),
        release_operation(ReleaseHooks{[&hub] { return route_ledger(hub); },
                                       [&hub] { return hub.last_result_as<PrepareResult>("prepare"); }}),
        release_manifest_operation([&hub] { return release_manifest_cache(hub); }),
        playable_export_operation({[&hub] { return hub.game_data_shared(); },
                                   [&hub] { return hub.corrections().shared_store(); }}),
        whfetch_operation([&hub] { return quest_site_imports(hub).fetcher(); }),
    };
    // The loop keeps the returned temporary alive until it ends, so its rows can be moved out. A
    // row without a start text or a launch is refused by HelmdeckApp::start, yet the routing in
    // op_done still finds it by name.
    for (OperationDescriptor& d : routed_only_operations()) table.push_back(std::move(d));
    return table;
}

}  // namespace helmdeck
