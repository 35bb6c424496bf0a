/*
 * Takes quest data as an address, HTML, plain text or a saved file, has the hub analyse it,
 * previews the outcome and writes it into the quest editor when the player applies it. Input goes
 * through parse_source_input and leaves as a WhFetchRequest; the answer comes back to wh_done,
 * which stores it in staged_. Nearly everything afterwards works on staged_: the three location
 * tabs add, choose and remove its markers, and _loc_refresh redraws their lists. _apply turns the
 * markers into fields before it calls the editor's callbacks, then closes. The dialog deletes
 * itself on closing, so late results and map clicks are checked against closed_.
 */
#include "helmdeck/gui/pages/questsite/wowhead_import_dialog.hpp"

#include <algorithm>
#include <cstdio>

#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/questsite/coord_text.hpp"
#include "helmdeck/questsite/import_build.hpp"
#include "helmdeck/questsite/import_preview.hpp"
#include "helmdeck/questsite/marker_fields.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/questsite/source_input.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

constexpr const char* FAILURE_WHERE = "Wowhead import";
// The order is relied on: index 0 is pickup, 1 the objectives, 2 the turn-in, and the constructor,
// chosen_objective and _loc_refresh address tabs_ by these positions.
const std::array<std::string, 3> TAB_ROLES{"PICKUP", "OBJECTIVE", "TURNIN"};

// Rounds for display, so 43.27 becomes "43.3". snprintf cuts off anything beyond the buffer and
// still terminates the text.
std::string one_decimal(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

// Puts line breaks between the entries only, so there is no trailing one, and an empty list gives
// an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// A marker without a status counts as usable, because an empty optional equals none of these
// values. _loc_use depends on this: after a true answer it may read the status without another
// check.
bool unusable(const std::optional<std::string>& status) {
    return status == marker_status::OUT_OF_RANGE || status == marker_status::UNKNOWN_ZONE ||
           status == marker_status::CLASSIC_ONLY;
}

}  // namespace

