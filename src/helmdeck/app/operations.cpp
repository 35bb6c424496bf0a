// The hub's background operations: starting, progress, cancel, and the
// routing of finished results to the last results, the run log, the pages
// and the error dialog; and the start-up discovery scan.

#include <iostream>

#include <QLabel>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/questcache/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/questcache/quest_cache_reports.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/value_text.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {

namespace {

// A JSON-shaped operation value, or none.
std::optional<Json> json_value(const std::any& value) {
    if (const Json* j = std::any_cast<Json>(&value)) return *j;
    if (const OrderedJson* o = std::any_cast<OrderedJson>(&value)) return Json::parse(o->dump());
    return std::nullopt;
}

// The member at a dotted path, or none.
Json member(const Json& value, std::initializer_list<const char*> path) {
    const Json* at = &value;
    for (const char* key : path) {
        if (!at->is_object() || !at->contains(key)) return nullptr;
        at = &(*at)[key];
    }
    return *at;
}

Json or_zero(const Json& value) { return value.is_null() ? Json(0) : value; }

std::size_t count_of(const Json& value) { return value.is_array() || value.is_object() ? value.size() : 0; }

std::string last_line(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const auto at = t.find_last_of('\n');
    return at == std::string::npos ? t : t.substr(at + 1);
}

}  // namespace

Json failed_check_record(const OpResult& result) {
    const std::string text = result.error.value_or("");
    return Json{{"ok", false}, {"errors", Json::array({text.empty() ? std::string("failed") : text})}};
}

Json failed_scan_record(const OpResult& result) {
    const std::string text = result.error.value_or("");
    return Json{{"__error__", text.empty() ? std::string("scan failed") : text}};
}

// ---- starting ----

bool HelmdeckApp::start_operation(const OperationStart& start, OperationRunner::Work work) {
    if (runner_.running()) return false;
    status_->set_running(start.label, start.detail, std::nullopt, is_cancellable_operation(start.name));
    log(start.log_line);
    if (!runner_.start(start.name, std::move(work))) {
        status_->set_idle();
        return false;
    }
    return true;
}

void HelmdeckApp::start_wdb_scan() {
    if (runner_.running()) return;
    // Inputs are taken here, on the window thread.
    const std::filesystem::path cache = settings_->get_text("wow_cache_path").value_or("");
    const std::filesystem::path baseline = baseline_path();
    std::filesystem::path output_file = paths_.default_output;
    if (auto stored = settings_->get_text("output_path"); stored && !stored->empty()) output_file = *stored;
    const std::filesystem::path output = output_file.parent_path();
    const std::string decoding = tr_.tr("app.wdb_decoding");
    start_operation({"wdb", "WoW cache scan", "decoding WDB…", tr_.tr("app.wdb_started")},
                    [cache, baseline, output, decoding](OperationRunner& runner) -> std::any {
                        runner.progress(decoding);
                        const CacheEvidence evidence = decode_cache(cache_folder_of(cache));
                        runner.progress("WDB build=" + std::to_string(evidence.build) + "; comparing…");
                        const Baseline base = load_wayloft_quest_db(baseline);
                        validate_baseline_size(base);
                        WdbScanResult result;
                        result.comparison = compare_evidence(evidence, base, stamps::iso_local(stamps::now()));
                        write_report_set(output, build_cache_reports(evidence, result.comparison));
                        result.wdb_build = evidence.build;
                        return result;
                    });
}

void HelmdeckApp::start_job_queue() {
    if (runner_.running()) return;
    std::shared_ptr<JobQueue> queue = jobs_.get([&] { return std::make_shared<JobQueue>(job_queue_path(paths_)); });
    if (!queue->acquire_lock()) {
        dialogs_->showinfo(qtr(tr_, "app.jobqueue"), qtr(tr_, "app.jobqueue_locked"));
        return;
    }
    JobHandlers handlers = job_handlers();
    const bool started = start_operation(
        {"jobs", "Job queue", "processing…", "Job queue started"},
        [queue, handlers](OperationRunner& runner) -> std::any {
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
        });
    if (!started) queue->release_lock();
}

void HelmdeckApp::start_prepare_candidates(const std::string& trigger) {
    if (runner_.running() || !services_.prepare_candidates) return;
    scan_trigger_ = trigger;
    auto pass = services_.prepare_candidates;
    start_operation({"prepare", qtr(tr_, "app.prepare"), "loading sources and baseline…", "Update preparation started"},
                    [pass, trigger](OperationRunner& runner) -> std::any {
                        runner.progress("Merging providers + verifying candidates…");
                        return pass(runner, trigger);
                    });
}

