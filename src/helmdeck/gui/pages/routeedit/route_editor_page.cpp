/*
 * Lets the user pick quests, choose how and for whom they go into the routes, preview the
 * verdicts, and commit the result to the override ledger. The first showing reads the index and
 * ledger on a worker thread and comes back through read_done; later showings only refill the
 * tables. Picked ids and widget states become a form, then a spec, which an edit session previews
 * and later commits. The previewed spec is kept, so save commits what the preview showed even if
 * the widgets have changed since. The ledger table is refilled after each change, and writing the
 * ledger file is a separate step.
 */
#include "helmdeck/gui/pages/routeedit/route_editor_page.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/edit_session.hpp"
#include "helmdeck/routeedit/editor_rows.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// The label handed to run and report_failure, so every action on this page reports under one name.
constexpr const char* WHERE = "Route editor";

// The inclusion radios: their captions and values, "PREFER" chosen first.
constexpr std::pair<const char*, const char*> INCLUSIONS[] = {
    {"PREFER", ledger::PREFER}, {"REQUIRE", ledger::REQUIRE}, {"ODEBRAT", ledger::REMOVE}};

// Fixes the table's height so that the given number of rows fits below the header, and further
// rows scroll inside it. The frame counts twice, for top and bottom, with 2 pixels to spare: a 24
// pixel header, 5 rows of 20 and a 1 pixel frame give 24 + 100 + 2 + 2 = 128.
void set_rows_high(DataTable& table, int rows) {
    QTableView* view = table.tree();
    const int height = view->horizontalHeader()->sizeHint().height() +
                       rows * view->verticalHeader()->defaultSectionSize() + 2 * view->frameWidth() + 2;
    view->setFixedHeight(height);
}

}  // namespace

RouteEditorPage::RouteEditorPage(QWidget* parent, PageHost& app, RouteEditorServices services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    // One thread is enough, because reading_ lets only one reading run at a time.
    pool_->setMaxThreadCount(1);
}

// Waiting in the body matters: the members are still whole here, and the worker uses this as the
// target of its final call. A call already queued but not yet delivered is dropped by Qt together
// with the page.
RouteEditorPage::~RouteEditorPage() {
    // The first opening's reading posts to this page; it ends before the page goes.
    pool_->waitForDone();
}

