/*
 * Runs a four-step wizard: choose a profile, create or open a route, edit its quests, preview and
 * export it. goto_step switches the visible step and refills steps 2 to 4 from profile_ and
 * session_, the state the steps share. A quest edit goes to the session first, is then saved to
 * the route store, and the table is redrawn from the session. Profiles and routes can disappear on
 * other pages, so saving and showing the page go through close_if_deleted, which drops the session
 * and leaves the steps that need it.
 */
#include "helmdeck/gui/pages/easyroute/easy_route_page.hpp"

#include <cstdio>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/compilation/validation_text.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/profiles/profile_dialog.hpp"
#include "helmdeck/gui/pages/routes/export_dialog.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_ordering.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/routeview/route_labels.hpp"
#include "helmdeck/routeview/route_view.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

// The page's failures read "Route Builder: TypeName: message" in the run log.
constexpr const char* FAILURE_WHERE = "Route Builder";

std::string one_decimal(double value) {
    char buffer[32];
    // One digit after the point, rounded: 42.37 gives "42.4". snprintf cuts a longer text to the
    // buffer, so a huge value cannot write past it.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// The choice boxes keep the id of each entry: equal labels stay apart.
void select_id(QComboBox& box, const std::string& id) {
    // Signals are held back so that a change made by code does not look like a choice. An id the
    // box does not hold gives -1, which leaves nothing chosen.
    const QSignalBlocker block(box);
    box.setCurrentIndex(box.findData(qstr(id)));
}

// With no current entry the data is empty and so is the id; callers take that as no choice.
std::string chosen_id(const QComboBox& box) { return ustr(box.currentData().toString()); }

void fill_profiles(QComboBox& box, const std::vector<PersonalProfile>& all, const Translator& tr) {
    const QSignalBlocker block(box);
    // The refill loses the former choice, and the first entry added becomes the current one, so a
    // caller that holds a profile runs select_id afterwards.
    box.clear();
    for (const PersonalProfile& p : all) box.addItem(qstr(profile_label(p, tr)), qstr(p.profile_id));
}

QLabel* wrapped(QWidget* parent, Theme& theme, const QString& text, FontRole font, ColorRole colour, int wrap) {
    auto* label = new QLabel(text, parent);
    theme.style_label(*label, font, color(colour));
    label->setWordWrap(true);
    // Plain text keeps Qt from reading a text that looks like HTML as formatting.
    label->setTextFormat(Qt::PlainText);
    label->setMaximumWidth(wrap);
    return label;
}

}  // namespace

std::string objective_text(const std::optional<std::vector<ObjectivePoint>>& points, const Translator& tr) {
    if (!points || points->empty()) return tr.tr("rb.unknown_location");
    std::string text;
    for (const ObjectivePoint& point : *points) {
        std::string where = "?";
        // Without x there is no place to show and the question mark stays; without y the value 0.0
        // is written. A point "Wolves" on map 14 at x 42.37, y 8 reads "Wolves (map 14 42.4,8.0)".
        if (point.x)
            where = "map " + (point.mapID ? std::to_string(*point.mapID) : std::string()) + " " + one_decimal(*point.x) +
                    "," + one_decimal(point.y.value_or(0.0));
        text += (text.empty() ? "" : "; ") + (point.desc.empty() ? std::string("?") : point.desc) + " (" + where + ")";
    }
    return text;
}

std::vector<std::string> route_step_lines(
    const RouteDraft& route, const GameDataSnapshot& game, const SidesLookup& sides,
    const std::function<std::optional<std::vector<ObjectivePoint>>(QuestId)>& objectives, const Translator& tr) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    for (const QuestRow& row : route.quests) {
        ++i;
        // Both lookups may be unset: then the endpoints are an empty pair and the objective is the
        // unknown-location text. Each quest gives exactly three lines, numbered from 1 in route
        // order.
        const EndpointPair pair = sides ? sides(row.qid) : EndpointPair{};
        lines.push_back(std::to_string(i) + ". " + tr.tr("ez.take") + " “" + route_quest_name(game, row.qid) + "” — " +
                        canonical_label(pair.pickup));
        lines.push_back("    " + tr.tr("ez.do") + ": " +
                        objective_text(objectives ? objectives(row.qid) : std::nullopt, tr));
        lines.push_back("    " + tr.tr("ez.turn") + ": " + canonical_label(pair.turnin));
    }
    return lines;
}

