/*
 * Builds the verification page and keeps it in step with two report files in the staging folder.
 * build() creates the widgets and must run first, as the show_ methods write into them unchecked.
 * on_show() compares file stamps and hands changed files to read_files(), whose worker parses them
 * and queues the result back to the window thread; verify_done() and export_done() bring results
 * in without a read. A report flows from show_report() through apply_filter() into the gap table,
 * and a row picked there goes on to show_matrix(). All three work from view_.
 */
#include "helmdeck/gui/pages/verification/verify99_page.hpp"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/verification/verification_pass.hpp"

namespace helmdeck {

namespace {

using verification::ReportView;

// The order is that of the report's gates: entry i captions percent_labels_[i], line_labels_[i]
// and view_->gates[i], so a change of order or length here has to be made in all of them.
constexpr std::array<const char*, 5> kGateKeys = {"v99.g.questIdAndGate", "v99.g.start", "v99.g.objectives",
                                                  "v99.g.end", "v99.g.navigable"};

// An empty a means that no stamp was taken yet and matches nothing, so the first on_show() tries
// both files even when they are missing.
bool same_stamp(const std::optional<FileStamp>& a, const FileStamp& b) {
    return a && a->size == b.size && a->mtime_ns == b.mtime_ns;
}

// The file's stamp; {0, 0} when it is missing or cannot be examined.
FileStamp stamp_of(const std::filesystem::path& file) {
    // An error ends as {0, 0} and not as a failure. Two such stamps are equal, so a file that
    // stays missing is tried once and not again at each showing.
    std::error_code ec;
    const FileStamp stamp = file_stamp(file, ec);
    return ec ? FileStamp{} : stamp;
}

std::string count_text(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "?"; }

}  // namespace

Verify99Page::Verify99Page(QWidget* parent, PageHost& app, Verify99Services services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    // One thread keeps the readings in the order they were queued; two of them never run side by
    // side.
    pool_->setMaxThreadCount(1);
}

// Waits without a time limit, for queued tasks as well as a running one, because each holds a
// plain pointer to the page. A slow read therefore holds up the destruction.
Verify99Page::~Verify99Page() { pool_->waitForDone(); }

QString Verify99Page::title() const { return qtr(translator(), "v99.title"); }

void Verify99Page::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(6);

    // Head: the title, the two run buttons below it; the export button sits
    // above the export line (three buttons in one row do not fit the
    // smallest window in every language).
    auto* heading = new QLabel(qtr(tr, "v99.title"), this);
    theme().style_label(*heading, FontRole::subtitle, color(ColorRole::gold));
    heading->setWordWrap(true);
    outer->addWidget(heading);
    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addStretch(1);
    const QFont button_font = theme().qfont(FontRole::nav);
    // The captures by reference serve only the calls inside build(). The command is moved into the
    // button and outlives this function, so the commands passed in capture nothing but this.
    const auto button = [&](const char* key, std::function<void()> command, int designed) {
        const QString text = qtr(tr, key);
        auto* b = new ThemedButton(this, theme(), text, std::move(command), caption_fit_width(button_font, text, designed), 32);
        head->addWidget(b);
        return b;
    };
    run_cache_ = button("v99.run.cache", [this] {
        if (services_.start_verify) services_.start_verify(false);
    }, 150);
    run_online_ = button("v99.run.online", [this] {
        if (services_.start_verify) services_.start_verify(true);
    }, 200);
    outer->addLayout(head);

    // The five gate cards.
    auto* cards = new QHBoxLayout();
    cards->setSpacing(8);
    for (std::size_t i = 0; i < kGateKeys.size(); ++i) {
        auto* card = new SectionPanel(this, theme(), 8, 8);
        auto* column = new QVBoxLayout(card->body());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* name = new QLabel(qtr(tr, kGateKeys[i]), card->body());
        theme().style_label(*name, FontRole::small, color(ColorRole::text_dim));
        column->addWidget(name);
        percent_labels_[i] = new QLabel(card->body());
        theme().style_label(*percent_labels_[i], FontRole::heading, color(ColorRole::text));
        column->addWidget(percent_labels_[i]);
        line_labels_[i] = new QLabel(card->body());
        theme().style_label(*line_labels_[i], FontRole::small, color(ColorRole::text));
        column->addWidget(line_labels_[i]);
        cards->addWidget(card, 1);
    }
    outer->addLayout(cards);

