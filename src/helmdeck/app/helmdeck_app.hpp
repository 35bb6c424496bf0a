#pragma once
// The application hub: one per main window, alive as long as the window. It
// builds the window's frame (header, navigation rail, page area, status
// bar) and holds what the features share: settings, theme, the run log, the
// page registry and cache, the operation table with the runner behind its
// one start, the last results, the lazily created stores and the feature
// services. Feature state and behaviour live in those services and in the
// registry files of app/registry/, whose page factories are handed the hub
// and give each page the services it takes.
//
// Threads: everything here runs on the window thread, except the store
// accessors, which the operation worker may call too (each store is created
// once under its own lock). No exception leaves a slot of the hub: failures
// after start-up go through the failure funnel (standard error, the run log
// and the error box).

#include <any>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <QObject>
#include <QPointer>

#include "helmdeck/support/store/lazy_store.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/frame/window_geometry.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/frame/operation_runner.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/frame/test_suite_operation.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/questindex/prepare_operation.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/pages/page.hpp"

class QWidget;

namespace helmdeck {

class CorrectionService;
class CoverageIndexCache;
struct CoverageIndex;
class GameData;
class DataSyncService;
class DiscoveryState;
class Header;
class LogView;
class NavRail;
class ProfileStore;
class QuestIndex;
class RouteStore;
class StatusBar;
class Theme;

// Milliseconds from construction to the start-up discovery scan.
inline constexpr int STARTUP_SCAN_DELAY_MS = 2500;
// The catalogue key of the status label of progress that arrives after the
// slot was freed.
inline constexpr const char* LATE_PROGRESS_LABEL = "op.late_label";

// What services of other subsystems the hub reaches through; an empty
// function means that service is not built, and what needs it is not offered.
struct HubServices {
    // The one discovery journal of the window, loaded on first use and kept.
    std::function<DiscoveryState&()> discovery_state;
    // The discovery journal's verdict whether a local scan is due.
    std::function<bool()> scan_due;
    // The candidate pass; the request's trigger is "manual", "auto" or "auto-hydrate".
    std::function<PrepareResult(OperationRunner& runner, const PrepareRequest& request)> prepare_candidates;
    // Records a finished pass in the discovery journal.
    std::function<void(const PrepareResult& result, const std::string& trigger)> record_scan;
    // Notes a remote refresh in the discovery journal after "online".
    std::function<void(const OpResult& result)> note_remote_refresh;
    // The summary of the last online check (an empty object when there is none).
    std::function<Json()> online_summary;
    // One row per provider with its `state`.
    std::function<std::vector<Json>()> provider_status;
    // The views of the last online check's report that the online pages show.
    std::shared_ptr<OnlineViews> online_views;
    // The online check over the baseline catalogue, each progress text (in
    // the language of `tr`) handed on.
    std::function<OrderedJson(const std::filesystem::path& baseline, const Translator& tr,
                              const std::function<void(const std::string&)>& progress)>
        online_check;
};

// The program's services over the workspace of `paths` (services.cpp).
HubServices program_services(const Paths& paths);

class HelmdeckApp;

struct HubOptions {
    PageRegistry pages = default_page_registry();
    // The table of operations the hub starts and routes (default: the
    // program's, hub_operation_table in operation_table.cpp).
    std::function<OperationTable(HelmdeckApp& hub)> operations;
    // The services of other subsystems: the program passes program_services()
    // of its paths (start-up does); a test passes its own, or none.
    HubServices services;
    std::function<stamps::TimePoint()> clock = stamps::now;
    // The build folder whose CTest suite the "tests" operation runs.
    std::filesystem::path test_suite_dir = default_test_suite_dir();
    // Test seam: schedule the start-up scan timer (off: call startup_discovery_scan yourself).
    bool schedule_startup_scan = true;
};

class HelmdeckApp : public QObject, public PageHost, public OperationHost {
    Q_OBJECT
public:
    // Builds the whole window into `root` and shows the first page; a
    // failure while doing so reaches the caller.
    HelmdeckApp(QWidget* root, const Paths& paths, HubOptions options = {});
    ~HelmdeckApp() override;