EasyRoutePage::EasyRoutePage(QWidget* parent, PageHost& app, EasyRouteServices services)
    : Page(parent, app), services_(std::move(services)) {}

EasyRoutePage::~EasyRoutePage() {
    // The windows the wizard opened go with it (they belong to the main window).
    delete picker_.data();
    // Deleting a null pointer does nothing, so windows that were not opened need no test.
    delete export_dialog_.data();
    delete share_dialog_.data();
    delete import_dialog_.data();
}

QString EasyRoutePage::title() const { return qtr(translator(), "ez.title"); }

void EasyRoutePage::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);
    auto* header = new QHBoxLayout();
    auto* heading = new QLabel(qtr(translator(), "ez.title"), this);
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    header->addWidget(heading);
    header->addStretch(1);
    step_label_ = new QLabel(this);
    theme().style_label(*step_label_, FontRole::body, color(ColorRole::text_dim));
    header->addWidget(step_label_);
    outer->addLayout(header);

    steps_ = new QStackedWidget(this);
    // The order of adding is the page index: step n sits at index n - 1, which goto_step relies
    // on.
    steps_->addWidget(build_step1());
    steps_->addWidget(build_step2());
    steps_->addWidget(build_step3());
    steps_->addWidget(build_step4());
    outer->addWidget(steps_, 1);
    goto_step(1);
}

// Each step is one frame holding one section panel.
static QVBoxLayout* step_panel(QWidget* frame, Theme& theme, QWidget*& body) {
    // Returns the column that takes the step's content and hands out the panel's body through
    // `body`, which the caller uses as parent for its widgets.
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new SectionPanel(frame, theme);
    layout->addWidget(panel);
    body = panel->body();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    return column;
}

void EasyRoutePage::nav_row(QVBoxLayout& column, QWidget* parent, int step, bool back, bool next, int height) {
    // The buttons are stored by step number, so index 2 holds those of step 2. A step without a
    // button leaves its entry alone; the stretch keeps Next at the right edge even without Back.
    const QFont font = theme().qfont(FontRole::nav);
    auto* row = new QHBoxLayout();
    if (back) {
        const QString caption = qtr(translator(), "ez.back");
        back_[static_cast<std::size_t>(step)] = new ThemedButton(
            parent, theme(), caption, [this, step] { run(FAILURE_WHERE, [this, step] { goto_step(step - 1); }); },
            caption_fit_width(font, caption, 130), height);
        row->addWidget(back_[static_cast<std::size_t>(step)]);
    }
    row->addStretch(1);
    if (next) {
        const QString caption = qtr(translator(), "ez.next");
        next_[static_cast<std::size_t>(step)] = new ThemedButton(
            parent, theme(), caption,
            [this, step] {
                // Next does not move on by itself: the handler of the step checks its input and
                // calls goto_step when it is complete. Back goes straight to the step before,
                // without a check.
                run(FAILURE_WHERE, [this, step] {
                    if (step == 1) step1_next();
                    else if (step == 2) step2_next();
                    else if (step == 3) step3_next();
                });
            },
            caption_fit_width(font, caption, 190), height);
        row->addWidget(next_[static_cast<std::size_t>(step)]);
    }
    column.addLayout(row);
}

QWidget* EasyRoutePage::build_step1() {
    const Translator& tr = translator();
    auto* frame = new QWidget(this);
    QWidget* body = nullptr;
    QVBoxLayout* column = step_panel(frame, theme(), body);
    auto* heading = new QLabel(qtr(tr, "ez.character"), body);
    theme().style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);
    column->addWidget(wrapped(body, theme(), qtr(tr, "ez.character_hint"), FontRole::body, ColorRole::text, 760));
    profile_box_ = new QComboBox(body);
    profile_box_->setMinimumWidth(text_columns_width(profile_box_->font(), 52));
    // activated comes from the player's own choice and not from changes by code, so refilling the
    // box does not write the setting.
    connect(profile_box_, &QComboBox::activated, this, [this] { run(FAILURE_WHERE, [this] { sync_profile(); }); });
    auto* row = new QHBoxLayout();
    row->addWidget(profile_box_);
    const QString manage = qtr(tr, "ez.import");
    manage_ = new ThemedButton(body, theme(), manage, [this] {
        run(FAILURE_WHERE, [this] {
            if (services_.show_page) services_.show_page("myprofiles");
        });
    }, caption_fit_width(theme().qfont(FontRole::nav), manage, 230), 36);
    row->addWidget(manage_);
    row->addStretch(1);
    column->addLayout(row);
    message1_ = wrapped(body, theme(), QString(), FontRole::body, ColorRole::warn, 760);
    column->addWidget(message1_);
    column->addStretch(1);
    nav_row(*column, body, 1, false, true);
    return frame;
}

