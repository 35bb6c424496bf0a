// The hub's construction, navigation, language and mode changes, run log,
// header refresh and closing.

#include "helmdeck/app/helmdeck_app.hpp"

#include <stdexcept>
#include "helmdeck/app/operation_table.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>

#include "helmdeck/datasync/install/pack_install.hpp"
#include "helmdeck/export/custom_routes_addon.hpp"
#include "helmdeck/export/game_client_checks.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/gui/pages/dev/dev_page.hpp"
#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/log_view.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/frame/version.hpp"

namespace helmdeck {

namespace {

constexpr int MIN_WIDTH = 1040;
constexpr int MIN_HEIGHT = 680;

}  // namespace

// A value that is not a number, not finite or zero keeps the default 1.18; anything else is
// clamped. So 0.5 gives 1.0, 1.3 stays 1.3 and 2.0 gives 1.6.
double font_factor_of(const Json& font_scale) {
    double factor = 1.18;
    if (font_scale.is_number()) {
        const double v = font_scale.get<double>();
        if (std::isfinite(v) && v != 0) factor = v;
    }
    return std::clamp(factor, 1.0, 1.6);
}

// The runner's two callbacks capture the gate and a weak translator rather than the hub, because a
// worker may still be running after the hub is gone. The gate gets its target before construct()
// runs, so anything posted during construction can be delivered.
HelmdeckApp::HelmdeckApp(QWidget* root, const Paths& paths, HubOptions options)
    : QObject(root),
      root_(root),
      paths_(paths),
      registry_(std::move(options.pages)),
      services_(std::move(options.services)),
      clock_(std::move(options.clock)),
      test_suite_dir_(std::move(options.test_suite_dir)),
      settings_(std::make_unique<Settings>(paths)),
      runner_(
          [gate = post_gate_](OperationRunner::Task task) {
              // A zero-delay post onto the window thread; dropped once the hub is gone.
              std::lock_guard lock(gate->mutex);
              // The lock is held across the post, so close_gate() cannot clear the target between
              // the test and the call. The queued connection makes the task run later in the hub's
              // thread, not in the worker's.
              if (gate->target) QMetaObject::invokeMethod(gate->target, std::move(task), Qt::QueuedConnection);
          },
          [translator = std::weak_ptr<const Translator>(translator_)] {
              // A worker that outlives the hub finds the translator expired and gets the
              // untranslated default text.
              const auto tr = translator.lock();
              return tr ? tr->tr("status.cancelled") : std::string(DEFAULT_CANCEL_TEXT);
          }) {
    post_gate_->target = this;
    try {
        construct(options.operations, options.schedule_startup_scan);
    } catch (...) {
        // A constructor that throws never reaches the destructor, so the gate has to be closed
        // here, or a worker could post to a half-built object that is being torn down.
        close_gate();
        throw;
    }
}

// Detaches the runner, then clears the target under the same mutex the posting callback takes.
// After it returns a late task finds no target and is dropped. The constructor's failure path and
// the destructor both use it.
void HelmdeckApp::close_gate() {
    runner_.detach();
    std::lock_guard lock(post_gate_->mutex);
    post_gate_->target = nullptr;
}

// The order matters: the language and theme must exist before the dialogs and the frame that use
// them, and the frame before show_page(), which reads nav_ and adds to page_host_. An exception
// from here closes the gate in the constructor and reaches the caller.
void HelmdeckApp::construct(const std::function<OperationTable(HelmdeckApp&)>& operations,
                            bool schedule_startup_scan) {
    operations_ = operations ? operations(*this) : hub_operation_table(*this);
    // 1. Settings and language.
    tr_.init_from_settings(*settings_);
    // 2. Display scale and theme.
    font_factor_ = font_factor_of(settings_->get(setting::font_scale));
    // The detected display scale and the user's font factor multiply: a detected 1.5 with the
    // default 1.18 gives 1.77.
    scale_ = Theme::detect_scale(root_) * font_factor_;
    theme_ = std::make_unique<Theme>(paths_.textures_dir, scale_);
    // 4. Title and icon.
    root_->setWindowTitle(QString::fromUtf8(APP_NAME));
    // With the error code a missing or unreadable icon path merely leaves the window without its
    // icon; the throwing overload could end the start.
    std::error_code ec;
    if (std::filesystem::is_regular_file(paths_.icon_path, ec))
        root_->setWindowIcon(QIcon(QString::fromStdString(paths_.icon_path.string())));
    // 5. Geometry and background.
    apply_geometry();
    root_->setAutoFillBackground(true);
    QPalette palette = root_->palette();
    palette.setColor(QPalette::Window, color(ColorRole::bg));
    root_->setPalette(palette);
    // 7-8. Widget styling, dialogs and the drop-down lists of combo boxes.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) theme_->style_widgets(*app);
    dialogs_ = std::make_unique<Dialogs>(*theme_, tr_, root_);
    dialogs_->set_theme(*theme_);
    const QFont body = theme_->qfont(FontRole::body);
    root_->setStyleSheet(QString("QComboBox QAbstractItemView { background: %1; color: %2; "
                                 "selection-background-color: %3; selection-color: %2; font-family: \"%4\"; "
                                 "font-size: %5pt; }")
                             .arg(color_name(ColorRole::panel), color_name(ColorRole::text),
                                  color_name(ColorRole::crimson), body.family())
                             .arg(body.pointSize()));
    // 9. The runner's handlers.
    runner_.set_on_progress([this](const std::string& message, std::optional<double> fraction) {
        // Passing false keeps failures here out of dialogs. Progress can arrive many times in one
        // operation, and each failing update would otherwise put up its own.
        guarded("progress", [&] { op_progress(message, fraction); }, false);
    });
    runner_.set_on_done([this](const OpResult& result) { guarded("completion", [&] { op_done(result); }); });
    // 10-11. Header, status bar, rail, page area; empty page cache.
    build_frame();
    // An addon install interrupted mid-swap is finished or undone before any
    // page reads the AddOns folder.
    repair_interrupted_installs();
    // 12. The first page: home in simple mode, else the last selected one.
    std::string first = "home";
    if (!nav_->easy_mode()) {
        // The stored id needs no check here, since show_page() gives an id it does not know the
        // DevPage.
        if (auto stored = settings_->get(setting::nav_selection); stored && !stored->empty()) first = *stored;
    }
    // This call is not guarded: a first page that cannot be built makes the construction fail,
    // whereas later switches through the rail only report the failure.
    show_page(first);
    // 13-16.
    refresh_header();
    log("Helmdeck started");
    root_->installEventFilter(this);
    if (schedule_startup_scan)
        QTimer::singleShot(STARTUP_SCAN_DELAY_MS, this, [this] { startup_discovery_scan(); });
}

// Both repairs go over the same candidate folders, derived from the two path settings. A standard
// exception ends the remaining repairs and is logged, so a folder that cannot be repaired does not
// stop the program from starting.
void HelmdeckApp::repair_interrupted_installs() {
    try {
        const AddonsFolderHints hints{settings_->get(setting::wow_addons_path).value_or(""),
                                      settings_->get(setting::wow_dir).value_or("")};
        const std::vector<std::filesystem::path> candidates = addons_dir_candidates(hints);
        for (const auto& dir : recover_interrupted_installs(candidates))
            log("Finished an interrupted addon install in " + dir.string());
        for (const auto& dir : candidates)
            if (recover_interrupted_pack_swaps(dir))
                log("Finished an interrupted database pack install in " + dir.string());
    } catch (const std::exception& e) {
        log("Could not repair an interrupted addon install: " + describe_exception(e));
    }
}

HelmdeckApp::~HelmdeckApp() {
    // Nothing is posted to the window any more; a running worker is not waited for.
    close_gate();
    // Pages are destroyed before the hub they were built against (and
    // before the page area, their toolkit parent).
    pages_.clear();
}

// Creates the fixed parts around the pages. The widgets are children of root_, which deletes them,
// so the hub keeps plain pointers. The callbacks run through guarded(), so an exception is
// reported there instead of passing into the toolkit's event handling.
void HelmdeckApp::build_frame() {
    HeaderInfo info{paths_.compass_png, qstr(pkg_version())};
    header_ = new Header(root_, *theme_, tr_, info);
    status_ = new StatusBar(root_, *theme_, tr_, [this] { guarded("cancel", [&] { cancel(); }); });
    const bool easy = settings_->get(setting::easy_mode);
    nav_ = new NavRail(
        root_, *theme_, tr_, [this](const std::string& id) { show_page_guarded(id); }, easy,
        [this](bool enabled) { guarded("mode change", [&] { set_easy_mode(enabled); }); });
    page_host_ = new QWidget(root_);
    page_host_->setObjectName("page_host");
    page_host_->setAutoFillBackground(true);
    QPalette palette = page_host_->palette();
    palette.setColor(QPalette::Window, color(ColorRole::bg));
    page_host_->setPalette(palette);
    auto* host_layout = new QVBoxLayout(page_host_);
    host_layout->setContentsMargins(0, 0, 0, 0);
    host_layout->setSpacing(0);

    // The header and the status bar span both columns, with the rail and the page area between
    // them. Only the cell of the page area stretches, so it takes the extra space when the window
    // grows.
    auto* grid = new QGridLayout(root_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(header_, 0, 0, 1, 2);
    grid->addWidget(nav_, 1, 0);
    grid->addWidget(page_host_, 1, 1);
    grid->addWidget(status_, 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
}

// Sizes below the minimum are raised, so a stored 800x600 opens as 1040x680. The position is
// applied only when both coordinates are present; otherwise the placement is left to the window
// system.
void HelmdeckApp::apply_geometry() {
    root_->setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    std::optional<WindowGeometry> g;
    if (auto stored = settings_->get(setting::window_geometry)) g = parse_geometry(*stored);
    // A geometry the settings file cannot hold sensibly (hand-edited) gives the default size.
    if (!g) g = parse_geometry("1400x880");
    // The same rectangle as close_window() stores: the client size, and the
    // position of the window with its frame (what move() and pos() take).
    root_->resize(std::max(g->width, MIN_WIDTH), std::max(g->height, MIN_HEIGHT));
    if (g->x && g->y) root_->move(*g->x, *g->y);
}

// The line goes into the buffer even while no log view is attached. That is how a log page opened
// later can show the lines written during the start.
void HelmdeckApp::log(const std::string& line) {
    log_buffer_.push_back(line);
    if (log_view_) log_view_->append(qstr(line));
}

// Takes an exception_ptr so that the catch (...) handlers can pass on whatever was thrown,
// including types not derived from std::exception.
void HelmdeckApp::report_failure(const std::string& where, const std::exception_ptr& error) {
    const std::string text = where + ": " + describe_exception(error);
    std::cerr << text << std::endl;
    log(text);
}

// Built anew for each use, so the title follows the current language and the dialogs pointer is
// the current one, which is null until construct() has created the dialogs.
FailureOutlet HelmdeckApp::failure_outlet() {
    FailureOutlet outlet;
    outlet.log = [this](const std::string& line) {
        std::cerr << line << std::endl;
        log(line);
    };
    outlet.dialogs = dialogs_.get();
    outlet.title = qtr(tr_, "app.err_title");
    outlet.owner = root_;
    return outlet;
}

// Runs the body through run_action() with the hub's outlet. With shown false the outlet has no
// dialogs, which leaves the error stream and the log.
void HelmdeckApp::guarded(const std::string& where, const std::function<void()>& body, bool shown) {
    FailureOutlet outlet = failure_outlet();
    if (!shown) outlet.dialogs = nullptr;
    run_action(outlet, where, body);
}

// A failed save is logged and goes no further, so a settings file that cannot be written does not
// block a page switch or a mode change.
void HelmdeckApp::save_settings_quietly(const char* when) {
    try {
        settings_->save();
    } catch (...) {
        report_failure(std::string("saving the settings (") + when + ")", std::current_exception());
    }
}

// The key is the view's name, not always the page id: the easy variant is stored under the id plus
// EASY_SUFFIX. Null means that the view has not been built since the cache was last cleared.
Page* HelmdeckApp::built_page(const std::string& page_id) const {
    auto it = pages_.find(page_id);
    return it == pages_.end() ? nullptr : it->second.get();
}

// Separates the page id, which the rail and the settings use, from the view, which is the cache
// key. The full and the easy variant of a page can therefore both be cached, and switching modes
// back reuses the earlier one. Views are built on first use and afterwards only hidden and shown.
void HelmdeckApp::show_page(const std::string& page_id) {
    const bool easy = nav_->easy_mode() && has_easy_substitute(page_id);
    const std::string view = easy ? page_id + std::string(EASY_SUFFIX) : page_id;
    HubPageFactory factory;
    if (auto it = registry_.find(page_id); it != registry_.end() && is_registered_page(page_id))
        factory = easy ? it->second.easy_factory : it->second.factory;
    // Covers an unknown id as well as a registered page whose entry has no factory for the wanted
    // variant.
    if (!factory) factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* { return make_page<DevPage>(parent, hub); };

    if (active_view_)
        if (Page* visible = built_page(*active_view_)) visible->hide();
    // Cleared before the factory runs, so if that throws, no view is recorded as visible and
    // refresh_visible() does nothing.
    active_view_.reset();

    Page* page = built_page(view);
    if (!page) {
        page = factory(page_host_, *this);
        // The cache owns the page although page_host_ is its toolkit parent. Deleting it through
        // the cache also takes it off the parent's child list, but the cache must be emptied
        // before the parent goes, or the page would be deleted twice.
        pages_[view] = std::unique_ptr<Page>(page);
        page_host_->layout()->addWidget(page);
    }
    page->show();
    active_view_ = view;
    page->on_show();

    // Reached only when on_show() has returned. If it throws, the active id, the rail and the
    // stored selection still name the previous page.
    active_ = page_id;
    nav_->set_active(page_id);
    settings_->set(setting::nav_selection, page_id);
    save_settings_quietly("page switch");
}

// Returns true only if the page is built and its registry entry has a callable for the action. It
// never builds a page, so false tells the caller that there was nothing to act on.
bool HelmdeckApp::act_on_page(const std::string& page_id, std::string_view action) {
    Page* page = built_page(page_id);
    if (!page) return false;
    auto entry = registry_.find(page_id);
    if (entry == registry_.end()) return false;
    auto it = entry->second.actions.find(action);
    if (it == entry->second.actions.end() || !it->second) return false;
    it->second(*page);
    return true;
}

void HelmdeckApp::show_page_guarded(const std::string& page_id) {
    guarded("showing page " + page_id, [&] { show_page(page_id); });
}

// The frame's widgets change their texts in place, while the cached pages are destroyed. A page
// must therefore not call this directly from one of its own signals, as it would be deleted while
// its code is still running.
void HelmdeckApp::set_language(const std::string& code) {
    tr_.set_language(code, *settings_);
    nav_->relabel();
    header_->relabel();
    status_->relabel();
    pages_.clear();  // rebuilt in the new language as they are shown
    active_view_.reset();
    // Without this the next log() would append to a deleted view.
    log_view_ = nullptr;  // the log page went with the others
    show_page(active_.value_or("home"));
}

// Stores the mode, then picks the smallest change that fits. Entering simple mode from a page
// outside the rail's simple list goes home; a page with an easy substitute is shown again so that
// its other variant appears; any other visible page only gets on_show(). show_page() takes the
// mode from nav_, not from the setting stored here.
void HelmdeckApp::set_easy_mode(bool enabled) {
    settings_->set(setting::easy_mode, enabled);
    save_settings_quietly("mode change");
    const auto simple = nav_->simple_ids();
    const bool active_is_simple =
        active_ && std::find(simple.begin(), simple.end(), *active_) != simple.end();
    if (enabled && !active_is_simple) {
        show_page("home");
    } else if (active_ && has_easy_substitute(*active_)) {
        show_page(*active_);
    } else if (active_view_) {
        if (Page* page = built_page(*active_view_)) page->on_show();
    }
}

// Fills the health display from the online summary if it has provider entries or failures, else
// from the local provider list. A failing online summary is reported and leaves an empty object,
// which leads to the local branch.
void HelmdeckApp::refresh_header() {
    Json summary = Json::object();
    if (services_.online_summary) {
        try {
            summary = services_.online_summary();
        } catch (...) {
            report_failure("online summary", std::current_exception());
        }
    }
    const Json* per_provider = summary.is_object() && summary.contains("perProvider") ? &summary["perProvider"] : nullptr;
    const bool any_failed = summary.is_object() && summary.value("providersFailed", Json(0)) != Json(0);
    // An empty perProvider still counts as an online result when providers failed; otherwise a run
    // in which all of them failed would look like no run.
    if (per_provider && per_provider->is_object() && (!per_provider->empty() || any_failed)) {
        const Json usable = summary.value("providersWithUsableRecords", Json(0));
        const Json unsupported = summary.value("unsupportedFormatProviders", Json::array());
        // The providers that failed count among those checked.
        const int failed =
            narrow_int<int>(int64_from_json(summary.value("providersFailed", Json(0)), JsonReals::refused).value_or(0)).value_or(0);
        // The failed ones are added to the entries: 5 entries and 2 failures give a total of 7. A
        // count that cannot be converted or does not fit an int becomes 0, and a negative failure
        // count cannot lower the total.
        header_->set_health(narrow_int<int>(int64_from_json(usable, JsonReals::refused).value_or(0)).value_or(0),
                            static_cast<int>(per_provider->size()) + std::max(0, failed),
                            unsupported.is_array() ? static_cast<int>(unsupported.size()) : 0, "remote");
    } else {
        std::vector<Json> rows;
        if (services_.provider_status) {
            try {
                rows = services_.provider_status();
            } catch (...) {
                rows.clear();  // a failure leaves the local scope at 0 of 0
            }
        }
        // Rows in states "installed", "bundled" and "missing" give 2 of 3. A row that is not an
        // object counts in the total but not as usable.
        int usable = 0;
        for (const Json& row : rows) {
            const std::string state = row.is_object() ? row.value("state", std::string()) : std::string();
            if (state == "installed" || state == "bundled") ++usable;
        }
        header_->set_health(usable, static_cast<int>(rows.size()), 0, "local");
    }
    // The stored time takes precedence over the summary's generatedAt. An empty text counts as no
    // time in either source, hence the second check below.
    std::optional<std::string> stamp = settings_->get(setting::last_online_update);
    if ((!stamp || stamp->empty()) && summary.is_object() && summary.contains("generatedAt") &&
        summary["generatedAt"].is_string())
        stamp = summary["generatedAt"].get<std::string>();
    if (stamp && stamp->empty()) stamp.reset();
    header_->set_last_refresh(stamp);
}

// A feature that refuses ends the loop, so the later ones are not asked, and returning true keeps
// the event from the window. The geometry is stored only after all have agreed, while the window
// still has its size and position.
bool HelmdeckApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == root_ && event->type() == QEvent::Close) {
        // A feature may keep the window open (a failed save of unsaved work).
        for (const auto& [id, entry] : registry_)
            if (entry.before_close && !entry.before_close(*this)) {
                event->ignore();
                return true;
            }
        close_window();
    }
    return QObject::eventFilter(watched, event);
}

WindowGeometry HelmdeckApp::window_geometry() const {
    // Client size with the frame's position, the pair that apply_geometry() restores.
    const QPoint at = root_->pos();
    return WindowGeometry{root_->width(), root_->height(), at.x(), at.y()};
}

// Swallows every exception, since this runs inside the toolkit's event handling, where one must
// not escape.
void HelmdeckApp::close_window() {
    try {
        settings_->set(setting::window_geometry, format_geometry(window_geometry()));
        settings_->save();
    } catch (...) {
        // Closing goes on whatever the settings do.
    }
}

// Calls on_show() again on the view on screen without touching the selection or the settings. It
// does nothing when no view is recorded, for instance after a page failed to build.
void HelmdeckApp::refresh_visible() {
    if (!active_view_) return;
    if (Page* page = built_page(*active_view_)) guarded("refreshing " + *active_view_, [&] { page->on_show(); });
}

}  // namespace helmdeck
