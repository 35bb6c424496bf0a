/*
 * Builds the page's panels in a scroll area and turns button presses into named operations started
 * through services_.start. Results come back through the show_ methods, which fill the tables and
 * texts and, except for a failed import, re-read the service's status or the scan summary. The
 * install button depends on three things kept in step: a check that yielded change rows, the last
 * known game state, and no newer check or install since. The game state is read on a one-thread
 * pool and posted back to the window thread. Edits to the two fields go into the settings at once,
 * while a single-shot timer delays the write. build() has to run before any method that touches a
 * widget.
 */
#include "helmdeck/gui/pages/datasync/db_update_page.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/datasync/db_update_texts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/online/snapshot_import_operation.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

constexpr int kProviderRowsShown = 4;
constexpr int kChangeRowsShown = 5;
const char* const WHERE = "Update Database";

// The text of a setting field: trimmed, none when empty.
std::optional<std::string> field_value(const QString& text) {
    const QString trimmed = text.trimmed();
    // A field holding only blanks counts as empty too: "   " trims to "" and gives none, while " a
    // " gives "a".
    if (trimmed.isEmpty()) return std::nullopt;
    return ustr(trimmed);
}

// A wrapped label inside the page's scroll area asks for the height its
// lines need at its present width, so that the layout never squeezes it.
class FittedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void fit() {
        // QLabel::heightForWidth never answers less than the minimum height
        // it was given: that is cleared before asking.
        setMinimumHeight(0);
        // An empty label keeps the minimum height of 0 set above, so it reserves no line of its
        // own.
        if (!text().isEmpty()) setMinimumHeight(heightForWidth(width()));
    }

protected:
    // A new width breaks the lines at other places, so the height has to be asked for again after
    // each resize. The base class runs first so that the label has handled its new size before it
    // is measured.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
};

// Changing the text alone need not resize the label, so no resizeEvent can be relied on to refit
// it; the fit is done here. A label that is not a FittedLabel just takes the text.
void set_fitted_text(QLabel* label, const QString& text) {
    label->setText(text);
    if (auto* fitted = dynamic_cast<FittedLabel*>(label)) fitted->fit();
}

QLabel* wrapped_label(QWidget* parent, Theme& theme, FontRole font, ColorRole colour) {
    auto* label = new FittedLabel(parent);
    theme.style_label(*label, font, color(colour));
    label->setWordWrap(true);
    // A path or an address is one long word: it may run past the edge
    // rather than make the page wider than its window.
    label->setMinimumWidth(1);
    // Top alignment keeps the first line in place when the label is given more height than its
    // lines fill.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* heading(QWidget* parent, Theme& theme, const QString& text) {
    auto* label = new QLabel(text, parent);
    theme.style_label(*label, FontRole::heading, color(ColorRole::gold));
    return label;
}

// Fixes the table's height to its header plus a set number of rows, whatever number of rows it
// later holds, so that filling it never moves the panels below. With a header of 30, rows of 24
// and 4 rows shown, the height is 30 + 96 + 4 = 130.
void fix_rows_shown(DataTable& table, Theme& theme, int rows) {
    const int header = table.tree()->horizontalHeader()->sizeHint().height();
    table.tree()->setFixedHeight(header + rows * theme.table_row_height() + 4);
}

}  // namespace

DbUpdatePage::DbUpdatePage(QWidget* parent, PageHost& app, DbUpdateServices services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    // With one thread, game checks can never overlap, and their answers are posted in the order in
    // which the checks were started.
    pool_->setMaxThreadCount(1);
}

// The order matters: the pool's task captures this page by pointer, so it must finish while the
// page still exists. The save timer is a child of the page and is deleted by the base destructor,
// after this body, so flush_settings can still use it.
DbUpdatePage::~DbUpdatePage() {
    // A game check under way ends before the page it reports to.
    pool_->waitForDone();
    // A field edited just before the page goes is not lost.
    try {
        flush_settings();
    } catch (...) {
        // Nothing may leave a destructor; the hub saves the settings again on close.
    }
}

QString DbUpdatePage::title() const { return qtr(translator(), "db.title"); }