// Creates the widgets and wires their commands, but reads no index and no ledger. It has to run
// before on_show, since search and refresh_ledger use the tables made here.
void RouteEditorPage::build() {
    const Translator& tr = translator();
    QVBoxLayout* outer = filling_panel_column(*this, 4);
    // The two columns scroll up and down as one where the window is short.
    QWidget* body = scrolling_body(*outer, "routeeditor", 1);
    const auto caption = [&](const QString& text) {
        auto* label = new QLabel(text, body);
        theme().style_label(*label, FontRole::small, color(ColorRole::text_dim));
        return label;
    };
    const auto heading = [&](const char* key) {
        auto* label = new QLabel(qtr(tr, key), body);
        theme().style_label(*label, FontRole::heading, color(ColorRole::gold));
        return label;
    };
    // The command is moved into the button's own callback because it is called long after build
    // and its locals are gone. Each click goes through run, so the handlers carry no try blocks of
    // their own, although ledger() and others can throw.
    const auto button = [&](const char* key, std::function<void()> command, int designed) {
        const QString text = qtr(tr, key);
        return new ThemedButton(body, theme(), text, [this, command = std::move(command)] { run(WHERE, command); },
                                caption_fit_width(theme().qfont(FontRole::nav), text, designed), 30);
    };

    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 4, 0);
    columns->setSpacing(8);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    left->setSpacing(4);
    right->setSpacing(4);
    // Equal stretch factors give the two columns equal shares of the width.
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // 1) Quest selection.
    left->addWidget(heading("re.sel"));
    auto* search_row = new QHBoxLayout();
    search_row->addWidget(caption(qtr(tr, "re.qid")));
    search_ = new QLineEdit(body);
    // The page watches the field's key events itself; eventFilter turns them into searches.
    search_->installEventFilter(this);
    search_row->addWidget(search_, 1);
    left->addLayout(search_row);
    picker_ = new DataTable(body,
                            {{"qid", "QID", 80},
                             {"name", tr.tr("col.name"), 230},
                             {"questLevel", "Lvl", 42},
                             {"faction", tr.tr("col.faction"), 70},
                             {"zone", tr.tr("col.zone"), 130},
                             {"endpointStatus", tr.tr("col.endpoints"), 95}},
                            {}, 150, true);
    picker_->set_elastic_column("name", 90);
    set_rows_high(*picker_, 5);
    left->addWidget(picker_);
    // Rows of buttons and choices flow onto a second line in a narrow window.
    auto* pick_row = new FlowLayout();
    left->addLayout(pick_row);
    add_ = button("re.add_sel", [this] { add_selected(); }, 140);
    paste_ = button("re.paste", [this] { open_paste(); }, 150);
    pick_row->addWidget(add_);
    pick_row->addWidget(paste_);
    picked_label_ = caption(qtr(tr, "re.picked", {{"n", 0}}));
    picked_label_->setWordWrap(true);
    left->addWidget(picked_label_);

    // 2) Target, placement and mode.
    left->addSpacing(6);
    left->addWidget(heading("re.sel2"));
    auto* inclusion_row = new FlowLayout(nullptr, 12);
    left->addLayout(inclusion_row);
    inclusion_group_ = new QButtonGroup(this);
    for (const auto& [text, value] : INCLUSIONS) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), body);
        // form() reads this property and never the caption, so a caption can be reworded without
        // changing the value that goes into the spec.
        radio->setProperty("value", QString::fromLatin1(value));
        inclusion_group_->addButton(radio);
        inclusion_.push_back(radio);
        inclusion_row->addWidget(radio);
    }
    // The group is exclusive, so once the first radio is checked there is always exactly one
    // choice. Reordering INCLUSIONS therefore changes the default.
    inclusion_.front()->setChecked(true);
    auto* band_row = new QHBoxLayout();
    band_row->addWidget(caption(qtr(tr, "re.bands")));
    bands_ = new QComboBox(body);
    // The form passes on the position of the chosen band, not its text, so the order of
    // band_choices() carries the meaning and must not be changed for display alone.
    for (const std::string& band : band_choices()) bands_->addItem(qstr(band));
    band_row->addWidget(bands_);
    band_row->addStretch(1);
    left->addLayout(band_row);

    // Fills a grid three boxes wide and collects the boxes in out for form() to read. The fifth
    // token has i = 4 and lands in row 1, column 1, counted from 0. The cut shapes only the
    // caption.
    const auto boxes = [&](const QString& label, auto tokens, std::size_t cut, std::vector<QCheckBox*>& out) {
        left->addWidget(caption(label));
        auto* grid = new QGridLayout();
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(0);
        int i = 0;
        for (const TokenBit& bit : tokens) {
            auto* box = new QCheckBox(qstr(title_case_token(bit.token, cut)), body);
            // The raw token is kept beside the shortened caption, because form() must return the
            // token itself.
            box->setProperty("token", qstr(bit.token));
            out.push_back(box);
            grid->addWidget(box, i / 3, i % 3);
            ++i;
        }
        left->addLayout(grid);
    };
    boxes(qtr(tr, "re.races"), RACE_BIT, 12, races_);
    boxes(QStringLiteral("Class:"), CLASS_BIT, 0, classes_);

    auto* placement_row = new FlowLayout();
    left->addLayout(placement_row);
    placement_row->addWidget(caption(qtr(tr, "re.placement")));
    placement_ = new QComboBox(body);
    // Here the item text is itself the value: form() returns currentText(). Translating these
    // items would change what spec_from_form receives.
    for (std::string_view mode : ledger::PLACEMENT_MODES) placement_->addItem(qstr(mode));
    placement_row->addWidget(placement_);
    placement_row->addWidget(caption(qtr(tr, "re.anchor")));
    anchor_ = new QLineEdit(body);
    anchor_->setFixedWidth(text_columns_width(anchor_->font(), 8));
    placement_row->addWidget(anchor_);
    preview_ = button("re.preview", [this] { preview(); }, 110);
    left->addWidget(preview_, 0, Qt::AlignRight);
    // The stretch takes up spare height, so the controls stay together at the top when the other
    // column is taller.
    left->addStretch(1);

    // 3) Preview and save.
    // The counts stand at the right, on a line of their own, so the narrowest
    // window keeps the heading whole.
    right->addWidget(heading("re.s3"));
    counts_ = caption(QString());
    right->addWidget(counts_, 0, Qt::AlignRight);
    // The callback ignores the row it is given; show_detail asks the table for the current
    // selection instead, so there is one place that decides which row is shown.
    preview_table_ = new DataTable(body,
                                   {{"qid", "QID", 80},
                                    {"name", tr.tr("col.name"), 220},
                                    {"verdict", tr.tr("col.verdict"), 70},
                                    {"incl", tr.tr("col.profiles_in"), 70},
                                    {"excl", tr.tr("col.excl"), 55},
                                    {"bands", tr.tr("col.bands"), 110},
                                    {"reasons", tr.tr("col.reasons"), 260}},
                                   [this](const TableRow*) { run(WHERE, [this] { show_detail(); }); });
    preview_table_->set_elastic_column("reasons", 90);
    // The tag names are the verdict constants themselves, so a row is coloured by the verdict it
    // is tagged with. Only these two verdicts are given a colour here.
    preview_table_->tag_configure(edit_verdict::REVIEW, QColor(), color(ColorRole::warn));
    preview_table_->tag_configure(edit_verdict::BLOCK, QColor(), color(ColorRole::bad));
    set_rows_high(*preview_table_, 6);
    right->addWidget(preview_table_);
    // Five lines, each whole: the box scrolls sideways where a line is long.
    detail_ = new QPlainTextEdit(body);
    detail_->setReadOnly(true);
    detail_->setLineWrapMode(QPlainTextEdit::NoWrap);
    detail_->setFont(theme().qfont(FontRole::mono));
    QPalette palette = detail_->palette();
    palette.setColor(QPalette::Text, color(ColorRole::text_dim));
    palette.setColor(QPalette::Base, color(ColorRole::input_bg));
    detail_->setPalette(palette);
    // With a line spacing of 15 and a 1 pixel frame this gives 75 + 2 + 24 = 101 pixels.
    detail_->setFixedHeight(QFontMetrics(detail_->font()).lineSpacing() * 5 + 2 * detail_->frameWidth() + 24);
    right->addWidget(detail_);
    // Both buttons share save(); only the flag passed on to commit differs.
    save_ = button("re.save", [this] { save(false); }, 150);
    save_partial_ = button("re.save_partial", [this] { save(true); }, 180);
    auto* save_row = new FlowLayout();
    right->addLayout(save_row);
    save_row->addWidget(save_);
    save_row->addWidget(save_partial_);

    // 4) Overrides (ledger).
    right->addSpacing(6);
    right->addWidget(heading("re.ledger"));
    auto* ledger_row = new FlowLayout();
    right->addLayout(ledger_row);
    retract_ = button("re.retract", [this] { ledger_step(ledger::RETRACT); }, 120);
    restore_ = button("re.restore", [this] { ledger_step(ledger::RESTORE); }, 120);
    undo_ = button("re.undo", [this] { undo(); }, 80);
    save_file_ = button("re.save_file", [this] { save_file(); }, 110);
    ledger_row->addWidget(retract_);
    ledger_row->addWidget(restore_);
    ledger_row->addWidget(undo_);
    ledger_row->addWidget(save_file_);
    // No row callback is given here: the selection matters only when retract or restore is
    // clicked, and ledger_step reads it then.
    ledger_table_ = new DataTable(body,
                                  {{"editId", "Edit", 105},
                                   {"qid", "QID", 75},
                                   {"name", tr.tr("col.name"), 200},
                                   {"inclusion", tr.tr("col.mode"), 75},
                                   {"targets", tr.tr("col.targets"), 150},
                                   {"status", tr.tr("col.status"), 90}});
    ledger_table_->set_elastic_column("name", 80);
    set_rows_high(*ledger_table_, 6);
    right->addWidget(ledger_table_);
    right->addStretch(1);
}

