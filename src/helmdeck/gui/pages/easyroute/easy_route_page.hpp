#pragma once
// The simple route wizard ("routebuilder" in simple mode): four steps on
// one page. 1 Character picks a profile, 2 Route creates a draft with a
// level band or opens a saved one, 3 Quests finds, removes, reorders and
// optimises the draft's quests, 4 Review shows a Take, Do, Turn in preview
// of every quest, saves the draft, validates and exports it into the game
// and shares it. Profiles are chosen here but never changed; every change
// of the quest list is saved at once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/corrections/effective_endpoints.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/pages/routes/export_dialog.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/pages/routes/route_services.hpp"
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_session.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace helmdeck {

class DataTable;
class ThemedButton;

// What the wizard needs of the hub: the route pages' services (the quest
// picker, the export dialog and the share dialogs take them too) and a few more.
struct EasyRouteServices {
    RouteServices route;
    // The approved objective points of a quest, or none.
    std::function<std::optional<std::vector<ObjectivePoint>>(QuestId qid)> objectives;
    std::function<void(const std::string& page_id)> show_page;
};

// The Do text of one quest: its objective points joined by "; ", each its
// description and, in brackets, "map <id> <x>,<y>" (one decimal) or "?";
// the unknown-location text when there are none.
std::string objective_text(const std::optional<std::vector<ObjectivePoint>>& points, const Translator& tr);

// The three preview lines of each route quest, in route order.
std::vector<std::string> route_step_lines(const RouteDraft& route, const GameDataSnapshot& game,
                                          const SidesLookup& sides,
                                          const std::function<std::optional<std::vector<ObjectivePoint>>(QuestId)>& objectives,
                                          const Translator& tr);

class EasyRoutePage : public Page {
    Q_OBJECT
public:
    EasyRoutePage(QWidget* parent, PageHost& app, EasyRouteServices services);
    ~EasyRoutePage() override;

    void build() override;
    void on_show() override;
    QString title() const override;
    // The run log, and the error box of the route services' dialogs.
    FailureOutlet failure_outlet() override;

    int step() const { return step_; }
    void goto_step(int step);
    const std::optional<PersonalProfile>& profile() const { return profile_; }
    // The open route's editing session, or none.
    RouteSession* session() const { return session_.get(); }
    // Stores the open route; false (and the route closed) when it or its
    // profile is no longer stored.
    bool save_session();
    // The stored profile that owns the open route, or none (no open route,
    // or its profile is gone).
    std::optional<PersonalProfile> route_owner() const;

    // Step 1.
    void sync_profile();
    void step1_next();
    // Step 2.
    void step2_next();
    // Step 3.
    void find_quests();
    void add_qids(const std::vector<QuestId>& qids);
    void remove_selected();
    void move_selected(int delta);
    void optimize();
    void step3_next();
    // Step 4.
    void save_draft();
    void export_route();
    void share_route();
    void import_shared();

    QLabel* step_label() const { return step_label_; }
    QComboBox* profile_box() const { return profile_box_; }
    QLabel* step1_message() const { return message1_; }
    ThemedButton* manage_profiles_button() const { return manage_; }
    QRadioButton* new_route_radio() const { return new_radio_; }
    QRadioButton* open_route_radio() const { return open_radio_; }
    QLineEdit* name_entry() const { return name_; }
    QSpinBox* level_start_box() const { return lo_; }
    QSpinBox* level_end_box() const { return hi_; }
    QComboBox* route_box() const { return route_box_; }
    QLabel* step2_message() const { return message2_; }
    DataTable* table() const { return table_; }
    QLabel* summary_label() const { return summary_; }
    ThemedButton* find_button() const { return find_; }
    ThemedButton* up_button() const { return up_; }
    ThemedButton* down_button() const { return down_; }
    ThemedButton* remove_button() const { return remove_; }
    ThemedButton* optimize_button() const { return optimize_; }
    QPlainTextEdit* preview() const { return preview_; }
    QLabel* issue_label() const { return issues_; }
    QLabel* saved_label() const { return saved_; }
    ThemedButton* save_draft_button() const { return save_draft_; }
    ThemedButton* export_button() const { return export_; }
    ThemedButton* share_button() const { return share_; }
    ThemedButton* import_shared_button() const { return import_shared_; }
    // The Continue and Back buttons of a step (none where the step has none).
    ThemedButton* next_button(int step) const;
    ThemedButton* back_button(int step) const;
    // The windows the wizard opened, while they are open.
    QuestPicker* picker() const { return picker_.data(); }
    ExportDialog* export_dialog() const { return export_dialog_.data(); }
    ShareExportDialog* share_dialog() const { return share_dialog_.data(); }
    ShareImportDialog* import_dialog() const { return import_dialog_.data(); }

private:
    QWidget* build_step1();
    QWidget* build_step2();
    QWidget* build_step3();
    QWidget* build_step4();
    void nav_row(QVBoxLayout& column, QWidget* parent, int step, bool back, bool next, int height = 42);
    void refill_step2();
    void set_route_mode(bool new_route);
    void refresh_quests();
    void save_and_refresh();
    void refill_preview();
    void open_route(const RouteDraft& route);
    void remember_route();
    // Closes the open route when it or its profile was deleted behind the
    // wizard; true when it was closed.
    bool close_if_deleted();

    EasyRouteServices services_;
    std::optional<PersonalProfile> profile_;
    std::unique_ptr<RouteSession> session_;
    int step_ = 1;
    QPointer<QuestPicker> picker_;
    QPointer<ExportDialog> export_dialog_;
    QPointer<ShareExportDialog> share_dialog_;
    QPointer<ShareImportDialog> import_dialog_;

    QLabel* step_label_ = nullptr;
    QStackedWidget* steps_ = nullptr;
    QComboBox* profile_box_ = nullptr;
    QLabel* message1_ = nullptr;
    ThemedButton* manage_ = nullptr;
    QRadioButton* new_radio_ = nullptr;
    QRadioButton* open_radio_ = nullptr;
    QLineEdit* name_ = nullptr;
    QSpinBox* lo_ = nullptr;
    QSpinBox* hi_ = nullptr;
    QComboBox* route_box_ = nullptr;
    QLabel* message2_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* summary_ = nullptr;
    ThemedButton* find_ = nullptr;
    ThemedButton* up_ = nullptr;
    ThemedButton* down_ = nullptr;
    ThemedButton* remove_ = nullptr;
    ThemedButton* optimize_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* issues_ = nullptr;
    QLabel* saved_ = nullptr;
    ThemedButton* save_draft_ = nullptr;
    ThemedButton* export_ = nullptr;
    ThemedButton* share_ = nullptr;
    ThemedButton* import_shared_ = nullptr;
    std::vector<ThemedButton*> next_ = std::vector<ThemedButton*>(5, nullptr);
    std::vector<ThemedButton*> back_ = std::vector<ThemedButton*>(5, nullptr);
};

}  // namespace helmdeck
