/*
 * Lists the characters found by a scan, previews the selected one and imports it into a new,
 * updated or linked profile, or with no profile at all. start_scan() asks for a scan; its result
 * comes in through show_scan(), which fills readings_, and the table rows refer to that vector by
 * position. A change of row runs selection_changed(), a change of action runs refresh_action(),
 * and both keep the widgets in step. import_selected() settles the profile first, then records and
 * saves the import, seeds a route if wanted, closes the window and shows the summary.
 */
#include "helmdeck/gui/pages/profiles/import_wow_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/profiles/profile_dialog.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_session.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

namespace {

// The dialog's failures read "Import From WoW: TypeName: message" in the run log.
constexpr const char* FAILURE_WHERE = "Import From WoW";

const std::string DASH = "—";
// The question's second paragraph, a fixed text of the program.
const std::string EXISTS_CHOICE = "Update the existing profile, create a separate one, or cancel?";

// An empty string counts as missing too, so a blank realm shows the placeholder instead of a gap.
std::string or_text(const std::optional<std::string>& value, const std::string& missing) {
    return value && !value->empty() ? *value : missing;
}

// Unlike or_text(), this has no empty value: 0 is printed as "0", and the placeholder stands for
// an absent number alone.
std::string or_number(const std::optional<std::int64_t>& value, const std::string& missing) {
    return value ? std::to_string(*value) : missing;
}

// The pointer leads into the reading itself, so it is valid only while that reading exists and
// stays in place.
const CharacterSnapshot* snapshot_of(const CharacterReading& reading) {
    return reading.snapshot ? &*reading.snapshot : nullptr;
}

// Falls back step by step: the name in the snapshot, the snapshot's folder, the source's folder,
// then "?". A file that could not be read therefore still gets a recognisable row.
std::string display_name(const CharacterReading& reading) {
    if (const CharacterSnapshot* snap = snapshot_of(reading)) {
        if (snap->name && !snap->name->empty()) return *snap->name;
        if (!snap->char_dir.empty()) return snap->char_dir;
    }
    return reading.source.char_dir.empty() ? std::string("?") : reading.source.char_dir;
}

// "2026-12-21 16:50" in local time; the dash for a time no date holds.
std::string local_minute(double epoch_seconds) {
    const auto t = stamps::from_epoch_seconds(epoch_seconds);
    if (!t) return DASH;
    // Sixteen characters of the ISO form reach to the minute, and index 10 is the "T" between date
    // and time, which becomes a space.
    std::string text = stamps::iso_local(*t).substr(0, 16);
    if (text.size() > 10) text[10] = ' ';
    return text;
}

// A missing level leaves its side of the dash empty: a start of 12 without an end reads "12–".
std::string link_label(const PersonalProfile& p) {
    auto level = [](const std::optional<int>& l) { return l ? std::to_string(*l) : std::string(); };
    return p.name + " — " + p.race + " " + p.klass + " " + level(p.level_start) + "–" + level(p.level_end);
}

}  // namespace

// Hours and days are cut down, not rounded. An age of 5400 s gives 1 hour, 172799 s gives 47
// hours, and 172800 s is the first value shown in days, as 2.
std::string data_age_text(std::optional<double> epoch_seconds, stamps::TimePoint now, const Translator& tr) {
    if (!epoch_seconds) return DASH;
    const double now_s = std::chrono::duration<double>(now.time_since_epoch()).count();
    // A file time ahead of the clock counts as age zero and reads as current, instead of giving a
    // negative number of hours.
    const double dt = std::max(0.0, now_s - *epoch_seconds);
    if (dt < 3600) return tr.tr("imp.mtime_now");
    if (dt < 172800) return tr.tr("imp.mtime_hours", {{"h", static_cast<long long>(dt / 3600)}});
    // An age too large for a 64-bit integer gives no value here and ends as the dash. The cast for
    // hours needs no such check, since its result is at most 47.
    const auto days = int64_from_real(dt / 86400, RealFraction::truncated);
    if (!days) return DASH;
    return tr.tr("imp.mtime_days", {{"d", static_cast<long long>(*days)}});
}