QWidget* EasyRoutePage::build_step2() {
    const Translator& tr = translator();
    auto* frame = new QWidget(this);
    QWidget* body = nullptr;
    QVBoxLayout* column = step_panel(frame, theme(), body);
    auto* heading = new QLabel(qtr(tr, "ez.route"), body);
    theme().style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);

    new_radio_ = new QRadioButton(qtr(tr, "ez.new_route"), body);
    new_radio_->setChecked(true);
    column->addWidget(new_radio_);
    auto* new_box = new QHBoxLayout();
    new_box->addSpacing(22);
    auto label = [&](const char* key) {
        auto* l = new QLabel(qtr(tr, key), body);
        theme().style_label(*l, FontRole::body, color(ColorRole::text));
        return l;
    };
    new_box->addWidget(label("ez.name"));
    name_ = new QLineEdit(body);
    name_->setMinimumWidth(text_columns_width(name_->font(), 36));
    new_box->addWidget(name_);
    new_box->addSpacing(16);
    new_box->addWidget(label("ez.band"));
    lo_ = new QSpinBox(body);
    hi_ = new QSpinBox(body);
    for (QSpinBox* box : {lo_, hi_}) {
        // The range matches the level check in step2_next, which still has to test that the first
        // level is not above the second.
        box->setRange(1, 60);
        box->setMinimumWidth(text_columns_width(box->font(), 5));
        new_box->addWidget(box);
    }
    new_box->addStretch(1);
    column->addLayout(new_box);

    open_radio_ = new QRadioButton(qtr(tr, "ez.open_route"), body);
    column->addWidget(open_radio_);
    auto* open_box = new QHBoxLayout();
    open_box->addSpacing(22);
    route_box_ = new QComboBox(body);
    route_box_->setMinimumWidth(text_columns_width(route_box_->font(), 52));
    open_box->addWidget(route_box_);
    open_box->addStretch(1);
    column->addLayout(open_box);
    // One connection is enough: the two buttons exclude each other, so choosing the open route
    // switches this one off and arrives here with false.
    connect(new_radio_, &QRadioButton::toggled, this, guarded(FAILURE_WHERE, [this](bool on) { set_route_mode(on); }));

    message2_ = wrapped(body, theme(), QString(), FontRole::body, ColorRole::warn, 760);
    column->addWidget(message2_);
    column->addStretch(1);
    nav_row(*column, body, 2, true, true);
    set_route_mode(true);
    return frame;
}

QWidget* EasyRoutePage::build_step3() {
    const Translator& tr = translator();
    auto* frame = new QWidget(this);
    QWidget* body = nullptr;
    QVBoxLayout* column = step_panel(frame, theme(), body);
    column->addWidget(wrapped(body, theme(), qtr(tr, "ez.quests_hint"), FontRole::body, ColorRole::text, 760));
    table_ = new DataTable(body, {{"n", "#", 38},
                                  {"name", tr.tr("qp.col.name"), 230},
                                  {"zone", tr.tr("qp.col.zone"), 110},
                                  {"minLevel", tr.tr("qp.col.min"), 55},
                                  {"questLevel", tr.tr("qp.col.level"), 50},
                                  {"xp", tr.tr("qp.col.xp"), 55},
                                  {"state", "", 80}},
                           {}, 400, true);
    column->addWidget(table_, 1);
    const QFont font = theme().qfont(FontRole::nav);
    auto button = [&](const char* key, std::function<void()> action, int width) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(
            body, theme(), caption, [this, action = std::move(action)] { run(FAILURE_WHERE, action); },
            caption_fit_width(font, caption, width), 36);
    };
    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    find_ = button("rb.add", [this] { find_quests(); }, 180);
    up_ = button("rb.up", [this] { move_selected(-1); }, 140);
    down_ = button("rb.down", [this] { move_selected(1); }, 140);
    remove_ = button("rb.remove", [this] { remove_selected(); }, 140);
    optimize_ = button("rb.optimize", [this] { optimize(); }, 140);
    for (ThemedButton* b : {find_, up_, down_, remove_, optimize_}) actions->addWidget(b);
    actions->addStretch(1);
    column->addLayout(actions);
    summary_ = new QLabel(body);
    theme().style_label(*summary_, FontRole::body, color(ColorRole::text_dim));
    column->addWidget(summary_);
    nav_row(*column, body, 3, true, true);
    return frame;
}