// Searches on key release, when the field has already taken in the character from the key press.
// The event is passed on to the base class rather than swallowed, so normal handling goes on.
bool RouteEditorPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyRelease) run(WHERE, [this] { search(); });
    return Page::eventFilter(watched, event);
}

// Turns a missing ledger into an exception, so callers need no null check. The local pointer ends
// on return, so the reference relies on the provider still holding the service; use it at once and
// do not store it.
LedgerService& RouteEditorPage::ledger() const {
    std::shared_ptr<LedgerService> ledger = services_.ledger ? services_.ledger() : nullptr;
    if (!ledger) throw HelmdeckError("no override ledger");
    return *ledger;
}

// Asks the hub on every call and falls back to the index this page built. An index the hub gets
// later thus takes over without any notice to the page. The result is null while neither exists.
std::shared_ptr<const QuestIndex> RouteEditorPage::current_index() const {
    if (services_.built_index)
        if (std::shared_ptr<const QuestIndex> hub = services_.built_index()) return hub;
    return own_index_;
}

// ready_ is set when the first reading ends, even if it failed, so later showings refill the
// tables and do not start the worker again.
void RouteEditorPage::on_show() {
    if (ready_) {
        search();
        refresh_ledger();
        return;
    }
    start_reading();
}

// Starts the one background reading. A second showing while it runs returns at the guard, which
// also keeps the wait cursor to one set and one restore.
void RouteEditorPage::start_reading() {
    if (reading_) return;
    reading_ = true;
    // Taken here, run there: the worker never reaches back into the hub.
    std::function<std::shared_ptr<const QuestIndex>()> build;
    // A builder is fetched only when no index exists yet. Otherwise build stays empty, the worker
    // skips it, and read_done receives a null index with no error.
    if (!current_index() && services_.index_builder) build = services_.index_builder();
    std::function<void()> warm = services_.cells_warmer ? services_.cells_warmer() : std::function<void()>();
    std::shared_ptr<LedgerService> ledger = services_.ledger ? services_.ledger() : nullptr;
    // Override cursors are stacked in Qt, so this call needs exactly one matching restore, which
    // read_done makes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The worker gets its own copies of the functions and of the ledger pointer, which keeps the
    // service alive while it runs. It uses the page only as the target of the final call.
    pool_->start([this, build, warm, ledger] {
        std::shared_ptr<const QuestIndex> index;
        std::string error;
        try {
            if (build) index = build();
        } catch (const std::exception& e) {
            // The failure crosses to the page as text, and an empty string means that nothing went
            // wrong.
            error = describe_exception(e);
        }
        // The ledger file and the patch cells: a failure here shows again
        // (and is reported) where the window reads them.
        try {
            if (ledger) (void)ledger->snapshot();
        } catch (...) {
        }
        try {
            if (warm) warm();
        } catch (...) {
        }
        // The queued call makes read_done run on the page's own thread, where widgets may be
        // touched.
        QMetaObject::invokeMethod(this, [this, index, error] { read_done(index, error); }, Qt::QueuedConnection);
    });
}

