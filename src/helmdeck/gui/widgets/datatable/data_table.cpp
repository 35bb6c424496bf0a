/*
 * Shows rows in a table view, narrowed by a search text and sorted, and feeds them to the model in
 * chunks between events. set_rows(), set_filter() and sort_by() all end in refill(), which
 * prepares a small table at once and leaves a large one to fill_timer_, slice by slice.
 * release_timer_ destroys large old contents the same way. Items and queued work hold pointers
 * into rows_, so they must go before rows_ changes. Column filters live in the caller's
 * FilterState: the table displays them and opens their editor, but leaves applying them to the
 * on_change_ callback.
 */
#include "helmdeck/gui/widgets/datatable/data_table.hpp"

#include <algorithm>
#include <exception>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "helmdeck/datatable/filter_chips.hpp"
#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/column_filter_popup.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {
namespace {

constexpr int kClearAllWidth = 110;
// Rows searched, keyed or destroyed per step of a large table: about a
// millisecond of work each.
constexpr std::size_t kSliceRows = 2048;
constexpr int kClearAllHeight = 24;

}  // namespace

DataTable::DataTable(QWidget* parent, std::vector<TableColumn> columns, OnSelect on_select, int chunk_rows, bool multi)
    : QWidget(parent), chunk(chunk_rows), columns_(std::move(columns)), on_select_(std::move(on_select)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    view_ = new QTableView(this);
    model_ = new TableModel(this, columns_);
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = view_->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Set before sectionResized is connected, so these widths aren't recorded in user_widths_ as
    // if the user had dragged them.
    const auto widths = designed_widths();
    for (std::size_t i = 0; i < widths.size(); ++i) view_->setColumnWidth(static_cast<int>(i), widths[i]);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        run_widget_action(this, "table sort", [&] {
            if (section >= 0 && section < static_cast<int>(columns_.size()))
                sort_by(columns_[static_cast<std::size_t>(section)].key);
        });
    });
    // A width the user gives a column by dragging its grip is kept over
    // every later lay-out (a window resize among them).
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // setColumnWidth() fires this signal as well; laying_out_ tells the table's own changes
        // from a drag.
        if (!laying_out_ && section >= 0) user_widths_[section] = size;
    });
    // Mouse and resize events are delivered to the viewports, so eventFilter() watches those and
    // not the header or view itself.
    header->viewport()->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    // Connected after setModel(), because setModel() gives the view a new selection model.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { notify_selection(); });
    layout->addWidget(view_, 1);

    fill_timer_ = new QTimer(this);
    fill_timer_->setSingleShot(true);
    fill_timer_->setInterval(1);
    connect(fill_timer_, &QTimer::timeout, this,
            [this] { run_widget_action(this, "table fill", [this] { fill_step(); }); });
    release_timer_ = new QTimer(this);
    release_timer_->setSingleShot(true);
    release_timer_->setInterval(0);
    connect(release_timer_, &QTimer::timeout, this, [this] {
        if (!release_.step(kSliceRows)) release_timer_->start();
    });

    model_->tag_configure("alt", color(ColorRole::bg_alt));
}

DataTable::~DataTable() {
    // The pop-up's parent is the window, not this table, so it wouldn't go with the table by
    // itself.
    if (popup_) popup_->close();
}

// ---- rows, search, sort -------------------------------------------------

void DataTable::set_rows(std::vector<TableRow> rows) {
    // The items and a running sort point into the old rows: they go first.
    fill_timer_->stop();
    // Read before retire() drops the items and the selection with them; refill() then finds none,
    // so the callback is told at the end here.
    const bool had_selection = view_->selectionModel()->hasSelection();
    sorting_.reset();
    retire(true);
    pending_.clear();
    next_ = 0;
    rows_ = std::move(rows);
    refill();
    if (had_selection) notify_selection();
}

// Empties the model, and with rows_too the rows and their haystacks. More than kAtOnce of either
// goes to release_, to be destroyed in slices between events; less is destroyed here. A new search
// or sort passes false, which keeps the haystacks for reuse.
void DataTable::retire(bool rows_too) {
    if (static_cast<std::size_t>(model_->rowCount()) > kAtOnce) model_->retire_items(release_);
    else model_->clear_items();
    if (rows_too) {
        if (rows_.size() > kAtOnce) {
            release_.add(std::move(rows_));
            release_.add(std::move(haystacks_));
        }
        rows_.clear();
        haystacks_.clear();
    }
    if (!release_.empty()) release_timer_->start();
}

