/*
 * Binds two path entries to the settings, starts the scan and lists what its comparison found. An
 * edit goes from textChanged to path_edited, which stores the text and restarts save_timer_; the
 * timer's timeout then writes the settings. flush_settings makes a waiting write early, and the
 * destructor relies on it. Results come the other way, from last_result or a caller of
 * show_results, through cache_result_rows into the table. build creates the timer before the
 * entries, because an edit uses it at once.
 */
#include "helmdeck/gui/pages/questcache/wow_cache_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {

// New quests are not limited, while changed ones stop at MAX_CHANGED_ROWS: 3 new and 620 changed
// quests give 3 + 500 = 503 rows.
std::vector<TableRow> cache_result_rows(const CacheComparison& comparison, const Translator& tr) {
    std::vector<TableRow> rows;
    const std::string new_kind = tr.tr("wc.new");
    const std::string changed_kind = tr.tr("wc.changed");
    for (const CompareRow* row : comparison.new_quests()) {
        OrderedJson values = OrderedJson::object();
        values["qid"] = row->qid;
        values["name"] = row->wdb_name.value_or("");
        values["kind"] = new_kind;
        values["detail"] = "";
        rows.emplace_back(std::move(values));
    }
    std::size_t changed = 0;
    for (const CompareRow* row : comparison.changed_quests()) {
        // The count is compared before it is raised, so counts 0 to 499 each let a row through and
        // the 501st changed quest ends the loop.
        if (changed++ == MAX_CHANGED_ROWS) break;
        std::string detail;
        for (const FieldChange& change : row->changes) {
            if (!detail.empty()) detail += ", ";
            detail += change.field;
        }
        OrderedJson values = OrderedJson::object();
        values["qid"] = row->qid;
        values["name"] = row->wdb_name.value_or("");
        values["kind"] = changed_kind;
        values["detail"] = detail;
        rows.emplace_back(std::move(values));
    }
    return rows;
}

WowCachePage::WowCachePage(QWidget* parent, PageHost& app, WowCacheServices services)
    : Page(parent, app), services_(std::move(services)) {}

// save_timer_ is a child of the page and still exists while this body runs, since Qt deletes the
// children later, in the base class. The save function is called from here, so what it uses has to
// outlive the page.
WowCachePage::~WowCachePage() {
    // A path typed just before the page goes is not lost.
    try {
        flush_settings();
    } catch (...) {
        // Nothing may leave a destructor; the hub saves the settings again on close.
    }
}

QString WowCachePage::title() const { return qtr(translator(), "wc.title"); }

void WowCachePage::build() {
    const Translator& tr = translator();
    save_timer_ = new QTimer(this);
    save_timer_->setSingleShot(true);
    save_timer_->setInterval(PATH_SAVE_DELAY_MS);
    connect(save_timer_, &QTimer::timeout, this, guarded("Quest cache", [this] {
        if (services_.save_settings) services_.save_settings();
    }));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);

    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* column = new QVBoxLayout(top->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(qtr(tr, "wc.title"), top->body());
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    column->addWidget(heading);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    cache_entry_ = path_row(*grid, 0, "wc.wdb_file", setting::wow_cache_path, cache_pick_, "wc.pick_wdb",
                            {{"WDB cache", "*.wdb"}, {qtr(tr, "filter.all"), "*.*"}});
    baseline_entry_ = path_row(*grid, 1, "wc.wl_db", setting::wl_db_path, baseline_pick_, "wc.pick_lua",
                               {{"Lua", "*.lua"}, {qtr(tr, "filter.all"), "*.*"}});
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    const QString scan_text = qtr(tr, "wc.scan");
    scan_ = new ThemedButton(top->body(), theme(), scan_text, [this] {
        if (services_.start_scan) services_.start_scan();
    }, caption_fit_width(theme().qfont(FontRole::nav), scan_text, 220), 32);
    actions->addWidget(scan_);
    // The result line wraps below its own start when the window is narrow.
    status_ = fitted_label(top->body(), theme(), FontRole::small, ColorRole::text_dim);
    status_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    actions->addWidget(status_, 1);
    column->addLayout(actions);

    auto* bottom = new SectionPanel(this, theme());
    outer->addWidget(bottom, 1);
    auto* table_column = new QVBoxLayout(bottom->body());
    table_column->setContentsMargins(0, 0, 0, 0);
    table_ = new DataTable(bottom->body(), {{"qid", "Quest ID", 90},
                                            {"name", tr.tr("col.name"), 280},
                                            {"kind", tr.tr("col.kind"), 130},
                                            {"detail", tr.tr("col.detail"), 320}});
    table_column->addWidget(table_);
}

