/*
 * Fills the evidence inbox in two stages. reload() reads the staging files and the optional
 * endpoints into rows_, updates the four counts and then calls apply_filters(), which turns the
 * rows that match the search text and the three choosers into table rows. Typing or choosing
 * repeats just the second stage, on the rows already in memory. build() must run before either
 * stage, because both write to widgets created there. Opening the editor reads the quest id back
 * from the selected table row.
 */
#include "helmdeck/gui/pages/review/wo_evidence_page.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/review/review_quests_page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/gui/widgets/datatable/fitted_column.hpp"

namespace helmdeck {

namespace {

// Calls back on the release of a key and not on the press: by then the watched entry has handled
// the press, so its text() already holds the typed character.
class KeyReleaseFilter : public QObject {
public:
    KeyReleaseFilter(QObject* parent, std::function<void()> on_release)
        : QObject(parent), on_release_(std::move(on_release)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) on_release_();
        // False lets the event go on to the watched entry, so typing works as usual.
        return false;
    }

private:
    std::function<void()> on_release_;
};

// Items hold their translated label and no code. apply_filters() therefore has to turn the visible
// text back into a code, with the same array and the same translator.
template <std::size_t N>
QComboBox* chooser(QWidget* parent, const std::array<InboxChoice, N>& choices, const Translator& tr) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    for (const InboxChoice& c : choices) box->addItem(qtr(tr, c.label_key));
    // The width follows a length of six characters plus an icon and not the longest translation,
    // so long labels do not push the search entry out of the row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(6);
    return box;
}

// The tag whose colour a row is drawn in.
std::string colour_tag(const std::string& role) {
    if (role == "bad") return "c_bad";
    if (role == "warn") return "c_warn";
    if (role == "ok") return "c_ok";
    if (role == "dim") return "c_dim";
    return {};
}

}  // namespace

// files_ is built from services_.staging after the argument was moved into services_, so services_
// must stay declared before files_ in the class.
WoEvidencePage::WoEvidencePage(QWidget* parent, PageHost& app, WoEvidenceServices services)
    : Page(parent, app), services_(std::move(services)), files_(services_.staging) {}

QString WoEvidencePage::title() const { return qtr(translator(), "woev.title"); }

void WoEvidencePage::build() {
    const Translator& tr = translator();
    Theme& th = theme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);
    const QFont font = th.qfont(FontRole::nav);
    // The key serves twice, as the translation key of the caption and as the name given to run().
    // The lambda keeps the bare pointer, so pass string literals.
    auto button = [&](const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(this, th, caption, [this, key, action] { run(key, action); },
                                caption_fit_width(font, caption, width), 32);
    };
    auto* head = new QHBoxLayout();
    auto* heading = new QLabel(qtr(tr, "woev.title"), this);
    th.style_label(*heading, FontRole::title, color(ColorRole::gold));
    heading->setWordWrap(true);
    head->addWidget(heading, 1);
    // An unset busy counts as not busy, and without start_location_sync the button does nothing.
    // The table is not reloaded here but in location_sync_done().
    sync_ = button("rev.sync", 230, [this] {
        if (services_.busy && services_.busy()) return;
        if (services_.start_location_sync) services_.start_location_sync();
    });
    head->addWidget(sync_);
    outer->addLayout(head);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(10);
    // reload() fills the cards by index, so their order must match its values array: quests,
    // proposals, conflicts, trusted.
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "woev.c.qids"), color(ColorRole::gold)));
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "woev.c.proposals"), color(ColorRole::ok)));
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "woev.c.conflicts"), color(ColorRole::bad)));
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "woev.c.trusted"), color(ColorRole::ok)));
    outer->addLayout(cards);

    source_ = new QLabel(this);
    th.style_label(*source_, FontRole::small, color(ColorRole::text_dim));
    source_->setWordWrap(true);
    outer->addWidget(source_);

    auto* tools = new QHBoxLayout();
    search_ = new QLineEdit(this);
    search_->setMinimumWidth(70);
    tools->addWidget(search_, 1);
    role_ = chooser(this, INBOX_ROLE_CHOICES, tr);
    trust_ = chooser(this, INBOX_TRUST_CHOICES, tr);
    canon_ = chooser(this, INBOX_CANON_CHOICES, tr);
    for (QComboBox* box : {role_, trust_, canon_}) {
        tools->addWidget(box);
        // activated reports a choice by the user and not a change made in code; code that sets a
        // chooser has to call apply_filters() itself.
        connect(box, &QComboBox::activated, this, guarded("woev.filter", [this](int) { apply_filters(); }));
    }
    edit_ = button("rev.edit_verify", 140, [this] { edit_verify(); });
    tools->addWidget(edit_);
    outer->addLayout(tools);
    // The filter object is a child of the search entry and is deleted with it.
    search_->installEventFilter(new KeyReleaseFilter(search_, guarded("woev.search", [this] { apply_filters(); })));

    auto* panel = new SectionPanel(this, th);
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* hint = new QLabel(qtr(tr, "woev.hint"), panel->body());
    th.style_label(*hint, FontRole::small, color(ColorRole::text_dim));
    hint->setWordWrap(true);
    column->addWidget(hint);
    table_ = new DataTable(panel->body(),
                           {fitted_column("qid", tr.tr("qp.col.qid"), 70), fitted_column("name", tr.tr("qp.col.name"), 220),
                            fitted_column("start_cell", tr.tr("woev.col.start"), 130), fitted_column("end_cell", tr.tr("woev.col.end"), 130),
                            fitted_column("trust", tr.tr("woev.col.trust"), 100), fitted_column("canonical", tr.tr("woev.col.canon"), 90),
                            fitted_column("builds", tr.tr("woev.col.builds"), 110), fitted_column("events", tr.tr("woev.col.events"), 70),
                            fitted_column("last", tr.tr("woev.col.last"), 160)});
    table_->set_elastic_column("name", 120);
    // These are the four names colour_tag() can return; a new name there needs its tag configured
    // here.
    table_->tag_configure("c_ok", QColor(), color(ColorRole::ok));
    table_->tag_configure("c_warn", QColor(), color(ColorRole::warn));
    table_->tag_configure("c_bad", QColor(), color(ColorRole::bad));
    table_->tag_configure("c_dim", QColor(), color(ColorRole::text_dim));
    connect(table_->tree(), &QTableView::doubleClicked, this,
            guarded("rev.edit_verify", [this](const QModelIndex&) { edit_verify(); }));
    column->addWidget(table_, 1);
}

