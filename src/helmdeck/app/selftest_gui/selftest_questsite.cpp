// The quest-site steps of the page-building self-check: the import of a
// saved quest page into the verification editor, and the location import
// of quest 994 with its pins, an NPC page, a pasted point, a second page
// with the ending NPC and a pick on the editor's map. The pages are the
// samples the self-check carries; the tooltip fetch is off.

#include <cmath>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>

#include "helmdeck/app/registry/questsite_pages.hpp"
#include "helmdeck/app/registry/review_pages.hpp"
#include "helmdeck/app/selftest_gui/selftest_samples.hpp"
#include "helmdeck/app/selftest_gui/selftest_steps.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/gui/pages/questsite/wowhead_import_dialog.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"
#include "helmdeck/gui/pages/review/verify_widgets.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/window_capture.hpp"
#include "helmdeck/questsite/location_marker.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {
namespace {

// These ids have to agree with the sample pages: 1440 is the zone of the plain pins, and 947 and
// 3616 are the map and the NPC of the ending pin in QUEST_PAGE_WITH_ENDER. A change on one side
// alone makes the pin counts and the map comparison below fail.
constexpr std::int64_t LOCATION_QUEST = 994;
constexpr std::int64_t HOME_MAP = 1440;
constexpr std::int64_t ENDER_MAP = 947;
constexpr std::int64_t ENDER_NPC = 3616;
constexpr const char* SAMPLE_SOURCE = "selftest";

// The editor and its import dialog, closed when the scenario ends however it ends.
struct EditorSession {
    // QPointer turns null when its widget is destroyed, so the accessors below can report a closed
    // window as an error instead of following a dangling pointer.
    QPointer<QuestVerifyDialog> editor;
    QPointer<WowheadImportDialog> dialog;