// Gives null both when no source of the service was set and when that source itself has none.
// Callers test for null and then do nothing or show less.
std::shared_ptr<DataSyncService> DbUpdatePage::service() const {
    return services_.datasync ? services_.datasync() : nullptr;
}

// Creates the widgets and the save timer from the top panel down, then fills the two fields and
// only afterwards connects them. The member pointers for widgets stay null until this has run, so
// deliveries and button actions rely on it.
void DbUpdatePage::build() {
    const Translator& tr = translator();
    save_timer_ = new QTimer(this);
    save_timer_->setSingleShot(true);
    save_timer_->setInterval(DB_FIELD_SAVE_DELAY_MS);
    connect(save_timer_, &QTimer::timeout, this, guarded(WHERE, [this] {
        if (services_.save_settings) services_.save_settings();
    }));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Five panels are taller than a small window: the page scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport. Together with the horizontal bar being off,
    // this makes the wrapped labels break at the window's width, and only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget();
    content->setObjectName("dbupdate");
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    // The main button in the navigation font; the page's many other
    // buttons in the body font, so that a row of them fits a small window
    // in the longer translations.
    const auto button = [&](QWidget* parent, const char* key, int width, int height, std::function<void()> command,
                            bool enabled = true, FontRole font = FontRole::body) {
        // The caption is measured in the same font that the button is given below, so the width
        // passed on belongs to the text actually drawn, in whichever language is loaded.
        const QString caption = qtr(tr, key);
        const QFont face = theme().qfont(font);
        auto* made = new ThemedButton(parent, theme(), caption, std::move(command), caption_fit_width(face, caption, width),
                                      height, enabled);
        made->setFont(face);
        made->set_text(caption);
        return made;
    };

    // 1. Header.
    auto* head = new SectionPanel(content, theme());
    column->addWidget(head);
    auto* head_column = new QVBoxLayout(head->body());
    head_column->setContentsMargins(0, 0, 0, 0);
    head_column->setSpacing(6);
    auto* head_row = new QHBoxLayout();
    auto* title_label = new QLabel(qtr(tr, "db.title"), head->body());
    theme().style_label(*title_label, FontRole::title, color(ColorRole::gold));
    head_row->addWidget(title_label);
    head_row->addStretch(1);
    update_ = button(head->body(), "db.button", 220, 38, [this] { start_check(); }, true, FontRole::nav);
    head_row->addWidget(update_);
    head_column->addLayout(head_row);
    auto* intro = wrapped_label(head->body(), theme(), FontRole::body, ColorRole::text_dim);
    set_fitted_text(intro, qtr(tr, "db.intro"));
    head_column->addWidget(intro);

    // 2. Status and warnings.
    auto* status_panel = new SectionPanel(content, theme());
    column->addWidget(status_panel);
    auto* status_column = new QVBoxLayout(status_panel->body());
    status_column->setContentsMargins(0, 0, 0, 0);
    status_column->setSpacing(6);
    status_ = wrapped_label(status_panel->body(), theme(), FontRole::body, ColorRole::text);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_column->addWidget(status_);
    warning_ = wrapped_label(status_panel->body(), theme(), FontRole::body, ColorRole::warn);
    status_column->addWidget(warning_);
    auto* status_buttons = new QHBoxLayout();
    // Install and rollback start disabled: show_check enables the first after a check with
    // changes, and refresh_status sets the second from the service's status.
    install_ = button(status_panel->body(), "db.install", 130, 32, [this] { install_update(); }, false);
    rollback_ = button(status_panel->body(), "db.rollback", 110, 32, [this] { roll_back(); }, false);
    local_ = button(status_panel->body(), "db.local", 180, 32, [this] { install_local(); });
    status_buttons->addWidget(install_);
    status_buttons->addWidget(rollback_);
    status_buttons->addStretch(1);
    status_buttons->addWidget(local_);
    status_column->addLayout(status_buttons);

    // 3. Local sources.
    auto* sources = new SectionPanel(content, theme());
    column->addWidget(sources);
    auto* sources_column = new QVBoxLayout(sources->body());
    sources_column->setContentsMargins(0, 0, 0, 0);
    sources_column->setSpacing(6);
    sources_column->addWidget(heading(sources->body(), theme(), qtr(tr, "db.local_scan.title")));
    auto* sources_head = new QHBoxLayout();
    sources_head->addStretch(1);
    // Whether the scan is offered is read once, here; nothing later in the page changes this
    // button's state.
    scan_ = button(sources->body(), "db.local_scan.run", 180, 30, [this] { scan_local(); }, services_.scan_offered);
    remote_ = button(sources->body(), "db.remote.run", 170, 30, [this] { refresh_remote(); });
    sources_head->addWidget(scan_);
    sources_head->addWidget(remote_);
    sources_column->addLayout(sources_head);
    auto* sources_intro = wrapped_label(sources->body(), theme(), FontRole::small, ColorRole::text_dim);
    set_fitted_text(sources_intro, qtr(tr, "db.local_scan.intro"));
    sources_column->addWidget(sources_intro);
    providers_ = new DataTable(sources->body(), {{"title", tr.tr("db.col.provider"), 170},
                                                 {"state", tr.tr("db.col.state"), 150},
                                                 {"snapshot", tr.tr("db.col.snapshot"), 130},
                                                 {"fetched", tr.tr("db.col.fetched"), 120},
                                                 {"files", tr.tr("db.col.files"), 240}});
    fix_rows_shown(*providers_, theme(), kProviderRowsShown);
    sources_column->addWidget(providers_);
    scan_text_ = wrapped_label(sources->body(), theme(), FontRole::body, ColorRole::text);
    sources_column->addWidget(scan_text_);
    auto* sources_buttons = new QHBoxLayout();
    review_ = button(sources->body(), "db.local_scan.review", 150, 30, [this] {
        if (services_.show_page) services_.show_page("newquests");
    });
    import_ = button(sources->body(), "db.local_scan.import", 170, 30, [this] { import_snapshot(); });
    sources_buttons->addWidget(review_);
    sources_buttons->addWidget(import_);
    sources_buttons->addStretch(1);
    remote_text_ = new QLabel(sources->body());
    theme().style_label(*remote_text_, FontRole::small, color(ColorRole::text_dim));
    sources_buttons->addWidget(remote_text_);
    sources_column->addLayout(sources_buttons);

    // 4. Changes, taking the remaining height.
    auto* changes = new SectionPanel(content, theme());
    // This is the only panel with a stretch factor, so spare height goes to it while the others
    // keep the height they ask for.
    column->addWidget(changes, 1);
    auto* changes_column = new QVBoxLayout(changes->body());
    changes_column->setContentsMargins(0, 0, 0, 0);
    changes_column->setSpacing(6);
    changes_column->addWidget(heading(changes->body(), theme(), qtr(tr, "db.diff.title")));
    changes_ = new DataTable(changes->body(), {{"kind", tr.tr("db.col.change"), 180},
                                               {"count", tr.tr("db.col.count"), 90},
                                               {"detail", tr.tr("db.col.detail"), 440}});
    fix_rows_shown(*changes_, theme(), kChangeRowsShown);
    changes_column->addWidget(changes_);
    changelog_ = wrapped_label(changes->body(), theme(), FontRole::small, ColorRole::text);
    changes_column->addWidget(changelog_);
    changes_column->addStretch(1);

    // 5. Diagnostics.
    auto* diag = new SectionPanel(content, theme());
    column->addWidget(diag);
    auto* diag_column = new QVBoxLayout(diag->body());
    diag_column->setContentsMargins(0, 0, 0, 0);
    diag_column->setSpacing(6);
    diag_column->addWidget(heading(diag->body(), theme(), qtr(tr, "db.diag")));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    const auto field_label = [&](const char* key, int row) {
        auto* label = new QLabel(qtr(tr, key), diag->body());
        theme().style_label(*label, FontRole::body, color(ColorRole::text));
        grid->addWidget(label, row, 0);
    };
    field_label("db.manifest", 0);
    manifest_ = new QLineEdit(diag->body());
    manifest_->setMinimumWidth(text_columns_width(manifest_->font(), 28));
    // Spans two columns, because the row below uses the third one for its browse button; both rows
    // thus end at the same edge.
    grid->addWidget(manifest_, 0, 1, 1, 2);
    field_label("db.feeddir", 1);
    feed_dir_ = new QLineEdit(diag->body());
    feed_dir_->setMinimumWidth(text_columns_width(feed_dir_->font(), 20));
    grid->addWidget(feed_dir_, 1, 1);
    browse_ = button(diag->body(), "db.feeddir.browse", 100, 28, [this] { browse_feed_dir(); });
    grid->addWidget(browse_, 1, 2);
    grid->setColumnStretch(1, 1);
    diag_column->addLayout(grid);
    auto* hint = wrapped_label(diag->body(), theme(), FontRole::small, ColorRole::text_dim);
    set_fitted_text(hint, qtr(tr, "db.feeddir.hint"));
    diag_column->addWidget(hint);
    diagnostics_ = wrapped_label(diag->body(), theme(), FontRole::mono, ColorRole::text);
    diagnostics_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    diag_column->addWidget(diagnostics_);

    // The fields start from the settings (the address from the service's
    // effective one when none is set); only the player's edits store them.
    std::optional<std::string> url = services_.settings ? services_.settings->get(setting::datasync_manifest_url) : std::nullopt;
    // A stored empty address is treated like a missing one. The service's address is then only
    // displayed: it is not copied into the settings, so a later change of that default can still
    // show up here.
    if (!url || url->empty()) {
        if (auto updates = service()) url = updates->manifest_url();
    }
    manifest_->setText(qstr(url.value_or("")));
    const std::optional<std::string> feed = services_.settings ? services_.settings->get(setting::datasync_feed_dir) : std::nullopt;
    feed_dir_->setText(qstr(feed.value_or("")));
    // textEdited is sent for the user's typing but not for setText, so filling the fields above
    // stores nothing. Code that sets a field itself and wants it stored must call field_edited, as
    // browse_feed_dir does.
    connect(manifest_, &QLineEdit::textEdited, this, guarded(WHERE, [this](const QString& text) { field_edited(true, text); }));
    connect(feed_dir_, &QLineEdit::textEdited, this, guarded(WHERE, [this](const QString& text) { field_edited(false, text); }));
}

