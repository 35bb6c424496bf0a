/*
 * Shows the candidates of a preparation pass as a filtered table with a detail text. A result
 * comes in through refresh_from_result, which turns it into rows_, and apply_decision copies the
 * rows matching the decision box into the table; the search text goes to the table's own filter.
 * Selecting a row calls show_detail, which reads the candidate copy stored in that row. build has
 * to run first, since the other steps write to its widgets.
 */
#include "helmdeck/gui/pages/discovery/evidence_page.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <QSizePolicy>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/discovery/pass/evidence_view.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {

namespace {

constexpr int SEARCH_COLUMNS = 28;
constexpr int DETAIL_WRAP = 780;
constexpr int TABLE_MIN_HEIGHT = 90;
constexpr int BUTTON_WIDTH = 168;
constexpr int DETAIL_MIN_LINES = 4;
constexpr int DETAIL_MAX_LINES = 11;
// The id of the entry that filters nothing; apply_decision compares with it, and chosen_decision
// returns it when no entry is current.
constexpr const char* ALL = "all";
constexpr const char* DECISIONS[] = {decision::ACCEPT, decision::REVIEW, decision::BLOCK};

}  // namespace

QString EvidencePage::title() const { return qtr(translator(), "ev.title"); }

void EvidencePage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);

    // The pass: heading, button, summary line.
    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* top_column = new QVBoxLayout(top->body());
    top_column->setContentsMargins(0, 0, 0, 0);
    top_column->setSpacing(6);
    auto* head_row = new QHBoxLayout();
    auto* heading = new QLabel(qtr(tr, "ev.prepare"), top->body());
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    head_row->addWidget(heading);
    head_row->addStretch(1);
    const QString caption = qtr(tr, "ev.prepare_btn");
    prepare_btn_ = new ThemedButton(
        top->body(), theme(), caption,
        [this] {
            run("Prepare updates", [this] {
                // An unset service makes the button do nothing.
                if (services_.start_prepare) services_.start_prepare();
            });
        },
        caption_fit_width(theme().qfont(FontRole::nav), caption, BUTTON_WIDTH));
    head_row->addWidget(prepare_btn_);
    top_column->addLayout(head_row);
    summary_ = new QLabel(top->body());
    theme().style_label(*summary_, FontRole::small, color(ColorRole::text_dim));
    summary_->setWordWrap(true);
    top_column->addWidget(summary_);

    // The filter row.
    auto* filter_row = new QHBoxLayout();
    auto* search_label = new QLabel(qtr(tr, "search.label"), this);
    theme().style_label(*search_label, FontRole::body, color(ColorRole::text));
    filter_row->addWidget(search_label);
    search_ = new QLineEdit(this);
    search_->setFixedWidth(text_columns_width(search_->font(), SEARCH_COLUMNS));
    connect(search_, &QLineEdit::textChanged, this,
            guarded("Evidence: search", [this](const QString& text) { table_->set_filter(ustr(text)); }));
    filter_row->addWidget(search_);
    decision_ = new QComboBox(this);
    decision_->setEditable(false);
    decision_->addItem(qtr(tr, "filter.all"), QString::fromLatin1(ALL));
    for (const char* d : DECISIONS) decision_->addItem(QString::fromLatin1(d), QString::fromLatin1(d));
    // Connected after the entries are in: the first addItem on an empty box moves the current
    // index from -1 to 0, and a handler connected earlier would call apply_decision while table_
    // is still null.
    connect(decision_, &QComboBox::currentIndexChanged, this,
            guarded("Evidence: decision", [this](int) { apply_decision(); }));
    filter_row->addWidget(decision_);
    filter_row->addStretch(1);
    count_ = new QLabel(this);
    theme().style_label(*count_, FontRole::small, color(ColorRole::text_dim));
    filter_row->addWidget(count_);
    outer->addLayout(filter_row);

    // The candidates and the selected one's record.
    auto* panel = new SectionPanel(this, theme());
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    table_ = new DataTable(panel->body(),
                           {{"qid", "Quest ID", 80},
                            {"name", tr.tr("col.name"), 240},
                            {"decision", tr.tr("col.decision"), 90},
                            {"pickup", "Pickup", 130},
                            {"turnin", "Turn-in", 130},
                            {"band", tr.tr("col.band"), 60},
                            {"profiles", tr.tr("col.profiles"), 70},
                            {"reasons", tr.tr("col.reasons"), 300}},
                           [this](const TableRow* row) {
                               run("Evidence: detail", [&] { show_detail(row); });
                           });
    table_->set_elastic_column("reasons", 120);
    table_->tree()->setMinimumHeight(TABLE_MIN_HEIGHT);
    column->addWidget(table_, 2);
    // The record scrolls when a small window leaves it less room than its lines.
    auto* detail_area = new QScrollArea(panel->body());
    detail_area->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the area, so long lines wrap instead of needing the horizontal
    // bar, which is switched off below.
    detail_area->setWidgetResizable(true);
    detail_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    detail_ = new QLabel(detail_area);
    theme().style_label(*detail_, FontRole::mono, color(ColorRole::text));
    detail_->setWordWrap(true);
    detail_->setMaximumWidth(DETAIL_WRAP);
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_area->setWidget(detail_);
    const int line = QFontMetrics(detail_->font()).lineSpacing();
    // The limits follow the font: at a line spacing of 15 pixels the record gets at least 60 and
    // at most 173 pixels, and a longer one scrolls.
    detail_area->setMinimumHeight(DETAIL_MIN_LINES * line);
    detail_area->setMaximumHeight(DETAIL_MAX_LINES * line + 8);
    column->addWidget(detail_area, 1);
    // Comes last because it writes to the summary, the detail, the table and the count, which all
    // have to exist.
    refresh_from_result(nullptr);
}

