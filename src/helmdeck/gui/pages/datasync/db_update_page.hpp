#pragma once
// The Update Database page ("dbupdate"): the check of the configured update
// source with a preview of its changes, the install after the player's
// consent, rollback, the install of the player's own approved fixes, the
// local quest sources of the candidate pass (provider snapshots, the local
// scan, the remote refresh, a snapshot folder import) and the diagnostics
// with the update source and the local feed folder.
//
// A thin view: every long step runs as a hub operation (started through the
// services' `start`), whose result the hub hands back (show_check,
// show_install, ...). The service's status() is asked on the window thread
// with the last known game state (a few path tests, under a frame); whether
// the game runs is read from the process list on the page's own worker
// thread at every showing, and the texts and buttons follow when it changed.
// Typed fields go into the settings at once and are written after a pause in
// typing.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/widgets/file_picker.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QLabel;
class QLineEdit;
class QThreadPool;
class QTimer;

namespace helmdeck {

class DataSyncService;
class DataTable;
class QuestCorrection;
class Settings;
class ThemedButton;
struct PrepareResult;

// The pause in typing after which an edited field is saved.
inline constexpr int DB_FIELD_SAVE_DELAY_MS = 400;

// What the page needs of the hub.
struct DbUpdateServices {
    // The hub's one update service.
    std::function<std::shared_ptr<DataSyncService>()> datasync;
    Settings* settings = nullptr;
    std::function<void()> save_settings;
    // Starts the hub's operation `name`; false when it did not start.
    std::function<bool(const std::string& name, const OperationArgs& args)> start;
    // Whether the candidate pass is part of the program (else the scan is not offered).
    bool scan_offered = false;
    // The hub's last candidate pass, or none.
    std::function<const PrepareResult*()> last_pass;
    // The summary of the last local scan the discovery journal records, for
    // when no pass ran in this window; none when it records none.
    std::function<std::optional<OrderedJson>()> journal_scan;
    // The correction records (a failure reads as none).
    std::function<std::vector<QuestCorrection>()> corrections;
    // One row per provider with its state (the provider seeding's status).
    std::function<std::vector<Json>()> provider_status;
    // Shows another page ("newquests").
    std::function<void(const std::string& page_id)> show_page;
    FolderPicker pick_folder = native_folder_picker();
};

class DbUpdatePage : public Page {
    Q_OBJECT
public:
    DbUpdatePage(QWidget* parent, PageHost& app, DbUpdateServices services);
    ~DbUpdatePage() override;

    void build() override;
    // Refreshes the status, shows the last pass and renews the remote-refresh
    // text; a failure of any of these leaves the page as it was.
    void on_show() override;
    QString title() const override;

    // The hub's deliveries.
    void show_check(const OrderedJson& result);
    void show_install(const OrderedJson& result);
    void show_rollback(const OrderedJson& result);
    void show_local(const OrderedJson& result);
    void show_scan_result(const PrepareResult* pass);
    void show_import(const OrderedJson& result);
    void show_import_failure(const std::string& error);
    // Reads the service's status (with the last known game state) into the
    // status and warning texts and the rollback button; returns that status.
    OrderedJson refresh_status();
    // Asks the process list on the page's worker whether the game runs; the
    // answer reaches game_checked on the window thread.
    void check_game();
    // Whether a game check is under way.
    bool checking_game() const { return game_checks_ > 0; }

    // The buttons' actions.
    void start_check();
    void install_update();
    void roll_back();
    void install_local();
    void scan_local();
    void refresh_remote();
    void import_snapshot();
    void browse_feed_dir();

    ThemedButton* update_button() const { return update_; }
    ThemedButton* install_button() const { return install_; }
    ThemedButton* rollback_button() const { return rollback_; }
    ThemedButton* local_button() const { return local_; }
    ThemedButton* scan_button() const { return scan_; }
    ThemedButton* remote_button() const { return remote_; }
    ThemedButton* review_button() const { return review_; }
    ThemedButton* import_button() const { return import_; }
    ThemedButton* browse_button() const { return browse_; }
    QLabel* status_label() const { return status_; }
    QLabel* warning_label() const { return warning_; }
    QLabel* scan_label() const { return scan_text_; }
    QLabel* remote_label() const { return remote_text_; }
    QLabel* changelog_label() const { return changelog_; }
    QLabel* diagnostics_label() const { return diagnostics_; }
    DataTable* provider_table() const { return providers_; }
    DataTable* change_table() const { return changes_; }
    QLineEdit* manifest_entry() const { return manifest_; }
    QLineEdit* feed_dir_entry() const { return feed_dir_; }
    // Whether an edited field still waits to be written.
    bool save_pending() const;
    // Writes a waiting field now.
    void flush_settings();
    void set_folder_picker(FolderPicker picker) { services_.pick_folder = std::move(picker); }

private:
    void field_edited(bool manifest, const QString& text);
    // The pass's summary (else the journal's last scan) with the import note.
    void show_pass(const PrepareResult* pass);
    void refresh_providers();
    void refresh_remote_text();
    void set_scan_text(const std::string& text, ColorRole colour);
    void set_diagnostics(const std::string& text);
    std::shared_ptr<DataSyncService> service() const;
    void game_checked(bool running);

    DbUpdateServices services_;
    // The last check result's signature check (its warnings), none before one.
    std::optional<OrderedJson> signature_;
    // The game state of the last check of the process list (false before one).
    bool game_running_ = false;
    int game_checks_ = 0;
    std::unique_ptr<QThreadPool> pool_;  // the game check's one thread
    // "Imported … snapshot …" after a snapshot import, until the next pass.
    std::string import_note_;

    ThemedButton* update_ = nullptr;
    ThemedButton* install_ = nullptr;
    ThemedButton* rollback_ = nullptr;
    ThemedButton* local_ = nullptr;
    ThemedButton* scan_ = nullptr;
    ThemedButton* remote_ = nullptr;
    ThemedButton* review_ = nullptr;
    ThemedButton* import_ = nullptr;
    ThemedButton* browse_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* scan_text_ = nullptr;
    QLabel* remote_text_ = nullptr;
    QLabel* changelog_ = nullptr;
    QLabel* diagnostics_ = nullptr;
    DataTable* providers_ = nullptr;
    DataTable* changes_ = nullptr;
    QLineEdit* manifest_ = nullptr;
    QLineEdit* feed_dir_ = nullptr;
    QTimer* save_timer_ = nullptr;
};

}  // namespace helmdeck