// The save time in the snapshot wins over file times. Of those, the scan's is used when there is a
// scan, otherwise the source's; zero or less means unknown and gives no value.
std::optional<double> snapshot_time(const CharacterReading& reading) {
    const CharacterSnapshot* snap = snapshot_of(reading);
    if (snap && snap->saved_at) return static_cast<double>(*snap->saved_at);
    const double mtime = snap && snap->scan ? snap->scan->mtime : reading.source.mtime;
    if (mtime > 0) return mtime;
    return std::nullopt;
}

// Makes one row per reading in the same order, including readings without a snapshot. Those get
// "?" and dashes, so the user can still select them and read their error.
std::vector<TableRow> import_rows(const std::vector<CharacterReading>& readings, stamps::TimePoint now,
                                  const Translator& tr) {
    std::vector<TableRow> rows;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const CharacterReading& reading = readings[i];
        const CharacterSnapshot* snap = snapshot_of(reading);
        OrderedJson values = OrderedJson::object();
        // The position is kept twice: as the "id" cell, which select_row() compares as text, and
        // in row.data, which selected_reading() uses. Both index the vector passed in, so rows and
        // readings must be replaced together.
        values["id"] = static_cast<long long>(i);
        values["name"] = display_name(reading);
        values["realm"] = snap ? or_text(snap->realm, "?") : std::string("?");
        // Joins the parts that are present with single spaces, so a missing race leaves no double
        // space between faction and class.
        std::string desc;
        if (snap)
            for (const auto* part : {&snap->faction, &snap->race, &snap->klass})
                if (*part && !(*part)->empty()) desc += (desc.empty() ? "" : " ") + **part;
        values["desc"] = desc.empty() ? DASH : desc;
        values["level"] = snap ? or_number(snap->level, DASH) : DASH;
        values["age"] = snap ? data_age_text(snapshot_time(reading), now, tr) : DASH;
        values["hist"] = snap && !snap->completeness.empty() ? snap->completeness : std::string("?");
        TableRow row(std::move(values));
        // The stored type must stay std::size_t: selected_reading() casts to exactly that type,
        // and std::any_cast gives null for any other integer type.
        row.data = i;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string import_preview_text(const CharacterSnapshot& snap, const Translator& tr) {
    std::vector<std::string> lines;
    lines.push_back(or_text(snap.name, "?") + "  —  " + or_text(snap.realm, "?"));
    // The experience line needs both numbers and a maximum other than 0. Otherwise the level
    // stands alone, and if that is absent too, the line is left out.
    if (snap.xp && snap.xp_max && *snap.xp_max != 0)
        lines.push_back(tr.tr("imp.level_xp", {{"level", or_number(snap.level, "?")}, {"xp", *snap.xp}, {"xpmax", *snap.xp_max}}));
    else if (snap.level)
        lines.push_back(tr.tr("imp.level_only", {{"level", *snap.level}}));
    // The completed count is shown even when it is 0, while the active and ready counts below
    // appear only when there are such quests.
    lines.push_back(tr.tr("imp.done_n", {{"n", static_cast<long long>(snap.completed_quest_ids.size())}}));
    if (!snap.active_quest_ids.empty())
        lines.push_back(tr.tr("imp.active_n", {{"n", static_cast<long long>(snap.active_quest_ids.size())}}));
    if (!snap.ready_quest_ids.empty())
        lines.push_back(tr.tr("imp.ready_n", {{"n", static_cast<long long>(snap.ready_quest_ids.size())}}));
    if (snap.guid && !snap.guid->empty()) lines.push_back("GUID " + *snap.guid);
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Returns an empty text when nothing applies: a completeness outside the three values adds no
// paragraph, and neither does an identity other than "partial". The snapshot's own errors follow
// as they are, without translation.
std::string import_warning_text(const CharacterSnapshot& snap, const Translator& tr) {
    std::vector<std::string> paragraphs;
    if (snap.completeness == "PARTIAL") paragraphs.push_back(tr.tr("imp.partial_warn"));
    else if (snap.completeness == "FULL") paragraphs.push_back(tr.tr("imp.full_ok"));
    else if (snap.completeness == "IDENTITY_ONLY") paragraphs.push_back(tr.tr("imp.identity_only"));
    if (snap.identity == "partial") paragraphs.push_back(tr.tr("imp.identity_partial"));
    for (const std::string& error : snap.errors) paragraphs.push_back(error);
    std::string text;
    for (const std::string& p : paragraphs) text += (text.empty() ? "" : "\n\n") + p;
    return text;
}

// Both refusals return before routes().create() is reached, so a profile without usable quests
// gets no empty route. The reason is a translation key, not a text; show_summary() translates it.
ContinuationRoute seed_continuation_route(const ImportServices& services, const std::string& profile_id) {
    ContinuationRoute result;
    const std::optional<PersonalProfile> profile = services.profiles().get(profile_id);
    if (!profile) {
        result.reason = "imp.route.no_profile";
        return result;
    }
    // import_selected() calls this after apply_import(), so the lookup runs against the imports as
    // just updated. Without progress the recommendation still runs, with a null pointer.
    const std::optional<LinkedProgress> progress = services.progress_for(profile_id);
    const std::vector<RecommendationRow> rows = services.recommend(*profile, progress ? &*progress : nullptr);
    const std::vector<QuestId> seed = continuation_seed(rows);
    if (seed.empty()) {
        // Separates the cases of an empty seed. No progress gives "no_progress"; progress with 3
        // rows active in the game gives "all_blocked" and live = 3; progress with no such row
        // gives "no_active".
        result.live = static_cast<std::size_t>(
            std::count_if(rows.begin(), rows.end(), [](const RecommendationRow& r) { return r.wow_active; }));
        result.reason = !progress ? "imp.route.no_progress"
                        : result.live > 0 ? "imp.route.all_blocked"
                                          : "imp.route.no_active";
        return result;
    }
    // Missing levels become 1 and 60, and the upper end is raised to the lower one if needed: a
    // start of 45 with an end of 40 gives the range 45–45.
    const int lo = profile->level_start.value_or(1);
    const int hi = std::max(lo, profile->level_end.value_or(60));
    const std::string name =
        profile->name + " — continue " + std::to_string(lo) + "–" + std::to_string(hi);
    RouteSession session(services.routes().create(profile_id, name, lo, hi));
    session.add(seed);
    // The result copies what it needs out of this reference while the session still exists.
    const RouteDraft& saved = session.save(services.routes());
    result.created = true;
    result.route_id = saved.route_id;
    result.name = saved.name;
    result.quests = saved.quests.size();
    return result;
}

// ---- the dialog ----

ImportFromWowDialog::ImportFromWowDialog(QWidget* parent, Theme& theme, const Translator& tr,
                                         ImportServices services, std::function<void()> refresh_rows)
    : QDialog(parent ? parent->window() : nullptr, Qt::Window), theme_(theme), tr_(tr),
      services_(std::move(services)), refresh_rows_(std::move(refresh_rows)) {
    setWindowTitle(qtr(tr, "imp.title"));
    resize(1020, 640);
    setMinimumSize(820, 560);
    const QFont button_font = theme.qfont(FontRole::nav);
    // The click handler holds `this` and its own copy of the action because it outlives this
    // constructor, while the helper's references do not. Running through run_action() sends a
    // handler's failure to this dialog's outlet.
    auto button = [&](QWidget* in, const char* key, std::function<void()> action, int width, int height) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(
            in, theme, caption,
            [this, action = std::move(action)] { run_action(failure_outlet(), FAILURE_WHERE, action); },
            caption_fit_width(button_font, caption, width), height);
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);

    auto* top = new QHBoxLayout();
    auto* folder_label = new QLabel(qtr(tr, "imp.folder"), this);
    theme.style_label(*folder_label, FontRole::body, color(ColorRole::text_dim));
    top->addWidget(folder_label);
    folder_ = new QComboBox(this);
    folder_->setEditable(true);
    // Without this, pressing Enter in the editable box would add the typed text as an entry; the
    // list is filled by fill_folders() alone.
    folder_->setInsertPolicy(QComboBox::NoInsert);
    folder_->setMinimumWidth(text_columns_width(folder_->font(), 52));
    top->addWidget(folder_, 1);
    browse_ = button(this, "imp.browse", [this] { browse(); }, 130, 32);
    top->addWidget(browse_);
    outer->addLayout(top);

    auto* panels = new QHBoxLayout();
    panels->setSpacing(10);
    outer->addLayout(panels, 1);

    auto* left = new SectionPanel(this, theme);
    panels->addWidget(left, 3);
    auto* left_column = new QVBoxLayout(left->body());
    left_column->setContentsMargins(0, 0, 0, 0);
    // The column keys must match the names import_rows() writes; its "id" value has no column and
    // stays hidden. The callback ignores the row it is given, since selection_changed() asks the
    // table itself.
    table_ = new DataTable(
        left->body(),
        {{"name", tr.tr("imp.col.name"), 130},
         {"realm", tr.tr("imp.col.realm"), 120},
         {"desc", tr.tr("imp.col.class"), 130},
         {"level", tr.tr("imp.col.level"), 44},
         {"age", tr.tr("imp.col.fresh"), 70},
         {"hist", tr.tr("imp.col.completeness"), 78}},
        [this](const TableRow*) { run_action(failure_outlet(), FAILURE_WHERE, [this] { selection_changed(); }); });
    left_column->addWidget(table_, 1);
    note_ = new QLabel(qtr(tr, "imp.scanning"), left->body());
    theme.style_label(*note_, FontRole::small, color(ColorRole::text_dim));
    note_->setWordWrap(true);
    left_column->addWidget(note_);

    auto* right = new SectionPanel(this, theme);
    panels->addWidget(right, 2);
    auto* column = new QVBoxLayout(right->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(qtr(tr, "imp.preview"), right->body());
    theme.style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);
    preview_ = new QLabel(qstr(DASH), right->body());
    theme.style_label(*preview_, FontRole::body, color(ColorRole::text));
    warning_ = new QLabel(right->body());
    theme.style_label(*warning_, FontRole::small, color(ColorRole::warn));
    for (QLabel* label : {preview_, warning_}) {
        label->setWordWrap(true);
        // Names and error messages come from outside the program. Qt's default guesses the format
        // from the text, so one that looks like HTML would be rendered instead of shown literally.
        label->setTextFormat(Qt::PlainText);
        label->setMaximumWidth(330);
        column->addWidget(label);
    }
    column->addStretch(1);
    auto* action_label = new QLabel(qtr(tr, "imp.action"), right->body());
    theme.style_label(*action_label, FontRole::body, color(ColorRole::gold));
    column->addWidget(action_label);
    actions_ = new QButtonGroup(this);
    create_ = new QRadioButton(qtr(tr, "imp.act_create"), right->body());
    link_radio_ = new QRadioButton(qtr(tr, "imp.act_link"), right->body());
    none_ = new QRadioButton(qtr(tr, "imp.act_none"), right->body());
    int id = 0;
    for (QRadioButton* radio : {create_, link_radio_, none_}) {
        actions_->addButton(radio, id++);
        column->addWidget(radio);
    }
    // Checked before the signal is connected: the handler runs refresh_action(), which uses link_
    // and seed_, and those are created further down.
    create_->setChecked(true);
    // Switching buttons emits this signal twice, once for the button going off and once for the
    // one going on. The test lets a single refresh through.
    connect(actions_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on) run_action(failure_outlet(), FAILURE_WHERE, [this] { refresh_action(); });
    });
    auto indented = [&](QWidget* widget) {
        auto* row = new QHBoxLayout();
        row->addSpacing(22);
        row->addWidget(widget, 1);
        column->addLayout(row);
    };
    link_ = new QComboBox(right->body());
    link_->setMinimumWidth(text_columns_width(link_->font(), 34));
    indented(link_);
    seed_ = new QCheckBox(qtr(tr, "imp.seed_route"), right->body());
    seed_->setChecked(true);
    indented(seed_);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    confirm_ = button(this, "imp.confirm", [this] { import_selected(); }, 180, 42);
    cancel_ = button(this, "imp.cancel", [this] { close(); }, 120, 42);
    bottom->addWidget(confirm_);
    bottom->addWidget(cancel_);
    outer->addLayout(bottom);
    // Stays disabled until show_scan() brings at least one reading.
    confirm_->set_enabled(false);
    // Called by hand now that link_ and seed_ exist, because the default choice was checked before
    // its signal was connected.
    refresh_action();
}