// The parent is the top-level window around the editor, or none when the editor has no window.
// Widgets are built before the hub's receiver is registered, so a result finds its labels and
// lists in place.
WowheadImportDialog::WowheadImportDialog(Theme& theme, const Translator& tr, ImportEditor editor,
                                         ImportHubServices hub)
    : QDialog(editor.window ? editor.window->window() : nullptr, Qt::Window), theme_(theme), tr_(tr),
      editor_(std::move(editor)), hub_(std::move(hub)) {
    // Closing destroys the dialog, so a callback held elsewhere must not keep a bare pointer to
    // it; loc_capture uses a QPointer for that reason.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qtr(tr, "qe.whi.title"));
    resize(940, 800);
    setMinimumSize(720, 560);
    // Must come before build_tab, which copies the role into the handlers of each tab.
    for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i].role = TAB_ROLES[i];

    const QFont button_font = theme.qfont(FontRole::nav);
    // Runs each button's action through run_action with this dialog's failure outlet. The outlet
    // is made at the click, not when the button is built.
    auto button = [&](QWidget* in, const QString& caption, std::function<void()> action, int width) {
        return new ThemedButton(
            in, theme, caption,
            [this, action = std::move(action)] { run_action(failure_outlet(), FAILURE_WHERE, action); },
            caption_fit_width(button_font, caption, width), 32);
    };
    const auto label = [&](QWidget* in, const QString& text, FontRole font, ColorRole role) {
        auto* l = new QLabel(text, in);
        theme.style_label(*l, font, color(role));
        return l;
    };

    // The content scrolls up and down when the window is smaller than it.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frame->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName("wowhead_import_content");
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(6);
    outer->addWidget(label(content, qtr(tr, "qe.whi.title"), FontRole::title, ColorRole::gold));
    QLabel* hint = label(content, qtr(tr, "qe.whi.input_hint"), FontRole::small, ColorRole::text_dim);
    hint->setWordWrap(true);
    outer->addWidget(hint);
    QLabel* context = label(content,
                            qtr(tr, "qe.whi.quest_ctx", {{"name", editor_.quest_name}, {"qid", editor_.qid}}),
                            FontRole::small, ColorRole::text);
    context->setWordWrap(true);
    outer->addWidget(context);

    auto* input_row = new QHBoxLayout();
    // Starts with the address of the quest being edited, so that quest can be fetched without
    // typing anything.
    input_ = new QLineEdit(qstr(canonical_url(editor_.qid)), content);
    connect(input_, &QLineEdit::returnPressed, this, [this] { run_action(failure_outlet(), FAILURE_WHERE, [this] { fetch(); }); });
    input_row->addWidget(input_, 1);
    fetch_ = button(content, qtr(tr, "qe.whi.fetch"), [this] { fetch(); }, 170);
    open_html_ = button(content, qtr(tr, "qe.whi.open_html"), [this] { open_html(); }, 150);
    input_row->addWidget(fetch_);
    input_row->addWidget(open_html_);
    outer->addLayout(input_row);

    QLabel* paste_label = label(content, qtr(tr, "qe.whi.paste_label"), FontRole::body, ColorRole::text);
    paste_label->setWordWrap(true);
    outer->addWidget(paste_label);
    const QFont mono = theme.qfont(FontRole::mono);
    const int line_height = QFontMetrics(mono).lineSpacing();
    paste_box_ = new QPlainTextEdit(content);
    paste_box_->setFont(mono);
    paste_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Room for seven lines of the mono font plus 12 pixels; longer pastes scroll inside the box.
    paste_box_->setFixedHeight(line_height * 7 + 12);
    outer->addWidget(paste_box_);

    auto* analyze_row = new QHBoxLayout();
    analyze_ = button(content, qtr(tr, "qe.whi.analyze_paste"), [this] { analyze_paste(); }, 190);
    analyze_row->addWidget(analyze_);
    // A read-only line: a long path scrolls in it instead of widening the window.
    source_ = new QLineEdit(content);
    source_->setReadOnly(true);
    source_->setFrame(false);
    source_->setFont(theme.qfont(FontRole::small));
    analyze_row->addWidget(source_, 1);
    outer->addLayout(analyze_row);

    outer->addWidget(label(content, qtr(tr, "qe.whi.preview"), FontRole::heading, ColorRole::gold));
    preview_ = new QPlainTextEdit(content);
    preview_->setReadOnly(true);
    preview_->setFont(mono);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The preview may shrink to four lines and grow to eleven, which leaves the remaining height
    // to the location tabs.
    preview_->setMinimumHeight(line_height * 4 + 12);
    preview_->setMaximumHeight(line_height * 11 + 12);
    outer->addWidget(preview_, 1);

    QLabel* loc_title = label(content, qtr(tr, "qe.whi.loc.title"), FontRole::heading, ColorRole::gold);
    loc_title->setWordWrap(true);
    outer->addWidget(loc_title);
    notebook_ = new QTabWidget(content);
    build_tab(tabs_[0], "qe.whi.loc.tab_pickup");
    build_tab(tabs_[1], "qe.whi.loc.tab_objective");
    build_tab(tabs_[2], "qe.whi.loc.tab_turnin");
    outer->addWidget(notebook_, 2);
    loc_status_ = label(content, QString(), FontRole::small, ColorRole::warn);
    loc_status_->setWordWrap(true);
    // Messages can carry text from files or errors; as plain text, any markup in it is shown
    // literally and not rendered.
    loc_status_->setTextFormat(Qt::PlainText);
    outer->addWidget(loc_status_);

    auto* footer = new QHBoxLayout();
    status_ = label(content, QString(), FontRole::small, ColorRole::text_dim);
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    footer->addWidget(status_, 1);
    apply_ = button(content, qtr(tr, "qe.whi.apply"), [this] { _apply(); }, 190);
    cancel_ = button(content, qtr(tr, "cancel"), [this] { reject(); }, 110);
    // Only wh_done can turn this on, once a result for this quest has at least one field.
    apply_->set_enabled(false);
    footer->addWidget(apply_);
    footer->addWidget(cancel_);
    // The footer stays in sight below the scrolling content.
    footer->setContentsMargins(16, 4, 16, 10);
    frame->addLayout(footer);

    if (hub_.receive) hub_.receive(this, [this](const OpResult& result) { wh_done(result); });
    // Nothing is staged yet, so this first pass fills the tabs from an empty import and shows the
    // "no objective" text.
    _loc_refresh();
}

