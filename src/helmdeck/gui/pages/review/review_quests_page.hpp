#pragma once
// The Review New Quests page ("newquests"): every candidate of the last
// candidate pass with its bucket, the player's correction status, the audit's
// advisory and the WoW location evidence; from here the player starts a
// candidate pass or a location sync, opens the verification editor of one
// quest and exports an anonymised observation. Nothing here changes official
// routes or canonical data. The staged files are read again at every
// showing, each parsed only when it changed. Window thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "helmdeck/community/observation_payload.hpp"
#include "helmdeck/datatable/filter_rows.hpp"
#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/pages/review/observation_dialog.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/questreview/review_files.hpp"
#include "helmdeck/questreview/review_rows.hpp"

class QComboBox;
class QLabel;
class QLineEdit;

namespace helmdeck {

class DataTable;
class ThemedButton;

// What the page needs of the hub.
struct ReviewServices {
    std::filesystem::path staging;
    // The last candidate pass of this run, or none.
    std::function<const PrepareResult*()> last_prepare;
    // The correction service; may throw when it cannot be made.
    std::function<CorrectionService&()> corrections;
    // The installed entry of the shared-database update journal, or none.
    std::function<std::optional<OrderedJson>()> installed;
    std::function<bool()> busy;
    std::function<void(const std::string& trigger)> start_prepare;
    std::function<void()> start_location_sync;
    // The stored preset code and its saving; whether automatic scans are allowed.
    std::function<std::string()> preset;
    std::function<void(const std::string& code)> store_preset;
    std::function<bool()> autoscan;
    // The client build of the last quest cache scan of this run, or none.
    std::function<std::optional<std::int64_t>()> wdb_build;
    std::function<VerifyServices()> verify;
    std::function<ObservationServices()> observation;
    // Redraws the route builder's map after a save (none: no such page).
    std::function<void()> refresh_route_map;
};

class ReviewQuestsPage : public Page {
    Q_OBJECT
public:
    ReviewQuestsPage(QWidget* parent, PageHost& app, ReviewServices services);

    void build() override;
    void on_show() override;
    QString title() const override;

    void location_sync_done(const LocationSyncResult& result);
    // The rows as loaded now from the last pass or the staged files.
    std::vector<ReviewRow> _load_rows();

    void edit_verify();
    void submit_observation();
    void choose_preset(const std::string& code);
    void apply_filters();
    // The editor's save callback: that quest's "Verified" cell changes.
    void quest_saved(QuestId qid, const std::string& status);

    QLabel* title_label() const { return title_; }
    QLabel* card_label(int index) const { return cards_.at(static_cast<std::size_t>(index)); }
    QLabel* status_label() const { return status_; }
    QComboBox* preset_box() const { return preset_; }
    QLineEdit* search_entry() const { return search_; }
    DataTable* table() const { return table_; }
    ThemedButton* run_button() const { return run_; }
    ThemedButton* sync_button() const { return sync_; }
    ThemedButton* edit_button() const { return edit_; }
    ThemedButton* submit_button() const { return submit_; }
    const std::vector<ReviewRow>& rows() const { return rows_; }
    const FilterState& filter_state() const { return state_; }
    bool hydrated() const { return hydrated_; }
    // The editor opened last, while it is open.
    QuestVerifyDialog* editor() const { return editor_; }
    ObservationDialog* observation_dialog() const { return observation_; }

private:
    std::optional<Json> summary();
    void reload_rows();
    void restore_preset();
    void impose_preset(const ReviewPreset& preset);
    void show_stats();
    void hydrate(const Json& summary);
    const ReviewRow* selected() const;

    // What the rows were built from last; the same sources give the same rows.
    struct RowSources {
        const void* candidates = nullptr;
        const void* advisories = nullptr;
        const void* proposals = nullptr;
        std::optional<FileStamp> corrections;
        bool operator==(const RowSources&) const;
    };
    RowSources row_sources();

    ReviewServices services_;
    ReviewFiles files_;
    std::optional<RowSources> built_from_;
    FilterState state_;
    std::vector<ReviewRow> rows_;
    std::vector<OrderedJson> row_maps_;
    FilterRows prepared_;
    bool hydrated_ = false;
    QLabel* title_ = nullptr;
    std::vector<QLabel*> cards_;
    QLabel* status_ = nullptr;
    QComboBox* preset_ = nullptr;
    QLineEdit* search_ = nullptr;
    DataTable* table_ = nullptr;
    ThemedButton* run_ = nullptr;
    ThemedButton* sync_ = nullptr;
    ThemedButton* edit_ = nullptr;
    ThemedButton* submit_ = nullptr;
    QPointer<QuestVerifyDialog> editor_;
    QPointer<ObservationDialog> observation_;
};

// A count card: a large number over its caption; the number label.
QLabel* add_count_card(QWidget* parent, class QBoxLayout* row, Theme& theme, const QString& caption,
                       const QColor& colour);

}  // namespace helmdeck