QRadioButton* ImportFromWowDialog::action_button(Action action) const {
    switch (action) {
        case Action::create: return create_;
        case Action::link: return link_radio_;
        case Action::none: return none_;
    }
    return create_;
}

// Create is the answer when neither of the other two is checked, so no separate state for "nothing
// chosen" is needed.
ImportFromWowDialog::Action ImportFromWowDialog::action() const {
    if (link_radio_->isChecked()) return Action::link;
    if (none_->isChecked()) return Action::none;
    return Action::create;
}

// Checking a button clears the others through the group and runs refresh_action() by the signal.
// If it is already checked, no signal comes, so callers that need a refresh ask for it themselves.
void ImportFromWowDialog::set_action(Action action) { action_button(action)->setChecked(true); }

// The folder from the settings comes first, so it becomes the default, followed by the client
// folders. Duplicates are dropped by comparing the text, so two spellings of one folder both
// remain.
void ImportFromWowDialog::fill_folders() {
    std::vector<std::string> choices;
    std::set<std::string> seen;
    auto add = [&](const std::string& folder) {
        if (!folder.empty() && seen.insert(folder).second) choices.push_back(folder);
    };
    if (services_.settings)
        if (auto dir = services_.settings->get(setting::wow_dir)) add(*dir);
    if (services_.client_folders) {
        try {
            for (const auto& folder : services_.client_folders()) add(folder.string());
        } catch (const std::exception&) {
            // No client folders can be found: the setting alone is offered.
        }
    }
    // Must be read before the list is rebuilt: clearing the box and adding its first entry both
    // change the edit field.
    const QString typed = folder_->currentText();
    folder_->clear();
    for (const std::string& choice : choices) folder_->addItem(qstr(choice));
    // What the user typed is put back unchanged; the first choice is used only when the field was
    // blank.
    folder_->setEditText(typed.trimmed().isEmpty() && !choices.empty() ? qstr(choices.front()) : typed);
}

