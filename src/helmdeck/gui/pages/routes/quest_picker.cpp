/*
 * Shows a modal quest list whose rows come from a scan and whose view follows one filter state.
 * The constructor builds the widgets, then a short timer starts the scan, which fills the row
 * store, prepares it for filtering and ends in a filter pass. Top-bar controls and column funnels
 * both work on that same state, and a filter pass turns it into table rows. The prepared rows and
 * the list of shown rows refer to the scan rows by index or pointer, so a new scan has to be
 * followed by a new filter pass.
 */
#include "helmdeck/gui/pages/routes/quest_picker.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "helmdeck/coverage/quest_columns.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/routeview/quest_picker_rows.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

// The table and the filter state name some columns differently, so an entry holds both: "prog" in
// the table filters by "completion", and "pick" by "verified".
struct PickerColumn {
    const char* key;
    const char* heading_key;
    int width;
    const char* filter;
};

// The order here is the left-to-right order of the table. The filter names are looked up in a
// state made from quest_columns(), so they have to match the names used there.
constexpr PickerColumn COLUMNS[] = {
    {"qid", "qp.col.qid", 60, "qid"},
    {"name", "qp.col.name", 210, "name"},
    {"zone", "qp.col.zone", 110, "zone"},
    {"minLevel", "qp.col.min", 55, "minLevel"},
    {"questLevel", "qp.col.level", 50, "questLevel"},
    {"rewardXP", "qp.col.xp", 55, "rewardXP"},
    {"status", "qp.col.state", 130, "status"},
    {"prog", "flt.col.completion", 78, "completion"},
    {"official", "flt.col.official", 66, "official"},
    {"inroute", "flt.col.inroute", 60, "inroute"},
    {"classq", "flt.col.classq", 60, "classq"},
    {"fac", "flt.col.faction", 62, "faction"},
    {"pick", "qp.col.pickup", 55, "verified"},
    {"why", "qp.col.why", 200, "why"},
};

// build registers a colour tag for every status listed here; a new status needs an entry to get
// one.
constexpr RecommendationStatus ALL_STATUSES[] = {
    RecommendationStatus::RECOMMENDED, RecommendationStatus::AVAILABLE,    RecommendationStatus::REVIEW,
    RecommendationStatus::IN_OFFICIAL, RecommendationStatus::ACTIVE_QUEST, RecommendationStatus::IN_ROUTE,
    RecommendationStatus::COMPLETED,   RecommendationStatus::BLOCKED,
};

// The funnel columns: labelled as their headings, "Waypoint" for the pickup
// column's, values shown through the status texts or Yes/No.
FilterState picker_filter_state(const Translator& tr) {
    FilterState state(quest_columns());
    for (const PickerColumn& column : COLUMNS) state.column(column.filter).label = tr.tr(column.heading_key);
    // Has to follow the loop, which has just labelled this column with its table heading.
    state.column("verified").label = tr.tr("flt.col.verified");
    // A quest neither turned in nor in the quest log has no status text: its
    // funnel entry shows the dash its Progress cell shows.
    const auto status_text = [&tr](const FilterValue& v) {
        const std::string value = filter_value_text(v);
        return value == "UNSTARTED" ? std::string("\u2014") : tr.tr("st." + value);
    };
    // The stored functions hold the translator by reference, so it must outlive the filter state.
    state.column("status").display = status_text;
    state.column("completion").display = status_text;
    // The translation key is put together from the value's text, so a "filt." entry is needed for
    // whatever text these four columns yield.
    const auto yes_no = [&tr](const FilterValue& v) { return tr.tr("filt." + filter_value_text(v)); };
    for (const char* key : {"official", "inroute", "classq", "verified"}) state.column(key).display = yes_no;
    return state;
}

}  // namespace

QColor status_color(RecommendationStatus status) { return quest_status_color(status_name(status)); }

// The dialog is parented to the top-level window, not to the widget passed in. The filter state is
// complete before build runs, because build hands it to the table.
QuestPicker::QuestPicker(QWidget* parent, Theme& theme, const Translator& tr, PersonalProfile profile,
                         std::vector<QuestId> route_qids, AddCallback on_add, RouteServices services)
    : QDialog(parent ? parent->window() : nullptr),
      theme_(theme),
      tr_(tr),
      profile_(std::move(profile)),
      route_qids_(std::move(route_qids)),
      on_add_(std::move(on_add)),
      services_(std::move(services)),
      state_(picker_filter_state(tr)) {
    // Closing frees the dialog, so a plain pointer kept elsewhere is dead from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtr(tr_, "qp.title", {{"profile", profile_.name}}));
    setWindowModality(Qt::ApplicationModal);
    resize(1180, 720);
    setMinimumSize(900, 560);
    build();
    // With the dialog as context object, Qt drops the pending call if the dialog is destroyed
    // before the delay is over.
    QTimer::singleShot(PICKER_SCAN_DELAY_MS, this, widget_action(this, "Quest picker", [this] { run_scan(); }));
}

QuestPicker::~QuestPicker() = default;

void QuestPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
}