    HelmdeckApp(const HelmdeckApp&) = delete;
    HelmdeckApp& operator=(const HelmdeckApp&) = delete;

    // PageHost.
    Theme& theme() override { return *theme_; }
    const Translator& translator() const override { return tr_; }
    Dialogs& dialogs() override { return *dialogs_; }
    void log(const std::string& line) override;
    // Where the hub's own failures go: standard error, the run log and the
    // error box over the window.
    FailureOutlet failure_outlet();

    QWidget* root() const { return root_; }
    // OperationHost.
    const Paths& paths() const override { return paths_; }
    Settings& settings() override { return *settings_; }
    std::filesystem::path baseline_path() const override;

    // Whether an operation holds the runner (its start is start() alone).
    bool busy() const { return runner_.running(); }
    // Waits until no operation runs, at most `timeout`; true when idle.
    bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        return runner_.wait_idle(timeout);
    }
    Header* header() const { return header_; }
    StatusBar* status() const { return status_; }
    NavRail* nav() const { return nav_; }
    QWidget* page_host() const { return page_host_; }
    double font_factor() const { return font_factor_; }
    // What closing stores as `window_geometry`: the client size and the
    // position of the window with its frame.
    WindowGeometry window_geometry() const;

    // Navigation. A failure while building a page reaches the caller.
    void show_page(const std::string& page_id);
    void open_page(const std::string& page_id) { show_page(page_id); }
    void set_language(const std::string& code);
    // The rail's mode-change callback (the rail has switched its lists).
    void set_easy_mode(bool enabled);
    void refresh_header();

    // The page cache: view id -> page ("<id>_easy" for a substitute).
    const std::map<std::string, std::unique_ptr<Page>>& pages() const { return pages_; }
    // The built page of a page id (substitutes not included), or none.
    Page* built_page(const std::string& page_id) const;
    // Asks the built page `page_id` for its registered `action`; false when
    // the page is not built or has no such action. A failure reaches the caller.
    bool act_on_page(const std::string& page_id, std::string_view action);
    const std::optional<std::string>& active() const { return active_; }
    const std::optional<std::string>& active_view() const { return active_view_; }

    // The run log.
    const std::vector<std::string>& log_buffer() const { return log_buffer_; }
    // Set by the log page while it exists (none clears it).
    void set_log_view(LogView* view) { log_view_ = view; }
    LogView* log_view() const { return log_view_; }

    // Stores, created on first use and kept (quest index: until the next candidate pass).
    ProfileStore& profile_store();
    RouteStore& route_store();
    // The canonical game data of the repository root, shared by the
    // correction service and every service of the window that reads the catalogue.
    GameData& game_data();
    std::shared_ptr<GameData> game_data_shared();
    CorrectionService& corrections();
    JobQueue& job_queue();
    std::shared_ptr<JobQueue> job_queue_shared();
    // The shared database update service over the application's settings.
    std::shared_ptr<DataSyncService> datasync_shared();
    // Drops the quest index; the next use builds it again.
    void drop_quest_index() { quest_index_.reset(); }
    std::shared_ptr<const QuestIndex> quest_index();
    // The quest index when it is built, else none (never builds).
    std::shared_ptr<const QuestIndex> built_quest_index() const { return quest_index_.peek(); }
    // Feature services, one per type: made by `make` on first use (the
    // registry file of the feature supplies it) and kept as long as the
    // window. The worker may ask for one too.
    template <class T>
    T& feature(const std::function<std::shared_ptr<T>()>& make) {
        {
            std::lock_guard lock(features_mutex_);
            if (auto it = features_.find(std::type_index(typeid(T))); it != features_.end())
                return *std::static_pointer_cast<T>(it->second);
        }
        std::shared_ptr<T> made = make();
        std::lock_guard lock(features_mutex_);
        auto [it, fresh] = features_.emplace(std::type_index(typeid(T)), std::move(made));
        return *std::static_pointer_cast<T>(it->second);
    }
    // The program-wide official coverage index of the repository's bundle
    // (stores.cpp): the cache object, created on first use; the
    // built index, or none while it is not built (never builds); and the
    // start of the "coverage" operation that builds it on the runner (true
    // when the index is built already, false when it cannot start now).
    std::shared_ptr<CoverageIndexCache> coverage_cache_shared();
    const CoverageIndex* official_coverage();
    bool request_official_coverage();