void ImportFromWowDialog::start_scan() {
    fill_folders();
    const std::string folder = ustr(folder_->currentText().trimmed());
    // A blank field is passed as "no folder", which the scan can tell apart from a path.
    std::optional<std::filesystem::path> chosen;
    if (!folder.empty()) chosen = std::filesystem::path(folder);
    // A refusal means no result will come: the note says the scan is still to do.
    if (!services_.start_scan || !services_.start_scan(chosen)) note_->setText(qtr(tr_, "imp.scanning"));
}

void ImportFromWowDialog::browse() {
    if (!services_.pick_folder) return;
    const std::optional<QString> chosen = services_.pick_folder(this, qtr(tr_, "imp.folder"));
    if (!chosen) return;
    // Set before start_scan(), which refills the list but keeps text that is not blank. The picked
    // folder is therefore the one scanned, even if it is not among the choices.
    folder_->setEditText(*chosen);
    start_scan();
}

void ImportFromWowDialog::show_scan(std::vector<CharacterReading> readings) {
    // Replaced before the table, because the new rows hold positions in this vector and a
    // selection callback during set_rows() looks them up here.
    readings_ = std::move(readings);
    table_->set_rows(import_rows(readings_, services_.now(), tr_));
    note_->setText(readings_.empty() ? qtr(tr_, "imp.none") : QString());
    // Depends on the list and not on the selection; import_selected() simply returns when no row
    // is selected.
    confirm_->set_enabled(!readings_.empty());
    // Called directly so that the preview stops describing a character of the former scan, whether
    // or not the table reports a change of selection.
    selection_changed();
}

