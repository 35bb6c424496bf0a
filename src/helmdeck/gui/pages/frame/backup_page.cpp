/*
 * Shows the workspace's backups in a table and passes clicks on "Create backup" and "Restore
 * selected" to functions supplied by the hub. Each showing of the page, and most finished
 * operations, start a new reading of the list on the page's own worker thread. The result is
 * queued back to the window thread, where a generation number decides whether it still counts. The
 * hub reports the end of an operation through the done and failed methods, which write to the note
 * below the table. build() must have run before any of these, since it creates the table and the
 * note.
 */
#include "helmdeck/gui/pages/frame/backup_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QThreadPool>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// Failed files named in the note at most; the run log has them all.
constexpr std::size_t NOTE_FAILURES = 5;

}  // namespace

// Keeps the order of the input. The keys "name", "files", "date" and "size" must match the column
// keys given to the table in build(), and restore_selected() reads the "name" cell back to find
// the backup's folder.
std::vector<TableRow> backup_table_rows(const std::vector<BackupRow>& backups) {
    std::vector<TableRow> rows;
    rows.reserve(backups.size());
    for (const BackupRow& b : backups)
        rows.emplace_back(OrderedJson{{"id", b.name}, {"name", b.name}, {"files", b.files}, {"date", b.date},
                                      {"size", b.size}});
    return rows;
}

std::string restore_note(const RestoreOutcome& outcome) {
    const RestoreResult& r = outcome.result;
    std::string note = "Restored " + std::to_string(r.restored) + " files from " + outcome.backup +
                       ". Previous versions kept in " + r.safety.string() + ".";
    // Without failures the note stays on one line. With 7 failures it gives the count 7, the first
    // 5 entries and then the line pointing to the run log; with exactly 5 all are named and that
    // last line is left out.
    if (!r.failures.empty()) {
        note += '\n';
        note += std::to_string(r.failures.size()) + " files could not be restored:";
        for (std::size_t i = 0; i < r.failures.size() && i < NOTE_FAILURES; ++i) note += "\n  " + r.failures[i];
        if (r.failures.size() > NOTE_FAILURES) note += "\n  … (the run log lists them all)";
    }
    return note;
}

BackupPage::BackupPage(QWidget* parent, PageHost& app, BackupServices services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    // One thread means that readings run one after another, so the hub's list function is not run
    // twice at the same time by this page.
    pool_->setMaxThreadCount(1);
}

BackupPage::~BackupPage() {
    // A reading still under way posts to this page; it ends before the page goes.
    pool_->waitForDone();
}

QString BackupPage::title() const { return QStringLiteral("Backup & Recovery"); }

void BackupPage::build() {
    QVBoxLayout* column = filling_panel_column(*this, 8);
    // The widgets are created as children of the widget that carries the column layout, not of the
    // page itself.
    QWidget* body = column->parentWidget();

    auto* head = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("Backup & Recovery"), body);
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    head->addWidget(heading);
    head->addStretch(1);
    const QFont button_font = theme().qfont(FontRole::nav);
    const QString create_text = QStringLiteral("Create backup");
    create_ = new ThemedButton(body, theme(), create_text, [this] { create_backup_clicked(); },
                               caption_fit_width(button_font, create_text, 180), 30);
    head->addWidget(create_);
    const QString restore_text = QStringLiteral("Restore selected");
    restore_ = new ThemedButton(body, theme(), restore_text, [this] { restore_selected(); },
                                caption_fit_width(button_font, restore_text, 190), 30);
    head->addWidget(restore_);
    column->addLayout(head);

    // The first string of each column is the key under which backup_table_rows() stores the cell.
    table_ = new DataTable(body, {{"name", "Backup", 320}, {"files", "Files", 80}, {"date", "Created", 170},
                                  {"size", "Size", 110}});
    // The stretch of 1 gives the table the spare height, so the note keeps to the height of its
    // text.
    column->addWidget(table_, 1);
    note_ = new QLabel(QString::fromUtf8(BACKUP_NOTE), body);
    theme().style_label(*note_, FontRole::small, color(ColorRole::text_dim));
    note_->setWordWrap(true);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(note_);
}

void BackupPage::on_show() { refresh(); }

