#pragma once
// QuestPicker: the "Find Quests" window of both route builders. It runs
// the recommendation scan for one profile (50 ms after opening, so that the
// loading line is drawn first), shows every catalogue quest with its
// status, reasons and imported progress, narrows the list by a search text,
// three top-bar controls and a funnel on every column, and hands the ids
// of the selected quests to its add callback. It writes nothing itself.
//
// The scan reads the program-wide official coverage index as far as it is
// built; while it is not, the picker asks the hub to build it on the runner
// and scans again, keeping the filters, once it is there.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/datatable/filter_rows.hpp"
#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/gui/pages/routes/route_services.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/profiles/personal_profile.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace helmdeck {

class DataTable;
class Theme;
class ThemedButton;
class Translator;

// The theme's colour that a status's rows are drawn in.
QColor status_color(RecommendationStatus status);

// The delay between opening and the scan.
inline constexpr int PICKER_SCAN_DELAY_MS = 50;

class QuestPicker : public QDialog {
    Q_OBJECT
public:
    using AddCallback = std::function<void(const std::vector<QuestId>& qids)>;

    QuestPicker(QWidget* parent, Theme& theme, const Translator& tr, PersonalProfile profile,
                std::vector<QuestId> route_qids, AddCallback on_add, RouteServices services);
    ~QuestPicker() override;

    // Runs the scan now (the timer calls it; tests may too).
    void run_scan();
    bool scanned() const { return scanned_; }
    // Whether the last scan had the official coverage index.
    bool scanned_with_coverage() const { return with_coverage_; }
    // Filters the scan rows again by the filter state as it stands. Each
    // top-bar control writes its own columns into that state only when the
    // player changes it (and all of them once, at the first scan), so a
    // funnel set on the Status, Class quest, Zone or In my route column
    // holds until the control of that column is changed.
    void apply_filters();
    // The selected quest ids to the add callback (the button and double-click).
    void add_selected();

    const std::vector<RecommendationRow>& scan_rows() const { return rows_; }
    // The scan rows shown now, in table order before any sort.
    const std::vector<const RecommendationRow*>& shown_rows() const { return shown_; }
    FilterState& filter_state() { return state_; }

    QLineEdit* search_entry() const { return search_; }
    QComboBox* preset_box() const { return preset_; }
    QComboBox* zone_box() const { return zone_; }
    QCheckBox* hide_assigned_box() const { return hide_assigned_; }
    DataTable* table() const { return table_; }
    QLabel* status_label() const { return status_; }
    ThemedButton* add_button() const { return add_; }
    ThemedButton* close_button() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void fill_zones();
    void selection_changed();
    void coverage_maybe_built();
    void write_search();
    void write_preset();
    void write_zone();
    void write_hide_assigned();
    // One control changed: its columns into the filter state, then filter.
    void control_changed(void (QuestPicker::*write)());
    void show_failure(const std::exception_ptr& error);

    Theme& theme_;
    const Translator& tr_;
    PersonalProfile profile_;
    std::vector<QuestId> route_qids_;
    AddCallback on_add_;
    RouteServices services_;

    std::vector<RecommendationRow> rows_;
    FilterRows prepared_;
    FilterState state_;
    std::vector<const RecommendationRow*> shown_;
    bool scanned_ = false;
    bool with_coverage_ = false;

    QLineEdit* search_ = nullptr;
    QComboBox* preset_ = nullptr;
    QComboBox* zone_ = nullptr;
    QCheckBox* hide_assigned_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* status_ = nullptr;
    ThemedButton* add_ = nullptr;
    ThemedButton* close_ = nullptr;
};

}  // namespace helmdeck