// Puts the trimmed text into the settings object at once, so other readers of it see the edit
// before it is written. Clearing a field stores none, not an empty text. Without settings there is
// nothing to save, and the timer stays idle.
void DbUpdatePage::field_edited(bool manifest, const QString& text) {
    if (!services_.settings) return;
    if (manifest) services_.settings->set(setting::datasync_manifest_url, field_value(text));
    else services_.settings->set(setting::datasync_feed_dir, field_value(text));
    // With a delay of 400 ms, keystrokes at 0, 300 and 600 ms lead to a single write at about 1000
    // ms.
    save_timer_->start();  // restarts while typing goes on
}

// The timer is null until build() has run; a page that was never built therefore has nothing
// waiting, which the destructor relies on.
bool DbUpdatePage::save_pending() const { return save_timer_ && save_timer_->isActive(); }

// Does nothing unless an edit is waiting. The timer is stopped before the write, so that its
// timeout does not write the same edit a second time.
void DbUpdatePage::flush_settings() {
    if (!save_pending()) return;
    save_timer_->stop();
    if (services_.save_settings) services_.save_settings();
}

void DbUpdatePage::on_show() {
    // Each part on its own: one that fails leaves its part as it was.
    run(WHERE, [this] { refresh_status(); });
    // The status above was drawn with the game state of an earlier check. This answer arrives
    // later and redraws the status only if the state has changed.
    run(WHERE, [this] { check_game(); });
    run(WHERE, [this] { show_pass(services_.last_pass ? services_.last_pass() : nullptr); });
    run(WHERE, [this] { refresh_remote_text(); });
}