QWidget* EasyRoutePage::build_step4() {
    const Translator& tr = translator();
    auto* frame = new QWidget(this);
    QWidget* body = nullptr;
    QVBoxLayout* column = step_panel(frame, theme(), body);
    auto* heading = new QLabel(qtr(tr, "ez.preview_title"), body);
    theme().style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);
    preview_ = new QPlainTextEdit(body);
    preview_->setReadOnly(true);
    preview_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    preview_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    preview_->setFont(theme().qfont(FontRole::body));
    // Room for sixteen text lines plus 12 pixels, so the height follows the font: 16 pixels a line
    // gives 268.
    preview_->setMinimumHeight(QFontMetrics(preview_->font()).lineSpacing() * 16 + 12);
    column->addWidget(preview_, 1);
    issues_ = wrapped(body, theme(), QString(), FontRole::small, ColorRole::warn, 760);
    column->addWidget(issues_);

    const QFont font = theme().qfont(FontRole::nav);
    auto button = [&](const char* key, std::function<void()> action, int width) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(
            body, theme(), caption, [this, action = std::move(action)] { run(FAILURE_WHERE, action); },
            caption_fit_width(font, caption, width), 44);
    };
    auto* actions = new QHBoxLayout();
    actions->setSpacing(10);
    save_draft_ = button("ez.save_draft", [this] { save_draft(); }, 190);
    export_ = button("rb.export", [this] { export_route(); }, 230);
    share_ = button("share.button", [this] { share_route(); }, 150);
    import_shared_ = button("share.import", [this] { import_shared(); }, 220);
    for (ThemedButton* b : {save_draft_, export_, share_, import_shared_}) actions->addWidget(b);
    actions->addStretch(1);
    // This Back button stands in the action row, so it is made here instead of by nav_row, yet
    // stored under the same index for back_button(4).
    back_[4] = button("ez.back", [this] { goto_step(3); }, 130);
    actions->addWidget(back_[4]);
    column->addLayout(actions);
    saved_ = new QLabel(body);
    theme().style_label(*saved_, FontRole::body, color(ColorRole::ok));
    column->addWidget(saved_);
    column->addWidget(wrapped(body, theme(), qtr(tr, "ez.export_hint"), FontRole::small, ColorRole::text_dim, 760));
    return frame;
}

ThemedButton* EasyRoutePage::next_button(int step) const {
    // Numbers outside 1 to 4 give null instead of reading past the array.
    return step >= 1 && step <= 4 ? next_[static_cast<std::size_t>(step)] : nullptr;
}

ThemedButton* EasyRoutePage::back_button(int step) const {
    return step >= 1 && step <= 4 ? back_[static_cast<std::size_t>(step)] : nullptr;
}

void EasyRoutePage::goto_step(int step) {
    if (step < 1 || step > 4) return;
    step_ = step;
    steps_->setCurrentIndex(step - 1);
    step_label_->setText(qtr(translator(), "ez.step" + std::to_string(step) + "_lbl") + "   " +
                         qtr(translator(), "ez.steps"));
    // Steps 2 to 4 are refilled on each entry, because an earlier step may have changed the
    // profile, the route or its quests. The profile box of step 1 is filled by on_show.
    if (step == 2) refill_step2();
    if (step == 3) refresh_quests();
    if (step == 4) refill_preview();
}

