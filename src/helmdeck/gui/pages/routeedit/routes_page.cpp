/*
 * Shows which cells the ledger's edits touch and what the last rebuild produced, without blocking
 * the window thread on the slow part. Showing the page calls refresh_cells, which gathers the
 * index and ledger on the window thread, hands the computation to a one-thread pool and gets the
 * outcome back in cells_done through a queued call. The flags computing_ and again_ and the kept
 * index are touched only on the window thread, so they need no lock. The result table takes a
 * separate path: show_report fills it from a RebuildResult. build() has to run first, because the
 * other methods use its widgets without null checks.
 */
#include "helmdeck/gui/pages/routeedit/routes_page.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QThreadPool>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/ledger_service.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/routeedit/results_view.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/gui/widgets/datatable/fitted_column.hpp"

namespace helmdeck {

namespace {

constexpr const char* WHERE = "Route Builder";

}  // namespace

RoutesPage::RoutesPage(QWidget* parent, PageHost& app, RoutesServices services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(1);
}

RoutesPage::~RoutesPage() {
    // A computation posts to this page; it ends before the page goes.
    pool_->waitForDone();
}

void RoutesPage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);

    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* column_top = new QVBoxLayout(top->body());
    column_top->setContentsMargins(0, 0, 0, 0);
    column_top->setSpacing(6);
    auto* heading_row = new QHBoxLayout();
    heading_ = fitted_label(top->body(), theme(), FontRole::title, ColorRole::gold, qtr(tr, "rt.title"));
    heading_row->addWidget(heading_, 1);
    const QString rebuild_text = qtr(tr, "rt.rebuild");
    rebuild_ = new ThemedButton(top->body(), theme(), rebuild_text, [this] { run(WHERE, [this] { rebuild(); }); },
                                caption_fit_width(theme().qfont(FontRole::nav), rebuild_text, 220), 32);
    heading_row->addWidget(rebuild_, 0, Qt::AlignTop);
    column_top->addLayout(heading_row);
    hint_ = fitted_label(top->body(), theme(), FontRole::small, ColorRole::text_dim, qtr(tr, "rt.hint"));
    column_top->addWidget(hint_);
    summary_ = fitted_label(top->body(), theme(), FontRole::body, ColorRole::text);
    column_top->addWidget(summary_);

    auto* panels = new QHBoxLayout();
    panels->setSpacing(12);
    outer->addLayout(panels, 1);
    // The result's note is the longer text: its panel takes the larger share.
    const auto panel = [&](const char* key, int stretch) {
        // The caller parents its widgets to the returned body and adds them to the returned
        // column, below the heading.
        auto* p = new SectionPanel(this, theme());
        panels->addWidget(p, stretch);
        auto* col = new QVBoxLayout(p->body());
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        col->addWidget(fitted_label(p->body(), theme(), FontRole::heading, ColorRole::gold, qtr(tr, key)));
        return std::pair{p->body(), col};
    };
    // With stretches 2 and 3, a shared width of 1000 pixels splits into about 400 and 600, as far
    // as the minimum sizes allow.
    auto [cells_body, cells_column] = panel("rt.cells", 2);
    cells_ = new DataTable(cells_body, {fitted_column("profile", tr.tr("col.profile"), 170),
                                        fitted_column("bands", tr.tr("rt.bands"), 200),
                                        fitted_column("edits", tr.tr("col.edits"), 70), fitted_column("optout", "Opt-out", 70),
                                        fitted_column("status", tr.tr("col.status"), 190)});
    cells_column->addWidget(cells_, 1);

    auto [result_body, result_column] = panel("rt.result", 3);
    // These column keys are the ones show_report sets on its rows; change them together.
    results_ = new DataTable(result_body, {fitted_column("kind", tr.tr("col.kind"), 150),
                                           fitted_column("profile", tr.tr("col.profile"), 160),
                                           fitted_column("band", tr.tr("col.band"), 70),
                                           fitted_column("detail", tr.tr("col.detail"), 300)});
    result_column->addWidget(results_, 1);
    note_ = fitted_label(result_body, theme(), FontRole::small, ColorRole::text_dim);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_column->addWidget(note_);
}

