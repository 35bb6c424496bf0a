/*
 * Takes a quest from a search to a saved edit and a rebuild: search() fills the table, select()
 * sets qid_, verify() previews the edit, save_request() commits it and rebuild() asks for the
 * rebuild. The checked request lives in checked_spec_ and checked_row_; forget_check() drops both
 * when the search text, quest, character, level or checkbox changes. Saving needs this pair and
 * compares it with the form once more. The quest index comes from the services or is built on a
 * worker thread, after which the waiting search runs again.
 */
#include "helmdeck/gui/pages/routeedit/quick_add_page.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/edit_session.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

constexpr const char* WHERE = "Quick add";

// Joins with a comma and a blank: {"a", "b"} gives "a, b", and an empty list gives an empty
// string.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

}  // namespace

QuickAddPage::QuickAddPage(QWidget* parent, PageHost& app, QuickAddServices services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    // A single thread keeps tasks in this pool from running side by side.
    pool_->setMaxThreadCount(1);
}

// A running build captures this and posts its result to the page, so the page must not go away
// before it ends; closing during a build waits for it.
QuickAddPage::~QuickAddPage() { pool_->waitForDone(); }

void QuickAddPage::build() {
    const Translator& tr = translator();
    QVBoxLayout* outer = filling_panel_column(*this, 0);
    // The steps scroll up and down as one where the window is short.
    QWidget* body = scrolling_body(*outer, "quickadd", 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(6);
    const auto label = [&](const QString& text, FontRole font, ColorRole colour) {
        auto* l = new QLabel(text, body);
        theme().style_label(*l, font, color(colour));
        l->setWordWrap(true);
        return l;
    };
    // Commands go through run() under the page's one name. Save and rebuild start disabled and are
    // switched on when the step before them succeeds.
    const auto button = [&](const char* key, std::function<void()> command, int designed, bool enabled = true) {
        const QString text = qtr(tr, key);
        return new ThemedButton(body, theme(), text, [this, command = std::move(command)] { run(WHERE, command); },
                                caption_fit_width(theme().qfont(FontRole::nav), text, designed), 32, enabled);
    };

    column->addWidget(label(qtr(tr, "qa.title"), FontRole::title, ColorRole::gold));
    column->addWidget(label(qtr(tr, "qa.steps"), FontRole::body, ColorRole::text_dim));
    column->addWidget(label(qtr(tr, "qa.s1"), FontRole::heading, ColorRole::gold));
    auto* search_row = new QHBoxLayout();
    column->addLayout(search_row);
    search_ = new QLineEdit(body);
    search_->setFixedWidth(text_columns_width(search_->font(), 34));
    search_->installEventFilter(this);
    // textEdited reports the user's typing and not setText(), so text put in from code would not
    // forget the quest.
    connect(search_, &QLineEdit::textEdited, this, guarded(WHERE, [this] {
                // A new text forgets the quest and the check.
                qid_.reset();
                forget_check();
            }));
    search_row->addWidget(search_);
    find_ = button("qa.find", [this] { search(); }, 130);
    search_row->addWidget(find_);
    search_row->addStretch(1);

    table_ = new DataTable(body, {{"qid", "QID", 75}, {"name", "Quest", 330}, {"level", "Level", 75}, {"waypoint", "Waypoint", 120}},
                           [this](const TableRow*) { run(WHERE, [this] { select(); }); });
    table_->set_elastic_column("name", 120);
    QTableView* view = table_->tree();
    // Fixes the view at its header, five rows, the frame on both sides and two spare pixels. With
    // a 30 pixel header, 24 pixel rows and a 1 pixel frame that is 30 + 120 + 2 + 2 = 154; further
    // rows scroll inside.
    view->setFixedHeight(view->horizontalHeader()->sizeHint().height() + 5 * view->verticalHeader()->defaultSectionSize() +
                         2 * view->frameWidth() + 2);
    column->addWidget(table_);
    note_ = label(qtr(tr, "qa.hint"), FontRole::body, ColorRole::text_dim);
    column->addWidget(note_);

    column->addWidget(label(qtr(tr, "qa.s2"), FontRole::heading, ColorRole::gold));
    auto* choices = new FlowLayout(nullptr, 10);
    column->addLayout(choices);
    character_ = new QComboBox(body);
    // The first entry carries an empty key, which form() takes as no character chosen.
    character_->addItem(qtr(tr, "qa.pick_char"), QString());
    for (const CharacterChoice& c : character_choices()) character_->addItem(qstr(c.label), qstr(c.key));
    choices->addWidget(character_);
    level_ = new QComboBox(body);
    // Index 0 is the automatic level, so the labels after it start at 1; form() passes the index
    // on as level_choice.
    level_->addItem(qtr(tr, "qa.auto_band"));
    for (const std::string& l : level_choice_labels()) level_->addItem(qstr(l));
    choices->addWidget(level_);
    // Connected after the boxes are filled: adding the first item already changes the current
    // index, and forget_check() uses save_, which is created further down.
    const auto forget = guarded(WHERE, [this] { forget_check(); });
    connect(character_, &QComboBox::currentIndexChanged, this, forget);
    connect(level_, &QComboBox::currentIndexChanged, this, forget);
    required_ = new QCheckBox(qtr(tr, "qa.mandatory"), body);
    // Checked before the connection for the same reason, as toggled would reach forget_check() too
    // early.
    required_->setChecked(true);
    connect(required_, &QCheckBox::toggled, this, forget);
    column->addWidget(required_);

    auto* steps = new FlowLayout(nullptr, 10);
    column->addLayout(steps);
    verify_ = button("qa.s3", [this] { verify(); }, 170);
    save_ = button("qa.save", [this] { save_request(); }, 150, false);
    rebuild_ = button("qa.s4", [this] { rebuild(); }, 170, false);
    steps->addWidget(verify_);
    steps->addWidget(save_);
    steps->addWidget(rebuild_);
    status_ = label(qtr(tr, "qa.none"), FontRole::body, ColorRole::text);
    column->addWidget(status_);
    column->addStretch(1);
    column->addWidget(label(qtr(tr, "qa.missing"), FontRole::small, ColorRole::text_dim));
    // can_prepare is asked once, while the page is built; without that service the button starts
    // disabled.
    load_new_ = button("qa.load_new", [this] { load_new(); }, 160,
                       services_.can_prepare ? services_.can_prepare() : false);
    column->addWidget(load_new_, 0, Qt::AlignLeft);
}

// Return and the keypad's Enter in the search entry both start a search, like the find button.
// Returning true ends the key press here, so neither the entry nor the window acts on it as well.
bool QuickAddPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            run(WHERE, [this] { search(); });
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

// An index from the services goes before the page's own, and it is asked for on each call, so one
// that appears later is picked up. The result is null when neither exists.
std::shared_ptr<const QuestIndex> QuickAddPage::current_index() const {
    if (services_.built_index)
        if (std::shared_ptr<const QuestIndex> hub = services_.built_index()) return hub;
    return own_index_;
}

void QuickAddPage::build_index() {
    // Set before the early returns: a search made during a running build starts no second build
    // but is repeated when that one ends.
    search_waiting_ = true;
    if (building_ || !services_.index_builder) return;
    // index_builder() itself is called on the window thread; the function it returns is what runs
    // on the worker.
    auto build = services_.index_builder();
    if (!build) return;
    building_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The worker keeps its result and error in locals and changes no field of the page; that is
    // left to the queued call below.
    pool_->start([this, build] {
        std::shared_ptr<const QuestIndex> index;
        std::string error;
        try {
            index = build();
        } catch (const std::exception& e) {
            error = describe_exception(e);
        }
        // Queued to the page's own thread, because Qt widgets may be used from the window thread
        // alone. The restore here pairs with the setOverrideCursor() made before the start.
        QMetaObject::invokeMethod(
            this,
            [this, index, error] {
                QApplication::restoreOverrideCursor();
                building_ = false;
                own_index_ = index;
                // A failed build stops here. Repeating the search without an index could start the
                // next build at once.
                if (!error.empty()) return report_failure(failure_outlet(), WHERE, error);
                // search() reads the entry again, so it looks for the text as it stands now and
                // not for the one that started the build.
                if (search_waiting_) run(WHERE, [this] { search(); });
            },
            Qt::QueuedConnection);
    });
}

// Withdraws the result of verify(), so that a changed form cannot be saved on an older check.
void QuickAddPage::forget_check() {
    checked_spec_.reset();
    checked_row_.reset();
    save_->set_enabled(false);
}

void QuickAddPage::set_status(const QString& text, bool warning) {
    warning_ = warning;
    theme().style_label(*status_, FontRole::body, color(warning ? ColorRole::warn : ColorRole::text));
    status_->setText(text);
}

void QuickAddPage::search() {
    // Quest and check go first, so however the search ends, no earlier choice remains behind the
    // emptied table.
    qid_.reset();
    forget_check();
    table_->set_rows({});
    const std::string text = ustr(search_->text().trimmed());
    if (text.empty()) {
        note_->setText(qtr(translator(), "qa.enter"));
        return;
    }
    // This local pointer keeps the index alive while the rows it hands out as plain pointers are
    // read.
    const std::shared_ptr<const QuestIndex> index = current_index();
    // The search is only put off: build_index() runs it again once the index is there.
    if (!index) return build_index();
    search_waiting_ = false;
    QuestSearch query;
    query.text = text;
    query.limit = QUICK_ADD_LIMIT;
    std::vector<TableRow> rows;
    for (const QuestIndexRow* q : index->search(query)) {
        TableRow row;
        // A missing level or an empty waypoint status shows as a dash. Both level branches are
        // OrderedJson because the conditional needs one common type, and a known level stays a
        // number.
        row.set("qid", q->qid)
            .set("name", q->name)
            .set("level", q->questLevel ? OrderedJson(*q->questLevel) : OrderedJson("—"))
            .set("waypoint", q->endpointStatus.empty() ? std::string("—") : q->endpointStatus);
        rows.push_back(std::move(row));
    }
    // Counted before the rows are moved into the table.
    const auto n = static_cast<std::int64_t>(rows.size());
    table_->set_rows(std::move(rows));
    note_->setText(n ? qtr(translator(), "qa.found", {{"n", n}}) : qtr(translator(), "qa.not_in_db"));
}

void QuickAddPage::select() {
    const TableRow* row = table_->selected_row();
    if (!row) return;
    const OrderedJson* qid = row->find("qid");
    // A qid cell that is not an integer leaves the earlier choice untouched.
    if (!qid || !qid->is_number_integer()) return;
    qid_ = qid->get<std::int64_t>();
    forget_check();
    const QuestIndexRow* quest = current_index() ? current_index()->get(*qid_) : nullptr;
    // A quest that the index lacks, or one without a status, gets the translated word for unknown;
    // a lacking quest also has an empty name in the note.
    const std::string wp = quest && !quest->endpointStatus.empty() ? quest->endpointStatus
                                                                   : translator().tr("qa.wp_unknown");
    note_->setText(qtr(translator(), "qa.selected",
                       {{"qid", *qid_}, {"name", quest ? quest->name : std::string()}, {"wp", wp}}));
}

QuickAddForm QuickAddPage::form() const {
    QuickAddForm form;
    // A quest or character not yet chosen stays unset in the form, for missing_choice() to judge
    // before a spec is made.
    form.qid = qid_;
    const QString key = character_->currentData().toString();
    if (!key.isEmpty()) form.profile_key = ustr(key);
    form.level_choice = level_->currentIndex();
    form.required = required_->isChecked();
    return form;
}

QString QuickAddPage::reasons_text(const std::vector<std::string>& reasons) const {
    if (reasons.empty()) return qtr(translator(), "qa.no_notes");
    std::vector<std::string> words;
    for (const std::string& code : reasons) {
        const auto key = reason_word_key(code);
        // A code without a word of its own is shown as it is, so no reason gets lost.
        words.push_back(key ? translator().tr(*key) : code);
    }
    return qstr(joined(words));
}

void QuickAddPage::verify() {
    const QuickAddForm current = form();
    if (const auto missing = missing_choice(current)) {
        app().dialogs().showinfo(qtr(translator(), "qa.what_else"), qtr(translator(), *missing), this);
        return;
    }
    const EditSpec spec = quick_add_spec(current);
    set_status(qtr(translator(), "qa.checking"), false);
    // The preview below holds the window thread, so the label is painted now; otherwise the result
    // would replace the checking text before it was seen.
    status_->repaint();
    PreviewRow row;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::unique_ptr<EditSession> session = services_.make_session(current_index());
        EditPreview preview = session->preview(spec);
        QApplication::restoreOverrideCursor();
        // No row counts as a failed check; front() on an empty vector would be undefined.
        if (preview.rows.empty()) throw ValueError("no preview row");
        row = preview.rows.front();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        set_status(qtr(translator(), "qa.check_fail", {{"err", describe_exception(e)}}), true);
        return;
    }
    // Kept for save_request(), which commits this very spec and asks the user first when the row's
    // verdict is REVIEW.
    checked_spec_ = std::make_unique<EditSpec>(spec);
    checked_row_ = std::make_unique<PreviewRow>(row);
    const QString reasons = reasons_text(row.reasons);
    // rfind() from position 0 tests the start of the code: "DUPLICATE_EDIT:5" matches,
    // "X_DUPLICATE_EDIT:5" does not. Tested before the verdict, so a duplicate gets its own
    // message even when it is blocked.
    for (const std::string& code : row.reasons)
        if (code.rfind("DUPLICATE_EDIT:", 0) == 0) return set_status(qtr(translator(), "qa.dup_warn"), true);
    if (row.verdict == edit_verdict::BLOCK)
        return set_status(qtr(translator(), "qa.cannot", {{"reasons", ustr(reasons)}}), true);
    // A REVIEW verdict can be saved too; it is shown as a warning, and save_request() asks for a
    // confirmation.
    save_->set_enabled(true);
    const bool review = row.verdict == edit_verdict::REVIEW;
    set_status(qtr(translator(), "qa.verdict_line",
                   {{"verdict", translator().tr(review ? "qa.verdict_review" : "qa.verdict_ok")},
                    {"profiles", joined(row.included)},
                    {"bands", band_ranges_text(row.bands)},
                    {"reasons", ustr(reasons)}}),
               review);
}