// Touches only the note: the rows and readings of an earlier scan stay in place and can still be
// imported.
void ImportFromWowDialog::show_scan_error(const std::string& error) { note_->setText(qstr(error)); }

// `position` is an index into readings_, not a table row, so the rows are searched by their id.
// This works in whatever order the table holds them; false means no row has that id.
bool ImportFromWowDialog::select_row(std::size_t position) {
    for (int i = 0; i < table_->model()->rowCount(); ++i) {
        const TableRow* row = table_->model()->row_at(i);
        if (!row || table_cell_text(*row, "id") != std::to_string(position)) continue;
        table_->tree()->selectRow(i);
        return true;
    }
    return false;
}

// Null when no row is selected, when the row holds no index, or when the index is past the end.
// The pointer leads into readings_ and dies with the next show_scan().
const CharacterReading* ImportFromWowDialog::selected_reading() const {
    const TableRow* row = table_->selected_row();
    if (!row) return nullptr;
    const auto* index = std::any_cast<std::size_t>(&row->data);
    return index && *index < readings_.size() ? &readings_[*index] : nullptr;
}

void ImportFromWowDialog::selection_changed() {
    const CharacterReading* reading = selected_reading();
    const CharacterSnapshot* snap = reading ? snapshot_of(*reading) : nullptr;
    if (!snap) {
        // A character file that could not be read shows its failure as the warning.
        preview_->setText(qstr(reading ? display_name(*reading) : DASH));
        warning_->setText(reading ? qstr(reading->error) : QString());
        refresh_action();
        return;
    }
    preview_->setText(qstr(import_preview_text(*snap, tr_)));
    warning_->setText(qstr(import_warning_text(*snap, tr_)));
    // create_profile() refuses a snapshot without a full identity, so the choice moves to linking.
    // A later row with a full identity does not move it back.
    if (snap->identity != "full") set_action(Action::link);
    refresh_action();
}

