/*
 * Runs the Online page: a panel of data sources with their actions above a searchable table of
 * results. build() creates the widgets and must come before refresh(), which pulls the summary,
 * the stored custom providers and the result rows and fills everything from them. Showing the
 * page, adding a source and removing one all end in refresh(), so the display follows the stored
 * state. Selecting a source decides whether it can be removed, and selecting a result fills the
 * detail strip. The result table is rebuilt only when its rows or the language have changed.
 */
#include "helmdeck/gui/pages/online/online_page.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/online/add_database_dialog.hpp"
#include "helmdeck/gui/pages/online/online_display.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

constexpr int kProviderRowsShown = 4;
constexpr int kDetailLines = 6;
constexpr int kFailureLines = 3;

// No selected row, no such field and a value that is not text all give an empty id. That fails the
// custom prefix test, so callers need no separate check for a missing selection.
std::string row_provider(const TableRow* row) {
    if (!row) return {};
    const OrderedJson* id = row->find("provider");
    return id && id->is_string() ? id->get<std::string>() : std::string();
}

}  // namespace

OnlinePage::OnlinePage(QWidget* parent, PageHost& app, OnlinePageServices services)
    : Page(parent, app), services_(std::move(services)) {}

QString OnlinePage::title() const { return qtr(translator(), "onl.title"); }