// Builds one location tab and stores its widgets in t. The objective tab also gets the objective
// list, while the other two get a closing hint instead.
void WowheadImportDialog::build_tab(LocTab& t, const char* caption_key) {
    auto* page = new QWidget(notebook_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    // The handlers run long after this function has returned, so they capture this copy by value
    // and look the tab up again through tab().
    const std::string role = t.role;
    const QFont button_font = theme_.qfont(FontRole::nav);
    auto button = [&](const char* key, std::function<void()> action, int width) {
        const QString caption = qtr(tr_, key);
        return new ThemedButton(
            page, theme_, caption,
            [this, action = std::move(action)] { run_action(failure_outlet(), FAILURE_WHERE, action); },
            caption_fit_width(button_font, caption, width), 30);
    };

    auto* entity_row = new QHBoxLayout();
    t.entity = new QLabel(qstr("—"), page);
    theme_.style_label(*t.entity, FontRole::small, color(ColorRole::text));
    t.entity->setTextFormat(Qt::PlainText);
    t.entity->setWordWrap(true);
    entity_row->addWidget(t.entity, 1);
    if (role == "OBJECTIVE") {
        auto* caption = new QLabel(qtr(tr_, "qe.whi.loc.objective"), page);
        theme_.style_label(*caption, FontRole::small, color(ColorRole::text_dim));
        entity_row->addWidget(caption);
        t.objective = new QComboBox(page);
        t.objective->setMinimumWidth(text_columns_width(t.objective->font(), 30));
        // The activated signal comes from a user's choice only. _loc_refresh can therefore clear
        // and refill the list without calling itself again.
        connect(t.objective, &QComboBox::activated, this,
                [this] { run_action(failure_outlet(), FAILURE_WHERE, [this] { _loc_refresh(); }); });
        entity_row->addWidget(t.objective);
    }
    column->addLayout(entity_row);

    auto* zone_row = new QHBoxLayout();
    auto* zone_caption = new QLabel(qtr(tr_, "qe.zone"), page);
    theme_.style_label(*zone_caption, FontRole::small, color(ColorRole::text_dim));
    zone_row->addWidget(zone_caption);
    t.zone = new QComboBox(page);
    // The map id travels as item data and is what tab_map reads back; the label is for display
    // only.
    for (const MapChoice& choice : editor_.zones) t.zone->addItem(qstr(choice.label), QVariant::fromValue<qlonglong>(choice.map_id));
    // Adding the first item to an empty combo box selects it. Resetting to -1 makes the zone a
    // deliberate choice, since _loc_paste refuses to work without one.
    t.zone->setCurrentIndex(-1);
    t.zone->setMinimumWidth(text_columns_width(t.zone->font(), 28));
    zone_row->addWidget(t.zone);
    zone_row->addStretch(1);
    column->addLayout(zone_row);

    t.list = new QListWidget(page);
    t.list->setSelectionMode(QAbstractItemView::SingleSelection);
    t.list->setFont(theme_.qfont(FontRole::mono));
    t.list->setMinimumHeight(QFontMetrics(t.list->font()).lineSpacing() * 4 + 8);
    column->addWidget(t.list, 1);

    auto* buttons = new QHBoxLayout();
    // The order matters below: the first three buttons go into the upper row, the last two into
    // the lower.
    t.buttons = {button("qe.whi.loc.open_page", [this, role] { loc_open_page(role); }, 110),
                 button("qe.whi.loc.saved_html", [this, role] { loc_saved_html(role); }, 120),
                 button("qe.whi.loc.capture", [this, role] { loc_capture(role); }, 140),
                 button("qe.whi.loc.use_sel", [this, role] { _loc_use(role); }, 130),
                 button("qe.whi.loc.clear", [this, role] { loc_clear(role); }, 80)};
    // Two rows, so the tab fits the narrowest window in every language.
    auto* more = new QHBoxLayout();
    for (std::size_t i = 0; i < t.buttons.size(); ++i) (i < 3 ? buttons : more)->addWidget(t.buttons[i]);
    buttons->addStretch(1);
    more->addStretch(1);
    column->addLayout(buttons);
    column->addLayout(more);

    auto* paste_row = new QHBoxLayout();
    auto* paste_caption = new QLabel(qtr(tr_, "qe.whi.loc.paste_hint"), page);
    theme_.style_label(*paste_caption, FontRole::small, color(ColorRole::text_dim));
    paste_row->addWidget(paste_caption);
    t.paste = new QLineEdit(page);
    t.paste->setMinimumWidth(text_columns_width(t.paste->font(), 24));
    connect(t.paste, &QLineEdit::returnPressed, this,
            [this, role] { run_action(failure_outlet(), FAILURE_WHERE, [this, role] { _loc_paste(role); }); });
    paste_row->addWidget(t.paste);
    t.add = button("qe.whi.loc.add", [this, role] { _loc_paste(role); }, 70);
    paste_row->addWidget(t.add);
    paste_row->addStretch(1);
    column->addLayout(paste_row);
    if (role != "OBJECTIVE") {
        auto* tip = new QLabel(qtr(tr_, "qe.whi.loc.switch_hint"), page);
        theme_.style_label(*tip, FontRole::small, color(ColorRole::text_dim));
        tip->setWordWrap(true);
        column->addWidget(tip);
    }
    notebook_->addTab(page, qtr(tr_, caption_key));
}

// The show callback holds a bare this, so an outlet must not outlive the dialog. Failures appear
// in the footer's status line, even when the action began in a location tab.
FailureOutlet WowheadImportDialog::failure_outlet() {
    FailureOutlet outlet;
    outlet.log = hub_.log;
    outlet.title = qtr(tr_, "app.err_title");
    outlet.owner = this;
    outlet.show = [this](const QString& text) { set_status(ustr(text), true); };
    return outlet;
}

// An unknown role yields the pickup tab, so the caller always gets a valid reference.
WowheadImportDialog::LocTab& WowheadImportDialog::tab(const std::string& role) {
    for (LocTab& t : tabs_)
        if (t.role == role) return t;
    return tabs_[0];
}

// The style is set again with every message, so the colour of an earlier failure does not stay on
// a later, ordinary one.
void WowheadImportDialog::set_status(const std::string& text, bool bad) {
    theme_.style_label(*status_, FontRole::small, color(bad ? ColorRole::bad : ColorRole::text_dim));
    status_->setText(qstr(text));
}

// Same scheme as set_status, except that ordinary messages here use the warning colour, not the
// dim one.
void WowheadImportDialog::set_loc_status(const std::string& text, bool bad) {
    theme_.style_label(*loc_status_, FontRole::small, color(bad ? ColorRole::bad : ColorRole::warn));
    loc_status_->setText(qstr(text));
}

// The set of map ids the editor offers, with duplicates merged. It is handed to the marker
// builders and to promote_pins as the maps that count as known.
MarkerMaps WowheadImportDialog::known_maps() const {
    std::set<std::int64_t> ids;
    for (const MapChoice& choice : editor_.zones) ids.insert(choice.map_id);
    return ids;
}

// Hand-made markers take the client of the staged import. The fixed default applies when nothing
// is staged or its client is blank.
std::string WowheadImportDialog::client_or_default() const {
    return staged_ && !staged_->client.empty() ? staged_->client : std::string(client_build::ZOZEZOD);
}

// Lets markers be added by paste, click or saved page before anything was fetched, by creating an
// empty import for this quest on first use. The reference is valid until wh_done assigns a new
// import.
StagedImport& WowheadImportDialog::staged_or_empty() {
    if (!staged_) staged_ = empty_staged_import(editor_.qid);
    return *staged_;
}

// The zero-based position in the objective list, which is also the value stored in objectiveIndex.
// The third entry gives 2, though loc_capture labels it "#3". With no objectives the result is
// none.
std::optional<std::int64_t> WowheadImportDialog::chosen_objective() const {
    const QComboBox* choice = tabs_[1].objective;
    if (!choice || choice->currentIndex() < 0) return std::nullopt;
    return choice->currentIndex();
}

// None means that no zone was chosen, which differs from any map id, zero included.
std::optional<std::int64_t> WowheadImportDialog::tab_map(const LocTab& t) const {
    if (t.zone->currentIndex() < 0) return std::nullopt;
    return t.zone->currentData().toLongLong();
}

// Apply goes off first, so an older staged import can't be applied while a new one is under way.
void WowheadImportDialog::start(const WhFetchRequest& request) {
    set_status(tr_.tr("qe.whi.fetching"), false);
    apply_->set_enabled(false);
    // A missing start_fetch and one that returns false end in the same "locked" message, which
    // replaces the "fetching" text set above.
    if (!hub_.start_fetch || !hub_.start_fetch(request)) set_status(tr_.tr("app.jobqueue_locked"), true);
}

void WowheadImportDialog::fetch() {
    const SourceInput input = parse_source_input(ustr(input_->text()), editor_.qid);
    if (input.kind == "error") return set_status(tr_.tr("qe.whi.bad_input"), true);
    // Page source or plain text typed into the address line is moved to the paste box and analysed
    // there, with no download.
    if (input.kind == "html" || input.kind == "text") {
        paste_box_->setPlainText(input_->text());
        return analyze_paste();
    }
    WhFetchRequest request;
    // Error, HTML and text have been dealt with, so this is an address or a number, and both are
    // expected to carry a quest id. It may differ from the editor's; wh_done compares them.
    request.qid = *input.qid;
    start(request);
}

// Returns none when there is no file picker, when the player cancels and when reading fails. Only
// a failure leaves a message, on the line the caller passed in. The path may already be set in
// that case, so callers must test the result first.
std::optional<std::string> WowheadImportDialog::read_picked(QLabel* status_line, std::string& path,
                                                            std::uint64_t& bytes) {
    if (!hub_.pick_file) return std::nullopt;
    const std::vector<FileType> types{{"HTML", "*.html *.htm"}, {qtr(tr_, "qe.whi.all_files"), "*"}};
    const std::optional<QString> chosen = hub_.pick_file(this, qtr(tr_, "qe.whi.open_html"), types);
    if (!chosen || chosen->isEmpty()) return std::nullopt;
    path = ustr(*chosen);
    try {
        const std::string raw = read_file_head(path, IMPORT_READ_CAP);
        // Counts the raw bytes read, before the UTF-8 repair, which can change the length.
        bytes = raw.size();
        return utf8::repaired(raw);
    } catch (const std::exception& error) {
        if (status_line == status_) set_status(error.what(), true);
        else set_loc_status(error.what(), true);
        return std::nullopt;
    }
}

void WowheadImportDialog::open_html() {
    std::string path;
    std::uint64_t bytes = 0;
    const std::optional<std::string> text = read_picked(status_, path, bytes);
    if (!text) return;
    // The analysis reads the text back from the paste box, so what is cut off here at
    // PASTE_BOX_CHARS code points is not analysed either.
    paste_box_->setPlainText(qstr(page_scan::head_code_points(*text, PASTE_BOX_CHARS)));
    source_->setText(qstr(path + "  (" + std::to_string(bytes) + " B)"));
    analyze_paste();
}

// Decides by content, not by which button was pressed: an address or quest number in the paste box
// is handed to fetch, while HTML and plain text are sent along in the request itself.
void WowheadImportDialog::analyze_paste() {
    const std::string text(utf8::ascii_trim(ustr(paste_box_->toPlainText())));
    if (text.empty()) return set_status(tr_.tr("qe.whi.bad_input"), true);
    const SourceInput input = parse_source_input(text, editor_.qid);
    if (input.kind == "error") return set_status(tr_.tr("qe.whi.bad_input"), true);
    if (input.kind == "url" || input.kind == "qid") {
        const std::size_t line_end = text.find_first_of("\r\n");
        // The address field holds a single line, so only the first one is taken over. Without a
        // line break the search gives npos, and substr then returns the whole text.
        input_->setText(qstr(text.substr(0, line_end)));
        return fetch();
    }
    // Pasted content is requested under the editor's quest id. The kind decides whether it fills
    // the html or the text member; the other stays as it was.
    WhFetchRequest request;
    request.qid = editor_.qid;
    (input.kind == "html" ? request.html : request.text) = text;
    start(request);
}

// Receives the outcome of a request. A failure leaves the earlier staged import and its preview
// untouched; a success replaces the whole import, markers included.
void WowheadImportDialog::wh_done(const OpResult& result) {
    if (closed_) return;
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // an unexpected payload is treated as a failure.
    const StagedImport* value = result.ok ? std::any_cast<StagedImport>(&result.value) : nullptr;
    if (!result.ok || !value) {
        const std::string error = result.error.value_or("");
        return set_status(error.empty() ? tr_.tr("qe.whi.no_fields") : error, true);
    }
    StagedImport staged = *value;
    // A result that names no quest counts as belonging to this one. From here on the id is
    // present, which the mismatch message below relies on.
    if (!staged.qid) staged.qid = editor_.qid;
    // Done before the import is stored, so the lists and the preview already show the promoted
    // pins.
    promote_pins(staged, known_maps());
    staged_ = std::move(staged);
    show_preview();
    _loc_refresh();
    const bool same = staged_->qid == editor_.qid;
    // A result for another quest can still be looked at but not applied.
    apply_->set_enabled(same && !staged_->fields.empty());
    // Must follow show_preview, which writes its first line into the same status label and would
    // overwrite this warning.
    if (!same)
        set_status(tr_.tr("qe.whi.qid_mismatch", {{"qid", *staged_->qid}, {"ctx", editor_.qid}}), true);
}

// Needs a staged import and at least one preview line, as the first line is repeated in the status
// label.
void WowheadImportDialog::show_preview() {
    const std::vector<std::string> lines = import_preview_lines(*staged_, tr_);
    preview_->setPlainText(qstr(joined(lines)));
    set_status(lines.front(), false);
}

// Rebuilds all three tabs from staged_, or from an empty import when there is none. Whatever
// changes the markers must call this afterwards, because the rows refer to them by position.
void WowheadImportDialog::_loc_refresh() {
    const StagedImport empty = empty_staged_import(editor_.qid);
    const StagedImport& s = staged_ ? *staged_ : empty;
    LocTab& objectives = tabs_[1];
    const std::vector<std::string> entries = objective_choices(s);
    // The combo box is refilled only when its entries differ; otherwise each refresh would throw
    // away the player's chosen objective.
    if (entries != objective_entries_) {
        objective_entries_ = entries;
        objectives.objective->clear();
        for (const std::string& e : entries) objectives.objective->addItem(qstr(e));
        if (!entries.empty() && objectives.objective->currentIndex() < 0) objectives.objective->setCurrentIndex(0);
    }
    objectives.entity->setText(entries.empty() ? qtr(tr_, "qe.whi.loc.noobj") : QString());
    tabs_[0].entity->setText(qstr(side_entity_line(s.fields.pickup, tr_)));
    tabs_[2].entity->setText(qstr(side_entity_line(s.fields.turnin, tr_)));
    // Read after the refill above, because clearing the combo box also resets its selection.
    const std::optional<std::int64_t> chosen = chosen_objective();
    for (LocTab& t : tabs_) {
        t.list->clear();
        t._marks.clear();
        if (!s.markers) continue;
        for (std::size_t i = 0; i < s.markers->size(); ++i) {
            const LocationMarker& m = (*s.markers)[i];
            // With objective 1 chosen, an objective marker with index 1 or with no index is
            // listed, and one with index 0 is not.
            const bool mine = m.role == t.role &&
                              (t.role != "OBJECTIVE" || !m.objectiveIndex || m.objectiveIndex == chosen);
            // A marker without a role is listed in all three tabs, until _loc_use gives it the
            // role of the tab it was picked in.
            if (!mine && m.role) continue;
            t.list->addItem(qstr(marker_line(m, tr_)));
            // Row n of the list belongs to entry n of _marks, which holds the marker's position in
            // the staged list. Both must grow together.
            t._marks.push_back(i);
        }
    }
}

// Takes the most specific address available: the staged entity of this side, then the staged page,
// then the quest's own page. The objective tab has no side entity and starts at the second step.
void WowheadImportDialog::loc_open_page(const std::string& role) {
    std::string url;
    const std::optional<StagedSlot>* side = nullptr;
    if (staged_ && role == "PICKUP") side = &staged_->fields.pickup;
    if (staged_ && role == "TURNIN") side = &staged_->fields.turnin;
    if (side && *side && (*side)->entityId) {
        // A missing type is taken as "npc" and others are lowered, so type "NPC" with id 12 ends
        // in "npc=12".
        const std::string type = (*side)->entityType.empty() ? "npc" : utf8::ascii_lower((*side)->entityType);
        url = std::string(correction::WOWHEAD_BASE) + "/zozezod/" + type + "=" + std::to_string(*(*side)->entityId);
    } else if (staged_ && staged_->url) {
        url = *staged_->url;
    } else {
        url = canonical_url(editor_.qid);
    }
    if (hub_.open_url) hub_.open_url(url);
    set_loc_status(tr_.tr("qe.whi.loc.open_hint"), false);
}

// Reads pins from a saved page, either an entity's or a quest's. The staged import is touched only
// once markers were found, so a useless file changes nothing.
void WowheadImportDialog::loc_saved_html(const std::string& role) {
    std::string path;
    std::uint64_t bytes = 0;
    const std::optional<std::string> doc = read_picked(loc_status_, path, bytes);
    if (!doc) return;
    // Whether an entity is recognised decides which reader is used, and also which message appears
    // when no pins are found.
    const std::optional<EndpointEntity> entity = page_entity(*doc);
    std::vector<LocationMarker> markers =
        entity ? entity_markers(*doc, editor_.qid, path, "html-entity", known_maps())
               : quest_markers(*doc, editor_.qid, path, "html-quest", known_maps());
    if (markers.empty())
        return set_loc_status(tr_.tr(entity ? "qe.whi.loc.nopins" : "qe.whi.loc.not_entity"), true);
    const std::string described =
        entity ? entity->entityType + " " + (entity->entityId ? std::to_string(*entity->entityId) : "?")
               : tr_.tr("qe.whi.loc.quest_page");
    std::size_t typed = 0;
    StagedImport& s = staged_or_empty();
    for (LocationMarker& m : markers) {
        // A role found in the page wins over the tab. Markers without one take this tab's role,
        // and those that were mere evidence become "needs review" with medium confidence, as the
        // role comes from the player's choice of tab.
        if (m.role) {
            ++typed;
        } else {
            m.role = role;
            if (role == "OBJECTIVE") m.objectiveIndex = chosen_objective();
            if (m.verificationStatus == marker_status::EVIDENCE) {
                m.verificationStatus = marker_status::NEEDS_REVIEW;
                m.confidence = "medium";
            }
        }
        add_marker(s, std::move(m));
    }
    // Moving the markers out leaves the vector's size unchanged, so n is still the number read
    // from the page.
    std::string text = tr_.tr("qe.whi.loc.loaded", {{"n", markers.size()}, {"e", described}});
    if (typed) text += " · " + std::to_string(typed) + " " + tr_.tr("qe.whi.loc.typed");
    set_loc_status(text, false);
    _loc_refresh();
}

// All checks come before any change: on bad coordinates or a missing zone the typed text stays for
// correction and no marker is added. One line may hold several points, which share the tab's zone.
void WowheadImportDialog::_loc_paste(const std::string& role) {
    LocTab& t = tab(role);
    const CoordText coords = parse_coord_text(ustr(t.paste->text()));
    if (!coords.ok()) return set_loc_status(tr_.tr("qe.whi.loc.badcoords", {{"e", coords.error}}), true);
    const std::optional<std::int64_t> map = tab_map(t);
    if (!map) return set_loc_status(tr_.tr("qe.whi.loc.needzone"), true);
    MarkerSource source;
    source.ui_map = map;
    source.source_kind = "paste";
    source.source_url = staged_ ? staged_->url : std::nullopt;
    source.client = client_or_default();
    source.known_maps = known_maps();
    source.notes = marker_note::PASTED;
    StagedImport& s = staged_or_empty();
    for (const auto& [x, y] : coords.points) {
        LocationMarker m = build_marker(editor_.qid, role, x, y, source);
        // build_marker takes no objective, so the index has to be set afterwards; without it the
        // marker would be listed under every objective.
        if (role == "OBJECTIVE") m.objectiveIndex = chosen_objective();
        add_marker(s, std::move(m));
    }
    t.paste->clear();
    set_loc_status(tr_.tr("qe.whi.loc.added", {{"n", coords.points.size()}}), false);
    _loc_refresh();
}

// Only arms the pick and returns; the marker is made later, when the editor reports the click.
// Pickup and turn-in pass no map along, while an objective needs a chosen entry and passes the
// tab's zone if one is set.
void WowheadImportDialog::loc_capture(const std::string& role) {
    ImportPickTarget target;
    target.role = role;
    if (role == "OBJECTIVE") {
        const std::optional<std::int64_t> chosen = chosen_objective();
        if (!chosen) return set_loc_status(tr_.tr("qe.whi.loc.noobj"), true);
        target.map = tab_map(tab(role));
        target.label = tr_.tr("qe.objectives") + " #" + std::to_string(*chosen + 1);
    }
    if (!editor_.arm_pick) return;
    // The click may come after the dialog is gone. The QPointer turns null then, and closed_
    // covers the time between closing and destruction.
    QPointer<WowheadImportDialog> self(this);
    editor_.arm_pick(target, [self, role](double x, double y, std::optional<std::int64_t> map) {
        if (!self || self->closed_) return;
        run_widget_action(self, FAILURE_WHERE, [&] {
            MarkerSource source;
            source.ui_map = map;
            source.source_kind = "map-click";
            source.source_url = self->staged_ ? self->staged_->url : std::nullopt;
            source.client = self->client_or_default();
            source.known_maps = self->known_maps();
            source.notes = marker_note::CLICKED;
            // The click arrives as fractions of the map while markers use percent: 0.4327 becomes
            // 43.27 here and "43.3" in the message.
            LocationMarker m = build_marker(self->editor_.qid, role, x * 100.0, y * 100.0, source);
            if (role == "OBJECTIVE") m.objectiveIndex = self->chosen_objective();
            m.selected = true;
            StagedImport& s = self->staged_or_empty();
            // A captured point becomes the selected one of its role and objective. The others are
            // deselected before it is added, so the loop can't reach the new marker itself.
            if (s.markers)
                for (LocationMarker& other : *s.markers)
                    if (other.role == m.role && other.objectiveIndex == m.objectiveIndex) other.selected = false;
            add_marker(s, m);
            self->set_loc_status(self->tr_.tr("qe.whi.loc.captured",
                                              {{"x", one_decimal(x * 100.0)},
                                               {"y", one_decimal(y * 100.0)},
                                               {"z", map ? Json(*map) : Json("?")}}),
                                 false);
            self->_loc_refresh();
        });
    });
    set_loc_status(tr_.tr("qe.whi.loc.capture_hint"), false);
}

// Makes the highlighted marker the selected one of its role and objective, giving it this tab's
// role first if it has none.
void WowheadImportDialog::_loc_use(const std::string& role) {
    LocTab& t = tab(role);
    const int row = t.list->currentRow();
    // The row is checked against _marks before it is used as an index; no selection gives -1 and
    // ends in the same message.
    if (row < 0 || static_cast<std::size_t>(row) >= t._marks.size() || !staged_ || !staged_->markers)
        return set_loc_status(tr_.tr("qe.whi.loc.needsel"), true);
    LocationMarker& m = (*staged_->markers)[t._marks[static_cast<std::size_t>(row)]];
    if (unusable(m.verificationStatus))
        return set_loc_status(
            tr_.tr("qe.whi.loc.cantuse", {{"s", tr_.tr(status_display_key(*m.verificationStatus))}}), true);
    if (!m.role) {
        m.role = role;
        if (m.verificationStatus == marker_status::EVIDENCE) {
            m.verificationStatus = marker_status::NEEDS_REVIEW;
            m.confidence = "medium";
        }
    }
    if (role == "OBJECTIVE") m.objectiveIndex = chosen_objective();
    // Runs after role and objective were set, since it compares against their final values. It
    // clears m as well, so m.selected must be set after the loop.
    for (LocationMarker& other : *staged_->markers)
        if (other.role == m.role && other.objectiveIndex == m.objectiveIndex) other.selected = false;
    m.selected = true;
    _loc_refresh();
}

// Removes only exact matches of role and objective. With objective 1 chosen, markers of objective
// 0, markers without an index and markers without a role all stay, even where the list shows them.
void WowheadImportDialog::loc_clear(const std::string& role) {
    if (!staged_ || !staged_->markers) return _loc_refresh();
    const std::optional<std::int64_t> index = role == "OBJECTIVE" ? chosen_objective() : std::nullopt;
    auto& list = *staged_->markers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const LocationMarker& m) { return m.role == role && m.objectiveIndex == index; }),
               list.end());
    // Erasing shifts the later markers, so the positions kept in _marks have to be rebuilt at
    // once.
    _loc_refresh();
}

