/*
 * Shows the stored profiles as table rows and carries out the button actions on them. An action on
 * an existing profile takes the id from the selected row, reads the record from the store, changes
 * it there and calls refresh_rows, so the table is rebuilt from the stores rather than patched.
 * build has to come first, since it creates the widgets the other methods use. The import from the
 * game runs apart: import_wow opens a dialog and starts a scan, and wow_scan_done or
 * wow_scan_failed later hands the result to that dialog.
 */
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"

#include <exception>

#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/pages/profiles/profile_dialog.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// The page's failures read "My Profiles: TypeName: message" in the run log.
constexpr const char* FAILURE_WHERE = "My Profiles";

// A level that is not set becomes empty text, so a range open at one end still prints its dash:
// start 10 without an end gives "10–", and no levels at all give "–".
std::string level_text(const std::optional<int>& level) { return level ? std::to_string(*level) : std::string(); }

// Faction, race and class are looked up by keys made from the stored values, so a faction stored
// as "horde" is asked for as "faction.horde". The playstyle is put in as stored, without a
// translation.
std::string profile_desc(const PersonalProfile& p, const Translator& tr) {
    std::string desc = tr.tr("faction." + p.faction) + " • " + tr.tr("race." + p.race) + " " + tr.tr("class." + p.klass);
    desc += " • " + p.playstyle;
    return desc;
}

}  // namespace

std::vector<TableRow> profile_rows(const std::vector<PersonalProfile>& profiles, const RouteStore& routes,
                                   const Translator& tr) {
    std::vector<TableRow> rows;
    rows.reserve(profiles.size());
    for (const PersonalProfile& p : profiles) {
        std::string zones;
        // The separator goes in when the text already holds something, so zones A and B give "A,
        // B" without a leading or trailing comma.
        for (const std::string& zone : p.preferred_zones) zones += (zones.empty() ? "" : ", ") + zone;
        OrderedJson values = OrderedJson::object();
        // The id has no column in the table; selected_profile and select_profile read it back from
        // the row to find the profile.
        values["id"] = p.profile_id;
        values["name"] = p.name;
        values["desc"] = profile_desc(p, tr);
        values["levels"] = level_text(p.level_start) + "–" + level_text(p.level_end);
        values["zone"] = zones.empty() ? std::string("—") : zones;
        values["routes"] =
            tr.tr_count("profile.routes", static_cast<long long>(routes.count_for_profile(p.profile_id)));
        rows.emplace_back(std::move(values));
    }
    return rows;
}

// settings, save_settings, profiles and routes are used without a test, so they have to be filled
// in before the page is used. zone_names, open_share_import and import.start_scan may stay empty,
// and the code checks them first.
ProfilesPage::ProfilesPage(QWidget* parent, PageHost& app, ProfilesServices services)
    : Page(parent, app), services_(std::move(services)) {}

// The import dialog belongs to the window, not to the page: it goes with the page.
ProfilesPage::~ProfilesPage() { delete import_dialog_.data(); }

QString ProfilesPage::title() const { return qtr(translator(), "profile.title"); }

