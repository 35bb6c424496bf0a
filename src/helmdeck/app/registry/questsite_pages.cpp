// The quest-site import feature's part of the window: its service, the
// import dialog's hub services, and the Waypoint Studio page.

#include "helmdeck/app/registry/questsite_pages.hpp"

#include <memory>

#include <QLabel>
#include <QLineEdit>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/review_pages.hpp"
#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/gui/pages/questsite/studio_page.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"
#include "helmdeck/gui/pages/review/verify_widgets.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/platform/browser.hpp"
#include "helmdeck/questsite/whfetch_operation.hpp"

namespace helmdeck {

QuestSiteImports& quest_site_imports(HelmdeckApp& hub) {
    return hub.feature<QuestSiteImports>([] { return std::make_shared<QuestSiteImports>(); });
}

// start_fetch and receive are the two halves of one exchange and meet only through the operation
// name "whfetch": the start returns at once with what the hub answers, and the outcome arrives
// through the receiver. Changing the name in one place alone would leave the dialog without its
// results.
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

// The editor argument is consumed here: its callbacks move into the dialog. The returned pointer
// is for reaching the dialog, and raise() follows show() so that the window also comes in front of
// the others.
WowheadImportDialog* open_wowhead_import(HelmdeckApp& hub, ImportEditor editor) {
    auto* dialog = new WowheadImportDialog(hub.theme(), hub.translator(), std::move(editor), wowhead_import_services(hub));
    dialog->show();
    dialog->raise();
    return dialog;
}

// The quest id, the name and the zone choices are copied once, when the dialog is opened. The
// callbacks work on the live editor instead, so they see and change its state at the moment they
// run.
ImportEditor import_editor_of(QuestVerifyDialog& editor) {
    // The dialog is a child window of the editor: these never outlive it.
    ImportEditor e;
    e.window = &editor;
    e.qid = editor.qid();
    e.quest_name = editor._quest_name();
    e.zones = editor.svc().map_choices();
    // The lambdas copy this pointer. Capturing the local variable by reference would leave them
    // with a dead stack slot as soon as this function returns.
    QuestVerifyDialog* ed = &editor;
    e.arm_pick = [ed](const ImportPickTarget& target, ImportPickCallback on_click) {
        PickTarget pick;
        // PICKUP and TURNIN map to their own pick kinds, and any other role becomes "cap". A
        // target with the role "OBJECTIVE", for example, fails both comparisons and is picked as
        // "cap".
        pick.kind = target.role == "PICKUP" ? "pickup" : target.role == "TURNIN" ? "turnin" : "cap";
        pick.map_id = target.map;
        pick.label = qstr(target.label);
        ed->arm_pick(pick, std::move(on_click));
    };
    e.fill_side = [ed](const std::string& side, const StagedSlot& slot, const std::string& origin) {
        // Any side other than "pickup" means the turn-in section. A section the editor does not
        // have is a null pointer, and the fill is then skipped without a message.
        EndpointSection* section = side == "pickup" ? ed->_pickup : ed->_turnin;
        if (section)
            section->fill(make_endpoint(slot.entityType, slot.entityId, slot.name, slot.mapID, slot.x, slot.y),
                          qstr(origin));
    };
    e.replace_objectives = [ed](const std::vector<StagedObjective>& objectives) {
        // The rows are copied into a vector of their own first, so removing a row from the editor
        // cannot disturb the loop that walks them. An empty list of objectives still removes the
        // present rows and adds none.
        const std::vector<ObjectiveNode*> rows = ed->objective_rows();
        for (ObjectiveNode* row : rows) ed->remove_objective(row);
        for (const StagedObjective& o : objectives)
            if (ObjectiveNode* row = ed->add_objective()) row->fill(make_objective(o.desc, o.mapID, o.x, o.y));
    };
    e.set_url = [ed](const std::string& url) { ed->_url->setText(qstr(url)); };
    e.set_note = [ed](const std::string& note) { ed->_note->setText(qstr(note)); };
    e.refresh_markers = [ed] { ed->_refresh_markers(); };
    e.show_status = [ed](const std::string& text) {
        ed->_status->setText(qstr(text));
        // The label is styled anew with each message, so a colour left from an earlier status does
        // not stay on the text shown here.
        ed->theme().style_label(*ed->_status, FontRole::small, color(ColorRole::ok));
    };
    return e;
}

namespace {

StudioServices studio_services(HelmdeckApp& hub) {
    StudioServices s;
    s.built_index = [&hub] { return hub.built_quest_index(); };
    s.index_builder = [&hub] { return hub.quest_index_source(); };
    // The candidate is optional, and so is its name: opened.name is set only when both are there
    // and otherwise keeps its default. The new editor is handed the hub's page host and shown
    // without blocking, and the caller gets it back as a plain QWidget.
    s.open_editor = [&hub](QuestId qid, const std::optional<CandidateRecord>& candidate) -> QWidget* {
        VerifyCandidate opened;
        opened.record = candidate;
        if (candidate && candidate->name) opened.name = *candidate->name;
        auto* editor = new QuestVerifyDialog(hub.page_host(), hub, verify_services(hub), qid, std::move(opened));
        editor->show();
        return editor;
    };
    return s;
}

}  // namespace

void register_questsite_pages(PageRegistry& registry) {
    PageEntry& studio = registry["waypoints"];
    studio.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        auto* page = make_page<StudioPage>(parent, hub, studio_services(hub));
        // A candidate pass makes a new index: the page forgets the one it built.
        QObject::connect(&hub, &HelmdeckApp::operation_routed, page, [page](const QString& name, bool ok) {
            // Passing the page as the connection's context makes Qt drop the connection when the
            // page is destroyed, so the captured pointer is not used after that. A failed
            // "prepare", or any other operation, leaves the page's index in place.
            if (ok && name == QStringLiteral("prepare")) page->drop_index();
        });
        return page;
    };
}

}  // namespace helmdeck