void QuestPicker::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);

    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setFixedWidth(text_columns_width(search_->font(), 34));
    // textEdited fires for typing, not for setText, so apply_filters can rewrite the entry without
    // starting another pass.
    connect(search_, &QLineEdit::textEdited, this, widget_action(this, "Quest picker", [this](const QString&) {
                control_changed(&QuestPicker::write_search);
            }));
    top->addWidget(search_);
    auto* hint = new QLabel(qtr(tr_, "qp.search"), this);
    theme_.style_label(*hint, FontRole::small, color(ColorRole::text_dim));
    top->addWidget(hint);
    top->addSpacing(12);
    preset_ = new QComboBox(this);
    // The box index is cast to and from PickerPreset, so the keys must stand in the order of that
    // enum's values.
    for (std::string_view key : PICKER_PRESET_KEYS) preset_->addItem(qtr(tr_, key));
    preset_->setCurrentIndex(static_cast<int>(PickerPreset::recommended));
    connect(preset_, &QComboBox::activated, this,
            widget_action(this, "Quest picker", [this](int) { control_changed(&QuestPicker::write_preset); }));
    top->addWidget(preset_);
    zone_ = new QComboBox(this);
    // A blank entry holds the place until fill_zones knows the zones; the minimum width keeps the
    // box usable until then.
    zone_->addItem(QString());
    zone_->setMinimumWidth(text_columns_width(zone_->font(), 22) + 24);
    connect(zone_, &QComboBox::activated, this,
            widget_action(this, "Quest picker", [this](int) { control_changed(&QuestPicker::write_zone); }));
    top->addWidget(zone_);
    top->addStretch(1);
    outer->addLayout(top);
    // Its own line: the longer translations would not fit beside the choices.
    hide_assigned_ = new QCheckBox(qtr(tr_, "qp.f.hide_assigned"), this);
    // Ticked before the connection is made: the handler would otherwise run a filter pass while
    // table_ is still null.
    hide_assigned_->setChecked(true);
    connect(hide_assigned_, &QCheckBox::toggled, this,
            widget_action(this, "Quest picker", [this](bool) { control_changed(&QuestPicker::write_hide_assigned); }));
    outer->addWidget(hide_assigned_);

    std::vector<TableColumn> columns;
    DataTable::ColumnMap map;
    for (const PickerColumn& column : COLUMNS) {
        columns.push_back({column.key, tr_.tr(column.heading_key), column.width});
        map.emplace(column.key, column.filter);
    }
    table_ = new DataTable(this, std::move(columns), [this](const TableRow*) { selection_changed(); }, 400, true);
    // The getter returns prepared_ as it stands at the time of the call, so after a rescan the
    // funnels work on the new rows.
    table_->enable_column_filters(state_, [this]() -> const FilterRows& { return prepared_; },
                                  [this] { apply_filters(); }, std::move(map), tr_, &theme_);
    for (RecommendationStatus status : ALL_STATUSES)
        table_->tag_configure("st_" + std::string(status_name(status)), QColor(), status_color(status));
    connect(table_->tree(), &QTableView::doubleClicked, this,
            widget_action(this, "Quest picker", [this](const QModelIndex&) { add_selected(); }));
    outer->addWidget(table_, 1);

    auto* footer = new QHBoxLayout();
    status_ = new QLabel(qtr(tr_, "qp.loading", {{"race", profile_.race}, {"class", profile_.klass}}), this);
    theme_.style_label(*status_, FontRole::body, color(ColorRole::text_dim));
    footer->addWidget(status_, 1);
    const QFont button_font = theme_.qfont(FontRole::nav);
    const QString close_text = qtr(tr_, "qp.close");
    close_ = new ThemedButton(this, theme_, close_text, [this] { close(); },
                              caption_fit_width(button_font, close_text, 130), 40);
    footer->addWidget(close_);
    footer->addSpacing(8);
    const QString add_text = qtr(tr_, "qp.add", {{"n", 0}});
    // The width is fitted to the caption for 9999 quests, so the button need not grow as the
    // selected count changes.
    add_ = new ThemedButton(this, theme_, add_text, [this] { add_selected(); },
                            caption_fit_width(button_font, qtr(tr_, "qp.add", {{"n", 9999}}), 220), 44);
    footer->addWidget(add_);
    outer->addLayout(footer);
}

// The failure takes the place of the count in the footer and stays until a later filter pass
// succeeds.
void QuestPicker::show_failure(const std::exception_ptr& error) {
    status_->setText(qstr(describe_exception(error)));
}