void DataTable::set_filter(const std::string& text) {
    search_ = textfold::fold_case(unicode::trim(text));
    refill();
}

void DataTable::ensure_haystacks() const {
    // The haystacks match rows_ one to one, so equal sizes mean the cache is complete; set_rows()
    // empties it through retire(). A part left by an interrupted prepare_step() is built anew.
    if (haystacks_.size() == rows_.size()) return;
    haystacks_.clear();
    haystacks_.reserve(rows_.size());
    for (const auto& row : rows_) haystacks_.push_back(table_haystack(row));
}

std::vector<const TableRow*> DataTable::filtered_rows() const {
    std::vector<const TableRow*> out;
    out.reserve(rows_.size());
    if (search_.empty()) {
        for (const auto& row : rows_) out.push_back(&row);
        return out;
    }
    ensure_haystacks();
    for (std::size_t i : search_rows(haystacks_, search_)) out.push_back(&rows_[i]);
    return out;
}

std::vector<const TableRow*> DataTable::sorted_rows() const {
    std::vector<const TableRow*> filtered = filtered_rows();
    if (sort_key_.empty()) return filtered;
    std::vector<std::size_t> positions;
    positions.reserve(filtered.size());
    // The sort works on positions in rows_. Each pointer came from that vector, so subtracting its
    // start gives the index: a pointer to rows_[5] yields 5.
    for (const TableRow* row : filtered) positions.push_back(static_cast<std::size_t>(row - rows_.data()));
    sort_rows(rows_, positions, sort_key_, reversed_);
    std::vector<const TableRow*> out;
    out.reserve(positions.size());
    for (std::size_t p : positions) out.push_back(&rows_[p]);
    return out;
}

void DataTable::sort_by(const std::string& key) {
    // Clicking level, level, zone sorts by level, by level reversed, then by zone forward.
    if (key == sort_key_) {
        reversed_ = !reversed_;
    } else {
        sort_key_ = key;
        reversed_ = false;
    }
    refill();
}

// Starts the display over with the current search and sort, dropping work still queued for the old
// ones. Up to kAtOnce rows, the first chunk is in the model on return; above that the model is
// still empty and fill_step() does the rest.
void DataTable::refill() {
    fill_timer_->stop();
    const bool had_selection = view_->selectionModel()->hasSelection();
    retire(false);
    sorting_.reset();
    pending_.clear();
    next_ = 0;
    preparing_ = rows_.size() > kAtOnce;
    if (preparing_) {
        searched_ = false;
        fill_timer_->start(0);  // the search and sort go a slice at a time
    } else {
        pending_ = sorted_rows();
        insert_chunk();
    }
    if (had_selection) notify_selection();
}

// One timer tick. Preparation runs at interval 0; once prepare_step() reports success, the first
// chunk goes in during the same tick and the interval returns to 1, since start(0) had changed it.
void DataTable::fill_step() {
    if (preparing_ && !prepare_step()) {
        fill_timer_->start(0);
        return;
    }
    fill_timer_->setInterval(1);
    insert_chunk();
}

// Does one slice and returns true once pending_ is ready. The stage is kept in searched_ and
// sorting_: build the haystacks, search, sort, then turn positions into row pointers. Each false
// asks for another tick.
bool DataTable::prepare_step() {
    if (!searched_) {
        if (!search_.empty()) {
            // The haystacks a slice at a time, then the search over them at once.
            const std::size_t end = std::min(rows_.size(), haystacks_.size() + kSliceRows);
            // With 100000 rows, 48 slices reach 98304 and the 49th adds the last 1696 and goes on
            // to the search. When an earlier search has built them all, the loop has nothing to
            // do.
            for (std::size_t i = haystacks_.size(); i < end; ++i) haystacks_.push_back(table_haystack(rows_[i]));
            if (haystacks_.size() < rows_.size()) return false;
            positions_ = search_rows(haystacks_, search_);
        } else {
            positions_.resize(rows_.size());
            for (std::size_t i = 0; i < rows_.size(); ++i) positions_[i] = i;
        }
        searched_ = true;
        if (!sort_key_.empty()) sorting_ = std::make_unique<StepwiseSort>(rows_, std::move(positions_), sort_key_, reversed_);
        return false;
    }
    if (sorting_) {
        if (!sorting_->step(kSliceRows)) return false;
        positions_ = sorting_->take();
        sorting_.reset();
    }
    pending_.clear();
    pending_.reserve(positions_.size());
    for (std::size_t p : positions_) pending_.push_back(&rows_[p]);
    positions_ = {};
    preparing_ = false;
    next_ = 0;
    return true;
}

