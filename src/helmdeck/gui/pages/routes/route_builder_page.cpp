/*
 * Lets the player build a quest route for the active profile and see it as a table and on a map.
 * The ids of the active profile and route live in the settings, while the open route is held in a
 * session with its own undo history. An edit changes the session first, then saves it to the route
 * store, then redraws the table and map from the session. User actions mostly run through one
 * wrapper that reports failures in the issue line below the table. Redrawing the table clears that
 * line, so a message has to be written after the redraw.
 */
#include "helmdeck/gui/pages/routes/route_builder_page.hpp"

#include <algorithm>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/compilation/validation_text.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/routes/export_dialog.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/datatable/table_model.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_ordering.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/routeview/route_labels.hpp"
#include "helmdeck/routeview/route_view.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// The zoom a selected quest's map is centred at.
constexpr double QUEST_ZOOM = 1.6;

// Without with_order the marker's order keeps its default, so the point's place in the route is
// not passed on.
MapMarker marker_of(const RoutePoint& point, bool with_order) {
    MapMarker m;
    m.kind = point.kind;
    m.x = point.x;
    m.y = point.y;
    m.label = point.label;
    if (with_order) m.order = point.order;
    m.map_id = point.map_id;
    return m;
}

// The markers of the points that lie on one map.
std::vector<MapMarker> markers_on(const std::vector<RoutePoint>& points, std::int64_t map_id, bool with_order) {
    // The points keep their given order; quest_selected centres the map on the first one.
    std::vector<MapMarker> out;
    for (const RoutePoint& p : points)
        if (p.map_id == map_id) out.push_back(marker_of(p, with_order));
    return out;
}

// The choice boxes keep the id of each entry beside its label: equal labels
// stay apart, and a choice acts on the id picked.
void select_id(QComboBox& box, const std::string& id) {
    const QSignalBlocker block(box);
    // An id that is not in the box gives index -1, which leaves the box without a choice.
    box.setCurrentIndex(box.findData(qstr(id)));
}

// Entries as label and id.
void fill_box(QComboBox& box, const std::vector<std::pair<QString, std::string>>& items) {
    // Signals are held back while the entries change. The box ends with nothing chosen, so the
    // caller has to pick an entry with select_id afterwards.
    const QSignalBlocker block(box);
    box.clear();
    for (const auto& [label, id] : items) box.addItem(label, qstr(id));
    box.setCurrentIndex(-1);
}

}  // namespace

RouteBuilderPage::RouteBuilderPage(QWidget* parent, PageHost& app, RouteServices services)
    : Page(parent, app), services_(std::move(services)) {}

RouteBuilderPage::~RouteBuilderPage() = default;

QString RouteBuilderPage::title() const { return qtr(translator(), "rb.title"); }

// The part's name goes into the failure's context: the undo button, for example, runs as "Route
// builder (rb.undo)".
void RouteBuilderPage::run_part(const char* what, const std::function<void()>& body) {
    run(std::string("Route builder (") + what + ")", body);
}

// Keeps the outlet of the base page and replaces just the way text is shown. Before build has made
// the issue line there is nowhere to write, so the text is dropped. The colour set here lasts
// until refresh_table sets it back.
FailureOutlet RouteBuilderPage::failure_outlet() {
    FailureOutlet outlet = Page::failure_outlet();
    outlet.show = [this](const QString& text) {
        if (!issues_) return;
        theme().style_label(*issues_, FontRole::small, color(ColorRole::bad));
        issues_->setText(text);
    };
    return outlet;
}

// Gives null for a key that no button was registered under.
ThemedButton* RouteBuilderPage::button(const std::string& key) const {
    for (const auto& [k, b] : buttons_)
        if (k == key) return b;
    return nullptr;
}