void QuickAddPage::save_request() {
    const Translator& tr = translator();
    if (!checked_spec_ || !checked_row_) return set_status(qtr(tr, "qa.verify_first"), true);
    // Answering no leaves the check in place, so Save can be pressed again without a new check.
    if (checked_row_->verdict == edit_verdict::REVIEW &&
        !app().dialogs().askyesno(qtr(tr, "qa.review_title"), qtr(tr, "qa.review_body"), this))
        return;
    try {
        const QuickAddForm current = form();
        // The form is read again and compared with the checked spec; on a difference the check is
        // dropped and the user has to verify anew.
        if (missing_choice(current) || !same_request(quick_add_spec(current), *checked_spec_)) {
            forget_check();
            return set_status(qtr(tr, "qa.changed"), true);
        }
        std::unique_ptr<EditSession> session = services_.make_session(current_index());
        const CommitResult result = session->commit(*checked_spec_, false);
        // Exactly one applied edit counts as success: 0 or 2 is reported as blocked, just like an
        // abort.
        if (result.aborted || result.applied != 1) {
            forget_check();
            return set_status(qtr(tr, "qa.save_blocked"), true);
        }
        // Saving the ledger is a step of its own after the commit. A missing ledger throws into
        // the catch below and is shown as a failed save.
        std::shared_ptr<LedgerService> ledger = services_.ledger ? services_.ledger() : nullptr;
        if (!ledger) throw HelmdeckError("no override ledger");
        ledger->save();
    } catch (const std::exception& e) {
        return set_status(qtr(tr, "qa.save_fail", {{"err", describe_exception(e)}}), true);
    }
    const std::int64_t qid = checked_spec_->qids.front();
    // Switched off so that a second press does not save the same request again; the next passed
    // check turns it back on.
    save_->set_enabled(false);
    rebuild_->set_enabled(true);
    saved_ = true;
    log(tr.tr("qa.saved_log", {{"qid", qid}}));
    set_status(qtr(tr, "qa.saved"), false);
}

void QuickAddPage::rebuild() {
    const Translator& tr = translator();
    if (!saved_) return set_status(qtr(tr, "qa.save_first"), true);
    if (!app().dialogs().askyesno(qtr(tr, "qa.rebuild_title"), qtr(tr, "qa.rebuild_body"), this)) return;
    // A missing service and a refused start both end in the busy message.
    if (services_.start_rebuild && services_.start_rebuild()) set_status(qtr(tr, "qa.rebuild_started"), false);
    else set_status(qtr(tr, "qa.busy"), true);
}

void QuickAddPage::load_new() {
    const Translator& tr = translator();
    // Busy is asked before the start, and a start that is refused or has no service gives the same
    // message.
    if (services_.busy && services_.busy()) return set_status(qtr(tr, "qa.busy"), true);
    if (services_.start_prepare && services_.start_prepare()) set_status(qtr(tr, "qa.preparing"), false);
    else set_status(qtr(tr, "qa.busy"), true);
}

}  // namespace helmdeck