void EasyRoutePage::on_show() {
    run(FAILURE_WHERE, [this] {
        const std::vector<PersonalProfile> all = services_.route.profiles().list();
        fill_profiles(*profile_box_, all, translator());
        const std::optional<std::string> active = services_.route.settings->get(setting::active_profile_id);
        std::optional<PersonalProfile> chosen;
        // Three cases: an active id that exists is taken; one that no longer exists falls back to
        // the held profile, if that is still stored; with no active id the first profile is taken.
        // With a dead id and no held profile nothing is chosen, even when profiles exist.
        if (active && !active->empty()) {
            chosen = services_.route.profiles().get(*active);
            // A setting that names no stored profile keeps the one held (as stored now).
            if (!chosen && profile_) chosen = services_.route.profiles().get(profile_->profile_id);
        } else if (!all.empty()) {
            chosen = all.front();
        }
        // Read afresh from the store, so a name or level edited on another page arrives here.
        profile_ = chosen;
        // The open route's profile (or the route) may have been deleted on another page.
        close_if_deleted();
        // The note about no profiles is removed once there is one, but another message in the
        // label stays.
        if (all.empty()) message1_->setText(qtr(translator(), "profile.empty"));
        else if (message1_->text() == qtr(translator(), "profile.empty")) message1_->clear();
        if (profile_) select_id(*profile_box_, profile_->profile_id);
        // An open session is kept as it is. Without one the route remembered in the settings is
        // opened, provided it still exists and belongs to the chosen profile.
        if (!session_ && profile_) {
            if (auto route_id = services_.route.settings->get(setting::active_route_id))
                if (auto route = services_.route.routes().get(*route_id);
                    route && route->profile_id == profile_->profile_id)
                    open_route(*route);
        }
    });
}

void EasyRoutePage::sync_profile() {
    const std::string id = chosen_id(*profile_box_);
    profile_ = id.empty() ? std::nullopt : services_.route.profiles().get(id);
    if (!profile_) return;
    services_.route.settings->set(setting::active_profile_id, profile_->profile_id);
    services_.route.save_settings();
    message1_->setText(qtr(translator(), "ez.profile_ok", {{"name", profile_->name}}));
}

void EasyRoutePage::step1_next() {
    // The box may show a profile that was not picked by hand, so its current entry is tried before
    // the step is refused.
    if (!profile_) sync_profile();
    if (!profile_) {
        message1_->setText(qtr(translator(), "ez.need_profile"));
        return;
    }
    goto_step(2);
}

void EasyRoutePage::set_route_mode(bool new_route) {
    {
        // Without the blockers, setting the buttons would send toggled and call this method again.
        const QSignalBlocker block_new(*new_radio_);
        const QSignalBlocker block_open(*open_radio_);
        new_radio_->setChecked(new_route);
        open_radio_->setChecked(!new_route);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{name_, lo_, hi_})
        if (w) w->setEnabled(new_route);
    if (route_box_) route_box_->setEnabled(!new_route);
}

void EasyRoutePage::refill_step2() {
    if (!profile_) return;
    // A name already in the field stays, while the levels below are set from the profile at each
    // entry: a profile without levels gives 1 and 60.
    if (name_->text().isEmpty()) name_->setText(qstr(new_route_name(*profile_)));
    lo_->setValue(profile_->level_start.value_or(1));
    hi_->setValue(profile_->level_end.value_or(60));
    const std::vector<RouteDraft> routes = services_.route.routes().list(profile_->profile_id);
    route_box_->clear();
    for (const RouteDraft& r : routes) route_box_->addItem(qstr(route_label(r)), qstr(r.route_id));
    if (!routes.empty()) route_box_->setCurrentIndex(0);
    // Back from a later step the open route is offered again, so that
    // Continue goes on with it instead of making a second one.
    const int open = session_ ? route_box_->findData(qstr(session_->route().route_id)) : -1;
    if (open >= 0) route_box_->setCurrentIndex(open);
    // Which mode shows: with no stored routes the new one, with the open route in the list the
    // open one, otherwise the mode chosen before.
    set_route_mode(routes.empty() ? true : open >= 0 ? false : new_radio_->isChecked());
}

