#pragma once
// The profiles page ("myprofiles"): the player's character profiles in a
// table with their route counts, and the actions on them: create, edit,
// rename and duplicate through the profile dialog, delete together with
// the profile's routes, import a shared route for the selected profile,
// and import a character from the game. Every stored change goes through
// the profile store and the route store of the hub; every failure of an
// action is caught and shown.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/pages/profiles/import_wow_dialog.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QLabel;

namespace helmdeck {

class DataTable;
class ProfileStore;
class RouteStore;
class Settings;
class ThemedButton;

// What the page needs of the hub.
struct ProfilesServices {
    Settings* settings = nullptr;
    std::function<void()> save_settings;
    std::function<ProfileStore&()> profiles;
    std::function<RouteStore&()> routes;
    // The zone names of the game data's uiMap table (empty when it cannot be read).
    std::function<std::vector<std::string>()> zone_names;
    // Opens the share import dialog with a preferred profile; `imported` is
    // called when a route was imported. None: sharing is not offered.
    std::function<void(QWidget* parent, const std::optional<std::string>& preferred_profile,
                       std::function<void()> imported)>
        open_share_import;
    // What the import-from-game dialog needs; without a scan (start_scan
    // empty) the import is not offered.
    ImportServices import;
};

// One row per profile: id, name, desc (faction • race class • playstyle),
// levels, zone and the route count, in the given order.
std::vector<TableRow> profile_rows(const std::vector<PersonalProfile>& profiles, const RouteStore& routes,
                                   const Translator& tr);

class ProfilesPage : public Page {
    Q_OBJECT
public:
    ProfilesPage(QWidget* parent, PageHost& app, ProfilesServices services);
    ~ProfilesPage() override;

    void build() override;
    void on_show() override;
    QString title() const override;

    // Rebuilds every row from the stores.
    void refresh_rows();

    // The actions of the buttons.
    void create_profile();
    void edit_profile(bool rename = false);
    void duplicate_profile();
    void delete_profile();
    void import_shared();
    // Raises the open import-from-game dialog, or opens a new one and starts its scan.
    void import_wow();
    // The hub's "wowimport_scan" result: handed to the open import dialog,
    // dropped when it was closed.
    void wow_scan_done(std::vector<CharacterReading> readings);
    void wow_scan_failed(const std::string& error);
    // The import dialog while it exists (open or closed), or none.
    ImportFromWowDialog* import_dialog() const { return import_dialog_.data(); }

    // The profile of the selected row, or none.
    std::optional<PersonalProfile> selected_profile() const;
    // Selects the row of a profile id; false when no row has it.
    bool select_profile(const std::string& profile_id);

    DataTable* table() const { return table_; }
    QLabel* empty_label() const { return empty_; }
    ThemedButton* new_button() const { return new_; }
    ThemedButton* import_wow_button() const { return import_wow_; }
    ThemedButton* edit_button() const { return edit_; }
    ThemedButton* duplicate_button() const { return duplicate_; }
    ThemedButton* rename_button() const { return rename_; }
    ThemedButton* share_import_button() const { return share_import_; }
    ThemedButton* delete_button() const { return delete_; }

private:
    // Runs the profile dialog; the checked record, or none when cancelled.
    std::optional<PersonalProfile> run_dialog(const std::optional<PersonalProfile>& profile,
                                              const QString& title_override = {});

    ProfilesServices services_;
    QPointer<ImportFromWowDialog> import_dialog_;
    DataTable* table_ = nullptr;
    QLabel* empty_ = nullptr;
    ThemedButton* new_ = nullptr;
    ThemedButton* import_wow_ = nullptr;
    ThemedButton* edit_ = nullptr;
    ThemedButton* duplicate_ = nullptr;
    ThemedButton* rename_ = nullptr;
    ThemedButton* share_import_ = nullptr;
    ThemedButton* delete_ = nullptr;
};

}  // namespace helmdeck
