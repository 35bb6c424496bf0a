// The registry entries of the frame's own pages: the home, overview, log,
// settings and backup pages, what each is handed of the hub, and how the hub
// reaches them after its operations.

#include <stdexcept>

#include <QMetaObject>
#include <QTimer>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/profile_pages.hpp"
#include "helmdeck/export/game_client_checks.hpp"
#include "helmdeck/gui/pages/frame/backup_page.hpp"
#include "helmdeck/gui/pages/frame/bug_report_dialog.hpp"
#include "helmdeck/gui/pages/frame/home_page.hpp"
#include "helmdeck/gui/pages/frame/log_page.hpp"
#include "helmdeck/gui/pages/frame/overview_page.hpp"
#include "helmdeck/gui/pages/frame/settings_page.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/platform/browser.hpp"
#include "helmdeck/questindex/prepare_operation.hpp"

namespace helmdeck {

namespace {

// The callbacks hold the hub by reference and ask it anew on each call, so the hub must outlive
// the page that receives them. The builders below mostly follow the same pattern.
LogPageServices log_page_services(HelmdeckApp& hub) {
    LogPageServices s;
    s.list_jobs = [&hub] { return hub.job_queue().list(); };
    s.cancel_job = [&hub](const std::string& id) { hub.job_queue().cancel(id); };
    s.run_queue = [&hub] { hub.start_job_queue(); };
    // The explicit return type hands out a reference to the lines; with a deduced one, each call
    // would copy the whole vector.
    s.log_lines = [&hub]() -> const std::vector<std::string>& { return hub.log_buffer(); };
    s.set_live_view = [&hub](LogView* view) { hub.set_log_view(view); };
    s.live_view = [&hub] { return hub.log_view(); };
    return s;
}

SettingsPageServices settings_page_services(HelmdeckApp& hub) {
    SettingsPageServices s;
    s.settings = &hub.settings();
    // Nothing is caught here, so an exception thrown while saving reaches the page that asked for
    // it.
    s.save = [&hub] { hub.settings().save(); };
    // The change rebuilds every page, the settings page included: it is
    // made once the choice box's own signal has returned.
    s.set_language = [&hub](const std::string& code) {
        // The code is captured by value because the caller's string may be gone when the queued
        // call runs. With the hub as context object, Qt drops the call if the hub is destroyed
        // first.
        QMetaObject::invokeMethod(
            &hub,
            [&hub, code] { run_action(hub.failure_outlet(), "language change", [&] { hub.set_language(code); }); },
            Qt::QueuedConnection);
    };
    s.detect_addons = [&hub] {
        // A setting that is not set goes in as an empty string, so the detection is called even
        // when neither folder is known.
        const AddonsFolderHints hints{hub.settings().get(setting::wow_addons_path).value_or(""),
                                      hub.settings().get(setting::wow_dir).value_or("")};
        return detect_addons_dir(hints);
    };
    // Only paths that have a default get an entry, keyed by the setting's key; a missing key
    // therefore means there is no value to reset to.
    for (const TextOrNoneSetting* path : RESETTABLE_PATHS)
        if (auto value = path->default_value(hub.paths())) s.path_defaults[std::string(path->key())] = *value;
    s.version = hub.paths().app_version;
    s.workspace = hub.paths().workspace;
    s.repo_root = hub.paths().repo_root;
    return s;
}

// How long after the profiles page is shown its import from the game opens.
constexpr int IMPORT_DELAY_MS = 80;

// Shared by the home and overview pages. The service is optional, and without it both receive an
// empty JSON object.
Json online_summary_of(HelmdeckApp& hub) {
    return hub.services().online_summary ? hub.services().online_summary() : Json::object();
}

HomeServices home_services(HelmdeckApp& hub) {
    HomeServices s;
    s.open_page = [&hub](const std::string& id) { hub.open_page(id); };
    s.new_quest_count = [&hub] {
        // The pass is null until a "prepare" result is held; the staging folder is handed over in
        // either case.
        return new_quest_count(hub.last_result_as<PrepareResult>("prepare"), hub.paths().staging_dir);
    };
    s.last_online_update = [&hub] { return hub.settings().get(setting::last_online_update).value_or(""); };
    // No value means no pass is held, which stays distinct from a pass whose summary is empty. The
    // return type must be spelled out because the two returns differ in type.
    s.last_prepare_summary = [&hub]() -> std::optional<Json> {
        const PrepareResult* pass = hub.last_result_as<PrepareResult>("prepare");
        if (!pass) return std::nullopt;
        return pass->summary;
    };
    s.online_summary = [&hub] { return online_summary_of(hub); };
    s.open_url = system_browser();
    s.open_bug_report = [&hub](QWidget* parent) {
        open_bug_report(parent, hub.theme(), hub.translator(), hub.dialogs(), system_browser());
    };
    // The profiles page opens its import-from-game dialog once it is shown.
    s.import_from_game = [&hub] {
        // The page is opened first because the action is carried out by the built page. The timer
        // returns at once, and the action follows about 80 ms later from the event loop, unless
        // the hub has been destroyed by then.
        hub.open_page("myprofiles");
        QTimer::singleShot(IMPORT_DELAY_MS, &hub, [&hub] {
            run_action(hub.failure_outlet(), "import from the game",
                       [&] { hub.act_on_page("myprofiles", IMPORT_WOW_ACTION); });
        });
    };
    return s;
}

OverviewServices overview_services(HelmdeckApp& hub) {
    OverviewServices s;
    s.show_page = [&hub](const std::string& id) { hub.show_page(id); };
    s.start_online_check = [&hub] { return hub.start("online"); };
    s.online_summary = [&hub] { return online_summary_of(hub); };
    return s;
}

BackupServices backup_services(HelmdeckApp& hub) {
    BackupServices s;
    s.workspace = hub.paths().workspace;
    // The lambda keeps its own copy of the path, since a reference into the local s would dangle
    // after the return.
    s.list_backups = [workspace = s.workspace] { return list_backups(workspace); };
    s.start_backup = [&hub] { return hub.start(BACKUP_OPERATION); };
    s.start_restore = [&hub](const std::string& backup) { return hub.start(RESTORE_OPERATION, OperationArgs::of_item(backup)); };
    return s;
}

}  // namespace

// Fills the entries in place through references, which stay valid because inserting into a
// std::map does not move its elements. An unknown id would silently add an entry here, so the ids
// must match PAGE_IDS. The services are put together inside the factories, so each page built gets
// a new set.
void register_frame_pages(PageRegistry& registry) {
    PageEntry& home = registry["home"];
    home.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<HomePage>(parent, hub, home_services(hub));
    };