// ---- progress and cancel ----

void HelmdeckApp::op_progress(const std::string& message, std::optional<double> fraction) {
    const std::optional<std::string> name = runner_.current_name();
    const QString label = name ? qstr(*name) : QString::fromUtf8(LATE_PROGRESS_LABEL);
    status_->set_running(label, qstr(message), fraction, name && is_cancellable_operation(*name));
}

void HelmdeckApp::cancel() {
    const std::optional<std::string> name = runner_.current_name();
    // Only an operation that checks for cancellation is asked to stop: the
    // others would do all their work and still end as cancelled.
    if (!name || !is_cancellable_operation(*name)) return;
    runner_.cancel();
    status_->detail_label()->setText(QString::fromUtf8("cancelling…"));
}

// ---- completion ----

void HelmdeckApp::op_done(const OpResult& result) {
    if (result.ok)
        route_success(result);
    else
        route_failure(result);
    refresh_header();
    refresh_visible();
    emit operation_routed(qstr(result.name), result.ok);
}

void HelmdeckApp::deliver(const std::string& page_id, const OpResult& result, bool success) {
    Page* page = built_page(page_id);
    if (!page) return;
    auto entry = registry_.find(page_id);
    if (entry == registry_.end()) return;
    const auto& table = success ? entry->second.on_result : entry->second.on_failure;
    auto it = table.find(result.name);
    if (it == table.end() || !it->second) return;
    guarded("handing " + result.name + " to " + page_id, [&] { it->second(*page, result); });
}

void HelmdeckApp::route_success(const OpResult& result) {
    status_->set_done(qstr(result.name + ": done"), true);
    log(result.name + ": finished");
    const std::string& name = result.name;
    if (std::find(KEPT_RESULTS.begin(), KEPT_RESULTS.end(), name) != KEPT_RESULTS.end())
        last_results_[name] = result.value;
    if (name == "prepare") quest_index_.reset();
    guarded("after " + name, [&] { log_success_effects(result); });
    if (name == "whfetch") {
        if (has_wh_dialog()) {
            try {
                wh_receiver_->wh_done(result);
            } catch (...) {
                wh_widget_.clear();
                wh_receiver_ = nullptr;
            }
        } else {
            wh_widget_.clear();
            wh_receiver_ = nullptr;
        }
        return;
    }
    for (std::string_view page : result_pages(name)) deliver(std::string(page), result, true);
}