    // The editor comes first because the import dialog is opened for it. Each is settled before
    // the next step uses it.
    EditorSession(HelmdeckApp& hub, std::int64_t qid) {
        editor = new QuestVerifyDialog(hub.page_host(), hub, verify_services(hub), qid);
        editor->show();
        settle();
        dialog = open_wowhead_import(hub, import_editor_of(*editor));
        settle();
    }
    // Runs on an exception too, so a failed scenario leaves no window open for the next one. The
    // dialog is closed before the editor it was opened for.
    ~EditorSession() {
        if (dialog) dialog->close();
        if (editor) editor->close();
        // Deferred deletes normally wait for control to return to the event loop, which does not
        // happen between the steps. Sending them here lets widgets queued for deletion go before
        // the next scenario starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    // A copy would close the same two windows a second time from its own destructor.
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    WowheadImportDialog& import() const {
        if (!dialog) throw HelmdeckError("the import dialog has closed");
        return *dialog;
    }
    QuestVerifyDialog& form() const {
        if (!editor) throw HelmdeckError("the verification editor has closed");
        return *editor;
    }
};

// Pastes a saved page into the dialog and analyses it, as the player does:
// the dialog starts the collection through the hub and receives its staged import.
StagedImport& collect(HelmdeckApp& hub, EditorSession& session, std::string_view page) {
    settle_after_work(hub, SCENARIO_WAIT);  // the collection starts only while nothing else runs
    WowheadImportDialog& dialog = session.import();
    dialog.paste_box()->setPlainText(qstr(page));
    dialog.analyze_paste();
    // The collection ends with its result handed to the dialog, or with a
    // failure the dialog shows in its status line; the result is posted just
    // after the runner is free again.
    settle_after_work(hub, SCENARIO_WAIT);
    // A dialog that has vanished also ends the wait, since it can no longer receive a result. The
    // import() call that follows then throws the matching error. The waits themselves report no
    // timeout, so the missing staged import is what shows one.
    settle_until([&] { return !session.dialog || session.dialog->_staged().has_value(); }, RESULT_POST_WAIT);
    if (!session.import()._staged())
        throw HelmdeckError("the quest-site collection gave no staged import: " +
                            ustr(session.import().status_label()->text()));
    // The reference points into the dialog's own staged import. Markers added through it are
    // therefore seen by the dialog, and it must not be used once the dialog is gone.
    return *session.import()._staged();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
    // An empty list is written as "-", which keeps the field visible in the log line.
    return out.empty() ? "-" : out;
}

// A fraction of the map with at most four decimals ("0.5", "0.666"); "-" for none.
std::string number_text(const std::optional<double>& value) {
    if (!value) return "-";
    // std::to_string() writes six decimals, and the zeros at the end are then cut: 0.5 becomes
    // "0.500000" and then "0.5". A whole number keeps its point after the cut, so 1 passes through
    // "1." and needs the last step to become "1".
    std::string text = std::to_string(std::round(*value * 10000.0) / 10000.0);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// "map@x,y" of a form point; "-" for a missing part.
std::string form_point_text(const Json& point) {
    const CorrectionPoint p = point_of(point);
    // A point with neither map nor position reads "-@-,-".
    return (p.map_id ? std::to_string(*p.map_id) : std::string("-")) + "@" + number_text(p.x) + "," + number_text(p.y);
}

MarkerMaps editor_maps(QuestVerifyDialog& editor) {
    // Collected in a set, so a map the editor offers more than once counts once. The marker
    // builders receive the result as the maps they may know.
    std::set<std::int64_t> ids;
    for (const MapChoice& choice : editor.svc().map_choices()) ids.insert(choice.map_id);
    return ids;
}

void add_markers(StagedImport& staged, std::vector<LocationMarker> markers) {
    for (LocationMarker& m : markers) add_marker(staged, std::move(m));
}

// Selects the list row of the tab that shows the chosen staged marker and uses it; false without one.
bool use_marker(WowheadImportDialog& dialog, const std::string& role,
                const std::function<bool(const LocationMarker&)>& wanted, bool last) {
    // Needs a staged import that already has a marker list, since both are dereferenced without a
    // test. The tab's `_marks` holds indices into that list, and the position within `_marks` is
    // the row in the tab's list. With `_marks` {2, 5} and only marker 5 wanted, row 1 is selected.
    const StagedImport& staged = *dialog._staged();
    WowheadImportDialog::LocTab& tab = dialog.tab(role);
    int row = -1;
    for (std::size_t i = 0; i < tab._marks.size(); ++i)
        if (wanted((*staged.markers)[tab._marks[i]])) {
            row = static_cast<int>(i);
            // Without `last` the first match wins; with it the loop runs on and keeps the latest
            // one.
            if (!last) break;
        }
    if (row < 0) return false;
    tab.list->setCurrentRow(row);
    dialog._loc_use(role);
    return true;
}

// All three parts count: the right NPC on another map, or a turn-in pin without an NPC, is not the
// pin the sample page defines.
bool is_ender_pin(const LocationMarker& m) {
    return m.role == "TURNIN" && m.entityId == ENDER_NPC && m.uiMapId == ENDER_MAP;
}

}  // namespace

void selftest_wh_import(SelftestRun& run, std::int64_t qid) {
    // Declared outside the guarded body, because the guard reads the steps after an exception has
    // already unwound that body.
    SelftestTrace trace;
    run.log.guard(
        "WHSHOT", "whshot",
        [&] {
            trace.reached("open the verification editor and its import dialog");
            EditorSession session(run.hub, qid);
            trace.reached("collect the saved quest page");
            const StagedImport& staged = collect(run.hub, session, selftest_samples::QUEST_PAGE);
            // Turned into text before the import is applied, because `staged` is a reference into
            // the dialog and may not outlive that step.
            const std::string supported = joined(staged.supported);
            trace.reached("capture the dialog");
            const std::filesystem::path shot = run.logs_dir() / "selftest_whimport.png";
            _grab_window(session.import(), shot);
            run.log.line("WHSHOT qid=" + std::to_string(qid) + " supported=" + supported + ": " + shot.string());
            trace.reached("apply the import");
            session.import()._apply();
            settle();
            const Json pickup = session.form()._pickup->read();
            const std::string name = pickup.value("name", std::string());
            // The id may be absent or null when the form has no NPC. The log then shows "-" where
            // the number would be.
            const Json id = pickup.value("entityId", Json());
            run.log.line("WHAPPLY pickup_name=\"" + name + "\" entity=" + pickup.value("entityType", std::string()) +
                         ":" + (id.is_number_integer() ? std::to_string(id.get<std::int64_t>()) : std::string("-")));
            // An import that ran through but filled in no pickup name gets a tag of its own, so
            // the result line tells it from an exception, which is tagged "whshot".
            if (name.empty()) run.log.fail("whapply");
        },
        &trace);
}

void selftest_wh_locations(SelftestRun& run) {
    SelftestTrace trace;
    run.log.guard(
        "WHLOC", "whloc",
        [&] {
            trace.reached("open the verification editor and its import dialog");
            EditorSession session(run.hub, LOCATION_QUEST);
            trace.reached("collect the quest page with map pins");
            collect(run.hub, session, selftest_samples::QUEST_PAGE_WITH_PINS);
            WowheadImportDialog& dialog = session.import();
            QuestVerifyDialog& editor = session.form();
            const MarkerMaps known = editor_maps(editor);

            trace.reached("add the NPC page's spawn markers");
            add_markers(*dialog._staged(), entity_markers(selftest_samples::NPC_PAGE, LOCATION_QUEST, SAMPLE_SOURCE,
                                                          "html-entity", known));
            suggest_roles(*dialog._staged());
            // The refresh has to follow every change to the staged markers, because use_marker()
            // resolves the tab's indices against that same list.
            dialog._loc_refresh();

            trace.reached("use the last pickup marker");
            // The last match is taken so that the choice has to go past the first row. The return
            // value is not used; the check after the import is applied looks at the pickup point
            // instead.
            use_marker(
                dialog, "PICKUP", [](const LocationMarker& m) { return m.role == "PICKUP"; }, true);

            trace.reached("paste a turn-in point in another zone");
            WowheadImportDialog::LocTab& turnin = dialog.tab("TURNIN");
            // Takes the first zone other than 1440, so that the pasted point lies on another map
            // than the sample's plain pins. If no other zone is offered, the selection stays as it
            // was.
            for (int i = 0; i < turnin.zone->count(); ++i)
                if (turnin.zone->itemData(i).toLongLong() != HOME_MAP) {
                    turnin.zone->setCurrentIndex(i);
                    break;
                }
            turnin.paste->setText("54.3, 12.1");
            dialog._loc_paste("TURNIN");

            trace.reached("add the markers of the page with the ending NPC");
            add_markers(*dialog._staged(), quest_markers(selftest_samples::QUEST_PAGE_WITH_ENDER, LOCATION_QUEST,
                                                         SAMPLE_SOURCE, "html-quest", known));
            dialog._loc_refresh();
            // The last page has one pin on map 947 that links the ending NPC and one on map 1440
            // without a link. The first has to arrive as a turn-in marker. The second must not: a
            // turn-in marker on 1440 without an NPC is counted as a leak.
            long long ender_pins = 0, start_leaks = 0;
            for (const LocationMarker& m : dialog._staged()->markers.value_or(std::vector<LocationMarker>{})) {
                if (is_ender_pin(m)) ++ender_pins;
                if (m.role == "TURNIN" && m.uiMapId == HOME_MAP && !m.entityId) ++start_leaks;
            }
            run.log.line("WHLOC switch_endpins=" + std::to_string(ender_pins) +
                         " startleak=" + std::to_string(start_leaks));
            // One ending pin is enough and a single leak is too many. The tag differs from
            // "whloc", and the scenario goes on to the map pick.
            if (ender_pins == 0 || start_leaks > 0) run.log.fail("whloc-switch");

            trace.reached("use the ending NPC's turn-in marker");
            use_marker(
                dialog, "TURNIN", [](const LocationMarker& m) { return m.role == "TURNIN" && m.entityId == ENDER_NPC; },
                false);

            trace.reached("pick the first objective on the editor's map");
            std::optional<std::int64_t> picked_map;
            std::optional<std::pair<double, double>> picked;
            // The callback is handed to the editor, which is a separate window from the import
            // dialog, so it tests whether the dialog still exists before adding a marker. It also
            // writes to `picked` and `picked_map` by reference, so the pick has to happen while
            // this block is running.
            QPointer<WowheadImportDialog> target(&dialog);
            PickTarget capture;
            capture.kind = "cap";
            capture.map_id = HOME_MAP;
            capture.label = "objectives #1";
            editor.arm_pick(capture, [&, target, known](double fx, double fy, std::optional<std::int64_t> map) {
                picked = std::make_pair(fx, fy);
                picked_map = map;
                if (!target) return;
                MarkerSource source;
                source.ui_map = map;
                source.source_kind = "map-click";
                source.known_maps = known;
                // The map reports fractions and the marker builder takes percent, the unit of the
                // sample pages' coordinates: the pick at 0.5, 0.4 becomes 50, 40.
                LocationMarker m =
                    build_marker(LOCATION_QUEST, std::string("OBJECTIVE"), fx * 100.0, fy * 100.0, source);
                // Counted from zero, so 0 is the objective labelled "#1" above.
                m.objectiveIndex = 0;
                add_marker(*target->_staged(), std::move(m));
            });
            editor._map_pick(0.5, 0.4);
            settle();
            run.log.line(
                "WHLOC cap=" + (picked_map ? std::to_string(*picked_map) : std::string("-")) + "@" +
                (picked ? number_text(picked->first) + "," + number_text(picked->second) : std::string("-,-")));
            // An empty optional is unequal to 1440, so this also catches a callback that was never
            // called.
            if (picked_map != HOME_MAP) throw HelmdeckError("the map pick did not report map 1440");

            trace.reached("capture the dialog");
            const std::filesystem::path shot = run.logs_dir() / "selftest_whloc.png";
            _grab_window(dialog, shot);
            const std::size_t markers = dialog._staged()->markers ? dialog._staged()->markers->size() : 0;
            run.log.line("WHLOC tabs=" + std::to_string(dialog._loc_tabs().size()) +
                         " markers=" + std::to_string(markers) + ": " + shot.string());

            trace.reached("apply the import");
            dialog._apply();
            settle();
            const Json pickup = editor._pickup->read();
            const Json turnin_point = editor._turnin->read();
            const Json objective =
                editor.objective_rows().empty() ? Json::object() : editor.objective_rows().front()->read();
            run.log.line("WHLOC pickup=" + form_point_text(pickup) + " turnin=" + form_point_text(turnin_point) +
                         " obj0=" + form_point_text(objective));
            const CorrectionPoint p = point_of(pickup), t = point_of(turnin_point), o = point_of(objective);
            // The pickup and the turn-in each need a position, and they must lie on different
            // maps; two missing map ids compare equal and fail as well. The objective has to
            // return the picked 0.5, which survives the way through 50 percent exactly, so no
            // tolerance is needed.
            if (!p.x || !t.x || p.map_id == t.map_id || o.x != 0.5) run.log.fail("whloc");
        },
        &trace);
}

}  // namespace helmdeck