void DataTable::insert_chunk() {
    // With 250 rows pending and a chunk of 100, the calls add 100, 100 and 50. A chunk of 0 or
    // less counts as 1, or the fill would never end.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(chunk, 1)), pending_.size() - next_);
    if (n > 0) {
        const std::vector<const TableRow*> part(pending_.begin() + static_cast<std::ptrdiff_t>(next_),
                                                pending_.begin() + static_cast<std::ptrdiff_t>(next_ + n));
        next_ += n;
        model_->append_items(part);
        emit chunk_inserted(static_cast<int>(n));
    }
    // An empty result passes through here as well: nothing is appended, but fill_finished is still
    // emitted.
    if (next_ < pending_.size()) fill_timer_->start();
    else emit fill_finished();
}

// True between ticks, while preparing as well as while inserting. A single-shot timer is inactive
// once it has fired, so a handler of fill_finished already gets false.
bool DataTable::filling() const { return fill_timer_->isActive(); }

// ---- selection and tags -------------------------------------------------

std::vector<const TableRow*> DataTable::selected_rows() const {
    // selectedRows() promises no display order, so the rows are sorted by it here; that makes
    // selected_row() the topmost one.
    QModelIndexList picked = view_->selectionModel()->selectedRows();
    std::sort(picked.begin(), picked.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const TableRow*> out;
    for (const QModelIndex& index : picked)
        if (const TableRow* row = model_->row_at(index.row())) out.push_back(row);
    return out;
}

const TableRow* DataTable::selected_row() const {
    const auto rows = selected_rows();
    return rows.empty() ? nullptr : rows.front();
}

// The callback gets null when nothing is selected, which is how a page learns that a refill took
// the selection away.
void DataTable::notify_selection() {
    if (on_select_) run_widget_action(this, "table selection", [&] { on_select_(selected_row()); });
}

void DataTable::tag_configure(const std::string& tag, const QColor& background, const QColor& foreground) {
    model_->tag_configure(tag, background, foreground);
}

// ---- column layout and the funnel zone ----------------------------------

int DataTable::funnel_zone_width(int line_height) {
    // A height of 20 gives 32 pixels. A height of 0 or less counts as 13, where 1.6 * 13 = 20.8 is
    // cut to 20 and raised to 22.
    if (line_height <= 0) line_height = 13;
    return std::max(22, static_cast<int>(1.6 * line_height));
}

int DataTable::default_funnel_zone_width() { return funnel_zone_width(QFontMetrics(QApplication::font()).height()); }

// Widths 100 and 200 in a view of 360 share the spare 60 and become 130 and 230; a remainder of
// the division stays unused. In a view of 250, column 1, elastic down to 120, gives up 50 and
// becomes 150; in a view of 150 it stops at 120. A column already below elastic_min isn't widened,
// and a view width of 0 changes nothing.
std::vector<int> DataTable::shown_widths(const std::vector<int>& widths, int view_width, int elastic,
                                        int elastic_min) {
    std::vector<int> out = widths;
    int sum = 0;
    for (int w : widths) sum += w;
    if (!out.empty() && view_width > sum) {
        const int share = (view_width - sum) / static_cast<int>(out.size());
        for (int& w : out) w += share;
    } else if (elastic >= 0 && elastic < static_cast<int>(out.size()) && view_width > 0 && view_width < sum) {
        int& w = out[static_cast<std::size_t>(elastic)];
        w = std::max(std::min(w, elastic_min), w - (sum - view_width));
    }
    return out;
}

void DataTable::set_elastic_column(const std::string& key, int min_width) {
    elastic_ = -1;
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) elastic_ = static_cast<int>(i);
    elastic_min_ = std::max(min_width, view_->horizontalHeader()->minimumSectionSize());
    lay_out_columns();
}