    summary_ = new QLabel(this);
    theme().style_label(*summary_, FontRole::small, color(ColorRole::text));
    summary_->setWordWrap(true);
    outer->addWidget(summary_);
    auto* export_row = new QHBoxLayout();
    export_row->setSpacing(10);
    {
        const QString text = qtr(tr, "v99.export");
        export_ = new ThemedButton(this, theme(), text, [this] {
            if (services_.start_export) services_.start_export();
        }, caption_fit_width(button_font, text, 170), 30);
    }
    export_->set_enabled(static_cast<bool>(services_.start_export));
    export_row->addWidget(export_);
    export_row->addStretch(1);
    outer->addLayout(export_row);
    export_line_ = new QLabel(this);
    theme().style_label(*export_line_, FontRole::small, color(ColorRole::text_dim));
    export_line_->setWordWrap(true);
    export_line_->setVisible(false);
    outer->addWidget(export_line_);

    // The filter bar; the choices carry their codes as item data.
    auto* filters = new QHBoxLayout();
    filters->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setClearButtonEnabled(true);
    connect(search_, &QLineEdit::textChanged, this, guarded("99% verify", [this] { apply_filter(); }));
    filters->addWidget(search_, 1);
    field_choice_ = new QComboBox(this);
    // apply_filter() reads the code through currentData() and not the caption, so the filter works
    // the same in every language.
    for (const auto& [key, code] : std::initializer_list<std::pair<const char*, const char*>>{
             {"v99.f.all", ""}, {"v99.f.gate", "gate"}, {"v99.f.start", "start"},
             {"v99.f.objectives", "objectives"}, {"v99.f.end", "end"}})
        field_choice_->addItem(qtr(tr, key), QString::fromUtf8(code));
    category_choice_ = new QComboBox(this);
    for (const auto& [key, code] : std::initializer_list<std::pair<const char*, const char*>>{
             {"v99.f.all", ""}, {"v99.f.conflict", "CONFLICT"}, {"v99.f.missing", "MISSING"},
             {"v99.f.single", "SINGLE_SOURCE_CANDIDATE"}})
        category_choice_->addItem(qtr(tr, key), QString::fromUtf8(code));
    for (QComboBox* choice : {field_choice_, category_choice_}) {
        // Connected only after the items are in: the first item added to an empty combo box
        // changes its current index, and apply_filter() would then run while table_, count_ and
        // matrix_ are still null.
        connect(choice, &QComboBox::currentIndexChanged, this, guarded("99% verify", [this] { apply_filter(); }));
        filters->addWidget(choice);
    }
    count_ = new QLabel(this);
    theme().style_label(*count_, FontRole::small, color(ColorRole::text_dim));
    filters->addWidget(count_);
    outer->addLayout(filters);

    // The gap table above the field matrix.
    auto* split = new QSplitter(Qt::Vertical, this);
    // The column keys are the ones apply_filter() sets in each row's values; a key renamed here
    // must be renamed there too.
    table_ = new DataTable(split,
                           {{"qid", tr.tr("qp.col.qid"), 80},
                            {"title", tr.tr("qp.col.name"), 240},
                            {"missing", tr.tr("v99.col.missing"), 200},
                            {"cats", tr.tr("v99.col.cats"), 240},
                            {"provs", tr.tr("v99.col.provs"), 200}},
                           [this](const TableRow* row) { run("99% verify", [&] { show_matrix(row); }); });
    table_->set_elastic_column("title", 120);
    // The part after "v99." is a tone from gap_row_text(). apply_filter() adds the prefix, so the
    // tone "warn" takes its colour from the tag "v99.warn".
    table_->tag_configure("v99.dim", QColor(), color(ColorRole::text_dim));
    table_->tag_configure("v99.ok", QColor(), color(ColorRole::ok));
    table_->tag_configure("v99.warn", QColor(), color(ColorRole::warn));
    table_->tag_configure("v99.bad", QColor(), color(ColorRole::bad));
    split->addWidget(table_);
    auto* below = new QWidget(split);
    auto* below_column = new QVBoxLayout(below);
    below_column->setContentsMargins(0, 4, 0, 0);
    below_column->setSpacing(4);
    auto* matrix_heading = new QLabel(qtr(tr, "v99.matrix"), below);
    theme().style_label(*matrix_heading, FontRole::heading, color(ColorRole::gold));
    below_column->addWidget(matrix_heading);
    matrix_ = new QPlainTextEdit(below);
    matrix_->setReadOnly(true);
    matrix_->setLineWrapMode(QPlainTextEdit::NoWrap);
    matrix_->setFont(theme().qfont(FontRole::mono));
    // Must follow setFont(), since the height is taken from the widget's own font: with a line
    // spacing of 15 pixels the minimum is 60.
    matrix_->setMinimumHeight(QFontMetrics(matrix_->font()).lineSpacing() * 4);
    below_column->addWidget(matrix_, 1);
    split->addWidget(below);
    // Spare height is shared 3 to 1 between the gap table and the matrix part below it.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    outer->addWidget(split, 1);