// Without a service the texts and the rollback button stay as they are and an empty object is
// returned, so callers can look up keys in the result without a separate test.
OrderedJson DbUpdatePage::refresh_status() {
    const std::shared_ptr<DataSyncService> updates = service();
    if (!updates) return OrderedJson::object();
    const OrderedJson status = updates->status(game_running_);
    const Translator& tr = translator();
    set_fitted_text(status_, qstr(status_text(tr, status)));
    // The status carries no signature details of its own here: they come from the last check
    // result kept in signature_, or null when that had none. show_check must therefore set
    // signature_ before it calls this method.
    const std::string warnings = warning_text(tr, status, signature_ ? &*signature_ : nullptr);
    set_fitted_text(warning_, qstr(warnings));
    // Hidden when there is nothing to warn of, so that the empty label and its spacing leave no
    // gap above the buttons.
    warning_->setVisible(!warnings.empty());
    rollback_->set_enabled(rollback_possible(status));
    return status;
}

// A call made while a check is under way is dropped, not queued. game_checks_ needs no lock
// because the worker's task never touches it: it is raised here and lowered in game_checked, on
// the window thread.
void DbUpdatePage::check_game() {
    const std::shared_ptr<DataSyncService> updates = service();
    if (!updates || checking_game()) return;
    ++game_checks_;
    // The shared pointer is captured by value, which keeps the service alive for the worker even
    // if the hub lets go of it meanwhile. The task itself touches no widget; it only posts its
    // answer.
    pool_->start([this, updates] {
        bool running = false;
        try {
            running = updates->game_running();
        } catch (...) {
            running = false;  // as the service's own check: an unreadable list means not running
        }
        // Queued to the window thread; dropped if the page has gone meanwhile.
        QMetaObject::invokeMethod(this, guarded(WHERE, [this, running] { game_checked(running); }),
                                  Qt::QueuedConnection);
    });
}