    // Reads the workspace again after its files were replaced on disk (a
    // restore): the settings and the language, every store afresh on its
    // next use, and every page rebuilt, so that nothing held in memory
    // writes its old state over a restored file (workspace_reload.cpp).
    void reload_workspace_state();
    // While a restore replaces the workspace's files: the settings save
    // nothing and the rail and pages take no input, so no store writes its
    // old state over a file just restored. Released by the reload, or after
    // a restore that replaced nothing.
    void hold_workspace(bool held);
    bool workspace_held() const;

    // The job queue.
    OrderedJson submit_job(const std::string& name, OrderedJson payload = nullptr);
    void refresh_jobs_page();

    // Operations. The one way to start work on the runner: the table's
    // operation `name` with the inputs `args`. False (and nothing shown)
    // while another operation runs, when the name is unknown or cannot be
    // started, or when its set-up declined.
    bool start(std::string_view name, const OperationArgs& args = {});
    const OperationTable& operations() const { return operations_; }
    const HubServices& services() const { return services_; }
    const std::filesystem::path& test_suite_dir() const { return test_suite_dir_; }
    stamps::TimePoint now() const { return clock_(); }
    void save_settings_quietly(const char* when);
    // The start methods other parts of the program know by name.
    void start_wdb_scan() { start("wdb"); }
    bool start_online_check() { return start("online"); }
    bool start_remote_refresh() { return start("online"); }
    void start_job_queue() { start("jobs"); }
    void start_test_suite() { start("tests"); }
    void start_prepare_candidates(const std::string& trigger = "manual") { start("prepare", OperationArgs::of_trigger(trigger)); }
    bool start_wowimport_scan(const std::optional<std::filesystem::path>& folder = std::nullopt) {
        return start("wowimport_scan", OperationArgs::of_folder(folder));
    }
    bool start_location_sync(const std::optional<std::filesystem::path>& sv_path = std::nullopt) {
        return start("locations", OperationArgs::of_file(sv_path));
    }
    bool start_bug_import(const std::filesystem::path& sv_path) { return start("bugs", OperationArgs::of_file(sv_path)); }
    bool start_verify99(bool online = false) { return start("verify99", OperationArgs::of_item(online ? "online" : "cache")); }
    // The staged route rebuild of the ledger's affected profiles, and the
    // validation of the staged ("staged") or the frozen bundle.
    bool start_rebuild() { return start("rebuild"); }
    bool start_validate(const std::string& which) { return start("validate", OperationArgs::of_item(which)); }
    // The review package of the candidate files (manifest, changelog, ZIP).
    bool start_release_pack() { return start("release"); }
    // The hub's quest index as the worker takes it: the one already built,
    // else one built there over the same sources.
    std::function<std::shared_ptr<const QuestIndex>()> quest_index_source();

    // Handlers of the status bar and the runner (public: tests call them as the runner would).
    void op_progress(const std::string& message, std::optional<double> fraction);
    void cancel();
    void op_done(const OpResult& result);
    void startup_discovery_scan();

    // Last results: the value the last success of `operation` kept.
    const std::any* last_result(std::string_view operation) const;
    // The last kept value of `operation` as T, or none.
    template <class T>
    const T* last_result_as(std::string_view operation) const {
        const std::any* value = last_result(operation);
        return value ? std::any_cast<T>(value) : nullptr;
    }