void EasyRoutePage::open_route(const RouteDraft& route) {
    // Replaces the session, and with it the history of edits, but writes no setting; step2_next
    // and import_shared follow with remember_route to make the route the active one.
    session_ = std::make_unique<RouteSession>(route);
    // The wizard goes on with the profile that owns the route (a shared
    // route may have been imported into another profile).
    if (std::optional<PersonalProfile> owner = route_owner();
        owner && (!profile_ || profile_->profile_id != owner->profile_id)) {
        profile_ = owner;
        // The box was filled when the page was last shown, so a profile added since is missing
        // from it and would make select_id choose nothing.
        if (profile_box_->findData(qstr(owner->profile_id)) < 0)
            fill_profiles(*profile_box_, services_.route.profiles().list(), translator());
        select_id(*profile_box_, profile_->profile_id);
    }
}

std::optional<PersonalProfile> EasyRoutePage::route_owner() const {
    if (!session_) return std::nullopt;
    return services_.route.profiles().get(session_->route().profile_id);
}

bool EasyRoutePage::close_if_deleted() {
    if (!session_) return false;
    // Both the owner and the route have to be in the store; if one is gone the session is closed.
    if (route_owner() && services_.route.routes().get(session_->route().route_id)) return false;
    // Taken before the reset, since the route goes with the session. The session has to be gone
    // before goto_step below, as refill_step2 reads it.
    const std::string route_id = session_->route().route_id;
    session_.reset();
    if (profile_ && !services_.route.profiles().get(profile_->profile_id)) profile_.reset();
    // The setting is cleared just when it names this route; another route made active meanwhile
    // stays remembered.
    if (services_.route.settings->get(setting::active_route_id) == route_id) {
        services_.route.settings->set(setting::active_route_id, std::nullopt);
        services_.route.save_settings();
    }
    // Steps 3 and 4 need a route, so they give way to step 2, or to step 1 when the profile is
    // gone too; steps 1 and 2 stay where they are.
    if (step_ >= 3) {
        goto_step(profile_ ? 2 : 1);
        (profile_ ? message2_ : message1_)->setText(qtr(translator(), profile_ ? "rb.no_route" : "ez.need_profile"));
    }
    return true;
}

void EasyRoutePage::remember_route() {
    services_.route.settings->set(setting::active_route_id, session_->route().route_id);
    services_.route.save_settings();
}

void EasyRoutePage::step2_next() {
    if (!profile_) return;
    const Translator& tr = translator();
    if (new_radio_->isChecked()) {
        const std::string name = unicode::trim(ustr(name_->text()));
        const std::optional<int> lo = spin_box_level(*lo_);
        const std::optional<int> hi = spin_box_level(*hi_);
        if (!lo || !hi) {
            message2_->setText(qtr(tr, "profile.level_bad"));
            return;
        }
        if (name.empty()) {
            message2_->setText(qtr(tr, "val.NAME"));
            return;
        }
        // Covers the reversed band: 20 to 10 fails at the middle test, while 10 to 10 passes.
        if (!(1 <= *lo && *lo <= *hi && *hi <= 60)) {
            message2_->setText(qtr(tr, "profile.level_bad"));
            return;
        }
        open_route(services_.route.routes().create(profile_->profile_id, name, *lo, *hi));
        message2_->setText(qtr(tr, "ez.route_created", {{"name", session_->route().name}}));
    } else {
        const std::string id = chosen_id(*route_box_);
        std::optional<RouteDraft> found = id.empty() ? std::nullopt : services_.route.routes().get(id);
        // The list was filled earlier, so the route is read again and refused when it is gone or
        // belongs to another profile.
        if (found && found->profile_id != profile_->profile_id) found.reset();
        if (!found) {
            message2_->setText(qtr(tr, "rb.no_route"));
            return;
        }
        open_route(*found);
    }
    remember_route();
    goto_step(3);
}

bool EasyRoutePage::save_session() {
    // False means nothing was written: there was no session, or its route or profile is gone and
    // close_if_deleted has closed it.
    if (!session_ || close_if_deleted()) return false;
    session_->save(services_.route.routes());
    return true;
}

void EasyRoutePage::save_and_refresh() {
    // A failed save is reported by the funnel; the table still shows what
    // the session holds, so that the next edit acts on rows the player sees.
    try {
        save_session();
    } catch (...) {
        refresh_quests();
        throw;
    }
    // Also covers a session closed during the save, where the table becomes empty.
    refresh_quests();
}