void EvidencePage::on_show() {
    run("Evidence", [this] {
        const PrepareResult* last = services_.last_prepare ? services_.last_prepare() : nullptr;
        // The pass on show already (the hub hands every new one over):
        // the rows, the choice and the selection stay as the player left them.
        if (last && last == shown_) return;
        refresh_from_result(last);
    });
}

void EvidencePage::refresh_from_result(const PrepareResult* result) {
    const Translator& tr = translator();
    // Kept so that on_show can tell by address whether the same pass is on show.
    shown_ = result;
    rows_.clear();
    if (!result) {
        summary_->setText(qtr(tr, "ev.empty"));
    } else {
        summary_->setText(with_path_wrap_points(qtr(tr, "ev.stats", evidence_stats_args(result->summary))));
        for (const CandidateRecord* c : evidence_candidates(result->candidates)) {
            TableRow row(evidence_row(*c));
            // The row holds a copy of the whole record, so show_detail does not depend on `result`
            // still being alive.
            row.data = *c;
            rows_.push_back(std::move(row));
        }
    }
    // The old detail belongs to a row that is about to be replaced, so it goes before the table is
    // filled.
    show_detail(nullptr);
    apply_decision();
}

void EvidencePage::choose_decision(const std::string& id) {
    const int at = decision_->findData(qstr(id));
    // An id the box does not hold gives -1 and falls back to entry 0, the one for all decisions.
    decision_->setCurrentIndex(at < 0 ? 0 : at);
    // Called by hand because setCurrentIndex sends no signal when the index stays the same; after
    // a real change the filter simply runs twice.
    apply_decision();
}

std::string EvidencePage::chosen_decision() const {
    return decision_->currentIndex() < 0 ? std::string(ALL) : ustr(decision_->currentData().toString());
}

void EvidencePage::apply_decision() {
    const std::string chosen = chosen_decision();
    std::vector<TableRow> shown;
    // rows_ keeps the full pass and the matches are copied, so a later choice can bring back rows
    // hidden now. A row without a text decision shows under "all" alone.
    for (const TableRow& row : rows_) {
        const OrderedJson* d = row.find("decision");
        if (chosen == ALL || (d && d->is_string() && d->get<std::string>() == chosen)) shown.push_back(row);
    }
    // Counted before the move, after which `shown` can no longer be relied on. The number follows
    // the decision choice; the search handler does not update it.
    const std::size_t n = shown.size();
    table_->set_rows(std::move(shown));
    count_->setText(qstr(translator().tr_count("count.records", static_cast<long long>(n))));
}

void EvidencePage::show_detail(const TableRow* row) {
    // The pointer form of any_cast gives null instead of throwing when the row carries no
    // candidate, so that case clears the text just as no selection does.
    const CandidateRecord* c = row ? std::any_cast<CandidateRecord>(&row->data) : nullptr;
    if (!c) {
        detail_->clear();
        return;
    }
    QString text;
    for (const std::string& line : evidence_detail_lines(*c)) text += (text.isEmpty() ? "" : "\n") + qstr(line);
    detail_->setText(text);
}

}  // namespace helmdeck