    // Fills the labels with their state without a report. It has to come last, as it reaches the
    // cards, the summary, the filters, the table, the count and the matrix.
    show_report(nullptr);
}

void Verify99Page::on_show() {
    const FileStamp report = stamp_of(services_.staging / verification::REPORT_FILE);
    const FileStamp exported = stamp_of(services_.staging / EXPORT_REPORT_FILE);
    const bool report_changed = !same_stamp(report_stamp_, report);
    const bool export_changed = !same_stamp(export_stamp_, exported);
    // The stamps are kept before the reading starts. A file rewritten during the read then differs
    // from its stored stamp at the next showing and is read again, and a page shown twice in a row
    // does not queue the same reading twice.
    report_stamp_ = report;
    export_stamp_ = exported;
    if (report_changed || export_changed) read_files(report_changed, export_changed);
}

// Queues one task for the chosen files. Each task gets a new number, and each file remembers the
// number of its latest task. If task 1 reads both files and task 2 only the report, task 1 still
// delivers its export line, but its report is dropped because report_generation_ is already 2.
void Verify99Page::read_files(bool report, bool exported) {
    const std::uint64_t generation = ++generation_;
    // Raised here and lowered in the queued callback, both on the window thread, so the plain int
    // needs no lock.
    ++pending_reads_;
    if (report) {
        ++report_reads_;
        report_generation_ = generation;
    }
    if (exported) export_generation_ = generation;
    // A copy for the worker, which then needs nothing from services_ while the window thread uses
    // it.
    const std::filesystem::path staging = services_.staging;
    pool_->start([this, staging, report, exported, generation] {
        std::shared_ptr<const ReportView> view;
        std::optional<verification::ExportLine> line;
        if (report)
            if (auto read = verification::read_report_view(staging / verification::REPORT_FILE))
                view = std::make_shared<const ReportView>(std::move(*read));
        if (exported) line = verification::read_export_line(staging / EXPORT_REPORT_FILE);
        // Queued to the window thread; the page waits for its reader before it goes.
        QMetaObject::invokeMethod(
            this, guarded("99% verify", [this, view, line, report, exported, generation] {
                --pending_reads_;
                // Only the newest reading of each file is shown.
                if (report && generation == report_generation_) show_report(view);
                if (exported && generation == export_generation_) show_export(line);
            }),
            Qt::QueuedConnection);
    });
}

// Shows a view that is already in memory and outdates readings under way: if the latest has number
// 4, report_generation_ becomes 5 and that reading's report is dropped. Its export line, if it
// read one, is still shown. A null view gives the state without a report.
void Verify99Page::verify_done(std::shared_ptr<const ReportView> view) {
    // The pass has just written the file: its stamp is the one shown now.
    report_stamp_ = stamp_of(services_.staging / verification::REPORT_FILE);
    report_generation_ = ++generation_;  // a reading still under way shows nothing older
    show_report(std::move(view));
}

// export_stamp_ stays as it was, so the next on_show() reads the export file if its stamp differs
// from the one kept.
void Verify99Page::export_done(const Json& report) { show_export(verification::export_line(report)); }

void Verify99Page::show_export(const std::optional<verification::ExportLine>& line) {
    // Without an export report the line takes no room.
    export_line_->setVisible(line.has_value());
    if (!line) {
        export_line_->clear();
        return;
    }
    export_line_->setText(qtr(translator(), "v99.export.line",
                              {{"usable", line->usable}, {"den", line->den}, {"upct", line->upct},
                               {"verified", line->verified}, {"vpct", line->vpct}, {"conflicts", line->conflicts},
                               {"nonspatial", line->nonspatial}, {"sha", line->sha}, {"version", line->version}}));
}