std::vector<int> DataTable::designed_widths() const {
    // A column is as wide as configured, or wider where its heading with the
    // filter glyph (a longer translation) would not fit: a heading is never cut.
    view_->horizontalHeader()->ensurePolished();  // the style sheet sets the heading font
    const QFontMetrics metrics(view_->horizontalHeader()->font());
    // The header never draws a section narrower than its minimum: counting
    // with less would leave the sum short of what is drawn.
    const int least = view_->horizontalHeader()->minimumSectionSize();
    std::vector<int> widths;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        // Measured with the active glyph on every column, so turning a filter on later needs no
        // wider column.
        const QString heading = qstr(heading_with_glyph(ustr(model_->heading(static_cast<int>(i))), true));
        widths.push_back(std::max({columns_[i].width, metrics.horizontalAdvance(heading) + kHeadingPadding, least}));
    }
    return widths;
}

void DataTable::lay_out_columns() {
    // The user's widths go in twice: first so that shown_widths() works from the true sum, and
    // again because it may have changed them. Designed 100 and 200, with column 0 dragged to 150
    // in a view of 410, become 180 and 230, then 150 and 230.
    std::vector<int> designed = designed_widths();
    for (const auto& [column, width] : user_widths_)
        if (column < static_cast<int>(designed.size())) designed[static_cast<std::size_t>(column)] = width;
    std::vector<int> shown = shown_widths(designed, view_->viewport()->width(), elastic_, elastic_min_);
    // A column the user sized keeps exactly that width.
    for (const auto& [column, width] : user_widths_)
        if (column < static_cast<int>(shown.size())) shown[static_cast<std::size_t>(column)] = width;
    const QScopedValueRollback own(laying_out_, true);
    for (std::size_t i = 0; i < shown.size(); ++i) view_->setColumnWidth(static_cast<int>(i), shown[i]);
}

// Returns the filter key of the column whose funnel zone lies under pos, else null. column_map_
// leads from the table's column key to the filter's; a column missing there or unknown to the
// state has no zone. The pointer holds until column_map_ is replaced.
const std::string* DataTable::funnel_filter_at(const QPoint& pos) const {
    if (fstate_ == nullptr) return nullptr;
    const QHeaderView* header = view_->horizontalHeader();
    const int column = header->logicalIndexAt(pos.x());
    if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
    const auto it = column_map_.find(columns_[static_cast<std::size_t>(column)].key);
    if (it == column_map_.end() || !fstate_->has(it->second)) return nullptr;
    const int within = pos.x() - header->sectionViewportPosition(column);
    const int width = header->sectionSize(column);
    // The resize grip on either side of the heading's right edge stays the
    // heading's: a drag from there resizes the column.
    const int grip = header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header);
    // For a section 120 wide, a zone of 32 and a grip of 4, positions 88 to 116 count as the
    // funnel.
    if (within < 0 || within > width - grip || within < width - default_funnel_zone_width()) return nullptr;
    return &it->second;
}

bool DataTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        lay_out_columns();
    } else if (watched == view_->horizontalHeader()->viewport() && fstate_ != nullptr &&
               (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const std::string* filter_key = funnel_filter_at(mouse->position().toPoint());
        // A press in a funnel zone never reaches the heading, so the heading
        // neither sorts nor starts a drag; its release opens the pop-up.
        if (event->type() == QEvent::MouseButtonPress) {
            funnel_press_ = filter_key != nullptr;
            return funnel_press_;
        }
        // The release is swallowed exactly when the press was, so the header never sees half a
        // click. The pop-up opens only when the release also lands in a funnel zone, and for the
        // column under it then.
        const bool ours = funnel_press_;
        funnel_press_ = false;
        if (ours && filter_key != nullptr) open_popup_for(*filter_key, mouse->globalPosition().toPoint());
        return ours;
    }
    return QWidget::eventFilter(watched, event);
}

ColumnFilterPopup* DataTable::open_popup() const { return popup_.data(); }

void DataTable::open_popup_for(const std::string& filter_key, const QPoint& global_pos) {
    // One pop-up at a time. It shows itself in its constructor and deletes itself on closing, so
    // there is no delete here. Applying or clearing in it runs on_change_.
    if (popup_) popup_->close();
    run_widget_action(this, "table filter pop-up", [&] {
        popup_ = new ColumnFilterPopup(window(), *fstate_, filter_key, rows_source_, *tr_, theme_, global_pos.x(),
                                       global_pos.y(), on_change_);
    });
}