void ProfilesPage::build() {
    const Translator& tr = translator();
    const QFont button_font = theme().qfont(FontRole::nav);
    // The helper captures build's locals by reference, but the click handler it makes keeps just
    // this and its own copy of the action, because it runs after build has returned. The action
    // goes through run, so its failures are reported under FAILURE_WHERE.
    auto button = [&](QWidget* parent, const char* key, std::function<void()> action, int width, int height) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(
            parent, theme(), caption, [this, action = std::move(action)] { run(FAILURE_WHERE, action); },
            caption_fit_width(button_font, caption, width), height);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);

    auto* top = new QHBoxLayout();
    auto* heading = new QLabel(qtr(tr, "profile.title"), this);
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    top->addWidget(heading);
    top->addStretch(1);
    import_wow_ = button(this, "imp.button", [this] { import_wow(); }, 230, 44);
    new_ = button(this, "profile.new", [this] { create_profile(); }, 230, 44);
    top->addWidget(import_wow_);
    top->addSpacing(10);
    top->addWidget(new_);
    outer->addLayout(top);
    import_wow_->set_enabled(static_cast<bool>(services_.import.start_scan));

    auto* panel = new SectionPanel(this, theme());
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    table_ = new DataTable(panel->body(), {{"name", tr.tr("profile.col.name"), 240},
                                           {"desc", "", 360},
                                           {"levels", tr.tr("profile.col.levels"), 90},
                                           {"zone", tr.tr("profile.col.zone"), 160},
                                           {"routes", tr.tr("profile.col.routes"), 80}});
    connect(table_->tree(), &QTableView::doubleClicked, this,
            [this] { run(FAILURE_WHERE, [this] { edit_profile(); }); });
    column->addWidget(table_, 1);

    // The actions wrap onto a second row where the window is too narrow for one.
    auto* action_bar = new QWidget(panel->body());
    auto* actions = new FlowLayout(action_bar, 10);
    actions->setContentsMargins(0, 0, 0, 0);
    edit_ = button(action_bar, "profile.edit", [this] { edit_profile(); }, 130, 36);
    duplicate_ = button(action_bar, "profile.duplicate", [this] { duplicate_profile(); }, 130, 36);
    rename_ = button(action_bar, "profile.rename", [this] { edit_profile(true); }, 130, 36);
    share_import_ = button(action_bar, "share.import", [this] { import_shared(); }, 190, 36);
    delete_ = button(action_bar, "profile.delete", [this] { delete_profile(); }, 130, 36);
    for (ThemedButton* b : {edit_, duplicate_, rename_, share_import_, delete_}) actions->addWidget(b);
    column->addWidget(action_bar);
    share_import_->set_enabled(static_cast<bool>(services_.open_share_import));

    empty_ = new QLabel(qtr(tr, "profile.empty"), panel->body());
    theme().style_label(*empty_, FontRole::body, color(ColorRole::text_dim));
    empty_->setWordWrap(true);
    empty_->setMaximumWidth(700);
    column->addWidget(empty_);
}

void ProfilesPage::on_show() { run(FAILURE_WHERE, [this] { refresh_rows(); }); }

// The list is read once and serves both the rows and the hint for an empty table, so the two
// cannot disagree.
void ProfilesPage::refresh_rows() {
    const std::vector<PersonalProfile> profiles = services_.profiles().list();
    table_->set_rows(profile_rows(profiles, services_.routes(), translator()));
    empty_->setVisible(profiles.empty());
}

// The row supplies just the id and the record is read from the store again, so an action starts
// from the stored data and not from the text shown in the table. Without a selected row the result
// is empty, which edit, duplicate and delete take as nothing to do.
std::optional<PersonalProfile> ProfilesPage::selected_profile() const {
    const TableRow* row = table_->selected_row();
    if (!row) return std::nullopt;
    const std::string id = table_cell_text(*row, "id");
    return services_.profiles().get(id);
}

bool ProfilesPage::select_profile(const std::string& profile_id) {
    // Only rows already put into the view can be selected.
    for (int i = 0; i < table_->model()->rowCount(); ++i) {
        const TableRow* row = table_->model()->row_at(i);
        if (!row || table_cell_text(*row, "id") != profile_id) continue;
        table_->tree()->selectRow(i);
        return true;
    }
    return false;
}

// An empty profile opens the dialog for a new one. The dialog lives on the stack, so its result
// has to be taken after the host's run_dialog has returned and before this method ends.
std::optional<PersonalProfile> ProfilesPage::run_dialog(const std::optional<PersonalProfile>& profile,
                                                        const QString& title_override) {
    const std::vector<std::string> zones =
        profile_zone_choices(services_.zone_names ? services_.zone_names() : std::vector<std::string>{});
    ProfileDialog dialog(this, theme(), translator(), profile, zones);
    if (!title_override.isEmpty()) dialog.setWindowTitle(title_override);
    app().dialogs().run_dialog(dialog);
    return dialog.result();
}

