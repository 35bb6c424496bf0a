#pragma once
// The backup page ("backup"): manual backups of the workspace's important
// files and folders, the list of backups, and the restore of one over the
// workspace after a safety copy of every file it replaces. Backup and
// restore run on the hub's runner with progress (the hashing and copying
// of a large workspace never holds up the window); the list is read on a
// worker thread of the page's own and shown when it is ready. Its texts
// are fixed English texts, as the earlier tool's page had them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helmdeck/backup/backup_operations.hpp"
#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/pages/page.hpp"

class QLabel;
class QThreadPool;

namespace helmdeck {

class DataTable;
class ThemedButton;

inline constexpr const char* BACKUP_NOTE =
    "Restore copies the backup's files back over the project root. A safety copy of current files is kept "
    "under state/restore_safety/ first.";

// What the page needs of the hub.
struct BackupServices {
    std::filesystem::path workspace;
    // Reads the backups (on the page's worker thread).
    std::function<std::vector<BackupRow>()> list_backups;
    // Start the operations; false when another operation runs.
    std::function<bool()> start_backup;
    std::function<bool(const std::string& backup)> start_restore;
};

// One table row per backup: name (also the row's id), files, date, size.
std::vector<TableRow> backup_table_rows(const std::vector<BackupRow>& backups);
// The note after a restore: the count, the backup, the safety folder, and
// the files that could not be restored.
std::string restore_note(const RestoreOutcome& outcome);

class BackupPage : public Page {
    Q_OBJECT
public:
    BackupPage(QWidget* parent, PageHost& app, BackupServices services);
    ~BackupPage() override;

    void build() override;
    void on_show() override;
    QString title() const override;

    // Reads the list of backups again (in the background).
    void refresh();
    void create_backup_clicked();
    void restore_selected();
    // Results of the hub's operations.
    void backup_done(const BackupResult& result);
    void restore_done(const RestoreOutcome& outcome);
    void restore_failed(const std::string& error);
    void backup_failed(const std::string& error);

    DataTable* table() const { return table_; }
    QLabel* note_label() const { return note_; }
    ThemedButton* create_button() const { return create_; }
    ThemedButton* restore_button() const { return restore_; }
    // Whether a reading of the list is still under way.
    bool listing() const { return pending_lists_ > 0; }

private:
    void show_backups(std::vector<BackupRow> rows, const std::string& error, std::uint64_t generation);

    BackupServices services_;
    DataTable* table_ = nullptr;
    QLabel* note_ = nullptr;
    ThemedButton* create_ = nullptr;
    ThemedButton* restore_ = nullptr;
    std::unique_ptr<QThreadPool> pool_;
    std::uint64_t generation_ = 0;
    int pending_lists_ = 0;
};

}  // namespace helmdeck