void BackupPage::refresh() {
    // Without a list function there is nothing to read, and neither counter may move, because no
    // show_backups() call would follow to lower pending_lists_ again.
    if (!services_.list_backups) return;
    // Both counters are touched on the window thread only: here, and in show_backups() when the
    // result arrives. The worker gets its generation as a copy, so they need no lock.
    const std::uint64_t generation = ++generation_;
    ++pending_lists_;
    // The worker calls its own copy of the function and so does not reach into services_ from the
    // other thread.
    auto list = services_.list_backups;
    pool_->start([this, list, generation] {
        std::vector<BackupRow> rows;
        std::string error;
        // An exception must not leave the pool's thread, as that would end the program. It travels
        // to the window thread as text instead, and an empty text means success.
        try {
            rows = list();
        } catch (const std::exception& e) {
            error = describe_exception(e);
        } catch (...) {
            error = "unknown failure";
        }
        // Queued to the window thread; dropped if the page has gone meanwhile.
        QMetaObject::invokeMethod(
            this, guarded("Backup list", [this, rows = std::move(rows), error, generation]() mutable {
                show_backups(std::move(rows), error, generation);
            }),
            Qt::QueuedConnection);
    });
}

void BackupPage::show_backups(std::vector<BackupRow> rows, const std::string& error, std::uint64_t generation) {
    // Lowered before the generation test, so that outdated readings are counted off too. After two
    // quick refreshes generation_ is 2 and two readings are pending: the first result (1) lowers
    // the count to 1 and is dropped, the second (2) lowers it to 0 and is shown.
    --pending_lists_;
    // Only the newest reading is shown.
    if (generation != generation_) return;
    // On failure the table keeps the rows it had. On success the note is left alone, so a message
    // such as "Backup created" survives the refresh that follows it.
    if (!error.empty()) {
        log("Backup list: " + error);
        note_->setText(qstr("The list of backups could not be read: " + error));
        return;
    }
    table_->set_rows(backup_table_rows(rows));
}

void BackupPage::create_backup_clicked() {
    run("Backup", [this] {
        // The note changes only when the operation really started. If the hub returns false
        // because another one is running, the text stays as it was.
        if (services_.start_backup && services_.start_backup()) note_->setText(QStringLiteral("Creating backup…"));
    });
}

void BackupPage::restore_selected() {
    run("Restore", [this] {
        const TableRow* row = table_->selected_row();
        if (!row) return;
        const std::string name = table_cell_text(*row, "name");
        std::error_code ec;
        // The list may be older than the disk, so the folder is checked again before the question
        // is asked. With the error code the check reports a missing or unreadable folder as false
        // instead of throwing, and the click then does nothing.
        if (!std::filesystem::is_directory(services_.workspace / name, ec)) return;
        const QString question = qstr("Restore files from " + name +
                                      " over the project?\nCurrent copies are first saved under state/restore_safety/.");
        if (!app().dialogs().askyesno(QStringLiteral("Restore backup"), question, this)) return;
        if (services_.start_restore && services_.start_restore(name)) note_->setText(qstr("Restoring " + name + "…"));
    });
}

void BackupPage::backup_done(const BackupResult& result) {
    note_->setText(qstr("Backup created: " + result.name + " (" + std::to_string(result.file_count) + " files)"));
    refresh();
}

void BackupPage::restore_done(const RestoreOutcome& outcome) {
    note_->setText(qstr(restore_note(outcome)));
    // A restore with failures appears twice: in the note, which stays, and in a dialog that has to
    // be noticed.
    if (!outcome.result.ok())
        app().dialogs().showerror(QStringLiteral("Restore backup"), qstr(restore_note(outcome)), this);
    refresh();
}

void BackupPage::backup_failed(const std::string& error) {
    note_->setText(qstr("Backup failed: " + error));
    refresh();
}

// The text promises an untouched project, so this is meant for a restore that ended before it
// wrote anything. The list is not read again here.
void BackupPage::restore_failed(const std::string& error) {
    // The hub has shown the error itself; the note keeps it in sight.
    note_->setText(qstr("Restore refused: " + error + "\nNothing in the project was changed."));
}

}  // namespace helmdeck