// Replaces the shown report; null means there is none. The cards and the summary are set here, the
// table, count and matrix through apply_filter().
void Verify99Page::show_report(std::shared_ptr<const ReportView> view) {
    const Translator& tr = translator();
    view_ = std::move(view);
    for (std::size_t i = 0; i < percent_labels_.size(); ++i) {
        if (!view_) {
            percent_labels_[i]->setText(QStringLiteral("—"));
            // The style is set again because an earlier report may have left the label in the pass
            // or fail colour.
            theme().style_label(*percent_labels_[i], FontRole::heading, color(ColorRole::text));
            line_labels_[i]->clear();
            continue;
        }
        const verification::GateCard& gate = view_->gates[i];
        percent_labels_[i]->setText(qstr(verification::card_percent(gate.percent)));
        // The colour follows the status written in the report and not the percentage. A gate
        // without a status does not equal "PASS" and is coloured as bad.
        const bool pass = gate.status == "PASS";
        theme().style_label(*percent_labels_[i], FontRole::heading, color(pass ? ColorRole::ok : ColorRole::bad));
        // With 120 verified, a denominator of 125 and the status PASS this reads "120/125 PASS";
        // values the report lacks appear as "?".
        line_labels_[i]->setText(qstr(count_text(gate.verified) + "/" + count_text(gate.denominator) + " " +
                                      gate.status.value_or("?")));
    }
    if (!view_) {
        summary_->setText(qtr(tr, "v99.noreport"));
    } else {
        summary_->setText(qtr(tr, "v99.summary",
                              {{"status", view_->status}, {"eligible", view_->eligible}, {"excluded", view_->excluded},
                               {"gated", view_->gated}, {"unknown", view_->unknown},
                               {"sources", view_->sources.empty() ? std::string("—") : view_->sources},
                               {"online", tr.tr("v99.online." + view_->online)}}));
    }
    // Needed without a report too, as it then empties the table, the count and the matrix of the
    // previous one.
    apply_filter();
}

// Rebuilds the whole table from view_ and the three filter widgets. It runs at each change of a
// filter and after each new report; without a view it leaves an empty table.
void Verify99Page::apply_filter() {
    std::vector<TableRow> rows;
    std::size_t total = 0;
    if (view_) {
        verification::GapFilter filter;
        filter.search = ustr(search_->text());
        filter.field = ustr(field_choice_->currentData().toString());
        filter.category = ustr(category_choice_->currentData().toString());
        for (const verification::GapLine* gap : verification::filter_gaps(*view_, filter)) {
            const verification::GapRowText text = verification::gap_row_text(*view_, *gap);
            OrderedJson values = OrderedJson::object();
            values["qid"] = gap->qid;
            values["title"] = text.title;
            values["missing"] = text.missing;
            values["cats"] = text.cats;
            values["provs"] = text.provs;
            std::vector<std::string> tags;
            for (const std::string& tone : text.tones) tags.push_back("v99." + tone);
            TableRow row(std::move(values), std::move(tags));
            // show_matrix() takes the id back with a cast to std::int64_t. std::any needs the
            // exact type, so another integer type here would leave the matrix empty.
            row.data = gap->qid;
            rows.push_back(std::move(row));
        }
        // Counts the gaps before filtering: 7 matches among 120 gaps show as "7 / 120".
        total = view_->gaps.size();
    }
    // Taken before the rows are moved into the table, since the vector's size cannot be relied on
    // afterwards.
    const std::size_t shown = rows.size();
    table_->set_rows(std::move(rows));
    count_->setText(view_ ? QString("%1 / %2").arg(shown).arg(total) : QString());
    // The new rows may no longer hold the quest whose matrix is on display, so the matrix is
    // cleared.
    show_matrix(nullptr);
}

// Writes the field matrix of the row's quest, followed by the position proposal if its verdict has
// one. A null row, a missing view or a row without a quest id clears the text.
void Verify99Page::show_matrix(const TableRow* row) {
    if (!row || !view_) {
        matrix_->clear();
        return;
    }
    const auto* qid = std::any_cast<std::int64_t>(&row->data);
    if (!qid) {
        matrix_->clear();
        return;
    }
    std::vector<std::string> lines = verification::field_matrix(*view_, *qid);
    // Both steps can come up empty: the quest may have no verdict, and a verdict may carry no
    // proposal. In either case the matrix stands alone.
    if (const verification::VerdictLines* v = view_->verdict(*qid); v && v->proposal) {
        std::string families;
        // Puts a comma before each family but the first, so "a" and "b" become "a,b".
        for (const std::string& f : v->proposal->families) families += (families.empty() ? "" : ",") + f;
        lines.push_back("");
        lines.push_back(translator().tr("v99.gapproposal", {{"ent", v->proposal->entity.value_or("—")},
                                                            {"map", v->proposal->map},
                                                            {"x", v->proposal->x},
                                                            {"y", v->proposal->y},
                                                            {"fams", families}}));
    }
    // A line break is added only once there is text. If field_matrix() gives no lines, the blank
    // separator line vanishes and the text starts with the proposal.
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    matrix_->setPlainText(qstr(text));
}

}  // namespace helmdeck