void ProfilesPage::create_profile() {
    const std::optional<PersonalProfile> result = run_dialog(std::nullopt);
    if (!result) return;
    // The stored record returned by upsert is used from here on, not the dialog's result, because
    // its id goes into the settings as the active profile.
    const PersonalProfile stored = services_.profiles().upsert(*result);
    services_.settings->set(setting::active_profile_id, stored.profile_id);
    services_.save_settings();
    log(translator().tr("profile.saved", {{"name", stored.name}}));
    refresh_rows();
}

void ProfilesPage::edit_profile(bool rename) {
    const std::optional<PersonalProfile> profile = selected_profile();
    if (!profile) return;
    const std::optional<PersonalProfile> result =
        run_dialog(profile, rename ? qtr(translator(), "profile.rename") : QString());
    if (!result) return;
    services_.profiles().upsert(*result);
    refresh_rows();
}

void ProfilesPage::duplicate_profile() {
    const std::optional<PersonalProfile> profile = selected_profile();
    if (!profile) return;
    services_.profiles().duplicate(profile->profile_id);
    refresh_rows();
}

void ProfilesPage::delete_profile() {
    const std::optional<PersonalProfile> profile = selected_profile();
    if (!profile) return;
    const Translator& tr = translator();
    const auto n = static_cast<long long>(services_.routes().count_for_profile(profile->profile_id));
    if (!app().dialogs().askyesno(qtr(tr, "profile.delete"),
                                  qtr(tr, "profile.confirm_delete", {{"name", profile->name}, {"n", n}}), this))
        return;
    // The routes go first: a profile is never left deleted with routes pointing at it.
    services_.routes().delete_for_profile(profile->profile_id);
    services_.profiles().remove(profile->profile_id);
    // The settings must not keep naming a profile that has gone, so the active id is cleared when
    // it is the deleted one. Deleting another profile leaves the settings untouched and unsaved.
    if (services_.settings->get(setting::active_profile_id) == profile->profile_id) {
        services_.settings->set(setting::active_profile_id, std::nullopt);
        services_.save_settings();
    }
    refresh_rows();
}

void ProfilesPage::import_shared() {
    if (!services_.open_share_import) return;
    std::optional<std::string> preferred;
    if (const std::optional<PersonalProfile> profile = selected_profile()) preferred = profile->profile_id;
    services_.open_share_import(this, preferred, [this] { run(FAILURE_WHERE, [this] { refresh_rows(); }); });
}

void ProfilesPage::import_wow() {
    if (!services_.import.start_scan) return;
    // One import dialog is kept at a time: a visible one is brought to the front, and its scan is
    // not started again.
    if (import_dialog_ && import_dialog_->isVisible()) {
        import_dialog_->raise();
        import_dialog_->activateWindow();
        return;
    }
    // A dialog that was closed may still exist hidden, so it is deleted before its successor is
    // made. The QPointer is empty if the dialog has already been destroyed, and deleting null does
    // nothing.
    delete import_dialog_.data();
    import_dialog_ = new ImportFromWowDialog(this, theme(), translator(), services_.import,
                                             [this] { run(FAILURE_WHERE, [this] { refresh_rows(); }); });
    // Shown before the scan starts, because wow_scan_done and wow_scan_failed pass their result on
    // only to a visible dialog.
    import_dialog_->show();
    import_dialog_->start_scan();
}

void ProfilesPage::wow_scan_done(std::vector<CharacterReading> readings) {
    if (import_dialog_ && import_dialog_->isVisible()) import_dialog_->show_scan(std::move(readings));
}

void ProfilesPage::wow_scan_failed(const std::string& error) {
    if (import_dialog_ && import_dialog_->isVisible()) import_dialog_->show_scan_error(error);
}

}  // namespace helmdeck