// The count is lowered before the early return; otherwise an unchanged answer would leave
// checking_game() true and block later checks. A game that has ended refreshes the texts but does
// not enable install: only show_check does that.
void DbUpdatePage::game_checked(bool running) {
    --game_checks_;
    if (running == game_running_) return;
    game_running_ = running;
    refresh_status();
    // A checked release is not installed while the game runs.
    if (running) install_->set_enabled(false);
}

void DbUpdatePage::set_diagnostics(const std::string& text) { set_fitted_text(diagnostics_, qstr(text)); }

// Takes over a check result in a fixed order: the signature first, because refresh_status reads it
// for the warnings, then the preview, and last the install button. A result without a signature
// object clears the one from the previous check, so old warnings do not linger.
void DbUpdatePage::show_check(const OrderedJson& result) {
    const auto signature = result.is_object() ? result.find("signature") : result.end();
    if (result.is_object() && signature != result.end() && signature->is_object()) signature_ = *signature;
    else signature_.reset();

    CheckView view = check_view(translator(), result);
    // Read before the rows are moved into the table, since a moved-from list says nothing reliable
    // about what it held. A check without any change row offers no install.
    const bool ok = !view.changes.empty();
    changes_->set_rows(std::move(view.changes));
    set_fitted_text(changelog_, qstr(view.changelog));
    changelog_->setVisible(!view.changelog.empty());
    set_diagnostics(view.diagnostics);
    // Disabled first and enabled again only at the end, so a failure in between leaves the button
    // off.
    install_->set_enabled(false);
    const OrderedJson status = refresh_status();
    // The status just read uses the last known game state, so a fresh look at the process list is
    // started as well; if the game turns out to have started, game_checked disables the button
    // again.
    check_game();
    if (ok) {
        // A missing or non-boolean value counts as not running. With change rows present, true
        // leaves install disabled, while false or an empty status enables it.
        const auto running = status.find("wowRunning");
        const bool game_runs = running != status.end() && running->is_boolean() && running->get<bool>();
        install_->set_enabled(!game_runs);
    }
}

// Install is disabled because the checked update has now been used; the next one needs a new
// check.
void DbUpdatePage::show_install(const OrderedJson& result) {
    const Translator& tr = translator();
    install_->set_enabled(false);
    const std::string text = installed_text(tr, result);
    set_diagnostics(text);
    // The two JSON types differ in how they keep their keys, so the value is carried over as text.
    // A missing or null version, or a result that is not an object, is shown as "?".
    const auto version = result.is_object() && result.contains("dbVersion") && !result["dbVersion"].is_null()
                             ? Json::parse(result["dbVersion"].dump())
                             : Json("?");
    app().dialogs().showinfo(qtr(tr, "db.title"),
                             qtr(tr, "db.installed", {{"version", version}}) + "\n\n" + qtr(tr, "db.installed.restart"),
                             this);
    refresh_status();
}