void QuestPicker::run_scan() {
    try {
        // Asking also starts building the index on the runner when it is not.
        with_coverage_ = services_.coverage_ready && services_.coverage_ready();
        if (!with_coverage_ && services_.after_operation && !scanned_)
            services_.after_operation(this, [this] { coverage_maybe_built(); });
        // Without a scan service the list is simply empty, and the footer then says that nothing
        // was found.
        rows_ = services_.scan ? services_.scan(profile_, route_qids_) : std::vector<RecommendationRow>{};
        // Filtering yields indexes into rows_, so the prepared rows must be rebuilt together with
        // it.
        prepared_ = FilterRows(quest_columns(), rows_);
        // Read before the flag is set, or the first scan would look like a rescan and the controls
        // would never reach the filter state.
        const bool first = !scanned_;
        scanned_ = true;
        // Comes before write_zone, which reads the text of the box's current entry.
        fill_zones();
        // The controls go into the filter state once; a rescan keeps
        // whatever the player has set since, funnels included.
        if (first) {
            write_search();
            write_preset();
            write_zone();
            write_hide_assigned();
        }
        apply_filters();
    } catch (...) {
        show_failure(std::current_exception());
    }
}

// Does nothing once a scan had the index, or before a first scan has finished. If the index is
// still not ready when an operation ends, the rows stay and a later call can try again.
void QuestPicker::coverage_maybe_built() {
    if (with_coverage_ || !scanned_) return;
    // Another operation may have held the runner: ask again.
    if (services_.coverage_ready && services_.coverage_ready()) run_scan();
}

void QuestPicker::fill_zones() {
    // Entry 0 means no zone, so it is not remembered as a choice.
    const QString current = zone_->currentIndex() > 0 ? zone_->currentText() : QString();
    const QSignalBlocker block(zone_);
    zone_->clear();
    zone_->addItem(qtr(tr_, "qp.f.zone") + " \u2014");
    for (const std::string& zone : picker_zones(rows_)) zone_->addItem(qstr(zone));
    // The choice is found again by its text. If the new rows lack that zone, findText gives -1,
    // which becomes 0, the entry for no zone.
    const int again = current.isEmpty() ? -1 : zone_->findText(current);
    zone_->setCurrentIndex(std::max(again, 0));
}

// Stored trimmed, and apply_filters compares the entry trimmed too: typing "wolf " stores "wolf",
// the two agree, and the entry keeps its trailing space.
void QuestPicker::write_search() { state_.global_text = unicode::trim(ustr(search_->text())); }

void QuestPicker::write_preset() {
    // An empty choice has index -1 and is taken as the first preset.
    apply_picker_preset(state_, static_cast<PickerPreset>(std::max(preset_->currentIndex(), 0)));
}

// The entry for no zone is known by its label, since its text is that label plus a dash. It and
// the blank placeholder both become nullopt.
void QuestPicker::write_zone() {
    const QString zone = zone_->currentText();
    const bool no_zone = zone.isEmpty() || zone.startsWith(qtr(tr_, "qp.f.zone"));
    apply_zone_choice(state_, no_zone ? std::nullopt : std::optional<std::string>(ustr(zone)));
}

void QuestPicker::write_hide_assigned() { apply_hide_assigned(state_, hide_assigned_->isChecked()); }

void QuestPicker::control_changed(void (QuestPicker::*write)()) {
    try {
        (this->*write)();
    } catch (...) {
        show_failure(std::current_exception());
        // Filtering now would replace the failure text with the row count.
        return;
    }
    apply_filters();
}

// Before the first scan the table is set empty and the loading line stays. After it, shown_ points
// into rows_, so those pointers hold until the next scan replaces the rows.
void QuestPicker::apply_filters() {
    try {
        // The table's "Clear all filters" empties the global text too: the
        // search entry follows it.
        if (unicode::trim(ustr(search_->text())) != state_.global_text) search_->setText(qstr(state_.global_text));
        shown_.clear();
        std::vector<TableRow> shown;
        if (scanned_) {
            for (std::size_t i : state_.apply(prepared_)) {
                shown_.push_back(&rows_[i]);
                TableRow row = picker_row(rows_[i], tr_);
                // add_selected gets the id back with any_cast, which matches the exact type, so
                // this must stay a QuestId.
                row.data = rows_[i].qid;
                shown.push_back(std::move(row));
            }
        }
        // Taken before the rows are moved into the table, which leaves the vector unspecified.
        const std::size_t count = shown.size();
        table_->set_rows(std::move(shown));
        table_->set_shown_total(count, rows_.size());
        table_->refresh_filter_chips();
        if (scanned_)
            status_->setText(count == 0 ? qtr(tr_, "qp.none")
                                        : QString::number(count) + " / " + QString::number(rows_.size()));
    } catch (...) {
        show_failure(std::current_exception());
    }
}

void QuestPicker::selection_changed() {
    const auto n = static_cast<long long>(table_->selected_rows().size());
    // The caption never counts below 1: no selection gives max(0, 1) = 1, and three rows give 3.
    add_->set_text(qtr(tr_, "qp.add", {{"n", std::max<long long>(n, 1)}}));
}

// Rows without a QuestId in their data are skipped, and an empty result makes no call. The window
// stays open, so more quests can be added afterwards.
void QuestPicker::add_selected() {
    try {
        std::vector<QuestId> qids;
        for (const TableRow* row : table_->selected_rows())
            if (const auto* qid = std::any_cast<QuestId>(&row->data)) qids.push_back(*qid);
        if (!qids.empty() && on_add_) on_add_(qids);
    } catch (...) {
        show_failure(std::current_exception());
    }
}

}  // namespace helmdeck