    PageEntry& overview = registry["overview"];
    overview.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<OverviewPage>(parent, hub, overview_services(hub));
    };

    PageEntry& log = registry["log"];
    log.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<LogPage>(parent, hub, log_page_services(hub));
    };
    // The cast is unchecked: it relies on the hub passing the page that this entry's own factory
    // built. The same holds for the backup deliveries below.
    log.actions["refresh_jobs"] = [](Page& page) { static_cast<LogPage&>(page).refresh_jobs(); };

    PageEntry& backup = registry["backup"];
    backup.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<BackupPage>(parent, hub, backup_services(hub));
    };
    // A result that holds no BackupResult gives a null pointer and is passed over without telling
    // the page.
    backup.on_result[BACKUP_OPERATION] = [](Page& page, const OpResult& result) {
        if (const BackupResult* made = result.value_as<BackupResult>()) static_cast<BackupPage&>(page).backup_done(*made);
    };
    // The page always gets a text: the operation's error, or "failed" when it left none.
    backup.on_failure[BACKUP_OPERATION] = [](Page& page, const OpResult& result) {
        static_cast<BackupPage&>(page).backup_failed(result.error.value_or("failed"));
    };
    backup.on_result[RESTORE_OPERATION] = [](Page& page, const OpResult& result) {
        if (const RestoreOutcome* outcome = result.value_as<RestoreOutcome>())
            static_cast<BackupPage&>(page).restore_done(*outcome);
    };
    backup.on_failure[RESTORE_OPERATION] = [](Page& page, const OpResult& result) {
        static_cast<BackupPage&>(page).restore_failed(result.error.value_or("failed"));
    };

    PageEntry& settings = registry["settings"];
    settings.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<SettingsPage>(parent, hub, settings_page_services(hub));
    };
}

}  // namespace helmdeck
