#pragma once
// The application hub: one per main window, alive as long as the window. It
// builds the window's frame (header, navigation rail, page area, status
// bar), holds the shared state (settings, theme, runner, run log, page
// cache, last results, lazily created stores) and is handed to every page,
// which reaches everything shared through it.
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
#include <vector>

#include <QObject>
#include <QPointer>

#include "helmdeck/app/lazy_store.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/window_geometry.hpp"
#include "helmdeck/coverage/character_progress.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/frame/operation_runner.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/questcache/scan_operation.hpp"
#include "helmdeck/questindex/quest_index_candidates.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/pages/page.hpp"

class QWidget;

namespace helmdeck {

class CorrectionService;
struct CharacterImports;
class CoverageIndexCache;
struct CoverageIndex;
class GameData;
class DataSyncService;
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
// The status label of progress that arrives after the slot was freed.
inline constexpr const char* LATE_PROGRESS_LABEL = "Operace";

// The quest-site import dialog receives its "whfetch" result here.
class WhFetchReceiver {
public:
    virtual ~WhFetchReceiver() = default;
    virtual void wh_done(const OpResult& result) = 0;
};

// What services of other subsystems the hub reaches through; an empty
// function means that service is not built, and what needs it is not offered.
struct HubServices {
    // The discovery journal's verdict whether a local scan is due.
    std::function<bool()> scan_due;
    // The candidate pass; `trigger` is "manual", "auto" or "auto-hydrate".
    std::function<PrepareResult(OperationRunner& runner, const std::string& trigger)> prepare_candidates;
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
    // The online check over the baseline catalogue, each progress text handed on.
    std::function<OrderedJson(const std::filesystem::path& baseline,
                              const std::function<void(const std::string&)>& progress)>
        online_check;
};

// The build folder of the running program (<build>/bin/helmdeck -> <build>).
std::filesystem::path default_test_suite_dir();

// The program's services over the workspace of `paths` (services.cpp).
HubServices program_services(const Paths& paths);

struct HubOptions {
    PageRegistry pages = default_page_registry();
    // The services of other subsystems: the program passes program_services()
    // of its paths (start-up does); a test passes its own, or none.
    HubServices services;
    std::function<stamps::TimePoint()> clock = stamps::now;
    // The build folder whose CTest suite the "tests" operation runs.
    std::filesystem::path test_suite_dir = default_test_suite_dir();
    // Test seam: schedule the start-up scan timer (off: call startup_discovery_scan yourself).
    bool schedule_startup_scan = true;
};

// What an operation shows and logs when it starts.
struct OperationStart {
    std::string name;
    QString label;
    QString detail;
    std::string log_line;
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

    OperationRunner& runner() { return runner_; }
    Header* header() const { return header_; }
    StatusBar* status() const { return status_; }
    NavRail* nav() const { return nav_; }
    QWidget* page_host() const { return page_host_; }
    double display_scale() const { return scale_; }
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
    // The character import store ("state/wow_progress.json"), loaded on
    // first use and kept; changed and saved on the window thread only.
    CharacterImports& wow_imports();
    // Writes the store back when it has been loaded; a failure reaches the caller.
    void save_wow_imports();
    // The newest progress of the character linked to the profile, or none.
    std::optional<LinkedProgress> wow_progress_for(const std::string& profile_id);
    // The program-wide official coverage index of the repository's bundle
    // (official_coverage.cpp): the cache object, created on first use; the
    // built index, or none while it is not built (never builds); and the
    // start of the "coverage" operation that builds it on the runner (true
    // when the index is built already, false when it cannot start now).
    std::shared_ptr<CoverageIndexCache> coverage_cache_shared();
    const CoverageIndex* official_coverage();
    bool request_official_coverage();
    // The new quests of the last candidate pass, else of the staged summary; none when unknown.
    std::optional<long long> new_quest_count() const;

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
    JobHandlers job_handlers();
    OrderedJson submit_job(const std::string& name, OrderedJson payload = nullptr);
    void refresh_jobs_page();

