// The quest-site import feature's part of the window: its service, the
// import dialog's hub services, and the Waypoint Studio page.

#include "helmdeck/app/registry/questsite_pages.hpp"

#include <memory>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gui/pages/questsite/studio_page.hpp"
#include "helmdeck/platform/browser.hpp"
#include "helmdeck/questsite/whfetch_operation.hpp"

namespace helmdeck {

QuestSiteImports& quest_site_imports(HelmdeckApp& hub) {
    return hub.feature<QuestSiteImports>([] { return std::make_shared<QuestSiteImports>(); });
}

ImportHubServices wowhead_import_services(HelmdeckApp& hub) {
    ImportHubServices s;
    s.start_fetch = [&hub](const WhFetchRequest& request) { return hub.start("whfetch", whfetch_args(request)); };
    s.receive = [&hub](QObject* owner, std::function<void(const OpResult&)> receive) {
        hub.receive_results("whfetch", owner, std::move(receive));
    };
    s.open_url = system_browser();
    s.log = [&hub](const std::string& line) { hub.log(line); };
    return s;
}

WowheadImportDialog* open_wowhead_import(HelmdeckApp& hub, ImportEditor editor) {
    auto* dialog = new WowheadImportDialog(hub.theme(), hub.translator(), std::move(editor), wowhead_import_services(hub));
    dialog->show();
    dialog->raise();
    return dialog;
}

namespace {

StudioServices studio_services(HelmdeckApp& hub) {
    StudioServices s;
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    // The verification editor is the review pages' (QuestVerifyDialog);
    // until it is part of the window, "Edit waypoints…" opens nothing.
    return s;
}

}  // namespace

void register_questsite_pages(PageRegistry& registry) {
    PageEntry& studio = registry["waypoints"];
    studio.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        auto* page = make_page<StudioPage>(parent, hub, studio_services(hub));
        // A candidate pass makes a new index: the page forgets the one it built.
        QObject::connect(&hub, &HelmdeckApp::operation_routed, page, [page](const QString& name, bool ok) {
            if (ok && name == QStringLiteral("prepare")) page->drop_index();
        });
        return page;
    };
}

}  // namespace helmdeck
