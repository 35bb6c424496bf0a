#pragma once
// ImportFromWowDialog: turns a game character into personal data. It lists
// the characters whose route-addon saved variables the hub's
// "wowimport_scan" found, previews one, and on Import stores the snapshot
// in the character import store, creates, updates or links a profile, and
// can make a continuation route from the character's live quests. Nothing
// is written before Import. Not modal; the profiles page keeps one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "helmdeck/coverage/character_progress.hpp"
#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/widgets/file_picker.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/savedvars/character_reader.hpp"
#include "helmdeck/support/stamps.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace helmdeck {

class DataTable;
class Dialogs;
class ProfileStore;
class RouteStore;
class Settings;
class Theme;
class ThemedButton;
class Translator;

// What the dialog needs of the hub.
struct ImportServices {
    Settings* settings = nullptr;
    std::function<void()> save_settings;
    Dialogs* dialogs = nullptr;
    std::function<void(const std::string& line)> log;
    std::function<ProfileStore&()> profiles;
    std::function<RouteStore&()> routes;
    std::function<CharacterImports&()> imports;
    std::function<void()> save_imports;
    // The newest progress of the character linked to a profile, or none.
    std::function<std::optional<LinkedProgress>(const std::string& profile_id)> progress_for;
    // Starts the hub's character scan of a flavour folder (none: every one
    // found); false when the hub refused to start it.
    std::function<bool(const std::optional<std::filesystem::path>& folder)> start_scan;
    // The client folders found from the settings.
    std::function<std::vector<std::filesystem::path>()> client_folders;
    // The recommendation scan of a profile with the character's progress
    // (no route quests, no approved pins).
    std::function<std::vector<RecommendationRow>(const PersonalProfile& profile, const LinkedProgress* progress)>
        recommend;
    std::function<void(const std::string& page_id)> show_page;
    std::function<stamps::TimePoint()> now = stamps::now;
    FolderPicker pick_folder = native_folder_picker();
};

// "just now", "{h} h ago" or "{d} d ago" for a time in epoch seconds; "—" for none.
std::string data_age_text(std::optional<double> epoch_seconds, stamps::TimePoint now, const Translator& tr);
// The time a snapshot's data was taken: its savedAt, else its scan row's file time.
std::optional<double> snapshot_time(const CharacterReading& reading);
// One table row per reading: id (position), name, realm, desc, level, age, hist.
std::vector<TableRow> import_rows(const std::vector<CharacterReading>& readings, stamps::TimePoint now,
                                  const Translator& tr);
// The preview lines and the warning paragraphs of one snapshot.
std::string import_preview_text(const CharacterSnapshot& snap, const Translator& tr);
std::string import_warning_text(const CharacterSnapshot& snap, const Translator& tr);

// The continuation route of a profile: created (its id, name and quest
// count) or not (the reason key and the number of live quests).
struct ContinuationRoute {
    bool created = false;
    std::string route_id, name;
    std::size_t quests = 0;
    std::string reason;
    std::size_t live = 0;
};
ContinuationRoute seed_continuation_route(const ImportServices& services, const std::string& profile_id);

class ImportFromWowDialog : public QDialog, public FailureReporter {
    Q_OBJECT
public:
    enum class Action { create, link, none };

    ImportFromWowDialog(QWidget* parent, Theme& theme, const Translator& tr, ImportServices services,
                        std::function<void()> refresh_rows);

    // The hub's run log and an error box over the dialog.
    FailureOutlet failure_outlet() override;

    // Refills the folder choices and asks the hub to scan the chosen folder.
    void start_scan();
    // The scan's readings; fill the table.
    void show_scan(std::vector<CharacterReading> readings);
    // A failed scan: its text in the list note, the rows kept.
    void show_scan_error(const std::string& error);
    // The Import button.
    void import_selected();

    // Replaces the folder dialog (tests answer it themselves).
    void set_folder_picker(FolderPicker picker) { services_.pick_folder = std::move(picker); }

    Action action() const;
    void set_action(Action action);
    // Selects a row by its position; false when it is not in the view yet.
    bool select_row(std::size_t position);

    QComboBox* folder_box() const { return folder_; }
    ThemedButton* browse_button() const { return browse_; }
    DataTable* table() const { return table_; }
    QLabel* note_label() const { return note_; }
    QLabel* preview_label() const { return preview_; }
    QLabel* warning_label() const { return warning_; }
    QRadioButton* action_button(Action action) const;
    QComboBox* link_box() const { return link_; }
    QCheckBox* seed_box() const { return seed_; }
    ThemedButton* confirm_button() const { return confirm_; }
    ThemedButton* cancel_button() const { return cancel_; }
    const std::vector<CharacterReading>& readings() const { return readings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CharacterReading* selected_reading() const;
    void selection_changed();
    void refresh_action();
    void browse();
    void fill_folders();
    // The profile an import creates; none when refused (the reason was shown).
    std::optional<PersonalProfile> create_profile(const CharacterSnapshot& snap, bool make_active);
    // The linked profile updated from the snapshot; none when refused.
    std::optional<PersonalProfile> update_profile(const PersonalProfile& linked, const CharacterSnapshot& snap);
    void show_summary(const CharacterSnapshot& snap, const std::optional<PersonalProfile>& profile,
                      const std::string& outcome, const std::optional<ContinuationRoute>& route);

    Theme& theme_;
    const Translator& tr_;
    ImportServices services_;
    std::function<void()> refresh_rows_;
    std::vector<CharacterReading> readings_;
    QComboBox* folder_ = nullptr;
    ThemedButton* browse_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* warning_ = nullptr;
    QButtonGroup* actions_ = nullptr;
    QRadioButton* create_ = nullptr;
    QRadioButton* link_radio_ = nullptr;
    QRadioButton* none_ = nullptr;
    QComboBox* link_ = nullptr;
    QCheckBox* seed_ = nullptr;
    ThemedButton* confirm_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

}  // namespace helmdeck
