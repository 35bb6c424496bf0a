// The page steps of the page-building self-check: every page in registry
// order, the world map's zone chooser, pictures of chosen pages and of zone
// maps with sample markers.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

#include "helmdeck/app/selftest_gui/selftest_steps.hpp"
#include "helmdeck/gui/pages/dev/dev_page.hpp"
#include "helmdeck/gui/pages/maps/world_map_page.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/window_capture.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {
namespace {

// A type of its own, because the guard writes the exception's type name into the FAIL line and so
// tells a placeholder from a page that broke while being built.
HELMDECK_ERROR_TYPE(PlaceholderPageError, HelmdeckError);

// The message of the first error box opened since `seen` boxes, or none.
std::optional<std::string> error_box_since(Dialogs& dialogs, std::size_t seen) {
    const auto& history = dialogs.history();
    // `seen` is the history's length from before the page was shown, so it is also the index of
    // the first box opened since. With no new box the loop does not run.
    for (std::size_t i = seen; i < history.size(); ++i)
        if (history[i].kind == "error") return ustr(history[i].message);
    return std::nullopt;
}

// The page the hub shows now (the substitute in simple mode).
Page* shown_page(const HelmdeckApp& hub) {
    // Null both when no view is active and when the active id has no entry among the built pages,
    // so callers can pass the result straight to a qobject_cast.
    if (!hub.active_view()) return nullptr;
    auto it = hub.pages().find(*hub.active_view());
    return it == hub.pages().end() ? nullptr : it->second.get();
}

// Returns the problem as text, and an empty text when there is none. The 3 is the number of
// markers selftest_map_shots() hands to show_zone(), so the two must change together.
std::string map_shot_marker_check(const MapView& view) {
    // Without artwork the view shows its empty state and keeps no marker.
    if (!view.has_artwork()) return {};
    if (view.markers().size() != 3)
        return "the zone map shows " + std::to_string(view.markers().size()) + " of the 3 sample markers";
    return {};
}

}  // namespace

// Handlers run by processEvents() can post further events. The second sendPostedEvents() delivers
// those, so that a caller sees the widgets after such follow-up work too.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
}

// Waits in slices of 50 ms and handles events between them, so that work which needs the GUI
// thread can go on. Running out of time is not reported: a caller that depends on the outcome has
// to check it afterwards, as collect() does.
void settle_after_work(const HelmdeckApp& hub, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (hub.busy() && clock.elapsed() < timeout.count()) {
        hub.wait_idle(std::chrono::milliseconds(50));
        settle();
    }
    settle();
    settle();
}

bool settle_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    settle();
    while (!done() && clock.elapsed() < timeout.count()) {
        QThread::msleep(10);
        settle();
    }
    // Asks once more, because the condition may have come true in the last settle(), just as the
    // time ran out.
    return done();
}

// A page can fail in two ways. An exception that reaches the guard is logged there, while one the
// page caught itself shows only as a new error box. Both use the page id as the tag, and the next
// page is tried either way.
void selftest_pages(SelftestRun& run) {
    for (std::string_view view_id : PAGE_IDS) {
        const std::string id(view_id);
        // Counted before the page is shown, so an error box left by an earlier page is not blamed
        // on this one.
        const std::size_t boxes = run.hub.dialogs().history().size();
        const bool built = run.log.guard("PAGE " + id, id, [&] {
            run.hub.show_page(id);
            settle();
            if (qobject_cast<DevPage*>(shown_page(run.hub)))
                throw PlaceholderPageError("the page shows the under-development placeholder");
        });
        if (!built) continue;
        // A failure while showing that the page caught itself reached the
        // player as an error box ("TypeName: message"): the page failed all the same.
        if (const std::optional<std::string> failure = error_box_since(run.hub.dialogs(), boxes)) {
            run.log.line("PAGE " + id + ": FAIL " + *failure);
            run.log.fail(id);
            continue;
        }
        run.log.line("PAGE " + id + ": OK");
    }
}

void selftest_world_map(SelftestRun& run) {
    try {
        run.hub.show_page("map");
        settle();
        const auto* page = dynamic_cast<WorldMapPage*>(run.hub.built_page("map"));
        // -1 stands for a page or zone chooser that is absent, as opposed to 0 for an empty
        // chooser. The number is only logged and sets no tag; only an exception does.
        const int count = page && page->zone_box() ? page->zone_box()->count() : -1;
        run.log.line("MAP zones_combo_values=" + std::to_string(count));
    } catch (const std::exception& e) {
        run.log.line(std::string("MAP: FAIL ") + e.what());
        run.log.fail("map");
    } catch (...) {
        run.log.line("MAP: FAIL unknown error");
        run.log.fail("map");
    }
}

// A failed picture is logged but sets no tag, so it does not change the run's result. Each id has
// its own try block, and one failure does not stop the pictures after it.
void selftest_shots(SelftestRun& run, const std::vector<std::string>& page_ids) {
    for (const std::string& id : page_ids) {
        const std::filesystem::path file = run.logs_dir() / ("selftest_" + id + ".png");
        try {
            if (!is_registered_page(id)) throw ValueError("no page has the id " + id);
            run.hub.show_page(id);
            settle();
            _grab_window(run.window, file);
            run.log.line("SHOT " + id + ": " + file.string());
        } catch (const std::exception& e) {
            run.log.line("SHOT " + id + ": FAIL " + e.what());
        } catch (...) {
            run.log.line("SHOT " + id + ": FAIL unknown error");
        }
    }
}

// One guard covers the whole list: the first zone that fails ends the step, and the zones after it
// get no picture.
void selftest_map_shots(SelftestRun& run, const std::vector<std::int64_t>& map_ids) {
    if (map_ids.empty()) return;
    run.log.guard("MAPSHOT", "mapshot", [&] {
        // The step needs the page built under the plain id "map". The route step passes true as
        // the first argument and then looks for a page id with EASY_SUFFIX instead.
        run.hub.nav()->set_mode(false, false);
        run.hub.show_page("map");
        settle();
        auto* page = dynamic_cast<WorldMapPage*>(run.hub.built_page("map"));
        if (!page) throw HelmdeckError("the world map page was not built");
        for (std::int64_t id : map_ids) {
            std::string name = page->zone_name(id);
            if (name.empty()) name = "map " + std::to_string(id);
            // The zone as the player picks it in the chooser, when it is offered.
            const int index = page->zone_box()->findText(qstr(page->zone_label(id)));
            // findText() gives -1 for a zone the chooser does not offer. The zone is still shown
            // then, through show_zone() below.
            if (index >= 0) {
                page->zone_box()->setCurrentIndex(index);
                page->zone_changed();
                settle();
            }
            page->show_zone(id, name,
                            {MapMarker{MARKER_PICKUP, 0.42, 0.36, "pickup", std::nullopt, id},
                             MapMarker{MARKER_OBJECTIVE, 0.61, 0.55, "objective", std::nullopt, id},
                             MapMarker{MARKER_TURNIN, 0.53, 0.71, "turn-in", std::nullopt, id}});
            settle();
            // Checked before the picture is taken, so a zone with the wrong number of markers
            // leaves neither a file nor a MAPSHOT line for its id.
            if (const std::string problem = map_shot_marker_check(*page->map_view()); !problem.empty())
                throw HelmdeckError(problem);
            const std::filesystem::path file = run.logs_dir() / ("selftest_map_" + std::to_string(id) + ".png");
            _grab_window(run.window, file);
            run.log.line("MAPSHOT " + std::to_string(id) + " '" + ustr(page->source_line()->text()) +
                         "': " + file.string());
        }
    });
}

}  // namespace helmdeck