void EasyRoutePage::refresh_quests() {
    if (!session_) {
        table_->set_rows({});
        // step3_next may have turned this label to the warning colour, so the normal colour is set
        // again before the text.
        theme().style_label(*summary_, FontRole::body, color(ColorRole::text_dim));
        summary_->setText(qtr(translator(), "rb.no_route"));
        return;
    }
    // The same snapshot serves the rows, the endpoints and the estimate, so the three describe the
    // same data.
    const auto gd = services_.route.game_data();
    const RouteDraft& route = session_->route();
    table_->set_rows(route_table_rows(route, *gd, services_.route.sides(gd)));
    const auto [xp, counted] = xp_estimate(route, *gd);
    (void)counted;
    theme().style_label(*summary_, FontRole::body, color(ColorRole::text_dim));
    summary_->setText(qtr(translator(), "rb.coverage",
                          {{"xp", static_cast<long long>(xp)}, {"n", static_cast<long long>(route.quests.size())}}));
}

void EasyRoutePage::find_quests() {
    if (close_if_deleted()) return;
    const std::optional<PersonalProfile> owner = route_owner();
    if (!owner) return;
    // One picker at a time: the former one is deleted, since it was made for the owner and quest
    // list of its own moment.
    delete picker_.data();
    auto* picker = new QuestPicker(
        this, theme(), translator(), *owner, quest_ids(session_->route()),
        [this](const std::vector<QuestId>& ids) { run(FAILURE_WHERE, [&] { add_qids(ids); }); }, services_.route);
    picker_ = picker;
    picker->show();
}

void EasyRoutePage::add_qids(const std::vector<QuestId>& qids) {
    // show does not wait for the picker, so its answer can come after the session was closed.
    if (!session_) return;
    session_->add(qids);
    save_and_refresh();
}

void EasyRoutePage::remove_selected() {
    if (!session_) return;
    std::vector<QuestId> qids;
    // The ids are gathered first, because save_and_refresh replaces the rows they are read from. A
    // row without a whole-number id is passed over.
    for (const TableRow* row : table_->selected_rows())
        if (const OrderedJson* id = row->find("id"); id && id->is_number_integer()) qids.push_back(id->get<QuestId>());
    if (qids.empty()) return;
    session_->remove(qids);
    save_and_refresh();
}

void EasyRoutePage::move_selected(int delta) {
    if (!session_) return;
    const TableRow* row = table_->selected_row();
    if (!row) return;
    const OrderedJson* n = row->find("n");
    if (!n || !n->is_number_integer()) return;
    // The shown number starts at 1, the session's index at 0. Moving row 3 up means index 2 and
    // delta -1, and row index 1 is selected afterwards. A move the session refuses saves nothing.
    const std::ptrdiff_t index = n->get<std::ptrdiff_t>() - 1;
    if (!session_->move(index, delta)) return;
    save_and_refresh();
    // The moved quest stays selected at its new place.
    const int target = static_cast<int>(index + delta);
    // Selected after the refresh, which replaces the rows; the row count test also covers a table
    // emptied because the route was deleted.
    if (target >= 0 && target < table_->model()->rowCount()) table_->tree()->selectRow(target);
}

void EasyRoutePage::optimize() {
    if (session_ && !session_->route().quests.empty()) {
        const auto gd = services_.route.game_data();
        const std::optional<PersonalProfile> owner = route_owner();
        const std::vector<QuestId> order = optimized_order(session_->route(), owner ? &*owner : nullptr, *gd);
        // On a false answer nothing is saved and the table is just redrawn.
        if (session_->reorder(order)) {
            save_and_refresh();
            return;
        }
    }
    refresh_quests();
}

void EasyRoutePage::step3_next() {
    // An empty route cannot pass on to the preview. The warning colour set here lasts until
    // refresh_quests runs again.
    if (!session_ || session_->route().quests.empty()) {
        theme().style_label(*summary_, FontRole::body, color(ColorRole::warn));
        summary_->setText(qtr(translator(), "ez.need_quests"));
        return;
    }
    goto_step(4);
}