void HelmdeckApp::log_success_effects(const OpResult& result) {
    const std::string& name = result.name;
    if (name == "online") {
        const std::string stamp = stamps::utc_minute(clock_());
        settings_->set("last_online_update", stamp);
        settings_->set("last_remote_refresh", stamp);
        save_settings_quietly("online check");
        if (services_.note_remote_refresh) services_.note_remote_refresh(result);
        return;
    }
    if (name == "prepare") {
        if (services_.record_scan)
            if (const PrepareResult* pass = result.value_as<PrepareResult>()) services_.record_scan(*pass, scan_trigger_);
        return;
    }
    if (name == "jobs") {
        const int* count = result.value_as<int>();
        log("Job queue finished (" + (count ? std::to_string(*count) : std::string("None")) + " jobs)");
        refresh_jobs_page();
        return;
    }
    const std::optional<Json> value = json_value(result.value);
    if (!value) return;
    const Json& v = *value;
    if (name == "rebuild") {
        log(tr_.tr("app.rebuild_done", {{"rebuilt", member(v, {"bundle", "phase4", "rebuiltCells"})},
                                        {"blocked", member(v, {"bundle", "phase4", "blockedCells"})},
                                        {"frozen", member(v, {"bundle", "phase4", "patchedKeptFrozen"})},
                                        {"path", member(v, {"bundlePath"})}}));
    } else if (name == "validate") {
        log("Validace: rc=" + value_text(member(v, {"rc"})) + " CRITICAL=" +
            value_text(member(v, {"summary", "critical"})) + " HIGH=" + value_text(member(v, {"summary", "high"})));
    } else if (name == "tests") {
        const Json tail = member(v, {"stdoutTail"});
        if (tail.is_array())
            for (const Json& line : tail) log(line.is_string() ? line.get<std::string>() : value_text(line));
    } else if (name == "bugs") {
        log("Bug Collector: " + std::to_string(count_of(member(v, {"findings"}))) + " findings");
    } else if (name == "release") {
        log("Release ZIP: " + value_text(member(v, {"zipPath"})) + " verify=" +
            (json_truthy(member(v, {"verify", "ok"})) ? "OK" : "FAIL"));
    } else if (name == "dsinstall") {
        log("Update Database: installed " + value_text(member(v, {"dbVersion"})));
    } else if (name == "dsrollback") {
        log("Update Database: rolled back to " + value_text(member(v, {"dbVersion"})));
    } else if (name == "dslocal") {
        log("Update Database: local pack installed (" + value_text(member(v, {"records"})) + " fixes)");
    } else if (name == "mapextract") {
        const Json zones = member(v, {"zones"});
        long long extracted = 0;
        if (zones.is_object())
            for (const auto& [zone, state] : zones.items())
                if (!(state.is_string() && state.get<std::string>() == "none")) ++extracted;
        log(tr_.tr("map.extract_done", {{"n", extracted}, {"total", count_of(zones)}}));
    } else if (name == "locations") {
        log(tr_.tr("rev.sync.done",
                   {{"n", count_of(member(v, {"proposals"}))}, {"recs", or_zero(member(v, {"records"}))}}));
    } else if (name == "verify99") {
        const Json status = member(v, {"status"});
        log(tr_.tr("v99.done", {{"pct", or_zero(member(v, {"gates", "navigable", "percent"}))},
                                {"n", or_zero(member(v, {"gates", "navigable", "verified"}))},
                                {"den", or_zero(member(v, {"gates", "navigable", "denominator"}))},
                                {"status", status.is_null() ? Json("?") : status}}));
    } else if (name == "playable_export") {
        const Json sha = member(v, {"contentSha256"});
        log(tr_.tr("v99.export.done", {{"usable", or_zero(member(v, {"stats", "usablePercent"}))},
                                       {"verified", or_zero(member(v, {"stats", "verifiedPercent"}))},
                                       {"sha", sha.is_string() ? sha.get<std::string>().substr(0, 12) : value_text(sha)}}));
    }
}

void HelmdeckApp::route_failure(const OpResult& result) {
    const std::string error = result.error.value_or("");
    status_->set_done(qstr(result.name + ": " + error), false);
    log(result.name + ": ERROR — " + error);
    if (result.traceback_text) {
        const std::string line = last_line(*result.traceback_text);
        if (!line.empty()) log(line);
    }
    if (!error.empty() && !result.cancelled && result.name != "whfetch")
        dialogs_->showerror(qtr(tr_, "app.err_title"), qstr(error));
    if (result.name == "whfetch") {
        if (has_wh_dialog()) {
            try {
                wh_receiver_->wh_done(result);
            } catch (...) {
                wh_widget_.clear();
                wh_receiver_ = nullptr;
            }
        }
        return;
    }
    for (std::string_view page : result_pages(result.name)) deliver(std::string(page), result, false);
}

// ---- last results, import dialog, start-up scan ----

const std::any* HelmdeckApp::last_result(std::string_view operation) const {
    auto it = last_results_.find(operation);
    return it == last_results_.end() ? nullptr : &it->second;
}

const WdbScanResult* HelmdeckApp::last_wdb_result() const {
    const std::any* value = last_result("wdb");
    return value ? std::any_cast<WdbScanResult>(value) : nullptr;
}

const PrepareResult* HelmdeckApp::last_prepare() const {
    const std::any* value = last_result("prepare");
    return value ? std::any_cast<PrepareResult>(value) : nullptr;
}

void HelmdeckApp::set_wh_dialog(QWidget* dialog, WhFetchReceiver* receiver) {
    wh_widget_ = dialog;
    wh_receiver_ = dialog ? receiver : nullptr;
}

void HelmdeckApp::startup_discovery_scan() {
    try {
        if (!json_truthy(settings_->get("discovery_autoscan"))) return;
        if (!services_.scan_due || !services_.prepare_candidates) return;
        if (!services_.scan_due() || runner_.running()) return;
        log("Startup: scheduled local source scan (daily throttle)");
        start_prepare_candidates("auto");
    } catch (...) {
        // The start-up scan is a convenience; any failure here is ignored.
    }
}

}  // namespace helmdeck
