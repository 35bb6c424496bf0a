// The registry entries of the frame's own pages: the log page and the
// settings page, what each is handed of the hub, and how the hub reaches
// them after its operations.

#include <stdexcept>

#include <QMetaObject>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/export/game_client_checks.hpp"
#include "helmdeck/gui/pages/frame/log_page.hpp"
#include "helmdeck/gui/pages/frame/settings_page.hpp"

namespace helmdeck {

namespace {

HelmdeckApp& frame_hub(PageHost& host) {
    auto* hub = dynamic_cast<HelmdeckApp*>(&host);
    if (!hub) throw std::logic_error("this page is built by the application hub only");
    return *hub;
}

LogPageServices log_page_services(HelmdeckApp& hub) {
    LogPageServices s;
    s.list_jobs = [&hub] { return hub.job_queue().list(); };
    s.cancel_job = [&hub](const std::string& id) { hub.job_queue().cancel(id); };
    s.run_queue = [&hub] { hub.start_job_queue(); };
    s.log_lines = [&hub]() -> const std::vector<std::string>& { return hub.log_buffer(); };
    s.set_live_view = [&hub](LogView* view) { hub.set_log_view(view); };
    s.live_view = [&hub] { return hub.log_view(); };
    return s;
}

SettingsPageServices settings_page_services(HelmdeckApp& hub) {
    SettingsPageServices s;
    s.settings = &hub.settings();
    s.save = [&hub] { hub.settings().save(); };
    // The change rebuilds every page, the settings page included: it is
    // made once the choice box's own signal has returned.
    s.set_language = [&hub](const std::string& code) {
        QMetaObject::invokeMethod(&hub, [&hub, code] { hub.set_language(code); }, Qt::QueuedConnection);
    };
    s.detect_addons = [&hub] {
        const AddonsFolderHints hints{hub.settings().get_text("wow_addons_path").value_or(""),
                                      hub.settings().get_text("wow_dir").value_or("")};
        return detect_addons_dir(hints);
    };
    const OrderedJson defaults = default_settings(hub.paths());
    for (const char* key : RESETTABLE_PATH_KEYS)
        if (auto it = defaults.find(key); it != defaults.end() && it->is_string()) s.path_defaults[key] = it->get<std::string>();
    s.version = hub.paths().app_version;
    s.workspace = hub.paths().workspace;
    s.repo_root = hub.paths().repo_root;
    return s;
}

}  // namespace

void register_frame_pages(PageRegistry& registry) {
    PageEntry& log = registry["log"];
    log.factory = [](QWidget* parent, PageHost& host) -> Page* {
        return make_page<LogPage>(parent, host, log_page_services(frame_hub(host)));
    };
    log.refresh_jobs = [](Page& page) { static_cast<LogPage&>(page).refresh_jobs(); };

    PageEntry& settings = registry["settings"];
    settings.factory = [](QWidget* parent, PageHost& host) -> Page* {
        return make_page<SettingsPage>(parent, host, settings_page_services(frame_hub(host)));
    };
}

}  // namespace helmdeck