void WoEvidencePage::on_show() {
    run("woev.show", [this] { reload(); });
}

void WoEvidencePage::location_sync_done(const LocationSyncResult&) {
    run("woev.sync", [this] { reload(); });
}

void WoEvidencePage::reload() {
    proposals_ = files_.proposals();
    // Dropped first, so that without an endpoints service no older map stays in use.
    endpoints_.reset();
    if (services_.endpoints) {
        try {
            endpoints_ = services_.endpoints();
        } catch (const std::exception&) {
            // A failed load does not stop the reload: inbox_rows() is then given a null pointer in
            // place of the map.
            endpoints_.reset();
        }
    }
    rows_ = inbox_rows(*proposals_, endpoints_.get());
    // Counted over the unfiltered rows, so the cards do not change while the user filters.
    const InboxCounts counts = inbox_counts(rows_);
    const std::size_t values[] = {counts.quests, counts.proposals, counts.conflicts, counts.trusted};
    for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setText(QString::number(values[i]));
    source_->setText(qtr(translator(), "woev.source", {{"path", files_.sync_file().string()}}));
    apply_filters();
}

void WoEvidencePage::apply_filters() {
    const Translator& tr = translator();
    InboxFilter filter;
    filter.text = unicode::trim(ustr(search_->text()));
    // The choosers are read by their shown text, so the labels within one chooser must differ in
    // each language.
    filter.role = std::string(inbox_choice_code(INBOX_ROLE_CHOICES, ustr(role_->currentText()), tr));
    filter.trust = std::string(inbox_choice_code(INBOX_TRUST_CHOICES, ustr(trust_->currentText()), tr));
    filter.diff = std::string(inbox_choice_code(INBOX_CANON_CHOICES, ustr(canon_->currentText()), tr));
    std::vector<TableRow> shown;
    for (const EvidenceInboxRow& row : inbox_filter(rows_, filter)) {
        const std::vector<std::string> tags = inbox_row_tags(row);
        std::vector<std::string> row_tags = tags;
        // The colour tag joins the row's own tags: role "warn" adds "c_warn", while a role unknown
        // to colour_tag() adds nothing.
        if (auto tag = colour_tag(inbox_row_colour(tags)); !tag.empty()) row_tags.push_back(tag);
        TableRow table_row(inbox_row_json(row), row_tags);
        // The id travels beside the cells, for edit_verify() to read back.
        table_row.data = row.qid;
        shown.push_back(std::move(table_row));
    }
    table_->set_rows(std::move(shown));
}

void WoEvidencePage::edit_verify() {
    const TableRow* row = table_->selected_row();
    if (!row || !services_.verify) return;
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, and it
    // matches std::int64_t exactly.
    const auto* qid = std::any_cast<std::int64_t>(&row->data);
    if (!qid) return;
    // The editor's callback tests a QPointer instead of using this directly, so a call after the
    // page is destroyed does nothing.
    QPointer<WoEvidencePage> page(this);
    auto* editor = new QuestVerifyDialog(this, app(), services_.verify(), *qid,
                                         VerifyCandidate{std::nullopt, table_cell_text(*row, "name")},
                                         [page](QuestId, const std::string&) {
                                             // Redraws from the rows in memory; proposals and
                                             // endpoints are not read again here.
                                             if (page) page->run("woev.saved", [&] { page->apply_filters(); });
                                         });
    // show() returns at once, so the open editor is remembered here; the QPointer turns null when
    // the editor is deleted.
    editor_ = editor;
    editor->show();
}

}  // namespace helmdeck
