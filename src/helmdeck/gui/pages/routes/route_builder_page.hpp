#pragma once
// The route builder page ("routebuilder", advanced mode): the workbench of
// a personal route. The player picks a profile and one of its route drafts,
// edits the ordered quest list (add through the quest picker, remove, move,
// undo, redo, optimise), sees the quests' pickups and turn-ins numbered on
// a zone map, validates, exports through the export dialog, shares and
// imports, renames, duplicates and deletes. Every change of the quest list
// is written to the route store at once.
//
// A thin view: the editing rules are the RouteSession's, the order the
// route ordering's, the rows and markers routeview's; every action is
// run through the failure funnel, so a failure is shown in the issues line
// and logged and never ends the program.

#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/pages/routes/export_dialog.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/pages/routes/route_services.hpp"
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/gui/widgets/map/map_marker.hpp"
#include "helmdeck/routes/route_session.hpp"

class QCheckBox;
class QComboBox;
class QLabel;

namespace helmdeck {

class DataTable;
class MapView;
class ThemedButton;

class RouteBuilderPage : public Page {
    Q_OBJECT
public:
    RouteBuilderPage(QWidget* parent, PageHost& app, RouteServices services);
    ~RouteBuilderPage() override;

    void build() override;
    void on_show() override;
    QString title() const override;
    // Failures are shown in the issues line, not in a box.
    FailureOutlet failure_outlet() override;

    // Redraws the route map from the open route (the review of new quests
    // calls it after a correction was saved).
    void refresh_map_route();

    // The editing session of the open route, or none.
    const RouteSession* session() const { return session_.get(); }
    // The current profile: the one `active_profile_id` names, else the first.
    std::optional<PersonalProfile> current_profile() const;

    // The page's actions, as its controls run them.
    void choose_profile(int index);
    void choose_route(int index);
    void new_route();
    void move_selected(int delta);
    void remove_selected();
    void undo();
    void redo();
    void find_quests();
    void add_quests(const std::vector<QuestId>& qids);
    void optimize();
    // Validation with its closing information box, or quiet (inside Export).
    std::optional<ValidationResult> validate(bool quiet = false);
    void export_route();
    void share_route();
    void import_shared();
    void rename_route();
    void duplicate_route();
    void delete_route();

    QComboBox* profile_box() const { return profile_box_; }
    QComboBox* route_box() const { return route_box_; }
    DataTable* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }
    QLabel* issues_label() const { return issues_; }
    QLabel* badge_label() const { return badge_; }
    QLabel* zone_label() const { return zone_; }
    QLabel* info_label() const { return info_; }
    MapView* map_view() const { return map_; }
    QCheckBox* route_order_box() const { return order_box_; }
    ThemedButton* button(const std::string& key) const;
    // Replaces the file dialogs of the page's dialogs (tests answer them).
    void set_file_pickers(OpenFilePicker open, SaveFilePicker save) {
        services_.open_file = std::move(open);
        services_.save_file = std::move(save);
    }
    // The dialogs opened last, while they are open.
    QuestPicker* picker() const { return picker_; }
    ExportDialog* export_dialog() const { return export_; }
    ShareExportDialog* share_dialog() const { return share_; }
    ShareImportDialog* import_dialog() const { return import_; }

private:
    // Runs a part's action through the failure funnel: "Route builder (what): ...".
    void run_part(const char* what, const std::function<void()>& body);
    bool need_profile_and_route();
    void refresh_profiles();
    void refresh_routes(bool open);
    void open_route(const RouteDraft& route);
    void refresh_table();
    void save_and_refresh();
    void quest_selected();
    // Selects the rows of these quests again (once the table has them),
    // leaving the map as it is.
    void select_quests(std::vector<QuestId> qids);
    void reselect_now();
    void show_map(std::int64_t map_id, std::vector<MapMarker> markers, bool numbered);
    std::vector<RouteDraft> profile_routes() const;

    RouteServices services_;
    std::unique_ptr<RouteSession> session_;

    QComboBox* profile_box_ = nullptr;
    QComboBox* route_box_ = nullptr;
    DataTable* table_ = nullptr;
    FittedLabel* summary_ = nullptr;
    QLabel* issues_ = nullptr;
    QLabel* badge_ = nullptr;
    FittedLabel* zone_ = nullptr;
    QLabel* info_ = nullptr;
    MapView* map_ = nullptr;
    QCheckBox* order_box_ = nullptr;
    std::vector<std::pair<std::string, ThemedButton*>> buttons_;
    // The quests to select again after the table refilled, and whether the
    // selection is being restored (then the quest view is not drawn).
    std::vector<QuestId> reselect_;
    bool restoring_selection_ = false;
    QPointer<QuestPicker> picker_;
    QPointer<ExportDialog> export_;
    QPointer<ShareExportDialog> share_;
    QPointer<ShareImportDialog> import_;
};

}  // namespace helmdeck