// Ends the first reading on the page's thread. A build error is reported in place of the search,
// but the ledger table is filled either way, as it does not depend on the build having succeeded.
void RouteEditorPage::read_done(std::shared_ptr<const QuestIndex> index, const std::string& error) {
    QApplication::restoreOverrideCursor();
    reading_ = false;
    ready_ = true;
    // A null index is normal when the hub already had one, so it must not overwrite own_index_.
    if (index) own_index_ = std::move(index);
    if (!error.empty())
        report_failure(failure_outlet(), WHERE, error);
    else
        run(WHERE, [this] { search(); });
    run(WHERE, [this] { refresh_ledger(); });
}

// Without an index the table keeps the rows it has, and typing does nothing.
void RouteEditorPage::search() {
    const std::shared_ptr<const QuestIndex> index = current_index();
    if (!index) return;
    picker_->set_rows(picker_rows(*index, ustr(search_->text())));
}

// The count covers all picked ids while the list is limited: with 20 picked, n is 20 and
// first_ids_text is given a limit of 12.
void RouteEditorPage::update_picked_line() {
    picked_label_->setText(qtr(translator(), "re.picked_list",
                               {{"n", static_cast<std::int64_t>(picked_.size())}, {"list", first_ids_text(picked_, 12)}}));
}

