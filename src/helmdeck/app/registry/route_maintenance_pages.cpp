// The route maintenance pages as the window registers them: the manual
// route editor, its simple-mode substitute (quick add), the route results
// and the Test Lab, the services they take of the hub, and how the results
// of the "rebuild", "validate" and "tests" operations reach them.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/bundlecheck/validate_operation.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/gui/pages/routeedit/quick_add_page.hpp"
#include "helmdeck/gui/pages/routeedit/route_editor_page.hpp"
#include "helmdeck/gui/pages/routeedit/routes_page.hpp"
#include "helmdeck/gui/pages/routeedit/test_lab_page.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/rebuild/rebuild_operation.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// The services fit together in order: the page takes the built index if there is one, or builds
// its own from index_builder, and passes the index to make_session. A null index is allowed there,
// since make_edit_session then falls back to the index of the hub.
RouteEditorServices route_editor_services(HelmdeckApp& hub) {
    RouteEditorServices s;
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    s.ledger = [&hub] { return route_ledger(hub); };
    // Two steps on purpose: calling cells_warmer uses the hub and belongs on the window thread,
    // while the function it returns holds only the cache and the bundle path and can run on a
    // worker.
    s.cells_warmer = [&hub] { return patch_cells_warmer(hub); };
    s.make_session = [&hub](std::shared_ptr<const QuestIndex> index) { return make_edit_session(hub, std::move(index)); };
    return s;
}

// Session and ledger come from the same feature object as those of the full editor, so entries
// made in one mode are in the ledger the other mode reads.
QuickAddServices quick_add_services(HelmdeckApp& hub) {
    QuickAddServices s;
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    s.make_session = [&hub](std::shared_ptr<const QuestIndex> index) { return make_edit_session(hub, std::move(index)); };
    s.ledger = [&hub] { return route_ledger(hub); };
    s.start_rebuild = [&hub] { return hub.start_rebuild(); };
    s.start_prepare = [&hub] { return hub.start("prepare", OperationArgs::of_trigger("manual")); };
    s.busy = [&hub] { return hub.busy(); };
    // The list of operations is searched at each call, and a null pointer means the hub has no
    // "prepare". The name must stay the same as the one start_prepare uses.
    s.can_prepare = [&hub] { return find_operation(hub.operations(), "prepare") != nullptr; };
    return s;
}

RoutesServices routes_services(HelmdeckApp& hub) {
    RoutesServices s;
    s.easy_mode = [&hub] { return hub.settings().get(setting::easy_mode); };
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    s.ledger = [&hub] { return route_ledger(hub); };
    // Gives the page a rebuild that ended before the page existed. Later ones arrive through the
    // on_result handler of the "routes" entry, which casts to the same RebuildResult type.
    s.last_rebuild = [&hub] { return hub.last_result_as<RebuildResult>(REBUILD_OPERATION); };
    s.start_rebuild = [&hub] { return hub.start_rebuild(); };
    return s;
}

TestLabServices test_lab_services(HelmdeckApp& hub) {
    TestLabServices s;
    s.last_validation = [&hub] { return hub.last_result_as<BundleValidation>(VALIDATE_OPERATION); };
    // The choice of what to validate passes through unchanged. The outcome comes back through the
    // lab's VALIDATE_OPERATION handler, or later through last_validation.
    s.start_validate = [&hub](const std::string& which) { return hub.start_validate(which); };
    s.start_suite = [&hub] { return hub.start("tests"); };
    return s;
}

// Asked as the window closes while the window's ledger holds retracts,
// restores or undos not yet written: yes writes it (a failing write is shown
// and keeps the window open, so nothing is lost unasked), no drops them.
bool save_ledger_before_close(HelmdeckApp& hub) {
    // Taken before the try block because the catch block needs it too, for the title of the error
    // dialog.
    const Translator& tr = hub.translator();
    try {
        const std::shared_ptr<LedgerService> ledger = route_ledger(hub);
        // With nothing unsaved the window closes without a question.
        if (!ledger->unsaved()) return true;
        if (!hub.dialogs().askyesno(qtr(tr, "nav.routeeditor"), qtr(tr, "re.unsaved_close"))) return true;
        // The save comes before the log line: if it throws, control goes straight to the catch
        // block, and the log does not name a file as written when it was not.
        ledger->save();
        hub.log(tr.tr("re.ledger_log", {{"path", ledger->file().string()}}));
        return true;
    } catch (const std::exception& e) {
        // Logged before the dialog opens, so the reason is already in the run log while the
        // message waits for an answer.
        hub.log("Ledger: " + describe_exception(e));
        hub.dialogs().showerror(qtr(tr, "app.err_title"), qstr(describe_exception(e)));
        return false;
    }
}

}  // namespace

void register_route_maintenance_pages(PageRegistry& registry) {
    // One id with two page classes: factory makes the full editor and easy_factory the quick-add
    // page. The two share no base beyond Page here, so a handler added to this entry must not
    // assume either class without checking.
    PageEntry& editor = registry["routeeditor"];
    editor.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        auto* page = make_page<RouteEditorPage>(parent, hub, route_editor_services(hub));
        return page;
    };
    // The simple mode's quick-add page under the same id.
    editor.easy_factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<QuickAddPage>(parent, hub, quick_add_services(hub));
    };
    // The hook takes the hub and no page, so it depends on the ledger alone and works the same
    // whichever of the two pages was made.
    editor.before_close = save_ledger_before_close;

    PageEntry& routes = registry["routes"];
    routes.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<RoutesPage>(parent, hub, routes_services(hub));
    };
    // A result of another type gives a null pointer, and the report on the page stays as it is.
    routes.on_result[REBUILD_OPERATION] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<RebuildResult>()) static_cast<RoutesPage&>(page).show_report(*value);
    };

    PageEntry& lab = registry["testlab"];
    lab.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<TestLabPage>(parent, hub, test_lab_services(hub));
    };
    lab.on_result[VALIDATE_OPERATION] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<BundleValidation>())
            static_cast<TestLabPage&>(page).show_validation(*value);
    };
    // Unlike the validation handler, this one calls the page in every case: when the result holds
    // no JSON value, show_suite receives an empty object, so it must cope with missing keys.
    lab.on_result["tests"] = [](Page& page, const OpResult& result) {
        static_cast<TestLabPage&>(page).show_suite(json_value(result.value).value_or(Json::object()));
    };
}

}  // namespace helmdeck