// ---- filter wiring ------------------------------------------------------

void DataTable::enable_column_filters(FilterState& state, RowsSource rows_source, std::function<void()> on_change,
                                      ColumnMap column_map, const Translator& tr, Theme* theme) {
    // The state, translator and theme are kept as pointers and must outlive the table. A second
    // call swaps the wiring but reuses the bar, which is built once.
    fstate_ = &state;
    rows_source_ = std::move(rows_source);
    on_change_ = std::move(on_change);
    column_map_ = std::move(column_map);
    tr_ = &tr;
    theme_ = theme;
    if (bar_ == nullptr) {
        bar_ = new QWidget(this);
        bar_->setObjectName(QStringLiteral("filterBar"));
        bar_->setAttribute(Qt::WA_StyledBackground, true);
        bar_->setStyleSheet(QStringLiteral("#filterBar { background-color: %1; }").arg(color_name(ColorRole::bg_alt)));
        auto* row = new QHBoxLayout(bar_);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(0);
        chips_label_ = new QLabel(bar_);
        count_label_ = new QLabel(bar_);
        for (QLabel* label : {chips_label_, count_label_}) {
            if (theme_ != nullptr) {
                theme_->style_label(*label, FontRole::small, color(ColorRole::text_dim), color(ColorRole::bg_alt));
            } else {
                label->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border: none; }")
                                         .arg(color_name(ColorRole::text_dim), color_name(ColorRole::bg_alt)));
            }
        }
        // Long chip texts are cut at the bar's right end rather than widening the table.
        chips_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        chips_label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        count_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addSpacing(6);
        row->addWidget(chips_label_, 1);
        row->addSpacing(4);
        if (theme_ != nullptr) {
            // 110 pixels wide, or wider when the caption needs it (German and Czech do).
            const QString caption = qtr(tr, "flt.clear_all");
            const int needed = QFontMetrics(theme_->qfont(FontRole::nav)).horizontalAdvance(caption) + 20;
            clear_btn_ = new ThemedButton(bar_, *theme_, caption, [this] { clear_all_filters(); },
                                          std::max(kClearAllWidth, needed), kClearAllHeight);
            row->addSpacing(2);
            row->addWidget(clear_btn_);
            row->addSpacing(6);
        }
        row->addSpacing(4);
        row->addWidget(count_label_);
        row->addSpacing(4);
        static_cast<QVBoxLayout*>(layout())->addWidget(bar_);
    }
    bar_->hide();
    refresh_filter_chips();
}

// Brings the bar and the heading glyphs in line with the state. An Apply in the pop-up only runs
// on_change_, so the owner has to call this after such a change; clear_all_filters() does it
// itself.
void DataTable::refresh_filter_chips() {
    if (fstate_ == nullptr) return;
    if (filters_in_force(*fstate_)) {
        const QString text = qstr(filter_chips_text(*fstate_));
        chips_label_->setText(text);
        chips_label_->setToolTip(text);
        bar_->show();
    } else {
        chips_label_->clear();
        chips_label_->setToolTip(QString());
        bar_->hide();
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const auto it = column_map_.find(columns_[i].key);
        if (it == column_map_.end()) continue;
        const bool active = fstate_->has(it->second) && fstate_->get(it->second).active();
        const int column = static_cast<int>(i);
        model_->set_heading(column, qstr(heading_with_glyph(ustr(model_->heading(column)), active)));
    }
}

// Both counts are the caller's, 12 and 340 being shown as 12 / 340. Before enable_column_filters()
// there is no label and the call does nothing.
void DataTable::set_shown_total(std::size_t shown, std::size_t total) {
    if (count_label_ == nullptr) return;
    count_label_->setText(QStringLiteral("%1 / %2").arg(shown).arg(total));
}

void DataTable::clear_all_filters() {
    if (fstate_ == nullptr) return;
    fstate_->clear();
    // Chips and headings are updated before the callback, so a page that rebuilds there finds them
    // current.
    refresh_filter_chips();
    if (on_change_) run_widget_action(this, "table filter change", on_change_);
}

}  // namespace helmdeck