void OnlinePage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);

    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* column = new QVBoxLayout(top->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The title on a line of its own and the actions under it: the row of
    // buttons fits the window's minimum width in every language.
    auto* heading = new QLabel(qtr(tr, "onl.title"), top->body());
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    column->addWidget(heading);
    auto* header = new QHBoxLayout();
    const QFont button_font = theme().qfont(FontRole::nav);
    const QString check_text = qtr(tr, "onl.check"), add_text = qtr(tr, "online.add");
    // The service is looked up at the click and not when the button is made; if it is not set, the
    // click does nothing.
    check_ = new ThemedButton(top->body(), theme(), check_text, [this] {
        if (services_.start_check) services_.start_check();
    }, caption_fit_width(button_font, check_text, 230), 32);
    add_ = new ThemedButton(top->body(), theme(), add_text, [this] { add_database(); },
                            caption_fit_width(button_font, add_text, 170), 32);
    header->addWidget(check_);
    header->addWidget(add_);
    const QString remove_text = qtr(tr, "online.src.remove");
    remove_ = new ThemedButton(top->body(), theme(), remove_text, [this] { remove_source(); },
                               caption_fit_width(button_font, remove_text, 170), 32, false);
    header->addWidget(remove_);
    header->addStretch(1);
    column->addLayout(header);

    summary_ = new QLabel(top->body());
    theme().style_label(*summary_, FontRole::body, color(ColorRole::text));
    summary_->setWordWrap(true);
    // Room for the two lines it wraps to at the window's minimum width (the
    // panel's layout does not grow for a wrapped line by itself).
    summary_->setMinimumHeight(QFontMetrics(summary_->font()).lineSpacing() * 2 + 2);
    column->addWidget(summary_);
    // The providers the last check could not reach, in the failure colour,
    // in a strip of a few lines that scrolls (an error runs long).
    failure_area_ = new QScrollArea(top->body());
    failure_area_->setWidgetResizable(true);
    failure_area_->setFrameShape(QFrame::NoFrame);
    failure_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Leaves the viewport unpainted so that the panel's own background shows through behind the
    // text.
    failure_area_->viewport()->setAutoFillBackground(false);
    failures_ = new QLabel(failure_area_);
    theme().style_label(*failures_, FontRole::small, color(ColorRole::bad));
    failures_->setWordWrap(true);
    failures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    failures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure_area_->setWidget(failures_);
    // The height is fixed at three text lines plus a small margin, so a long list of errors
    // scrolls instead of pushing the tables down.
    failure_area_->setFixedHeight(QFontMetrics(failures_->font()).lineSpacing() * kFailureLines + 6);
    // Stays hidden until refresh() finds a failed provider.
    failure_area_->hide();
    column->addWidget(failure_area_);

    // The rows also carry `id` and `provider`, which have no column here; row_provider() reads the
    // latter from the selected row, so provider_rows() must go on writing it.
    providers_ = new DataTable(top->body(),
                               {{"title", tr.tr("col.source"), 200},
                                {"kind", tr.tr("col.kind"), 90},
                                {"status", tr.tr("col.status"), 140},
                                {"sha", "SHA", 90},
                                {"records", tr.tr("col.records"), 80},
                                {"date", "Date", 150}},
                               [this](const TableRow*) { provider_selected(); }, PROVIDER_TABLE_CHUNK);
    const int header_height = providers_->tree()->horizontalHeader()->sizeHint().height();
    // Sized for the header and four rows: with a row height of 24, for instance, that is 4 * 24 +
    // 4 = 100 pixels plus the header. Taking the row height from the theme keeps whole rows
    // visible when the theme changes it.
    providers_->tree()->setFixedHeight(header_height + kProviderRowsShown * theme().table_row_height() + 4);
    column->addWidget(providers_);


    auto* search_row = new QHBoxLayout();
    auto* search_label = new QLabel(qtr(tr, "search.label"), this);
    theme().style_label(*search_label, FontRole::body, color(ColorRole::text));
    search_row->addWidget(search_label);
    search_ = new QLineEdit(this);
    // A fixed width: the entry keeps its place whatever the count beside it says.
    search_->setFixedWidth(text_columns_width(search_->font(), 34));
    // results_ is created further down. That works because the handler reads the member when the
    // text changes, so nothing may set the entry's text before the table exists.
    connect(search_, &QLineEdit::textChanged, this,
            guarded("Online page", [this](const QString& text) { results_->set_filter(ustr(text)); }));
    search_row->addWidget(search_);
    search_row->addStretch(1);
    count_ = new QLabel(this);
    theme().style_label(*count_, FontRole::small, color(ColorRole::text_dim));
    search_row->addWidget(count_);
    outer->addLayout(search_row);

    auto* bottom = new SectionPanel(this, theme());
    outer->addWidget(bottom, 1);
    auto* result_column = new QVBoxLayout(bottom->body());
    result_column->setContentsMargins(0, 0, 0, 0);
    result_column->setSpacing(6);
    // The keys match the fields of the display copies, not the raw rows: `sources` is a joined
    // text there, and `confidence` and `status` are already translated where their codes are
    // known.
    results_ = new DataTable(bottom->body(),
                             {{"qid", "Quest ID", 80},
                              {"name", tr.tr("col.name"), 260},
                              {"sources", tr.tr("col.sources"), 150},
                              {"confidence", tr.tr("col.trust"), 110},
                              {"minLevel", "Min. lvl", 70},
                              {"status", tr.tr("col.status"), 130}},
                             [this](const TableRow*) { result_selected(); });
    result_column->addWidget(results_, 1);
    // The detail line of a row runs to a score of fields: it scrolls in a
    // strip of a few lines under the table.
    auto* detail_area = new QScrollArea(bottom->body());
    detail_area->setWidgetResizable(true);
    detail_area->setFrameShape(QFrame::NoFrame);
    detail_area->viewport()->setAutoFillBackground(false);
    detail_ = new QLabel(detail_area);
    theme().style_label(*detail_, FontRole::mono, color(ColorRole::text));
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_area->setWidget(detail_);
    // A fixed height keeps the table above from changing size as rows with more or fewer fields
    // are selected.
    detail_area->setFixedHeight(QFontMetrics(detail_->font()).lineSpacing() * kDetailLines + 6);
    result_column->addWidget(detail_area);
}

void OnlinePage::on_show() {
    run("Online page", [this] { refresh(); });
}

