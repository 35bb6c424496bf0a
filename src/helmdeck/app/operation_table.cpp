// The hub's own operations (the job queue, the candidate pass, the online
// check's effects on the settings) and the program's table of operations.

#include "helmdeck/app/operation_table.hpp"

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/backup/backup_operations.hpp"
#include "helmdeck/clientmaps/map_extract_operation.hpp"
#include "helmdeck/coverage/coverage_operation.hpp"
#include "helmdeck/datasync/check_operation.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/questcache/scan_operation.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/savedvars/evidence_operations.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

namespace helmdeck {

namespace {

OperationDescriptor job_queue_operation(HelmdeckApp& hub) {
    OperationDescriptor d;
    d.name = "jobs";
    d.start_text = [](const Translator&) { return OperationStartText{"Job queue", "processing…", "Job queue started"}; };
    d.launch = [&hub](OperationHost&) -> std::optional<OperationLaunch> {
        std::shared_ptr<JobQueue> queue = hub.job_queue_shared();
        if (!queue->acquire_lock()) {
            hub.dialogs().showinfo(qtr(hub.translator(), "app.jobqueue"), qtr(hub.translator(), "app.jobqueue_locked"));
            return std::nullopt;
        }
        JobHandlers handlers = hub.job_handlers();
        return OperationLaunch{[queue, handlers](OperationRunner& runner) -> std::any {
                                   try {
                                       const int count = queue->run_all(handlers, [&runner](const std::string& line) {
                                           runner.progress("jobs: " + line);
                                       });
                                       queue->release_lock();
                                       return count;
                                   } catch (...) {
                                       queue->release_lock();
                                       throw;
                                   }
                               },
                               [queue] { queue->release_lock(); }};
    };
    d.on_success = [&hub](OperationHost& host, const OpResult& result) {
        const int* count = result.value_as<int>();
        host.log("Job queue finished (" + (count ? std::to_string(*count) : std::string("None")) + " jobs)");
        hub.refresh_jobs_page();
    };
    return d;
}

OperationDescriptor prepare_operation(HelmdeckApp& hub) {
    OperationDescriptor d;
    d.name = "prepare";
    d.start_text = [](const Translator& tr) {
        return OperationStartText{tr.tr("app.prepare"), "loading sources and baseline…", "Update preparation started"};
    };
    d.launch = [&hub](OperationHost&) -> std::optional<OperationLaunch> {
        auto pass = hub.services().prepare_candidates;
        if (!pass) return std::nullopt;
        const std::string trigger = hub.scan_trigger();
        return OperationLaunch{[pass, trigger](OperationRunner& runner) -> std::any {
                                   runner.progress("Merging providers + verifying candidates…");
                                   return pass(runner, trigger);
                               },
                               {}};
    };
    d.on_success = [&hub](OperationHost&, const OpResult& result) {
        // The index overlays the last pass: it is built again on next use.
        hub.drop_quest_index();
        if (hub.services().record_scan)
            if (const PrepareResult* pass = result.value_as<PrepareResult>())
                hub.services().record_scan(*pass, hub.scan_trigger());
    };
    d.result_pages = {"evidence", "dbupdate"};
    d.keep_result = true;
    return d;
}

OperationDescriptor online_operation(HelmdeckApp& hub) {
    OperationDescriptor d;
    d.name = "online";
    d.start_text = [](const Translator&) {
        return OperationStartText{"Online check", "fetching sources…", "Online check started"};
    };
    d.launch = [&hub](OperationHost& host) -> std::optional<OperationLaunch> {
        auto check = hub.services().online_check;
        if (!check) return std::nullopt;
        const std::filesystem::path baseline = host.baseline_path();
        std::shared_ptr<OnlineViews> views = hub.services().online_views;
        if (!views) views = OnlineViews::of(host.paths());
        return OperationLaunch{[check, baseline, views](OperationRunner& runner) -> std::any {
                                   OrderedJson result = check(baseline, [&runner](const std::string& text) {
                                       runner.progress("Online: " + text);
                                   });
                                   // The deduplicated view of the fresh report; the rows and
                                   // changes are computed here too, so the pages that show
                                   // them next find them ready.
                                   result["dedup"] = views->summary()->to_json();
                                   views->rows();
                                   views->changes();
                                   return result;
                               },
                               {}};
    };
    d.log_progress = true;
    d.on_success = [&hub](OperationHost& host, const OpResult& result) {
        const std::string stamp = stamps::utc_minute(hub.now());
        host.settings().set(setting::last_online_update, stamp);
        host.settings().set(setting::last_remote_refresh, stamp);
        hub.save_settings_quietly("online check");
        if (hub.services().note_remote_refresh) hub.services().note_remote_refresh(result);
    };
    return d;
}

}  // namespace

std::optional<Json> json_value(const std::any& value) {
    if (const Json* j = std::any_cast<Json>(&value)) return *j;
    if (const OrderedJson* o = std::any_cast<OrderedJson>(&value)) return Json::parse(o->dump());
    return std::nullopt;
}

OperationTable hub_operation_table(HelmdeckApp& hub) {
    OperationTable table = {
        wdb_scan_operation(),
        job_queue_operation(hub),
        test_suite_operation(hub.test_suite_dir()),
        prepare_operation(hub),
        online_operation(hub),
        map_extract_operation(),
        datasync_check_operation([&hub] { return hub.datasync_shared(); }),
        wowimport_scan_operation(),
        locations_operation(),
        bugs_operation(),
        official_coverage_operation([&hub] { return hub.coverage_cache_shared(); }),
    };
    table.push_back(backup_operation([&hub] { return hub.now(); }));
    table.push_back(restore_operation([&hub] { hub.reload_workspace_state(); }, [&hub] { hub.hold_workspace(false); }));
    for (OperationDescriptor& d : routed_only_operations()) table.push_back(std::move(d));
    return table;
}

}  // namespace helmdeck
