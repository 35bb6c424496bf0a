// The route maintenance pages as the window registers them: the manual
// route editor, its simple-mode substitute (quick add), and the services
// they take of the hub.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/gui/pages/routeedit/quick_add_page.hpp"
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

QuickAddServices quick_add_services(HelmdeckApp& hub) {
    QuickAddServices s;
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    s.make_session = [&hub](std::shared_ptr<const QuestIndex> index) { return make_edit_session(hub, std::move(index)); };
    s.ledger = [&hub] { return route_ledger(hub); };
    s.start_rebuild = [&hub] { return hub.start_rebuild(); };
    s.start_prepare = [&hub] { return hub.start("prepare", OperationArgs::of_trigger("manual")); };
    s.busy = [&hub] { return hub.busy(); };
    s.can_prepare = [&hub] { return find_operation(hub.operations(), "prepare") != nullptr; };
    return s;
}

}  // namespace

void register_route_maintenance_pages(PageRegistry& registry) {
    PageEntry& editor = registry["routeeditor"];
    editor.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        auto* page = make_page<RouteEditorPage>(parent, hub, route_editor_services(hub));
        return page;
    };
    // The simple mode's quick-add page under the same id.
    editor.easy_factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<QuickAddPage>(parent, hub, quick_add_services(hub));
    };
}

}  // namespace helmdeck
