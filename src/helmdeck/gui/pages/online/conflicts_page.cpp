/*
 * Lays out the changes page and refills it whenever it is shown. build() makes the search bar,
 * table and note and must run before on_show(), which writes to all three. on_show() fetches the
 * summary and the changes through the services, lets change_rows() turn them into rows, and
 * reports the same row count in the search bar and the note. Filtering needs no help from the page
 * once attach() has joined the bar to the table.
 */
#include "helmdeck/gui/pages/online/conflicts_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/online/online_display.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

constexpr int kSearchColumns = 34;

// The page's layout: the search bar, then a section panel headed
// `heading_key` holding the table; returns the panel's column.
QVBoxLayout* table_page_layout(Page& page, SearchBar*& search, const char* heading_key) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);
    // `search` refers to the page's own pointer, so this assignment is what later lets build()
    // attach the table and on_show() set the count.
    search = new SearchBar(&page, page.theme(), page.translator());
    outer->addWidget(search);
    auto* panel = new SectionPanel(&page, page.theme());
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new QLabel(qtr(page.translator(), heading_key), panel->body());
    page.theme().style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);
    return column;
}

// Runs a page's refresh through the failure funnel, logged under the page's title.
void guarded_refresh(Page& page, const std::function<void()>& body) { page.run(ustr(page.title()), body); }

// Covers both a service that was never set and one that returns null: either way the caller gets a
// default-constructed value and can dereference it unchecked. The service is tested before the
// call because calling an empty std::function throws.
template <typename T>
std::shared_ptr<const T> or_empty(const std::function<std::shared_ptr<const T>()>& source) {
    if (source)
        if (auto value = source()) return value;
    return std::make_shared<const T>();
}

}  // namespace

SearchBar::SearchBar(QWidget* parent, Theme& theme, const Translator& tr) : QWidget(parent), tr_(tr) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(qtr(tr, "search.label"), this);
    theme.style_label(*label, FontRole::body, color(ColorRole::text));
    row->addWidget(label);
    entry_ = new QLineEdit(this);
    entry_->setFixedWidth(text_columns_width(entry_->font(), kSearchColumns));
    // Until attach() has been called table_ is null and typing has no effect. Text typed before
    // then is not applied afterwards; the filter is set only when the text changes.
    connect(entry_, &QLineEdit::textChanged, this, [this](const QString& text) {
        run_widget_action(this, "search", [&] {
            if (table_) table_->set_filter(ustr(text));
        });
    });
    row->addWidget(entry_);
    row->addStretch(1);
    count_ = new QLabel(this);
    theme.style_label(*count_, FontRole::small, color(ColorRole::text_dim));
    row->addWidget(count_);
    // Must follow the creation of count_, which it writes to; the label thus shows a count of zero
    // before the first refresh.
    set_count(0);
}

void SearchBar::attach(DataTable* table) { table_ = table; }

void SearchBar::set_count(std::size_t n) {
    count_->setText(qstr(tr_.tr_count("count.records", static_cast<long long>(n))));
}

// ---- the changes page ----

QString ConflictsPage::title() const { return qtr(translator(), "tb.conf"); }

void ConflictsPage::build() {
    const Translator& tr = translator();
    QVBoxLayout* column = table_page_layout(*this, search_, "tb.conf_sub");
    // The column keys are the field names that change_rows() writes into each row, so a key
    // renamed here must be renamed there too.
    table_ = new DataTable(this, {{"qid", "Quest ID", 90},
                                  {"field", tr.tr("col.field"), 130},
                                  {"baseline", tr.tr("col.old"), 220},
                                  {"candidate", tr.tr("col.new"), 220},
                                  {"source", tr.tr("col.source"), 140}});
    column->addWidget(table_, 1);
    search_->attach(table_);
    note_ = new QLabel(this);
    theme().style_label(*note_, FontRole::small, color(ColorRole::text_dim));
    note_->setWordWrap(true);
    column->addWidget(note_);
}

void ConflictsPage::on_show() {
    guarded_refresh(*this, [this] {
        const Translator& tr = translator();
        // The shared pointers are held in locals so that both reports stay alive while the rows
        // are built from them.
        const auto summary = or_empty(services_.summary);
        const auto changes = or_empty(services_.changes);
        std::vector<TableRow> rows = change_rows(*summary, *changes, tr);
        // Taken before the move below, which leaves `rows` without dependable contents. It
        // includes the name-conflict rows and takes no account of the search filter.
        const std::size_t count = rows.size();
        table_->set_rows(std::move(rows));
        search_->set_count(count);
        // This figure comes from a separate comparison and is not part of the row count; it reads
        // 0 when the service is not set.
        const long long wdb = services_.wdb_changed ? services_.wdb_changed() : 0;
        note_->setText(qtr(tr, "tb.diff_line", {{"wdb", wdb}, {"rows", static_cast<long long>(count)}}));
    });
}

// ---- the new quests page ----

}  // namespace helmdeck