void ImportFromWowDialog::refresh_action() {
    const Action chosen = action();
    // Each entry keeps its profile id: the choice survives profiles made or
    // deleted behind the dialog, and the import links the profile picked.
    const QVariant previous = link_->currentData();
    link_->clear();
    if (services_.profiles)
        for (const PersonalProfile& p : services_.profiles().list())
            link_->addItem(qstr(link_label(p)), qstr(p.profile_id));
    // A deleted profile is not found and gives -1. Then the first profile is preselected when
    // linking, and no entry otherwise, so the box does not suggest a choice that plays no part.
    const int kept = previous.isValid() ? link_->findData(previous) : -1;
    if (kept >= 0) link_->setCurrentIndex(kept);
    else link_->setCurrentIndex(chosen == Action::link && link_->count() > 0 ? 0 : -1);
    link_->setEnabled(chosen == Action::link);
    // Only greys the box out and leaves its tick alone. import_selected() reads the tick, so
    // importing without a profile while it is set reports that no route was made for lack of a
    // profile.
    seed_->setEnabled(chosen != Action::none);
}

// Gives no value after telling the user why, either because the identity is incomplete or because
// the profile rules refuse it; nothing is stored in both cases. `make_active` also writes the new
// profile to the settings as the active one.
std::optional<PersonalProfile> ImportFromWowDialog::create_profile(const CharacterSnapshot& snap, bool make_active) {
    const QString title = qtr(tr_, "imp.title");
    if (snap.identity != "full" || !snap.race || !snap.klass) {
        services_.dialogs->showinfo(title, qtr(tr_, "imp.no_ident"), this);
        return std::nullopt;
    }
    ProfileOptions options;
    options.playstyle = "SOLO";
    // Clamped while still 64 bits wide, so a huge number cannot wrap in the cast to int. A level
    // of 0 or none gives 1, and 75 gives 60.
    const int level = static_cast<int>(std::clamp<std::int64_t>(snap.level.value_or(1), 1, 60));
    PersonalProfile profile =
        make_profile(or_text(snap.name, "Character"), *snap.race, *snap.klass, level, 60, options);
    const std::vector<std::string> problems = validate_profile(profile);
    if (!problems.empty()) {
        services_.dialogs->showinfo(title, qtr(tr_, "imp.no_ident") + "\n" + qstr(profile_problems_text(problems, tr_)),
                                    this);
        return std::nullopt;
    }
    // The stored copy is used from here on, so the id put in the settings and returned to the
    // caller is the one the store holds.
    PersonalProfile stored = services_.profiles().upsert(profile);
    if (make_active) {
        services_.settings->set(setting::active_profile_id, stored.profile_id);
        services_.save_settings();
    }
    return stored;
}