void RoutesPage::on_show() {
    // Without an easy_mode function the page behaves as in advanced mode. The mode is asked on
    // each showing, so a switch made while the page was hidden takes effect here.
    const bool easy = services_.easy_mode && services_.easy_mode();
    heading_->set_fitted_text(qtr(translator(), easy ? "rt.title_easy" : "rt.title"));
    rebuild_->setVisible(!easy);
    refresh_cells();
    if (services_.last_rebuild)
        if (const RebuildResult* last = services_.last_rebuild()) show_report(*last);
}

void RoutesPage::rebuild() {
    if (services_.start_rebuild) services_.start_rebuild();
}

// Runs at most one computation at a time. Calls that arrive meanwhile merge into one repeat: three
// calls during a run set again_ three times, and cells_done then starts a single further run.
void RoutesPage::refresh_cells() {
    if (computing_) {
        again_ = true;
        return;
    }
    // Taken here, run there: the worker never reaches back into the hub.
    std::shared_ptr<const QuestIndex> index = services_.built_index ? services_.built_index() : nullptr;
    // The hub's index wins over the page's own; a builder is asked for only when neither exists,
    // since building is the costly case.
    if (!index) index = own_index_;
    std::function<std::shared_ptr<const QuestIndex>()> build;
    if (!index && services_.index_builder) build = services_.index_builder();
    std::shared_ptr<LedgerService> ledger = services_.ledger ? services_.ledger() : nullptr;
    // This return must come before computing_ is set: no cells_done would follow to clear it, and
    // each later refresh would stop at the check above. The table keeps its rows.
    if (!ledger || (!index && !build)) return;
    computing_ = true;
    // The captured shared pointers keep the index and the ledger alive for the worker, even if the
    // hub lets go of them meanwhile.
    pool_->start([this, index, build, ledger] {
        std::shared_ptr<const AffectedView> view;
        std::shared_ptr<const QuestIndex> built;
        std::string error;
        try {
            // built stays null when an index was passed in, which tells cells_done that there is
            // nothing new to keep.
            if (!index) built = build();
            view = std::make_shared<AffectedView>(affected_view(ledger->snapshot(), lookup_of(index ? index : built)));
        } catch (const std::exception& e) {
            // The exception must not leave the pool's thread, so it travels as text, and
            // cells_done runs on failure too and clears computing_.
            error = describe_exception(e);
        }
        QMetaObject::invokeMethod(
            this, [this, view, built, error] { cells_done(view, built, error); }, Qt::QueuedConnection);
    });
}

void RoutesPage::cells_done(const std::shared_ptr<const AffectedView>& view,
                            const std::shared_ptr<const QuestIndex>& built, const std::string& error) {
    // Cleared first, because the refresh_cells call at the end would otherwise only set again_ and
    // return.
    computing_ = false;
    // An index built here is kept for the next showings while the hub holds none.
    if (built) own_index_ = built;
    // A failure leaves the earlier rows and summary in place. An index that was built before the
    // failure has already been kept above.
    if (!error.empty()) {
        report_failure(failure_outlet(), WHERE, error);
    } else if (view) {
        const Translator& tr = translator();
        // The view is const and shared, so the rows are copied before each status is overwritten
        // with the pending text.
        std::vector<TableRow> rows = view->rows;
        for (TableRow& row : rows) row.set("status", tr.tr("rt.pending"));
        cells_->set_rows(std::move(rows));
        summary_->set_fitted_text(qtr(tr, "rt.affected", {{"profiles", view->profiles}, {"edits", view->edits}}));
    }
    if (again_) {
        // Reset before the new run, since refresh_cells does not clear it; left true, it would
        // make every finished run start another.
        again_ = false;
        refresh_cells();
    }
}

void RoutesPage::show_report(const RebuildResult& result) {
    const Translator& tr = translator();
    std::vector<TableRow> rows;
    for (const ReportRow& r : report_rows(result.report)) {
        TableRow row;
        // A detail marked as a key is translated here, while other details are shown as they come.
        row.set("kind", r.kind)
            .set("profile", r.profile)
            .set("band", r.band)
            .set("detail", r.detail_is_key ? tr.tr(r.detail) : r.detail);
        rows.push_back(std::move(row));
    }
    results_->set_rows(std::move(rows));
    note_->set_fitted_text(with_path_wrap_points(qstr(report_note(tr, result))));
}

}  // namespace helmdeck