// Needs the widgets from build(). It lets exceptions through, so each caller supplies the
// handling: on_show() goes through run(), and the two source actions catch them and show an error.
void OnlinePage::refresh() {
    const Translator& tr = translator();
    // An unset service stands for an empty summary. A service that is set has to return a real
    // object, since the result is dereferenced without a test.
    const std::shared_ptr<const OnlineSummary> summary =
        services_.summary ? services_.summary() : std::make_shared<const OnlineSummary>();
    // A new registry object is made on each refresh, so a source added or removed a moment ago is
    // taken into account.
    const OrderedJson custom = ProviderRegistry(services_.state_dir).custom_providers();
    providers_->set_rows(provider_rows(*summary, custom, tr));
    // Filling the table can change what is selected, so the remove button is worked out again from
    // the current selection.
    provider_selected();

    std::shared_ptr<const std::vector<OnlineRow>> rows =
        services_.rows ? services_.rows() : std::make_shared<const std::vector<OnlineRow>>();
    // Compares the pointers, not the contents: new results have to arrive as a new vector to be
    // noticed. Because shown_rows_ holds on to the shown vector, a later one cannot turn up at the
    // same address. The language is compared too, as the display copies contain translated text.
    // When both match, this refresh leaves the result table and the detail text as they are.
    if (rows != shown_rows_ || tr.language() != shown_language_) {
        std::vector<TableRow> shown;
        shown.reserve(rows->size());
        for (const OnlineRow& row : *rows) shown.emplace_back(display_copy(row, tr));
        results_->set_rows(std::move(shown));
        shown_rows_ = rows;
        shown_language_ = tr.language();
        // The detail text described a row of the replaced table.
        detail_->clear();
    }
    // Counts all the results of the check, whatever the search entry is filtering out.
    count_->setText(qstr(tr.tr_count("count.records", static_cast<long long>(rows->size()))));

    if (summary->present) {
        const auto number = [](std::int64_t n) { return Json(n); };
        // A check time that is not stored as text is shown as a dash, while the counts go in as
        // numbers.
        summary_->setText(qtr(tr, "onl.summary",
                              {{"stamp", summary->generated_at.is_string() ? Json(summary->generated_at.get<std::string>())
                                                                           : Json("—")},
                               {"new", number(summary->new_unique)},
                               {"verified", number(summary->verified_new)},
                               {"review", number(summary->needs_review_new)},
                               {"total", number(summary->occurrence_new_sum)}}));
    } else {
        summary_->setText(qtr(tr, "onl.empty"));
    }
    const std::string failed = failure_text(*summary, tr);
    failures_->setText(qstr(failed));
    // The same text decides the visibility, so the strip disappears again after a check without
    // failures.
    failure_area_->setVisible(!failed.empty());
}

void OnlinePage::provider_selected() {
    const std::string id = row_provider(providers_->selected_row());
    // Built-in providers lack the prefix and cannot be removed. An empty id, meaning no selection,
    // fails the same test and disables the button.
    remove_->set_enabled(id.rfind(CUSTOM_ID_PREFIX, 0) == 0);
}

void OnlinePage::result_selected() {
    const TableRow* row = results_->selected_row();
    // Losing the selection clears the strip, so no detail outlives the row it belongs to.
    detail_->setText(row ? qstr(detail_text(row->values)) : QString());
}

void OnlinePage::add_database() {
    try {
        AddDatabaseDialog dialog(this, theme(), translator(), services_.state_dir);
        // Shown before the hook runs, so the hook works on a visible dialog.
        dialog.show();
        if (dialog_hook_) dialog_hook_(dialog);
        // The hook may already have saved or cancelled the dialog. Calling exec() then would open
        // it a second time and wait for the user, so it runs only for a dialog that is still open.
        if (!dialog.finished()) dialog.exec();
        // Only a successful save sets the name; after a cancel there is nothing to announce or
        // refresh.
        if (!dialog.result_name()) return;
        app().dialogs().showinfo(qtr(translator(), "online.add.title"),
                                 qtr(translator(), "online.add.saved", {{"name", *dialog.result_name()}}), this);
        refresh();
    } catch (const std::exception& e) {
        app().dialogs().showerror(qtr(translator(), "app.err_title"), qstr(describe_exception(e)), this);
    }
}

void OnlinePage::remove_source() {
    const std::string id = row_provider(providers_->selected_row());
    // Tests the selection itself and does not rely on the button's state, so a call without a
    // custom source selected ends here.
    if (id.rfind(CUSTOM_ID_PREFIX, 0) != 0) return;
    const Translator& tr = translator();
    try {
        const QString caption = qtr(tr, "online.src.remove");
        // The question names the full id, which stays unambiguous when two sources share a title.
        // Answering no leaves everything as it was.
        if (!app().dialogs().askyesno(caption, caption + ": " + qstr(id) + "?", this)) return;
        // Takes the full id with its prefix, whereas adding a source passes the bare one.
        ProviderRegistry(services_.state_dir).remove_custom_provider(id);
        // refresh() sets the button again from the new selection. Disabling it first means that if
        // refresh() throws, the button does not stay active for a source already removed.
        remove_->set_enabled(false);
        refresh();
    } catch (const std::exception& e) {
        app().dialogs().showerror(qtr(tr, "app.err_title"), qstr(describe_exception(e)), this);
    }
}

}  // namespace helmdeck