void EasyRoutePage::refill_preview() {
    // These lines tell of an earlier save or export and may not fit the route about to be shown.
    issues_->clear();
    saved_->clear();
    if (!session_) {
        preview_->setPlainText(QString());
        return;
    }
    const auto gd = services_.route.game_data();
    QStringList lines;
    for (const std::string& line :
         route_step_lines(session_->route(), *gd, services_.route.sides(gd), services_.objectives, translator()))
        lines << qstr(line);
    preview_->setPlainText(lines.join("\n"));
}

void EasyRoutePage::save_draft() {
    if (!session_) return;
    // The status is set before the save so that the stored route carries it.
    session_->set_status("DRAFT");
    // Stops when the route was deleted elsewhere, because session_ is then null and its name
    // cannot be read below.
    if (!save_session()) return;
    const std::string line = translator().tr("ez.draft_saved", {{"name", session_->route().name}});
    saved_->setText(qstr(line));
    log(line);
}

void EasyRoutePage::export_route() {
    if (!session_ || !save_session()) return;
    // The route is compiled for the profile that owns it, never the one chosen since.
    const std::optional<PersonalProfile> owner = route_owner();
    const auto gd = services_.route.game_data();
    const ValidationResult result =
        validate_route(session_->route(), owner ? &*owner : nullptr, *gd, services_.route.validation(gd));
    QStringList lines;
    // At most the first six issues are listed: nine give six, two give two. Taking the smaller
    // number keeps the end of the range inside the list.
    const std::vector<ValidationIssue> shown(
        result.issues.begin(), result.issues.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(6, result.issues.size())));
    for (const ValidationIssue& issue : shown) lines << qstr(validation_issue_line(issue, translator()));
    // Issues of a route that passed are shown in the warning colour, those of a blocked one in the
    // colour for bad.
    theme().style_label(*issues_, FontRole::small, color(result.ok ? ColorRole::warn : ColorRole::bad));
    issues_->setText(lines.join("\n"));
    // Both are needed, because the compiled result is dereferenced for the dialog below.
    if (!result.ok || !result.compiled) {
        services_.route.dialogs->showwarning(qtr(translator(), "exp.title"), qtr(translator(), "exp.blocked"), this);
        return;
    }
    session_->set_status("VALIDATED");
    save_session();
    delete export_dialog_.data();
    // show does not wait for the dialog, so its answer can come when another route is open; the id
    // test keeps the status from landing on that one.
    auto* dialog = new ExportDialog(
        this, theme(), translator(), *result.compiled, session_->route(), services_.route.addons_dir(),
        services_.route,
        [this](const RouteDraft& stored) {
            // The session goes on with the stored status, its history kept.
            if (session_ && session_->route().route_id == stored.route_id) session_->set_status(stored.status);
        },
        [this](const std::string& line) { log(line); });
    export_dialog_ = dialog;
    dialog->show();
}

void EasyRoutePage::share_route() {
    if (!session_ || !save_session()) {
        services_.route.dialogs->showinfo(qtr(translator(), "share.title"), qtr(translator(), "ez.need_profile"), this);
        return;
    }
    const std::optional<PersonalProfile> owner = route_owner();
    if (!owner) return;
    share_dialog_ = open_share_export(this, theme(), translator(), session_->route(), *owner, services_.route);
}

void EasyRoutePage::import_shared() {
    if (!profile_) {
        message1_->setText(qtr(translator(), "ez.need_profile"));
        return;
    }
    import_dialog_ = open_share_import(
        this, theme(), translator(), services_.route,
        [this](const RouteDraft& draft) {
            // The draft is copied into the action. open_route may switch to the owner's profile,
            // so it runs before refill_step2, which lists that profile's routes; the refill is
            // called by hand because the jump to step 3 passes step 2 by.
            run(FAILURE_WHERE, [this, draft] {
                open_route(draft);
                remember_route();
                refill_step2();
                goto_step(3);
            });
        },
        profile_->profile_id);
}

FailureOutlet EasyRoutePage::failure_outlet() {
    FailureOutlet outlet = Page::failure_outlet();
    // The page's failures use the dialogs service it was given, and the rest of the outlet stays
    // as the base page made it.
    outlet.dialogs = services_.route.dialogs;
    return outlet;
}

}  // namespace helmdeck