void WowheadImportDialog::_apply() {
    // Repeats the quest check, so data of another quest can't reach the editor whatever the state
    // of the button.
    if (!staged_ || staged_->qid != editor_.qid) return;
    // Has to come first: the fields copied below would otherwise lack the locations chosen in the
    // tabs.
    markers_to_fields(*staged_);
    const StagedImport& s = *staged_;
    const std::string origin = tr_.tr("qe.whi.origin", {{"sha", s.provenance.sha256.substr(0, 10)}});
    // The editor's callbacks are optional, and a side the import lacks is not passed on, so the
    // import does not overwrite it.
    if (editor_.fill_side) {
        if (s.fields.pickup) editor_.fill_side("pickup", *s.fields.pickup, origin);
        if (s.fields.turnin) editor_.fill_side("turnin", *s.fields.turnin, origin);
    }
    // An import without objectives must not wipe the editor's list, because the callback replaces
    // it as a whole.
    if (s.fields.objectives && !s.fields.objectives->empty() && editor_.replace_objectives)
        editor_.replace_objectives(*s.fields.objectives);
    if (s.url && editor_.set_url) editor_.set_url(*s.url);
    if (editor_.set_note)
        editor_.set_note("WHIMPORT " + s.provenance.sha256.substr(0, 12) + " " + s.provenance.observedUtc.substr(0, 19));
    if (editor_.refresh_markers) editor_.refresh_markers();
    if (editor_.show_status) editor_.show_status(tr_.tr("qe.whi.applied"));
    close();
}

// Escape and Cancel end up here. QDialog's own reject would finish without a close event, and
// closed_ would then never be set.
void WowheadImportDialog::reject() { close(); }

// Leaves out the base version on purpose of control flow: QDialog's closeEvent calls reject, which
// here calls close again.
void WowheadImportDialog::closeEvent(QCloseEvent* event) {
    // From now on the dialog takes no result; it is destroyed right after.
    closed_ = true;
    event->accept();
}

}  // namespace helmdeck