// Rows whose qid is absent or not an integer are passed over. The ids join picked_ through
// append_new, the same way as pasted ones, and save() does not clear them afterwards.
void RouteEditorPage::add_selected() {
    std::vector<std::int64_t> ids;
    for (const TableRow* row : picker_->selected_rows())
        if (const OrderedJson* qid = row->find("qid"); qid && qid->is_number_integer()) ids.push_back(qid->get<std::int64_t>());
    append_new(picked_, ids);
    update_picked_line();
}

// The window is made on first use, kept as a child of the page and emptied at each opening. show()
// returns at once, so the evaluation happens later, from the window's own button.
void RouteEditorPage::open_paste() {
    if (!paste_window_) {
        paste_window_ = new QDialog(this);
        paste_window_->setWindowTitle(qtr(translator(), "re.paste"));
        auto* column = new QVBoxLayout(paste_window_);
        paste_text_ = new QPlainTextEdit(paste_window_);
        const QFontMetrics metrics(paste_text_->font());
        paste_text_->setFixedSize(text_columns_width(paste_text_->font(), 44), metrics.lineSpacing() * 10 + 12);
        column->addWidget(paste_text_);
        const QString go = qtr(translator(), "re.paste_go");
        paste_go_ = new ThemedButton(paste_window_, theme(), go, [this] { run(WHERE, [this] { evaluate_paste(); }); },
                                     caption_fit_width(theme().qfont(FontRole::nav), go, 170), 30);
        column->addWidget(paste_go_, 0, Qt::AlignRight);
    }
    paste_text_->clear();
    paste_window_->show();
    paste_window_->raise();
}

// Sorts the pasted text with the session, reusing one left by an earlier preview or paste.
void RouteEditorPage::evaluate_paste() {
    if (!session_) session_ = services_.make_session(current_index());
    const ClassifiedPaste paste = session_->classify_paste(ustr(paste_text_->toPlainText()));
    std::vector<std::int64_t> ids;
    for (const PastedItem& item : paste.ok) ids.push_back(item.qid);
    // Quests with a missing waypoint are picked too, after the good ones; unknown ids and bad
    // tokens are only reported. Five good and two missing send 7 ids to append_new.
    for (const PastedItem& item : paste.missingWaypoint) ids.push_back(item.qid);
    append_new(picked_, ids);
    update_picked_line();
    app().dialogs().showinfo(qtr(translator(), "re.paste_result"),
                             qtr(translator(), "re.paste_line",
                                 {{"ok", static_cast<std::int64_t>(paste.ok.size())},
                                  {"miss", static_cast<std::int64_t>(paste.missingWaypoint.size())},
                                  {"unk", list_text(paste.unknown)},
                                  {"bad", list_text(paste.badTokens)}}),
                             this);
    paste_window_->hide();
}

// Only reads the widgets and changes nothing. The anchor goes in as typed, and with no box checked
// the race or class list is left empty; spec_from_form does the interpreting.
EditorForm RouteEditorPage::form() const {
    EditorForm form;
    form.picked = picked_;
    if (QAbstractButton* chosen = inclusion_group_->checkedButton())
        form.inclusion = ustr(chosen->property("value").toString());
    // An empty combo box reports -1, which becomes 0 here.
    form.band_choice = std::max(0, bands_->currentIndex());
    for (QCheckBox* box : races_)
        if (box->isChecked()) form.races.push_back(ustr(box->property("token").toString()));
    for (QCheckBox* box : classes_)
        if (box->isChecked()) form.classes.push_back(ustr(box->property("token").toString()));
    form.placement = ustr(placement_->currentText());
    form.anchor_text = ustr(anchor_->text());
    return form;
}

// Evaluates the current form and keeps three things for later steps: the session and spec for
// save(), and the result for show_detail(). With no quest picked it stops before touching any of
// them.
void RouteEditorPage::preview() {
    const EditSpec spec = spec_from_form(form());
    if (spec.qids.empty()) {
        app().dialogs().showinfo(qtr(translator(), "re.preview"), qtr(translator(), "re.pick_first"), this);
        return;
    }
    // A preview starts from a new session, never from one left by a paste or an earlier preview.
    // The old one is destroyed before the new one is made.
    session_.reset();
    session_ = services_.make_session(current_index());
    shown_ = std::make_unique<EditPreview>(session_->preview(spec));
    // Set only once the preview has succeeded. From here on save() uses this copy, so changed
    // widgets count only after another preview.
    last_spec_ = std::make_unique<EditSpec>(spec);
    std::vector<TableRow> rows;
    // The position goes along with each row so that show_detail can find the full result in
    // shown_->rows. The two must therefore be replaced together.
    for (std::size_t i = 0; i < shown_->rows.size(); ++i) rows.push_back(preview_table_row(shown_->rows[i], i));
    preview_table_->set_rows(std::move(rows));
    counts_->setText(qstr(preview_counts(*shown_)));
    // The old text belonged to a row of the previous preview.
    detail_->clear();
}