std::optional<PersonalProfile> ImportFromWowDialog::update_profile(const PersonalProfile& linked,
                                                                   const CharacterSnapshot& snap) {
    // Works on a copy, so a refused update leaves the linked profile as it was. Values the
    // snapshot does not have keep what the profile says.
    PersonalProfile updated = linked;
    if (snap.name && !snap.name->empty()) updated.name = *snap.name;
    if (snap.race) updated.race = *snap.race;
    if (snap.klass) updated.klass = *snap.klass;
    if (snap.faction) updated.faction = *snap.faction;
    if (snap.level) {
        const int level = static_cast<int>(std::clamp<std::int64_t>(*snap.level, 1, 60));
        updated.level_start = level;
        // The target level is kept unless the character has passed it: a target of 40 with level
        // 45 becomes 45, a target of 50 with level 30 stays 50, and a missing target becomes 60.
        updated.level_end = std::max(linked.level_end.value_or(60), level);
    }
    // A pair the profile rules refuse is reported as on the create path.
    const std::vector<std::string> problems = validate_profile(updated);
    if (!problems.empty()) {
        services_.dialogs->showinfo(qtr(tr_, "imp.title"),
                                    qtr(tr_, "imp.no_ident") + "\n" + qstr(profile_problems_text(problems, tr_)), this);
        return std::nullopt;
    }
    return services_.profiles().upsert(updated);
}

// The questions and refusals come before apply_import(), so cancelling at any of them changes
// neither the imports nor a profile.
void ImportFromWowDialog::import_selected() {
    const CharacterReading* reading = selected_reading();
    if (!reading) return;
    if (!reading->snapshot) {
        // A character file that could not be read has nothing to import.
        services_.dialogs->showinfo(qtr(tr_, "imp.title"), qstr(reading->error), this);
        return;
    }
    // A copy, because dialogs and callbacks run further down, and a show_scan() in the meantime
    // would destroy the reading it comes from.
    const CharacterSnapshot snap = *reading->snapshot;
    CharacterImports& store = services_.imports();
    const std::string key = snapshot_key(snap);
    // Also stays empty when the import entry names a profile that no longer exists; the create
    // path then makes a new one without asking.
    std::optional<PersonalProfile> linked;
    if (const CharacterImportEntry* entry = store.find(key); entry && entry->linked_profile_id)
        linked = services_.profiles().get(*entry->linked_profile_id);

    std::optional<PersonalProfile> profile;
    std::string outcome;
    switch (action()) {
        case Action::create:
            if (linked) {
                const std::string text = tr_.tr("imp.exists_ask", {{"name", or_text(snap.name, "?")},
                                                                   {"realm", or_text(snap.realm, "?")}}) +
                                         " \"" + linked->name + "\".\n\n" + EXISTS_CHOICE;
                const Answer answer = services_.dialogs->ask(
                    this, qtr(tr_, "imp.exists_title"), qstr(text), "question",
                    {{"update", qtr(tr_, "imp.act_update")}, {"separate", qtr(tr_, "imp.act_separate")}, {"cancel"}},
                    std::string("update"), 430);
                // Whatever is neither "update" nor "separate" counts as cancel and leaves the
                // dialog open.
                if (answer == "update") {
                    profile = update_profile(*linked, snap);
                    outcome = "updated";
                } else if (answer == "separate") {
                    // The active profile is left alone here: the user asked for an additional one,
                    // and can still switch to it from the summary.
                    profile = create_profile(snap, false);
                    outcome = "created";
                } else {
                    return;
                }
            } else {
                profile = create_profile(snap, true);
                outcome = "created";
            }
            // create_profile() or update_profile() has already told the user why; the dialog stays
            // open so that another action can be chosen.
            if (!profile) return;
            break;
        case Action::link: {
            const QVariant id = link_->currentData();
            // Goes by the id stored with the entry, since the profile's place in the list may have
            // changed after the box was filled.
            if (id.isValid()) profile = services_.profiles().get(ustr(id.toString()));
            if (!profile) {
                // The chosen profile was deleted behind the dialog: the list is read again.
                refresh_action();
                return;
            }
            outcome = "linked";
            break;
        }
        case Action::none:
            outcome = "none";
            break;
    }

    // The profile has to be stored by now, because its id goes into the import. With "none" the
    // import is recorded without a profile id.
    apply_import(store, snap, profile ? std::optional<std::string>(profile->profile_id) : std::nullopt);
    // Saved before the route is seeded, so an exception there does not lose the import.
    services_.save_imports();

    std::optional<ContinuationRoute> route;
    if (seed_->isChecked()) {
        if (profile) {
            route = seed_continuation_route(services_, profile->profile_id);
        } else {
            route = ContinuationRoute{};
            route->reason = "imp.route.no_profile";
        }
    }
    services_.log(tr_.tr("imp.done", {{"name", or_text(snap.name, "?")},
                                      {"realm", or_text(snap.realm, "?")},
                                      {"n", static_cast<long long>(snap.completed_quest_ids.size())}}));
    // Closed before the summary, which is shown over the parent instead. The dialog object must
    // outlive close(), because its members are used on the lines after it.
    close();
    if (refresh_rows_) refresh_rows_();
    show_summary(snap, profile, outcome, route);
}

