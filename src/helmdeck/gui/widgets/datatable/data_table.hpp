#pragma once
// DataTable: the one table widget of the program. A headed, scrollable
// list over TableRow maps, sorted by clicking a heading, narrowed by a free
// search text, filled in chunks from 1 ms timer steps so that tens of
// thousands of rows never stall the window, with single or extended
// selection that hands back the rows themselves.
//
// Tables that filter like a spreadsheet also wire a FilterState in with
// enable_column_filters: a funnel zone at the right edge of each mapped
// heading opens the column filter pop-up, the headings show whether their
// column is filtered, and a bar below the table lists the active filters as
// chips with a "shown / total" count and a button that clears them all.
//
// The pattern of a filtering page:
//
//     table_ = new DataTable(this, {{"qid", "QID", 60}, {"name", "Quest", 210}}, {}, 150, true);
//     table_->enable_column_filters(state_, [this]() -> const FilterRows& { return prepared_; },
//                                   [this] { refilter(); }, {{"qid", "qid"}, {"name", "name"}}, tr, &theme);
//     void refilter() {                       // also after every data load
//         state_.global_text = trimmed search entry text;
//         std::vector<TableRow> shown;
//         for (std::size_t i : state_.apply(prepared_)) shown.push_back(table_row_of(domain_[i]));
//         table_->set_rows(std::move(shown));
//         table_->set_shown_total(shown_count, domain_.size());
//         table_->refresh_filter_chips();
//     }
//
// Sorting and searching work on the rows in memory (sorted_rows,
// filtered_rows), so they can be checked without drawing. A table of more
// than kAtOnce rows searches and sorts a slice at a time from the same timer
// steps before its first chunk goes in, and rows it lets go are destroyed a
// slice at a time after it: no step of the window takes long, whatever the
// number of rows. Window thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/datatable/sliced_release.hpp"
#include "helmdeck/datatable/stepwise_sort.hpp"
#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/widgets/datatable/table_model.hpp"

class QLabel;
class QTableView;
class QTimer;

namespace helmdeck {

class ColumnFilterPopup;
class Theme;
class ThemedButton;
class Translator;

class DataTable : public QWidget {
    Q_OBJECT
public:
    // Called with selected_row() on every change of the selection (nullptr: none).
    using OnSelect = std::function<void(const TableRow*)>;
    using RowsSource = std::function<const FilterRows&()>;
    // Table column key -> filter filter_key key.
    using ColumnMap = std::map<std::string, std::string>;

    DataTable(QWidget* parent, std::vector<TableColumn> columns, OnSelect on_select = {}, int chunk = 400,
              bool multi = false);
    ~DataTable() override;

    const std::vector<TableColumn>& columns() const { return columns_; }
    // The view; pages set its height, tag colours, extra handlers and selection.
    QTableView* tree() const { return view_; }
    TableModel* model() const { return model_; }
    // Rows inserted per fill step.
    int chunk = 400;
    // Up to this many rows a refill searches and sorts in the call itself
    // and shows its first chunk at once.
    static constexpr std::size_t kAtOnce = 4096;

    // Keeps its own copy of the rows and refills the view.
    void set_rows(std::vector<TableRow> rows);
    const std::vector<TableRow>& rows() const { return rows_; }
    // The search text becomes `text` trimmed and case-folded; refills.
    void set_filter(const std::string& text);
    const std::string& search_text() const { return search_; }
    // The rows whose haystack holds the search text, in their order.
    std::vector<const TableRow*> filtered_rows() const;
    // filtered_rows() in the sort order.
    std::vector<const TableRow*> sorted_rows() const;
    // The same key again flips the direction; another key sorts ascending.
    void sort_by(const std::string& key);
    const std::string& sort_key() const { return sort_key_; }
    bool sort_reversed() const { return reversed_; }

    // The row of the first selected item in display order, or nullptr.
    const TableRow* selected_row() const;
    std::vector<const TableRow*> selected_rows() const;

    // Colours of a row tag (the tag configured last wins where rows carry several).
    void tag_configure(const std::string& tag, const QColor& background, const QColor& foreground = QColor());

    // Whether fill steps are still pending, and how many rows they hold.
    bool filling() const;
    std::size_t pending_rows() const { return pending_.size() - next_; }

