// The hub's lazily created stores (the program-wide official coverage index
// among them: one cache object over the repository's bundle, built once on
// the runner by the "coverage" operation) and the job queue.

#include <system_error>

#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/coverage/coverage_operation.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/datasync/datasync_service.hpp"
#include "helmdeck/questindex/quest_index.hpp"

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
    const PrepareResult* prepare = last_result_as<PrepareResult>("prepare");
    return quest_index_.get([&] { return std::make_shared<const QuestIndex>(sources, prepare); });
}

std::function<std::shared_ptr<const QuestIndex>()> HelmdeckApp::quest_index_source() {
    // Taken on the window thread; the worker never reaches back into the hub,
    // which may be gone before the work ends.
    if (std::shared_ptr<const QuestIndex> held = quest_index_.peek()) return [held] { return held; };
    const QuestIndexSources sources = QuestIndexSources::from_paths(paths_);
    std::optional<PrepareResult> prepare;
    if (const PrepareResult* last = last_result_as<PrepareResult>("prepare")) prepare = *last;
    return [sources, prepare] {
        return std::make_shared<const QuestIndex>(sources, prepare ? &*prepare : nullptr);
    };
}

std::shared_ptr<CoverageIndexCache> HelmdeckApp::coverage_cache_shared() {
    return coverage_.get([&] { return std::make_shared<CoverageIndexCache>(paths_); });
}

const CoverageIndex* HelmdeckApp::official_coverage() {
    const std::shared_ptr<CoverageIndexCache> cache = coverage_.peek();
    return cache ? cache->ready() : nullptr;
}

bool HelmdeckApp::request_official_coverage() {
    if (official_coverage()) return true;
    coverage_cache_shared();
    start(COVERAGE_OPERATION);
    return false;
}

OrderedJson HelmdeckApp::submit_job(const std::string& name, OrderedJson payload) {
    OrderedJson job = job_queue().submit(name, std::move(payload));
    log("Job queued: " + job.value("id", std::string()) + " " + name);
    refresh_jobs_page();
    return job;
}

void HelmdeckApp::refresh_jobs_page() { act_on_page("log", "refresh_jobs"); }

}  // namespace helmdeck