// The click handlers read the member pointers when they run, not when they are made, so a handler
// may use a widget that is created further down. Handlers that can fire during the build itself do
// not have that freedom.
void RouteBuilderPage::build() {
    const Translator& tr = translator();
    const QFont button_font = theme().qfont(FontRole::nav);
    // The action is a member function without arguments. The key is kept as a bare pointer in the
    // click handler, so it has to be a string literal or live as long as the button.
    const auto make_button = [&](QWidget* parent, const char* key, int width, int height, auto action) {
        const QString text = qtr(tr, key);
        auto* b = new ThemedButton(
            parent, theme(), text, [this, key, action] { run_part(key, [&] { (this->*action)(); }); },
            caption_fit_width(button_font, text, width), height);
        // Registered under its translation key, which is how button() finds it.
        buttons_.emplace_back(key, b);
        return b;
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(8);

    // The title on a line of its own: beside the boxes and the button it
    // would be cut at the window's minimum width.
    auto* heading = new QLabel(qtr(tr, "rb.title"), this);
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    outer->addWidget(heading);
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addStretch(1);
    // The two boxes give way at the window's minimum width (a long entry is
    // elided) rather than push the title and buttons over one another.
    const auto flexible = [](QComboBox& box) {
        box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box.setMinimumContentsLength(12);
        box.setMinimumWidth(text_columns_width(box.font(), 16) + 24);
        box.setMaximumWidth(text_columns_width(box.font(), 34) + 24);
        box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    };
    profile_box_ = new QComboBox(this);
    flexible(*profile_box_);
    // activated fires for the user's choice and not for a change made in code, so refilling the
    // box does not switch the profile.
    connect(profile_box_, &QComboBox::activated, this,
            [this](int index) { run_part("profile", [&] { choose_profile(index); }); });
    top->addWidget(profile_box_);
    route_box_ = new QComboBox(this);
    flexible(*route_box_);
    connect(route_box_, &QComboBox::activated, this,
            [this](int index) { run_part("route", [&] { choose_route(index); }); });
    top->addWidget(route_box_);
    top->addWidget(make_button(this, "rb.new", 190, 40, &RouteBuilderPage::new_route));
    outer->addLayout(top);

    auto* middle = new QHBoxLayout();
    middle->setSpacing(10);
    auto* left = new SectionPanel(this, theme());
    auto* right = new SectionPanel(this, theme());
    // The panels share the width 3 to 2: of 1000 free pixels the table side gets about 600 and the
    // map side about 400, as far as their minimum widths allow.
    middle->addWidget(left, 3);
    middle->addWidget(right, 2);
    outer->addLayout(middle, 1);

    auto* left_column = new QVBoxLayout(left->body());
    left_column->setContentsMargins(0, 0, 0, 0);
    left_column->setSpacing(6);
    // The "n" column holds the quest's place in the route counted from 1, and move_selected
    // calculates with it.
    table_ = new DataTable(left->body(),
                           {{"n", "#", 38},
                            {"name", tr.tr("qp.col.name"), 240},
                            {"zone", tr.tr("qp.col.zone"), 110},
                            {"minLevel", tr.tr("qp.col.min"), 60},
                            {"questLevel", tr.tr("qp.col.level"), 55},
                            {"xp", tr.tr("qp.col.xp"), 60},
                            {"state", "", 90}},
                           [this](const TableRow*) { run_part("selection", [&] { quest_selected(); }); }, 400, true);
    // Rows can still be arriving after set_rows returns. A selection asked for in the meantime is
    // made here, once the table is full.
    connect(table_, &DataTable::fill_finished, this, [this] { run_part("selection", [&] { reselect_now(); }); });
    // The quest names narrow first, so the level, XP and location columns stay in view.
    table_->set_elastic_column("name", 90);
    left_column->addWidget(table_, 1);
    // The five edit buttons wrap onto as many rows as the panel's width
    // needs: it is too narrow for one row in the longer translations.
    auto* edit_bar = new QWidget(left->body());
    auto* edits = new FlowLayout(edit_bar, 6);
    // Takes a function object where make_button takes a member pointer, because up and down share
    // move_selected and differ in its argument.
    const auto add_edit = [&](const char* key, std::function<void()> action) {
        const QString text = qtr(tr, key);
        auto* b = new ThemedButton(edit_bar, theme(), text,
                                   [this, key, action = std::move(action)] { run_part(key, action); },
                                   caption_fit_width(button_font, text, 120), 34);
        buttons_.emplace_back(key, b);
        edits->addWidget(b);
    };
    add_edit("rb.up", [this] { move_selected(-1); });
    add_edit("rb.down", [this] { move_selected(1); });
    add_edit("rb.remove", [this] { remove_selected(); });
    add_edit("rb.undo", [this] { undo(); });
    add_edit("rb.redo", [this] { redo(); });
    left_column->addWidget(edit_bar);
    // The summary and the zone's name wrap in a narrow panel.
    summary_ = fitted_label(left->body(), theme(), FontRole::body, ColorRole::text_dim);
    left_column->addWidget(summary_);
    issues_ = new QLabel(left->body());
    theme().style_label(*issues_, FontRole::small, color(ColorRole::warn));
    issues_->setWordWrap(true);
    issues_->setMaximumWidth(620);
    // Plain text keeps a quest name or an error message with angle brackets from being read as
    // markup.
    issues_->setTextFormat(Qt::PlainText);
    // The issue lines take at most three lines' height and scroll beyond
    // that: a long validation never squeezes the route table.
    auto* issues_area = new QScrollArea(left->body());
    issues_area->setObjectName(QStringLiteral("routeIssues"));
    issues_area->setFrameShape(QFrame::NoFrame);
    // The label follows the width of the area, so its lines wrap there; with the horizontal bar
    // switched off, the end of an unwrapped line could not be reached.
    issues_area->setWidgetResizable(true);
    issues_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    issues_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    issues_area->setStyleSheet(QStringLiteral("#routeIssues, #routeIssues > QWidget { background: transparent; }"));
    issues_area->viewport()->setAutoFillBackground(false);
    issues_area->setWidget(issues_);
    // With a line spacing of 15 pixels this comes to 3 * 15 + 4 = 49 pixels.
    issues_area->setMaximumHeight(3 * QFontMetrics(issues_->font()).lineSpacing() + 4);
    issues_area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    left_column->addWidget(issues_area);

    auto* right_column = new QVBoxLayout(right->body());
    right_column->setContentsMargins(0, 0, 0, 0);
    right_column->setSpacing(6);
    auto* zone_row = new QHBoxLayout();
    zone_ = fitted_label(right->body(), theme(), FontRole::heading, ColorRole::gold);
    zone_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    zone_row->addWidget(zone_, 1);
    const QString reset_text = qtr(tr, "map.reset");
    // map_ is still null at this point and is set before the button can be clicked.
    auto* reset = new ThemedButton(right->body(), theme(), reset_text, [this] { map_->reset_view(); },
                                   caption_fit_width(button_font, reset_text, 110), 30);
    buttons_.emplace_back("map.reset", reset);
    zone_row->addWidget(reset);
    right_column->addLayout(zone_row);
    auto* kinds = new QHBoxLayout();
    kinds->setSpacing(12);
    for (const auto& [key, kind] : {std::pair{"map.pickup", MARKER_PICKUP}, std::pair{"map.turnin", MARKER_TURNIN},
                                    std::pair{"map.objectives", MARKER_OBJECTIVE}}) {
        auto* box = new QCheckBox(qtr(tr, key), right->body());
        box->setChecked(true);
        // The init-capture copies the kind into the handler. A C++17 lambda cannot capture a
        // structured binding by name, and a reference to the loop's element would be dead by the
        // time the box is clicked.
        connect(box, &QCheckBox::toggled, this,
                [this, kind = kind](bool on) { run_part("map", [&] { map_->toggle_category(kind, on); }); });
        kinds->addWidget(box);
    }
    kinds->addStretch(1);
    right_column->addLayout(kinds);
    // Route order on a line of its own: in one row the four boxes would hold
    // the map panel wider than its share in the longer translations, and the
    // route table's last columns would scroll out of view.
    order_box_ = new QCheckBox(qtr(tr, "map.route"), right->body());
    // Ticked before the connection is made, because the handler redraws the map and map_ does not
    // exist yet.
    order_box_->setChecked(true);
    connect(order_box_, &QCheckBox::toggled, this, [this](bool) { run_part("map", [&] { refresh_map_route(); }); });
    right_column->addWidget(order_box_);
    // The marker callback writes to info_, which is created just below, before a marker can be
    // clicked.
    map_ = new MapView(right->body(), theme(), qtr(tr, "rb.empty"),
                       [this](const MapMarker& marker) { info_->setText(qstr(marker.label)); });
    right_column->addWidget(map_, 1);
    info_ = new QLabel(right->body());
    theme().style_label(*info_, FontRole::small, color(ColorRole::text_dim));
    info_->setWordWrap(true);
    info_->setMaximumWidth(420);
    info_->setTextFormat(Qt::PlainText);
    // Three lines are reserved even while the text is empty, so the map above does not change its
    // height whenever a short text comes or goes.
    info_->setMinimumHeight(QFontMetrics(info_->font()).lineSpacing() * 3);
    right_column->addWidget(info_);

    // The bottom bar wraps: nine buttons fit one row of no window, and the
    // rows they take follow the window's width.
    auto* bottom_bar = new QWidget(this);
    auto* bottom = new FlowLayout(bottom_bar, 8);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(make_button(bottom_bar, "rb.add", 220, 46, &RouteBuilderPage::find_quests));
    bottom->addWidget(make_button(bottom_bar, "rb.optimize", 170, 46, &RouteBuilderPage::optimize));
    const QString validate_text = qtr(tr, "rb.validate");
    // Made by hand because validate takes an argument and make_button calls its action without
    // one. A click passes false, so the result is also shown in a dialog.
    auto* validate_button = new ThemedButton(bottom_bar, theme(), validate_text,
                                             [this] { run_part("rb.validate", [&] { validate(false); }); },
                                             caption_fit_width(button_font, validate_text, 170), 46);
    buttons_.emplace_back("rb.validate", validate_button);
    bottom->addWidget(validate_button);
    bottom->addWidget(make_button(bottom_bar, "rb.export", 170, 46, &RouteBuilderPage::export_route));
    bottom->addWidget(make_button(bottom_bar, "share.button", 170, 46, &RouteBuilderPage::share_route));
    badge_ = new QLabel(bottom_bar);
    theme().style_label(*badge_, FontRole::heading, color(ColorRole::text_dim));
    // As high as the buttons beside it, so the badge sits level with them in the wrapped row.
    badge_->setMinimumHeight(46);
    bottom->addWidget(badge_);
    bottom->addWidget(make_button(bottom_bar, "share.import", 170, 46, &RouteBuilderPage::import_shared));
    bottom->addWidget(make_button(bottom_bar, "rb.rename", 170, 46, &RouteBuilderPage::rename_route));
    bottom->addWidget(make_button(bottom_bar, "rb.duplicate", 170, 46, &RouteBuilderPage::duplicate_route));
    bottom->addWidget(make_button(bottom_bar, "rb.delete", 170, 46, &RouteBuilderPage::delete_route));
    outer->addWidget(bottom_bar);
}

// The order matters: refresh_profiles may store a new active profile, refresh_routes lists that
// profile's routes and settles the session, and the last two draw the session. They run even if
// the open route stays the same, since the stored data may have changed while the page was hidden.
void RouteBuilderPage::on_show() {
    run_part("show", [&] {
        refresh_profiles();
        refresh_routes(true);
        refresh_table();
        refresh_map_route();
    });
}

// ---- profile and route choice ----

std::optional<PersonalProfile> RouteBuilderPage::current_profile() const {
    // Read from the store and the settings on each call, so the answer can differ between two
    // calls.
    const std::vector<PersonalProfile> all = services_.profiles().list();
    const std::string id = services_.settings->get(setting::active_profile_id).value_or("");
    // With no id stored, the first profile stands in, but it is not written to the settings here.
    if (id.empty()) return all.empty() ? std::nullopt : std::optional<PersonalProfile>(all.front());
    for (const PersonalProfile& p : all)
        if (p.profile_id == id) return p;
    // A stored id that matches no profile gives none, even if other profiles exist.
    // refresh_profiles settles that case by storing the first one.
    return std::nullopt;
}

// Without a current profile the list is empty, which refresh_routes treats like a profile that has
// no routes.
std::vector<RouteDraft> RouteBuilderPage::profile_routes() const {
    const auto profile = current_profile();
    if (!profile) return {};
    return services_.routes().list(profile->profile_id);
}

void RouteBuilderPage::refresh_profiles() {
    const std::vector<PersonalProfile> all = services_.profiles().list();
    std::vector<std::pair<QString, std::string>> items;
    for (const PersonalProfile& p : all) items.emplace_back(qstr(profile_label(p, translator())), p.profile_id);
    fill_box(*profile_box_, items);
    const auto current = current_profile();
    if (current) {
        select_id(*profile_box_, current->profile_id);
    } else if (!all.empty()) {
        // Reached when the stored id belongs to no existing profile. The first profile is stored
        // as active, so that current_profile finds one again from here on.
        select_id(*profile_box_, all.front().profile_id);
        services_.settings->set(setting::active_profile_id, all.front().profile_id);
        services_.save_settings();
    }
}

// The flag says whether the first route may be opened when the remembered one is not in the list.
// Callers that must leave the open session alone pass false.
void RouteBuilderPage::refresh_routes(bool open) {
    const std::vector<RouteDraft> routes = profile_routes();
    std::vector<std::pair<QString, std::string>> items;
    for (const RouteDraft& r : routes) items.emplace_back(qstr(route_label(r)), r.route_id);
    fill_box(*route_box_, items);
    if (routes.empty()) {
        // With no routes to show, a session left over from another profile is dropped. Nothing is
        // redrawn here, so the table and map are up to the caller.
        session_.reset();
        return;
    }
    const std::string remembered = services_.settings->get(setting::active_route_id).value_or("");
    const auto it = std::find_if(routes.begin(), routes.end(),
                                 [&](const RouteDraft& r) { return r.route_id == remembered; });
    if (it != routes.end()) {
        select_id(*route_box_, it->route_id);
        // A route that is already open is not opened again: a new session would lose its undo
        // history and whatever has not been saved.
        if (!session_ || session_->route().route_id != it->route_id) open_route(*it);
    } else if (open) {
        open_route(routes.front());
    } else if (session_) {
        // The remembered route is not listed and none may be opened, so the box points at the
        // session's route. If that is not listed either, the box stays without a choice.
        select_id(*route_box_, session_->route().route_id);
    }
}

// Starts a new session with an empty history and remembers the route for the next visit. The
// argument must not be the open session's own route, because the first line destroys that one
// while its id is still needed below. If the box does not list the route yet, it stays without a
// choice until refresh_routes fills it.
void RouteBuilderPage::open_route(const RouteDraft& route) {
    session_ = std::make_unique<RouteSession>(route);
    services_.settings->set(setting::active_route_id, route.route_id);
    services_.save_settings();
    select_id(*route_box_, route.route_id);
    refresh_table();
    refresh_map_route();
}

void RouteBuilderPage::choose_profile(int index) {
    if (index < 0) return;
    const std::string id = ustr(profile_box_->itemData(index).toString());
    // A profile removed since the box was filled is not found. The active profile then stays as it
    // was, and the refresh below still runs.
    if (const std::optional<PersonalProfile> chosen = services_.profiles().get(id)) {
        services_.settings->set(setting::active_profile_id, chosen->profile_id);
        services_.save_settings();
    }
    // Opens the first route of the new profile if the remembered one is not among its routes, or
    // drops the session if there are none.
    refresh_routes(true);
    refresh_table();
    refresh_map_route();
}

void RouteBuilderPage::choose_route(int index) {
    if (index < 0) return;
    const std::string id = ustr(route_box_->itemData(index).toString());
    // The route is read from the store again, not from the session. Choosing the route that is
    // already open therefore also starts a new session from its stored state.
    for (const RouteDraft& r : profile_routes())
        if (r.route_id == id) {
            open_route(r);
            return;
        }
}

// Asks for the profile first and the route second, and tells the player which one is missing.
// Callers go on to use both without another test.
bool RouteBuilderPage::need_profile_and_route() {
    const QString title = qtr(translator(), "rb.title");
    if (!current_profile()) {
        services_.dialogs->showinfo(title, qtr(translator(), "rb.need_profile"), this);
        return false;
    }
    if (!session_) {
        services_.dialogs->showinfo(title, qtr(translator(), "rb.no_route"), this);
        return false;
    }
    return true;
}

void RouteBuilderPage::new_route() {
    const auto profile = current_profile();
    if (!profile) {
        services_.dialogs->showinfo(qtr(translator(), "rb.title"), qtr(translator(), "rb.need_profile"), this);
        return;
    }
    const auto name = services_.dialogs->askstring(qtr(translator(), "rb.new"), qtr(translator(), "profile.name"),
                                                   this, qstr(new_route_name(*profile)));
    // Cancelling the dialog and entering just blanks both leave everything as it was.
    if (!name || name->trimmed().isEmpty()) return;
    // A missing level bound falls back to 1 or 60: a profile that starts at 20 and has no end
    // gives a route from 20 to 60.
    const RouteDraft created = services_.routes().create(profile->profile_id, ustr(name->trimmed()),
                                                         profile->level_start.value_or(1),
                                                         profile->level_end.value_or(60));
    open_route(created);
    // The box was filled before this route existed, so it is filled again. The new id is the
    // remembered one by now, so it gets selected and the session just opened is kept.
    refresh_routes(false);
}

// ---- table and map ----

void RouteBuilderPage::refresh_table() {
    const Translator& tr = translator();
    // Wipes any failure or validation text and takes back its colour. Whoever wants a message to
    // stay has to write it after this call.
    theme().style_label(*issues_, FontRole::small, color(ColorRole::warn));
    issues_->clear();
    // Both cases empty the table and the badge; the summary says which of the two is missing.
    if (!current_profile() || !session_) {
        table_->set_rows({});
        summary_->set_fitted_text(qtr(tr, current_profile() ? "rb.no_route" : "rb.need_profile"));
        badge_->clear();
        return;
    }
    const auto gd = services_.game_data();
    const RouteDraft& route = session_->route();
    table_->set_rows(route_table_rows(route, *gd, services_.sides(gd)));
    const long long n = static_cast<long long>(route.quests.size());
    summary_->set_fitted_text(qtr(tr, "rb.coverage", {{"xp", xp_estimate(route, *gd).first}, {"n", n}}) +
                      "   \u2022   " + qtr(tr, "rb.quests", {{"n", n}}));
    // Any status other than these two is shown as a draft.
    const char* badge = route.status == "EXPORTED" ? "rb.exported" : route.status == "VALIDATED" ? "rb.validated"
                                                                                                 : "rb.draft";
    badge_->setText(qtr(tr, badge));
}

// Finds the zone's name and the map image by the map id and passes both to the view.
void RouteBuilderPage::show_map(std::int64_t map_id, std::vector<MapMarker> markers, bool numbered) {
    const auto gd = services_.game_data();
    std::map<long long, std::string> names;
    for (const auto& [id, name] : gd->zones.u2n.ordered()) names.emplace(id, name);
    const std::string zone = zone_display_name(map_id, names);
    zone_->set_fitted_text(qstr(zone));
    const auto path = map_image_path(services_.folders, map_id);
    map_->set_numbered(numbered);
    if (!path) {
        // Without an image the view shows a message naming the zone, and the markers are not
        // handed over.
        map_->set_image(std::nullopt, map_id, qtr(translator(), "map.missing", {{"zone", zone}}));
        return;
    }
    map_->set_image(path, map_id);
    map_->set_markers(std::move(markers), numbered);
}

// Tries the route's own map first. A missing session, or a route for which no map can be told,
// falls through to a default map without markers, and if that has no image either, to a plain
// message.
void RouteBuilderPage::refresh_map_route() {
    const auto gd = services_.game_data();
    const SidesLookup sides = services_.sides(gd);
    if (session_) {
        const RouteDraft& route = session_->route();
        if (const auto shown = route_map_id(route, sides)) {
            const bool numbered = order_box_->isChecked();
            // A route can cross several zones, so just the points on the chosen map become
            // markers. The tick box decides both whether they carry their order and whether the
            // view numbers them.
            show_map(*shown, markers_on(route_points(route, *gd, sides), *shown, numbered), numbered);
            return;
        }
    }
    const auto profile = current_profile();
    // default_route_map is given a test for existing images and so needs no file access of its
    // own. Its answer is tested once more below, as it may name a map without an image.
    const std::int64_t fallback = default_route_map(
        profile ? &*profile : nullptr,
        [this](std::int64_t id) { return map_image_path(services_.folders, id).has_value(); });
    if (map_image_path(services_.folders, fallback)) {
        show_map(fallback, {}, false);
    } else {
        std::map<long long, std::string> names;
        for (const auto& [id, name] : gd->zones.u2n.ordered()) names.emplace(id, name);
        zone_->set_fitted_text(qstr(zone_display_name(fallback, names)));
        map_->set_image(std::nullopt, std::nullopt, qtr(translator(), "rb.empty"));
    }
}

void RouteBuilderPage::quest_selected() {
    // A selection made by reselect_now is no choice of the player's: after a move the map should
    // go on showing the route, not jump to the moved quest.
    if (restoring_selection_) return;
    const TableRow* row = table_->selected_row();
    if (!row) return;
    const OrderedJson* id = row->find("id");
    if (!id || !id->is_number_integer()) return;
    const auto gd = services_.game_data();
    const QuestView view = quest_view(id->get<QuestId>(), *gd, services_.sides(gd), translator());
    QStringList lines;
    for (const std::string& line : view.lines) lines << qstr(line);
    // A quest without a known map leaves the current map in place and changes just the text below
    // it.
    if (view.map_id) {
        std::vector<MapMarker> markers = markers_on(view.points, *view.map_id, false);
        // The markers are copied into the call, not moved, because the centring below still reads
        // them.
        show_map(*view.map_id, markers, false);
        if (map_->has_artwork() && !markers.empty()) map_->center_on(*markers.front().x, *markers.front().y, QUEST_ZOOM);
    }
    info_->setText(lines.join("\n"));
}

// While the table is filling, the wanted rows may not exist yet, so the ids wait until
// fill_finished. A second request before that replaces the first.
void RouteBuilderPage::select_quests(std::vector<QuestId> qids) {
    reselect_ = std::move(qids);
    if (!table_->filling()) reselect_now();
}

void RouteBuilderPage::reselect_now() {
    if (reselect_.empty()) return;
    // The request is taken out before it is carried out. Left in place, it would be repeated at
    // the next fill and override what the player selected since.
    const std::vector<QuestId> wanted = std::exchange(reselect_, {});
    QTableView* view = table_->tree();
    const TableModel& model = *table_->model();
    QItemSelection selection;
    QModelIndex first;
    for (int r = 0; r < model.rowCount(); ++r) {
        const TableRow* row = model.row_at(r);
        const OrderedJson* id = row ? row->find("id") : nullptr;
        // A row without an integer id cannot match and is passed over.
        if (!id || !id->is_number_integer()) continue;
        if (std::find(wanted.begin(), wanted.end(), id->get<QuestId>()) == wanted.end()) continue;
        const QModelIndex index = model.index(r, 0);
        // The range runs from the first to the last column, so the whole row counts as selected.
        selection.select(index, model.index(r, model.columnCount() - 1));
        if (!first.isValid()) first = index;
    }
    // If none of the wanted quests is in the table any more, the selection stays as it is.
    if (!first.isValid()) return;
    // Makes quest_selected ignore the changes below. The old value comes back when the function
    // ends, also through an exception.
    const QScopedValueRollback restoring(restoring_selection_, true);
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell alone; another flag could replace the selection of several
    // rows made just above.
    view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    view->scrollTo(first);
}

// Needs an open session, which the callers test for first.
void RouteBuilderPage::save_and_refresh() {
    // A failed save is reported by the funnel; the table still shows what
    // the session holds, so that the next edit acts on rows the player sees.
    try {
        session_->save(services_.routes());
    } catch (...) {
        refresh_table();
        refresh_map_route();
        // Thrown on after the redraw, because refresh_table clears the line that the failure text
        // is written to.
        throw;
    }
    refresh_table();
    refresh_map_route();
}

// ---- edits ----

void RouteBuilderPage::move_selected(int delta) {
    if (!session_) return;
    const TableRow* row = table_->selected_row();
    if (!row) return;
    // The place comes from the row's own number and not from its position on screen, so a move is
    // right in a sorted table too.
    const OrderedJson* n = row->find("n");
    if (!n || !n->is_number_integer()) return;
    const OrderedJson* id = row->find("id");
    if (!id || !id->is_number_integer()) return;
    // Read before the save, since redrawing replaces the table's rows and this row pointer with
    // them.
    const QuestId moved = id->get<QuestId>();
    // The column counts from 1 and the session from 0: moving the quest numbered 3 up passes index
    // 2 and delta -1. If the session reports no move, nothing is saved or redrawn.
    if (!session_->move(n->get<std::ptrdiff_t>() - 1, delta)) return;
    save_and_refresh();
    // The moved quest stays selected, so that it can be moved on.
    select_quests({moved});
}

void RouteBuilderPage::remove_selected() {
    if (!session_) return;
    std::vector<QuestId> ids;
    // The ids are collected first, so that the session is changed once for the whole selection and
    // no row pointer is needed after the redraw.
    for (const TableRow* row : table_->selected_rows())
        if (const OrderedJson* id = row->find("id"); id && id->is_number_integer()) ids.push_back(id->get<QuestId>());
    if (ids.empty()) return;
    session_->remove(ids);
    save_and_refresh();
}

void RouteBuilderPage::undo() {
    // A step taken back is saved like any other edit, so the store follows the session. Without a
    // step to take back nothing is written.
    if (session_ && session_->undo()) save_and_refresh();
}

void RouteBuilderPage::redo() {
    if (session_ && session_->redo()) save_and_refresh();
}

void RouteBuilderPage::find_quests() {
    if (!need_profile_and_route()) return;
    const auto profile = current_profile();
    // The picker gets the route's quest ids as they are at this moment. show returns at once and
    // the chosen ids come later through the callback, which is why add_quests tests the session
    // again. The picker deletes itself on closing.
    auto* picker = new QuestPicker(
        this, theme(), translator(), *profile, quest_ids(session_->route()),
        [this](const std::vector<QuestId>& ids) { run_part("add", [&] { add_quests(ids); }); }, services_);
    picker_ = picker;
    picker->show();
}

void RouteBuilderPage::add_quests(const std::vector<QuestId>& qids) {
    if (!session_) return;
    // The log line reports the session's count, not the number of ids passed in.
    const std::size_t added = session_->add(qids);
    // If the save fails, the exception skips the log line, so no success is reported.
    save_and_refresh();
    log(translator().tr("qp.added", {{"n", static_cast<long long>(added)}, {"route", session_->route().name}}));
}

void RouteBuilderPage::optimize() {
    if (!need_profile_and_route()) return;
    if (session_->route().quests.empty()) return;
    const auto profile = current_profile();
    const auto gd = services_.game_data();
    // Copied before the reorder, as the old order is needed to count the changes.
    const std::vector<QuestId> before = quest_ids(session_->route());
    const std::vector<QuestId> order = optimized_order(session_->route(), &*profile, *gd);
    long long moved = 0;
    for (std::size_t i = 0; i < before.size() && i < order.size(); ++i)
        if (before[i] != order[i]) ++moved;
    // The session refuses an order that changes nothing. There is then no redraw, so the message
    // below stays visible.
    if (session_->reorder(order)) {
        save_and_refresh();
        log(translator().tr("rb.optimized", {{"moved", moved}}));
    } else {
        issues_->setText(qtr(translator(), "rb.already_optimal"));
    }
}

// Checks the session's route, stores the outcome as its status and returns the result, or nothing
// if the profile or route is missing. The quiet flag leaves out the closing dialog, not the
// messages about a missing profile or route.
std::optional<ValidationResult> RouteBuilderPage::validate(bool quiet) {
    if (!need_profile_and_route()) return std::nullopt;
    const auto profile = current_profile();
    const auto gd = services_.game_data();
    ValidationResult result = validate_route(session_->route(), &*profile, *gd, services_.validation(gd));
    // This replaces whatever status was there, so an exported route that passes again goes back to
    // VALIDATED.
    session_->set_status(result.ok ? "VALIDATED" : "DRAFT");
    session_->save(services_.routes());
    refresh_table();
    // Set after the refresh, so that the issues stay until the next one.
    QStringList lines;
    for (const std::string& line : validation_issue_lines(result.issues, translator(), 6)) lines << qstr(line);
    theme().style_label(*issues_, FontRole::small, color(result.ok ? ColorRole::warn : ColorRole::bad));
    issues_->setText(lines.join("\n"));
    // export_route validates quietly because it follows up with its own dialog or warning.
    if (!quiet)
        services_.dialogs->showinfo(qtr(translator(), "rb.validate"),
                                    result.ok ? qtr(translator(), "rb.validation_ok")
                                              : qtr(translator(), "rb.validation_fail",
                                                    {{"n", static_cast<long long>(result.errors)}}),
                                    this);
    return result;
}

void RouteBuilderPage::export_route() {
    if (!need_profile_and_route()) return;
    session_->save(services_.routes());
    const std::optional<ValidationResult> result = validate(true);
    if (!result) return;
    // The export needs the compiled route from the validation, so both a clean result and a
    // compiled form are required. The issue lines written by validate stay visible behind the
    // warning.
    if (!result->ok || !result->compiled) {
        services_.dialogs->showwarning(qtr(translator(), "exp.title"), qtr(translator(), "exp.blocked"), this);
        return;
    }
    auto* dialog = new ExportDialog(
        this, theme(), translator(), *result->compiled, session_->route(), services_.addons_dir(), services_,
        [this](const RouteDraft& stored) {
            // The session goes on with the stored status, its history kept.
            if (session_ && session_->route().route_id == stored.route_id) session_->set_status(stored.status);
        },
        [this](const std::string& line) { log(line); });
    export_ = dialog;
    dialog->show();
}

void RouteBuilderPage::share_route() {
    const auto profile = current_profile();
    if (!profile || !session_) {
        services_.dialogs->showinfo(qtr(translator(), "rb.title"), qtr(translator(), "rb.need_profile"), this);
        return;
    }
    // Saved first, so that the store holds the same route that is handed to the share dialog.
    session_->save(services_.routes());
    share_ = open_share_export(this, theme(), translator(), session_->route(), *profile, services_);
}

void RouteBuilderPage::import_shared() {
    const auto profile = current_profile();
    // Works without a profile too, in which case no profile id is passed on. An imported route is
    // added to the box, while the route that is open stays open.
    import_ = open_share_import(
        this, theme(), translator(), services_,
        [this](const RouteDraft&) { run_part("import", [&] { refresh_routes(false); }); },
        profile ? std::optional<std::string>(profile->profile_id) : std::nullopt);
}

void RouteBuilderPage::rename_route() {
    if (!session_) return;
    const auto name = services_.dialogs->askstring(qtr(translator(), "rb.rename"), qtr(translator(), "profile.name"),
                                                   this, qstr(session_->route().name));
    if (!name || name->trimmed().isEmpty()) return;
    // If the session reports no change of name, nothing is saved.
    if (!session_->rename(ustr(*name))) return;
    session_->save(services_.routes());
    // Filled again because the entry's label shows the route. The id is unchanged, so the session
    // and its history stay; the map does not depend on the name and is left alone.
    refresh_routes(false);
    refresh_table();
}

void RouteBuilderPage::duplicate_route() {
    if (!session_) return;
    // The copy is made by id from the store, not from the session. It is opened right away, so
    // edits from here on go to the copy and not to the route it came from.
    const RouteDraft copy = services_.routes().duplicate(session_->route().route_id);
    open_route(copy);
    refresh_routes(false);
}

void RouteBuilderPage::delete_route() {
    if (!session_) return;
    // A reference into the session: it may be used up to the removal below and is dead after the
    // reset.
    const RouteDraft& route = session_->route();
    const QString message = qtr(translator(), "rb.delete_confirm",
                                {{"name", route.name}, {"n", static_cast<long long>(route.quests.size())}});
    if (!services_.dialogs->askyesno(qtr(translator(), "rb.delete"), message, this)) return;
    services_.routes().remove(route.route_id);
    // Forgets the removed route, so that refresh_routes does not look for it.
    services_.settings->set(setting::active_route_id, std::nullopt);
    services_.save_settings();
    session_.reset();
    // Opens the first remaining route. If there is none, the session stays empty, and the two
    // redraws show the empty table and a default map.
    refresh_routes(true);
    refresh_table();
    refresh_map_route();
}

}  // namespace helmdeck
