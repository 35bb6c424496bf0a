// The route maintenance pages as the window registers them: the manual
// route editor and the services it takes of the hub.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/gui/pages/routeedit/route_editor_page.hpp"

namespace helmdeck {

namespace {

RouteEditorServices route_editor_services(HelmdeckApp& hub) {
    RouteEditorServices s;
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    s.ledger = [&hub] { return route_ledger(hub); };
    s.cells_warmer = [&hub] { return patch_cells_warmer(hub); };
    s.make_session = [&hub](std::shared_ptr<const QuestIndex> index) { return make_edit_session(hub, std::move(index)); };
    return s;
}

}  // namespace

void register_route_maintenance_pages(PageRegistry& registry) {
    PageEntry& editor = registry["routeeditor"];
    editor.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        auto* page = make_page<RouteEditorPage>(parent, hub, route_editor_services(hub));
        return page;
    };
}

}  // namespace helmdeck