// The refresh also decides the rollback button anew, as the state after a rollback may not allow
// another one.
void DbUpdatePage::show_rollback(const OrderedJson& result) {
    set_diagnostics(rolled_back_text(translator(), result));
    refresh_status();
}

void DbUpdatePage::show_local(const OrderedJson& result) {
    set_diagnostics(local_installed_text(translator(), result));
    refresh_status();
}

// The style is applied before the text because the fitted height is measured with the label's
// current font. An empty text hides the label.
void DbUpdatePage::set_scan_text(const std::string& text, ColorRole colour) {
    theme().style_label(*scan_text_, FontRole::body, color(colour));
    set_fitted_text(scan_text_, qstr(text));
    scan_text_->setVisible(!text.empty());
}

// The import note is cleared first, since show_pass would otherwise put it in front of the new
// pass's text.
void DbUpdatePage::show_scan_result(const PrepareResult* pass) {
    import_note_.clear();
    show_pass(pass);
}

// Shows the given pass, or the last scan in the journal when there is no pass or its summary is
// empty or no object. With neither, the text is just the import note, or the label is hidden. The
// provider table is refreshed in each case.
void DbUpdatePage::show_pass(const PrepareResult* pass) {
    std::optional<OrderedJson> summary;
    if (pass && pass->summary.is_object() && !pass->summary.empty()) summary = OrderedJson::parse(pass->summary.dump());
    else if (services_.journal_scan) summary = services_.journal_scan();
    ScanView view;
    if (summary) {
        std::vector<QuestCorrection> records;
        if (services_.corrections) {
            try {
                records = services_.corrections();
            } catch (const std::exception&) {
                records.clear();  // unreadable corrections count as none
            }
        }
        // Stays none when there is no service or its journal holds no object under "installed";
        // scan_view gets it in that form.
        std::optional<OrderedJson> installed;
        if (const auto updates = service()) {
            const OrderedJson journal = updates->journal();
            if (journal.contains("installed") && journal["installed"].is_object()) installed = journal["installed"];
        }
        view = scan_view(translator(), summary, records, installed);
    }
    // A snapshot just imported stays named until the next pass.
    if (!import_note_.empty()) view.text = view.text.empty() ? import_note_ : import_note_ + "\n" + view.text;
    // A warning wins over the note's colour: a scan with a warning stays in the warning colour
    // even right after a successful import.
    const ColorRole colour = view.warning ? ColorRole::warn : !import_note_.empty() ? ColorRole::ok : ColorRole::text;
    set_scan_text(view.text, colour);
    refresh_providers();
}

// Without a status source the table is emptied rather than left with old rows.
void DbUpdatePage::refresh_providers() {
    providers_->set_rows(provider_rows(translator(), services_.provider_status ? services_.provider_status() : std::vector<Json>{}));
}

// Prefers the stamp of the last remote refresh and falls back to that of the last online update
// when the first is missing or empty. If both are, the translated word for never takes the stamp's
// place.
void DbUpdatePage::refresh_remote_text() {
    std::optional<std::string> stamp;
    if (services_.settings) {
        stamp = services_.settings->get(setting::last_remote_refresh);
        if (!stamp || stamp->empty()) stamp = services_.settings->get(setting::last_online_update);
    }
    const Translator& tr = translator();
    remote_text_->setText(qtr(tr, "db.remote.last",
                              {{"stamp", stamp && !stamp->empty() ? *stamp : tr.tr("db.remote.never")}}));
}

// Only a boolean true under "ok" counts as success; a missing key, another type or a result that
// is not an object goes to the failure dialog, with "?" when no error text is given. A failure
// leaves an earlier import note and the scan text unchanged.
void DbUpdatePage::show_import(const OrderedJson& result) {
    const Translator& tr = translator();
    const auto ok = result.is_object() ? result.find("ok") : result.end();
    if (ok == result.end() || !ok->is_boolean() || !ok->get<bool>()) {
        const auto error = result.is_object() ? result.find("error") : result.end();
        show_import_failure(error != result.end() && error->is_string() ? error->get<std::string>() : "?");
        return;
    }
    // A key absent from the result becomes a JSON null, so the note can still be built.
    const auto part = [&](const char* key) { return Json::parse(result.value(key, OrderedJson(nullptr)).dump()); };
    import_note_ = tr.tr("db.local_scan.imported",
                         {{"provider", part("provider")}, {"snapshot", part("snapshot")}, {"files", part("files")}});
    // The note has to be set before this call, which reads it. The last pass is shown again
    // beneath it, because an import brings no new summary here.
    show_pass(services_.last_pass ? services_.last_pass() : nullptr);
}