QLineEdit* WowCachePage::path_row(QGridLayout& grid, int row, const char* label_key, const TextOrNoneSetting& path,
                                  ThemedButton*& pick, const char* pick_title_key, std::vector<FileType> types) {
    // build calls this before the grid is in a layout with a parent, so the widgets start out on
    // the page itself. Adding the grid to the column then moves them to the panel's body, as Qt
    // does for nested layouts.
    QWidget* body = grid.parentWidget() ? grid.parentWidget() : this;
    auto* label = new QLabel(qtr(translator(), label_key), body);
    theme().style_label(*label, FontRole::body, color(ColorRole::text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumWidth(text_columns_width(label->font(), 26));
    grid.addWidget(label, row, 0);

    auto* entry = new QLineEdit(body);
    entry->setMinimumWidth(text_columns_width(entry->font(), 70));
    // The stored path is put in before textChanged is connected, so filling the entry does not
    // count as an edit and starts no save.
    if (services_.settings) entry->setText(qstr(services_.settings->get(path).value_or("")));
    // The handler keeps a reference to the setting's key, not a copy, so the key passed in has to
    // live as long as the entry.
    connect(entry, &QLineEdit::textChanged, this,
            guarded("Quest cache", [this, &path](const QString& text) { path_edited(path, text); }));
    grid.addWidget(entry, row, 1);

    const QString title = qtr(translator(), pick_title_key);
    // A cancelled picker returns nothing and leaves the entry alone. A chosen file is put in with
    // setText, which sends it through textChanged and the same delayed save as typing.
    pick = new ThemedButton(body, theme(), QStringLiteral("…"), [this, entry, title, types] {
        if (!services_.pick_file) return;
        if (std::optional<QString> chosen = services_.pick_file(this, title, types)) entry->setText(*chosen);
    }, 36, 28);
    grid.addWidget(pick, row, 2);
    return entry;
}

void WowCachePage::path_edited(const TextOrNoneSetting& path, const QString& text) {
    if (!services_.settings) return;
    services_.settings->set(path, ustr(text));
    // With a delay of 400 ms, keystrokes at 0, 150 and 300 ms lead to a single write at 700 ms.
    save_timer_->start();  // restarts while typing goes on
}

// The timer is null until build has run, so a page that was never built has nothing pending when
// it is destroyed.
bool WowCachePage::save_pending() const { return save_timer_ && save_timer_->isActive(); }

void WowCachePage::flush_settings() {
    if (!save_pending()) return;
    save_timer_->stop();
    if (services_.save_settings) services_.save_settings();
}

void WowCachePage::on_show() { show_results(services_.last_result ? services_.last_result() : nullptr); }

void WowCachePage::show_results(const WdbScanResult* result) {
    const Translator& tr = translator();
    if (!result) {
        status_->set_fitted_text(qtr(tr, "wc.no_scan"));
        return;
    }
    std::vector<TableRow> rows = cache_result_rows(result->comparison, tr);
    // Counted before the rows are moved into the table. The limit on changed quests has been
    // applied by now, so the number can be below that of the differences found.
    const std::size_t shown = rows.size();
    table_->set_rows(std::move(rows));
    status_->set_fitted_text(qtr(tr, "wc.results",
                         {{"total", result->comparison.total_wdb_records}, {"shown", static_cast<long long>(shown)}}));
}

}  // namespace helmdeck