// Follows the position stored in the selected row back to the previewed result. The cast throws
// unless the row holds exactly a std::size_t, and a position past the end shows nothing new.
void RouteEditorPage::show_detail() {
    const TableRow* row = preview_table_->selected_row();
    if (!row || !shown_) return;
    const auto position = std::any_cast<std::size_t>(row->data);
    if (position < shown_->rows.size()) detail_->setPlainText(qstr(preview_detail(shown_->rows[position])));
}

void RouteEditorPage::save(bool allow_partial) {
    // The form is used only if no preview has been made yet.
    const EditSpec spec = last_spec_ ? *last_spec_ : spec_from_form(form());
    if (spec.qids.empty()) {
        app().dialogs().showinfo(qtr(translator(), "re.save"), qtr(translator(), "re.need_preview"), this);
        return;
    }
    // The session is normally the preview's own; it is missing after undo() or when nothing was
    // previewed.
    if (!session_) session_ = services_.make_session(current_index());
    const CommitResult result = session_->commit(spec, allow_partial);
    // An aborted commit ends here, before the table refresh and the file write.
    if (result.aborted) {
        app().dialogs().showerror(qtr(translator(), "re.save_aborted"), qtr(translator(), "re.block_msg"), this);
        return;
    }
    // The table shows the ledger the window now holds, whether or not the write succeeds.
    refresh_ledger();
    // If the write throws, the log line and the success message below are skipped.
    ledger().save();
    const TrArgs n{{"n", result.applied}};
    log(translator().tr("re.saved_log", n));
    app().dialogs().showinfo(qtr(translator(), "re.saved"), qtr(translator(), "re.saved_msg", n), this);
}

// Applies retract or restore to the edit selected in the table, changing the held ledger through
// edit(). It makes no save() call; that is left to save_file and save.
void RouteEditorPage::ledger_step(const char* op) {
    const TableRow* row = ledger_table_->selected_row();
    if (!row) return;
    // Copied out of the row, because the refresh below replaces the table's rows. The row data
    // must hold a std::string or the cast throws.
    const std::string edit_id = std::any_cast<std::string>(row->data);
    ledger().edit([&](OverrideLedger& held) { apply_op(held, op, std::nullopt, edit_id); });
    refresh_ledger();
}

// Takes back the last ledger step and logs its op, or a dash when undo_last returns nothing.
void RouteEditorPage::undo() {
    const std::optional<LedgerRevision> undone = ledger().edit([](OverrideLedger& held) { return undo_last(held); });
    log(translator().tr("re.undo_log", {{"op", undone ? undone->op : std::string("—")}}));
    // Dropped so that the next save or paste makes a session after the undo instead of using one
    // from before it. The previewed spec stays.
    session_.reset();
    refresh_ledger();
}

// Looks the service up once, so the write, the logged path and the name in the message all concern
// the same ledger. Both reports follow the write and do not appear if it throws.
void RouteEditorPage::save_file() {
    LedgerService& held = ledger();
    held.save();
    log(translator().tr("re.ledger_log", {{"path", held.file().string()}}));
    app().dialogs().showinfo(QStringLiteral("Ledger"),
                             qtr(translator(), "re.ledger_msg", {{"name", held.file().filename().string()}}), this);
}

// Fills the table from a snapshot, so the rows are built without holding on to the live ledger.
// read_done calls this after a failed build as well, so lookup_of has to accept a null index.
void RouteEditorPage::refresh_ledger() {
    const OverrideLedger snapshot = ledger().snapshot();
    ledger_table_->set_rows(ledger_rows(snapshot, lookup_of(current_index())));
}

}  // namespace helmdeck