    // A receiver of the results of `operation` instead of its pages (a
    // dialog that started it): a failure then shows no error dialog, the
    // receiver shows it. Dropped when `owner` goes, or when it throws.
    using ResultReceiver = std::function<void(const OpResult& result)>;
    void receive_results(const std::string& operation, QObject* owner, ResultReceiver receiver);
    bool has_receiver(std::string_view operation) const;

signals:
    // After a finished operation has been routed.
    void operation_routed(const QString& name, bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construct(const std::function<OperationTable(HelmdeckApp&)>& operations, bool schedule_startup_scan);
    void close_gate();
    void build_frame();
    // Finishes or undoes addon installs interrupted mid-swap, and logs them.
    void repair_interrupted_installs();
    void apply_geometry();
    void close_window();
    void report_failure(const std::string& where, const std::exception_ptr& error);
    // Runs the body through the failure funnel; `shown` false: logged only
    // (a handler that may fail at every progress tick).
    void guarded(const std::string& where, const std::function<void()>& body, bool shown = true);
    void show_page_guarded(const std::string& page_id);
    void route_success(const OpResult& result);
    void route_failure(const OpResult& result);
    // Hands the result to the live receiver of its operation; false when there is none.
    bool hand_to_receiver(const OpResult& result);
    void deliver(const std::string& page_id, const OpResult& result, bool success);
    void refresh_visible();
    bool is_cancellable(std::string_view name) const;

    QWidget* root_;
    Paths paths_;
    PageRegistry registry_;
    HubServices services_;
    std::function<stamps::TimePoint()> clock_;
    std::filesystem::path test_suite_dir_;
    std::unique_ptr<Settings> settings_;
    // Shared with the runner's cancel text, which a worker may still ask for
    // after the window has gone.
    std::shared_ptr<Translator> translator_ = std::make_shared<Translator>();
    Translator& tr_ = *translator_;
    double font_factor_ = 1.18;
    double scale_ = 1.0;
    std::unique_ptr<Theme> theme_;
    std::unique_ptr<Dialogs> dialogs_;
    // Where the runner posts to; closed (target none) before the hub goes, so
    // a worker posting at that moment drops its task.
    struct PostGate {
        std::mutex mutex;
        QObject* target = nullptr;
    };
    std::shared_ptr<PostGate> post_gate_ = std::make_shared<PostGate>();
    OperationRunner runner_;
    Header* header_ = nullptr;
    StatusBar* status_ = nullptr;
    NavRail* nav_ = nullptr;
    QWidget* page_host_ = nullptr;

    // Owned here; their toolkit parent is the page area.
    std::map<std::string, std::unique_ptr<Page>> pages_;
    std::optional<std::string> active_;
    std::optional<std::string> active_view_;
    std::vector<std::string> log_buffer_;
    LogView* log_view_ = nullptr;

    OperationTable operations_;
    // The operation started last until its result is routed: its progress
    // may be handled after the worker freed the runner's slot.
    std::optional<std::string> unrouted_;
    std::map<std::string, std::any, std::less<>> last_results_;
    struct Receiver {
        QPointer<QObject> owner;
        ResultReceiver receive;
    };
    std::map<std::string, Receiver, std::less<>> receivers_;

    LazyStore<ProfileStore> profiles_;
    LazyStore<RouteStore> routes_;
    LazyStore<GameData> game_data_;
    LazyStore<CorrectionService> corrections_;
    LazyStore<JobQueue> jobs_;
    LazyStore<DataSyncService> datasync_;
    LazyStore<const QuestIndex> quest_index_;
    LazyStore<CoverageIndexCache> coverage_;
    std::mutex features_mutex_;
    std::map<std::type_index, std::shared_ptr<void>> features_;
};

// The record a database page's check area shows for a failed data-sync
// operation: ok false, errors = the error text alone ("failed" when empty).
Json failed_check_record(const OpResult& result);
// What the profiles page receives for a failed character scan: {"__error__": text or "scan failed"}.
Json failed_scan_record(const OpResult& result);

// The font factor of a `font_scale` value: 1.18 for none, 0 or a non-number, clamped to 1.0-1.6.
double font_factor_of(const Json& font_scale);

}  // namespace helmdeck