void DbUpdatePage::show_import_failure(const std::string& error) {
    const Translator& tr = translator();
    app().dialogs().showerror(qtr(tr, "db.local_scan.import"),
                              qtr(tr, "db.local_scan.import_err", {{"err", error.empty() ? std::string("?") : error}}), this);
}

// Install is disabled as soon as a new check is asked for, so that the earlier preview cannot be
// installed meanwhile; show_check decides on it again.
void DbUpdatePage::start_check() {
    install_->set_enabled(false);
    if (services_.start) services_.start("dscheck", {});
}

// Asks the service for its plan at the moment of the click and silently stops if there is none or
// its provenance is not the published one. The plan serves only for the consent question here: the
// operation is started without arguments.
void DbUpdatePage::install_update() {
    const std::shared_ptr<DataSyncService> updates = service();
    if (!updates) return;
    const std::optional<UpdatePlan> plan = updates->last_plan();
    if (!plan || plan->provenance != PROVENANCE_PUBLISHED) return;
    const Translator& tr = translator();
    // The yes is the consent that the service journals before anything changes.
    if (!app().dialogs().askyesno(qtr(tr, "db.consent.title"), qstr(consent_text(tr, *plan)), this)) return;
    if (services_.start) services_.start("dsinstall", {});
}

void DbUpdatePage::roll_back() {
    const Translator& tr = translator();
    if (!app().dialogs().askyesno(qtr(tr, "db.rollback"), qtr(tr, "db.rollback.ask"), this)) return;
    if (services_.start) services_.start("dsrollback", {});
}

// Counts the approved records before asking. Of five records with two approved, the question names
// 2; with none approved, a message says so and no operation starts.
void DbUpdatePage::install_local() {
    const Translator& tr = translator();
    std::vector<QuestCorrection> records;
    if (services_.corrections) records = services_.corrections();
    long long approved = 0;
    for (const QuestCorrection& record : records)
        if (record.status() == correction::APPROVED) ++approved;
    const QString caption = qtr(tr, "db.local");
    if (approved == 0) {
        app().dialogs().showinfo(caption, qtr(tr, "db.local.none"), this);
        return;
    }
    const QString ask = qtr(tr, "db.local.ask_count", {{"count", approved}}) + "\n" + qtr(tr, "db.local.ask");
    if (!app().dialogs().askyesno(caption, ask, this)) return;
    if (services_.start) services_.start("dslocal", {});
}

// The trigger "manual" goes along with the operation and marks this pass as started by hand.
void DbUpdatePage::scan_local() {
    if (services_.start) services_.start("prepare", OperationArgs::of_trigger("manual"));
}

void DbUpdatePage::refresh_remote() {
    if (services_.start) services_.start("online", {});
}

void DbUpdatePage::import_snapshot() {
    if (!services_.pick_folder) return;
    const std::optional<QString> folder = services_.pick_folder(this, qtr(translator(), "db.local_scan.import"));
    // A cancelled picker and an empty folder are treated alike: nothing starts and no message
    // appears.
    if (!folder || folder->isEmpty()) return;
    if (services_.start) services_.start(SNAPSHOT_IMPORT_OPERATION, OperationArgs::of_folder(std::filesystem::path(ustr(*folder))));
}

// setText sends no textEdited, so the chosen folder is passed to field_edited by hand; without
// that it would appear in the field but never reach the settings. It is then saved after the same
// pause as typed text. Cancelling keeps the old folder.
void DbUpdatePage::browse_feed_dir() {
    if (!services_.pick_folder) return;
    const std::optional<QString> folder = services_.pick_folder(this, qtr(translator(), "db.feeddir"));
    if (!folder) return;
    feed_dir_->setText(*folder);
    field_edited(false, *folder);
}

}  // namespace helmdeck
