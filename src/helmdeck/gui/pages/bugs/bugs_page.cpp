/*
 * Shows the findings of an import in a table and lets the user decide on, annotate or report the
 * selected one. The page keeps a copy of the findings and the review state loaded from review_dir;
 * the table is built from both, and each row carries its finding's index as the way back from a
 * selection. mark() and note() change the state in memory and save it at once. build() has to run
 * before on_show() or show_result(), which use the label and table it creates.
 */
#include "helmdeck/gui/pages/bugs/bugs_page.hpp"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/gui/widgets/datatable/fitted_column.hpp"

namespace helmdeck {

namespace {

constexpr const char* INFO_TITLE = "Bug Collector";
constexpr const char* DIALOG_TITLE = "Wayloft SavedVariables";
constexpr int INTRO_WRAP = 850;

// Counts code points, not bytes, so the cut does not split a UTF-8 sequence: with count 2, "éab"
// gives "éa", which is three bytes. Shorter text comes back whole.
std::string first_chars(const std::string& text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::decode_next(text, pos);
    return text.substr(0, pos);
}

}  // namespace

std::string shown_detail(const BugFinding& finding, const Translator& tr) {
    struct Counted {
        std::string_view suffix;
        const char* key;
    };
    static constexpr Counted kCounted[] = {
        {" observations, no shipped endpoint", "bc.d.no_shipped"},
        {" client sightings", "bc.d.sightings"},
    };
    const std::string_view detail = finding.detail;
    for (const Counted& c : kCounted) {
        // At least one character must precede the suffix. "2 client sightings" leaves "2", which
        // becomes the count 2 for bc.d.sightings; a prefix that is not a number falls through to
        // the stored text.
        if (detail.size() <= c.suffix.size() || detail.substr(detail.size() - c.suffix.size()) != c.suffix) continue;
        if (const auto n = int64_from_digits(detail.substr(0, detail.size() - c.suffix.size())))
            return tr.tr_count(c.key, static_cast<long long>(*n));
    }
    return finding.detail;
}

OpenFileInFolder native_open_file_in_folder() {
    return [](QWidget* parent, const QString& title, const QString& folder,
              const std::vector<FileType>& types) -> std::optional<QString> {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, folder, file_type_filter(types));
        // Qt returns an empty string for a cancelled dialog; callers get nullopt for it.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    };
}

std::vector<TableRow> finding_rows(const std::vector<BugFinding>& findings, const Json& state, const Translator& tr) {
    std::vector<TableRow> rows;
    rows.reserve(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const BugFinding& f = findings[i];
        OrderedJson values = OrderedJson::object();
        values["status"] = decision_status(state, f);
        values["severity"] = f.severity;
        values["kind"] = f.kind;
        values["qid"] = f.qid;
        // The cuts at 40 and 80 characters touch only the cells; row.data leads back to the
        // finding's full text. A missing title gives an empty cell.
        values["title"] = f.title ? first_chars(*f.title, 40) : std::string();
        values["events"] = f.events;
        values["detail"] = first_chars(shown_detail(f, tr), 80);
        TableRow row(std::move(values));
        // Stored as std::size_t, the exact type selected_finding() casts to; any_cast does not
        // convert, so another integer type would make every row read as unselected.
        row.data = i;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string bug_summary(const Translator& tr, const BugImportResult& result) {
    std::string counts;
    for (const auto& [severity, n] : result.counts) {
        // The separator goes before every entry but the first: counts of 2 for "a" and 1 for "b"
        // read "a=2, b=1".
        if (!counts.empty()) counts += ", ";
        counts += severity + "=" + std::to_string(n);
    }
    return tr.tr("bc.summary", {{"records", result.records},
                                {"findings", result.findings.size()},
                                {"counts", counts},
                                {"sv", result.sv_path}});
}

BugsPage::BugsPage(QWidget* parent, PageHost& app, BugsServices services)
    : Page(parent, app), services_(std::move(services)) {}

QString BugsPage::title() const { return QString::fromUtf8(INFO_TITLE); }

void BugsPage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);

    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* column = new QVBoxLayout(top->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* subtitle = new QLabel(qtr(tr, "bc.subtitle"), top->body());
    theme().style_label(*subtitle, FontRole::title, color(ColorRole::gold));
    column->addWidget(subtitle);
    auto* intro = new QLabel(qtr(tr, "bc.intro"), top->body());
    theme().style_label(*intro, FontRole::body, color(ColorRole::text_dim));
    intro->setWordWrap(true);
    intro->setMaximumWidth(INTRO_WRAP);
    // Room for the lines the text wraps into on the narrowest window.
    intro->setMinimumHeight(QFontMetrics(intro->font()).lineSpacing() * 3);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(intro);

    // The buttons wrap onto a second row where the window is too narrow for one.
    auto* button_bar = new QWidget(top->body());
    auto* buttons = new FlowLayout(button_bar, 10);
    buttons->setContentsMargins(0, 0, 0, 0);
    const QFont font = theme().qfont(FontRole::nav);
    // The click handler copies `action`, since it outlives build(); a reference to this lambda's
    // parameter would dangle at the first click.
    auto button = [&](const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        auto* b = new ThemedButton(button_bar, theme(), caption, [this, action] { run(INFO_TITLE, action); },
                                   caption_fit_width(font, caption, width), 32);
        buttons->addWidget(b);
        return b;
    };
    import_ = button("bc.import_sv", 250, [this] { import_saved_variables(); });
    ack_ = button("bc.ack", 130, [this] { mark("ACK"); });
    reject_ = button("bc.reject", 150, [this] { mark("REJECTED"); });
    note_ = button("bc.note", 130, [this] { note(); });
    report_ = button("bugreport.open", 178, [this] { report_bug(); });
    column->addWidget(button_bar);
    summary_ = new QLabel(top->body());
    theme().style_label(*summary_, FontRole::small, color(ColorRole::text_dim));
    summary_->setWordWrap(true);
    column->addWidget(summary_);

    auto* bottom = new SectionPanel(this, theme());
    outer->addWidget(bottom, 1);
    auto* table_column = new QVBoxLayout(bottom->body());
    table_column->setContentsMargins(0, 0, 0, 0);
    table_column->setSpacing(8);
    auto* heading = new QLabel(qtr(tr, "bc.findings"), bottom->body());
    theme().style_label(*heading, FontRole::heading, color(ColorRole::gold));
    table_column->addWidget(heading);
    table_ = new DataTable(bottom->body(), {fitted_column("status", tr.tr("col.status"), 80),
                                            fitted_column("severity", tr.tr("col.severity"), 80),
                                            fitted_column("kind", tr.tr("col.kind"), 200),
                                            fitted_column("qid", "QID", 80),
                                            fitted_column("title", "Quest", 220),
                                            fitted_column("events", tr.tr("col.events"), 70),
                                            fitted_column("detail", tr.tr("col.detail"), 320)});
    table_column->addWidget(table_, 1);
}

void BugsPage::on_show() {
    run(INFO_TITLE, [this] {
        // Read again from disk on every show, so that changes made to the file since the last
        // visit are seen before the rows are built.
        state_ = load_state(services_.review_dir);
        state_loaded_ = true;
        if (services_.last_result)
            if (const BugImportResult* last = services_.last_result()) show_result(*last);
    });
}

// A failed import only replaces the summary text: findings_ and the table keep the earlier result.
void BugsPage::show_result(const BugImportResult& result) {
    if (result.error) {
        summary_->setText(qstr(*result.error));
        return;
    }
    findings_ = result.findings;
    // Covers a result that arrives before the page was first shown; the rows need the decisions to
    // give each finding its status.
    if (!state_loaded_) {
        state_ = load_state(services_.review_dir);
        state_loaded_ = true;
    }
    fill_table();
    summary_->setText(qstr(bug_summary(translator(), result)));
}

void BugsPage::fill_table() { table_->set_rows(finding_rows(findings_, state_, translator())); }

// The pointer leads into findings_ and lasts only until show_result() next replaces them. Null
// means that no row is selected, or that its data is not a valid index into the current findings.
const BugFinding* BugsPage::selected_finding() const {
    const TableRow* row = table_->selected_row();
    if (!row) return nullptr;
    const auto* index = std::any_cast<std::size_t>(&row->data);
    if (!index || *index >= findings_.size()) return nullptr;
    return &findings_[*index];
}

void BugsPage::import_saved_variables() {
    if (!services_.pick_file) return;
    const std::filesystem::path fallback = services_.default_sv ? services_.default_sv() : fixed_default_sv();
    const std::optional<QString> chosen = services_.pick_file(
        this, QString::fromUtf8(DIALOG_TITLE), qstr(fallback.parent_path().string()), {{"Lua", "*.lua"}});
    if (!chosen || chosen->isEmpty()) return;
    if (services_.start_import) services_.start_import(std::filesystem::path(ustr(*chosen)));
}

void BugsPage::mark(const std::string& status) {
    const BugFinding* finding = selected_finding();
    if (!finding) {
        app().dialogs().showinfo(QString::fromUtf8(INFO_TITLE), qtr(translator(), "bc.pick"), this);
        return;
    }
    // A mark replaces the decision, an earlier note included.
    set_decision(state_, *finding, status, "");
    // Saved before the refresh: show_result() rebuilds the rows with the new status but also
    // replaces findings_, after which `finding` must no longer be used.
    save_state(state_, services_.review_dir);
    if (services_.last_result)
        if (const BugImportResult* last = services_.last_result()) show_result(*last);
}

void BugsPage::note() {
    const BugFinding* finding = selected_finding();
    if (!finding) return;
    // A copy, because findings_ could be replaced while the prompt is open, which would leave
    // `finding` dangling.
    const BugFinding chosen = *finding;
    const std::optional<QString> text =
        app().dialogs().askstring(qtr(translator(), "bc.note_title"), qtr(translator(), "bc.note_prompt"), this);
    // No text leaves the decision as it was; a present but empty one is still stored as the note.
    if (!text) return;
    std::string status = decision_status(state_, chosen);
    if (status == "NEW") {
        // NEW is also what a finding without any decision shows.
        auto items = state_.find("items");
        // A note on an undecided finding is thus stored as ACK, while an item already saved as NEW
        // keeps that status; other statuses never enter this branch.
        const bool decided = items != state_.end() && items->is_object() && items->contains(item_key(chosen));
        if (!decided) status = "ACK";
    }
    set_decision(state_, chosen, status, ustr(*text));
    save_state(state_, services_.review_dir);
}

void BugsPage::report_bug() {
    BugReportFields initial;
    // Without a selection `initial` stays empty and the dialog still opens. A finding with qid 12
    // and title "Wolves" fills in "12 — Wolves"; without a title it is just "12".
    if (const BugFinding* finding = selected_finding()) {
        initial["category"] = std::string(BUG_CATEGORIES[1]);
        std::string quest = std::to_string(finding->qid);
        if (finding->title && !finding->title->empty()) quest += " — " + first_chars(*finding->title, 65);
        initial["quest"] = quest;
    }
    // Held in a QPointer, which turns null by itself when the dialog is destroyed, so
    // report_dialog() does not return a dangling pointer.
    report_dialog_ = open_bug_report(this, theme(), translator(), app().dialogs(), services_.open_url, initial);
}

FailureOutlet BugsPage::failure_outlet() {
    // Only the heading differs; the rest of the outlet stays as the base page gives it.
    FailureOutlet outlet = Page::failure_outlet();
    outlet.title = QString::fromUtf8(INFO_TITLE);
    return outlet;
}

}  // namespace helmdeck