    void enable_column_filters(FilterState& state, RowsSource rows_source, std::function<void()> on_change,
                               ColumnMap column_map, const Translator& tr, Theme* theme = nullptr);
    bool filters_enabled() const { return fstate_ != nullptr; }
    // Redraws the chips, shows or hides the bar and updates the heading
    // glyphs; nothing without a filter state.
    void refresh_filter_chips();
    // The count label shows "shown / total"; nothing without the bar.
    void set_shown_total(std::size_t shown, std::size_t total);
    // Clears the whole state (global text included), refreshes the chips
    // and calls the change callback, as the bar's button does.
    void clear_all_filters();

    QWidget* filter_bar() const { return bar_; }
    QLabel* chips_label() const { return chips_label_; }
    QLabel* count_label() const { return count_label_; }
    ThemedButton* clear_all_button() const { return clear_btn_; }
    // The pop-up opened by the last funnel click, while it is open.
    ColumnFilterPopup* open_popup() const;

    // max(22, whole part of 1.6 x line height); 13 stands for a height that
    // cannot be measured (0 or less).
    static int funnel_zone_width(int line_height);
    // The zone width for the toolkit's default font.
    static int default_funnel_zone_width();
    // The shown widths of columns configured `widths` wide in a view
    // `view_width` wide: the surplus is shared equally among them, rounded down.
    // In a narrower view the column at `elastic` (when one is given) gives up
    // the shortfall, down to `elastic_min`, so the columns after it stay in view.
    static std::vector<int> shown_widths(const std::vector<int>& widths, int view_width, int elastic = -1,
                                         int elastic_min = 0);
    // Names the column that narrows first when the view is too narrow for all
    // (a long text column), and how narrow it may get.
    void set_elastic_column(const std::string& key, int min_width);

signals:
    // One fill step inserted `count` rows.
    void chunk_inserted(int count);
    // The last chunk of a fill is in.
    void fill_finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refill();
    // One timer step: searching, sorting or inserting a chunk.
    void fill_step();
    // One slice of the search and sort of a large refill; true when the rows to insert are known.
    bool prepare_step();
    void insert_chunk();
    // Hands the shown items, the rows and their haystacks to the sliced release.
    void retire(bool rows_too);
    void lay_out_columns();
    // The configured column widths, each widened to show its heading whole.
    std::vector<int> designed_widths() const;
    // Room around a heading's text: the section's margins and the sort gap.
    static constexpr int kHeadingPadding = 16;
    void notify_selection();
    void ensure_haystacks() const;
    // The mapped filter filter_key under a header position, or nothing outside the funnel zones.
    const std::string* funnel_filter_at(const QPoint& header_pos) const;
    void open_popup_for(const std::string& filter_key, const QPoint& global_pos);

    std::vector<TableColumn> columns_;
    OnSelect on_select_;
    QTableView* view_;
    TableModel* model_;
    QTimer* fill_timer_;

    std::vector<TableRow> rows_;
    mutable std::vector<std::string> haystacks_;  // folded once per set_rows, on the first search
    std::string search_;
    std::string sort_key_;
    bool reversed_ = false;
    std::vector<const TableRow*> pending_;
    std::size_t next_ = 0;
    // A large refill under way: its search has passed when `searched_`, its
    // sort runs in `sorting_`.
    bool preparing_ = false;
    bool searched_ = false;
    std::vector<std::size_t> positions_;
    std::unique_ptr<StepwiseSort> sorting_;
    SlicedRelease release_;
    QTimer* release_timer_;

    FilterState* fstate_ = nullptr;
    RowsSource rows_source_;
    std::function<void()> on_change_;
    ColumnMap column_map_;
    const Translator* tr_ = nullptr;
    Theme* theme_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* chips_label_ = nullptr;
    QLabel* count_label_ = nullptr;
    ThemedButton* clear_btn_ = nullptr;
    bool funnel_press_ = false;
    // Widths the user gave columns (by logical index), and whether the table
    // itself is setting widths.
    std::map<int, int> user_widths_;
    bool laying_out_ = false;
    int elastic_ = -1;
    int elastic_min_ = 0;
    QPointer<ColumnFilterPopup> popup_;
};

}  // namespace helmdeck