    // Operations. Each returns false (and shows nothing) while another runs.
    // Starts the table's operation `name` with its own start texts; false
    // when it is unknown, has no start of its own, or its set-up declined.
    bool start(std::string_view name);
    // Starts work under `start.name`; its routing comes from the table.
    bool start_operation(const OperationStart& start, OperationRunner::Work work);
    const OperationTable& operations() const { return operations_; }
    const HubServices& services() const { return services_; }
    const std::filesystem::path& test_suite_dir() const { return test_suite_dir_; }
    stamps::TimePoint now() const { return clock_(); }
    void save_settings_quietly(const char* when);
    void start_wdb_scan();
    // The online check of every provider ("online"); false while another operation runs.
    bool start_online_check();
    // Starts the online check and returns true.
    bool start_remote_refresh();
    void start_job_queue();
    // The regression suite (CTest over HubOptions::test_suite_dir).
    void start_test_suite();
    // Offered only when the candidate pass exists (can_prepare()).
    bool can_prepare() const { return static_cast<bool>(services_.prepare_candidates); }
    void start_prepare_candidates(const std::string& trigger = "manual");
    // The character scan of one flavour folder, else of those the settings
    // lead to; false while another operation runs.
    bool start_wowimport_scan(const std::optional<std::filesystem::path>& flavor = std::nullopt);
    // The quest location sync of the settings' game folders (or of one file); false while busy.
    bool start_location_sync(const std::optional<std::filesystem::path>& sv_path = std::nullopt);
    // The bug collection of one saved-variables file; false while busy.
    bool start_bug_import(const std::filesystem::path& sv_path);
    // The hub's quest index as the worker takes it: the one already built,
    // else one built there over the same sources.
    std::function<std::shared_ptr<const QuestIndex>()> quest_index_source();

    // Handlers of the status bar and the runner; public for the import dialog and tests.
    void op_progress(const std::string& message, std::optional<double> fraction);
    void cancel();
    void op_done(const OpResult& result);
    void startup_discovery_scan();

    // Last results.
    const std::any* last_result(std::string_view operation) const;
    const WdbScanResult* last_wdb_result() const;
    const PrepareResult* last_prepare() const;
    const std::string& scan_trigger() const { return scan_trigger_; }

    // The quest-site import dialog registers itself (none clears).
    void set_wh_dialog(QWidget* dialog, WhFetchReceiver* receiver);
    bool has_wh_dialog() const { return !wh_widget_.isNull() && wh_receiver_ != nullptr; }

signals:
    // After a finished operation has been routed.
    void operation_routed(const QString& name, bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construct(bool schedule_startup_scan);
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
    // The quest-site import dialog takes the result; one that cannot is forgotten.
    void hand_to_import_dialog(const OpResult& result, bool success);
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
    std::string scan_trigger_ = "manual";
    QPointer<QWidget> wh_widget_;
    WhFetchReceiver* wh_receiver_ = nullptr;

    LazyStore<ProfileStore> profiles_;
    LazyStore<RouteStore> routes_;
    LazyStore<GameData> game_data_;
    LazyStore<CorrectionService> corrections_;
    LazyStore<JobQueue> jobs_;
    LazyStore<DataSyncService> datasync_;
    LazyStore<const QuestIndex> quest_index_;
    LazyStore<CharacterImports> wow_imports_;
    LazyStore<CoverageIndexCache> coverage_;
};

// The record a database page's check area shows for a failed data-sync
// operation: ok false, errors = the error text alone ("failed" when empty).
Json failed_check_record(const OpResult& result);
// What the profiles page receives for a failed character scan: {"__error__": text or "scan failed"}.
Json failed_scan_record(const OpResult& result);

// The hub a page was built against; throws std::logic_error for any other host.
HelmdeckApp& hub_of(PageHost& host);

// The font factor of a `font_scale` value: 1.18 for none, 0 or a non-number, clamped to 1.0-1.6.
double font_factor_of(const Json& font_scale);

}  // namespace helmdeck