void ImportFromWowDialog::show_summary(const CharacterSnapshot& snap, const std::optional<PersonalProfile>& profile,
                                       const std::string& outcome, const std::optional<ContinuationRoute>& route) {
    std::vector<std::string> lines;
    lines.push_back(tr_.tr("imp.res.character", {{"name", or_text(snap.name, "?")},
                                                 {"realm", or_text(snap.realm, "?")},
                                                 {"race", or_text(snap.race, DASH)},
                                                 {"klass", or_text(snap.klass, DASH)},
                                                 {"level", or_number(snap.level, "?")}}));
    // Tries the save time, then the scan's file time, then the source's. A file time of 0 or less
    // is passed over for the next one, and if none is left the line shows the dash.
    std::optional<double> when;
    if (snap.saved_at) when = static_cast<double>(*snap.saved_at);
    else if (snap.scan && snap.scan->mtime > 0) when = snap.scan->mtime;
    else if (snap.source.mtime > 0) when = snap.source.mtime;
    lines.push_back(tr_.tr("imp.res.saved", {{"when", when ? local_minute(*when) : DASH}}));
    lines.push_back(tr_.tr("imp.res.counts", {{"done", static_cast<long long>(snap.completed_quest_ids.size())},
                                              {"active", static_cast<long long>(snap.active_quest_ids.size())},
                                              {"ready", static_cast<long long>(snap.ready_quest_ids.size())}}));
    if (snap.completeness == "PARTIAL") lines.push_back("• " + tr_.tr("imp.partial_warn"));
    if (snap.completeness == "IDENTITY_ONLY") lines.push_back("• " + tr_.tr("imp.identity_only"));
    if (profile) {
        // "created" needs no test of its own: "none" comes without a profile, so it is what
        // remains after the other two.
        const char* key = outcome == "updated" ? "imp.res.profile_updated"
                          : outcome == "linked" ? "imp.res.profile_linked"
                                                : "imp.res.profile_created";
        lines.push_back(tr_.tr(key, {{"name", profile->name}, {"pid", profile->profile_id}}));
    } else {
        lines.push_back(tr_.tr("imp.res.profile_none"));
    }
    if (route) {
        if (route->created)
            lines.push_back(tr_.tr("imp.res.route_created",
                                   {{"name", route->name}, {"n", static_cast<long long>(route->quests)}}));
        else
            lines.push_back(tr_.tr("imp.res.route_none", {{"reason", tr_.tr(route->reason)}}));
    }
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;

    DialogButtons buttons;
    // Opening or building makes sense only with a profile, so an import without one offers just
    // "close".
    if (profile) buttons = {{"open", qtr(tr_, "imp.open_profile")}, {"build", qtr(tr_, "imp.build_route")}};
    buttons.push_back({"close"});
    QWidget* over = parentWidget() ? parentWidget() : nullptr;
    const Answer answer = services_.dialogs->ask(over, qtr(tr_, "imp.done_title"), qstr(text), "info", buttons,
                                                 std::string("close"), 460);
    // Closing the summary leaves the active profile unchanged. A linked, updated or separately
    // created profile becomes active only through one of the two buttons.
    if (!profile || (answer != "open" && answer != "build")) return;
    // Set and saved before the page is shown, so a page that reads the active profile on opening
    // finds this one.
    services_.settings->set(setting::active_profile_id, profile->profile_id);
    services_.save_settings();
    if (services_.show_page) services_.show_page(answer == "open" ? "myprofiles" : "routebuilder");
}

// Built anew for each action, with this dialog as owner so that the error box belongs to it and
// not to the page behind.
FailureOutlet ImportFromWowDialog::failure_outlet() {
    FailureOutlet outlet;
    outlet.log = services_.log;
    outlet.dialogs = services_.dialogs;
    outlet.title = qtr(tr_, "app.err_title");
    outlet.owner = this;
    return outlet;
}

void ImportFromWowDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
}

}  // namespace helmdeck
