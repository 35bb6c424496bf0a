// The hub's lazily created stores, the new-quest count and the job queue.

#include <system_error>

#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/datasync/datasync_service.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/savedvars/evidence_operations.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

ProfileStore& HelmdeckApp::profile_store() {
    return *profiles_.get([&] { return std::make_shared<ProfileStore>(paths_.workspace / PROFILE_STORE_PATH); });
}

RouteStore& HelmdeckApp::route_store() {
    return *routes_.get([&] { return std::make_shared<RouteStore>(paths_.workspace / ROUTE_STORE_PATH); });
}

GameData& HelmdeckApp::game_data() { return *game_data_shared(); }

std::shared_ptr<GameData> HelmdeckApp::game_data_shared() {
    // One cache of the repository's canonical data for the window; it
    // reloads by itself when the repository's files change.
    return game_data_.get([&] { return std::make_shared<GameData>(paths_.repo_root); });
}

CorrectionService& HelmdeckApp::corrections() {
    return *corrections_.get([&] {
        // The service reads the hub's game data; the hub outlives it.
        return std::make_shared<CorrectionService>(CorrectionStore::default_path(paths_.state_dir), &game_data());
    });
}

JobQueue& HelmdeckApp::job_queue() { return *job_queue_shared(); }

std::shared_ptr<JobQueue> HelmdeckApp::job_queue_shared() {
    return jobs_.get([&] { return std::make_shared<JobQueue>(job_queue_path(paths_)); });
}

std::shared_ptr<DataSyncService> HelmdeckApp::datasync_shared() {
    return datasync_.get([&] {
        DataSyncOptions options;
        options.settings = settings_lookup(*settings_);
        return std::make_shared<DataSyncService>(paths_, std::move(options));
    });
}

std::filesystem::path HelmdeckApp::baseline_path() const {
    if (auto stored = settings_->get(setting::wl_db_path); stored && !stored->empty()) return *stored;
    return paths_.default_wl_db;
}

std::shared_ptr<const QuestIndex> HelmdeckApp::quest_index() {
    // The sources are read now; last_prepare changes only on the window
    // thread, after the index has been dropped.
    // The index is built over the workspace's own baseline file, whatever the
    // `wl_db_path` setting (which the scans read) names.
    const QuestIndexSources sources = QuestIndexSources::from_paths(paths_);
    const PrepareResult* prepare = last_prepare();
    return quest_index_.get([&] { return std::make_shared<const QuestIndex>(sources, prepare); });
}

namespace {

// `totalNewToBaseline` as a whole number: none when absent or empty.
std::optional<long long> total_new(const Json& summary) {
    if (!summary.is_object() || !summary.contains("totalNewToBaseline")) return std::nullopt;
    const Json& v = summary["totalNewToBaseline"];
    if (v.is_number()) return int64_from_json(v, JsonReals::truncated);
    if (v.is_string()) return int64_from_number_text(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

std::optional<long long> HelmdeckApp::new_quest_count() const {
    if (const PrepareResult* prepare = last_prepare())
        if (auto n = total_new(prepare->summary)) return n;
    const std::filesystem::path file = paths_.staging_dir / "prepare_summary.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        const Json summary = Json::parse(read_file(file));
        if (!summary.is_object()) return std::nullopt;
        return total_new(summary).value_or(0);
    } catch (...) {
        return std::nullopt;
    }
}

JobHandlers HelmdeckApp::job_handlers() {
    // Each job kind is handled by the service that does its work; a kind
    // whose service is not part of the program yet has no handler, and the
    // queue fails such a job with its reason.
    JobHandlers handlers;
    handlers["bug-import"] = bug_import_job(*settings_, paths_, quest_index_source());
    return handlers;
}

OrderedJson HelmdeckApp::submit_job(const std::string& name, OrderedJson payload) {
    OrderedJson job = job_queue().submit(name, std::move(payload));
    log("Job queued: " + job.value("id", std::string()) + " " + name);
    refresh_jobs_page();
    return job;
}

void HelmdeckApp::refresh_jobs_page() {
    Page* page = built_page("log");
    if (!page) return;
    auto it = registry_.find("log");
    if (it != registry_.end() && it->second.refresh_jobs) it->second.refresh_jobs(*page);
}

}  // namespace helmdeck
