#pragma once
// StudioPage ("waypoints", "Waypoint Studio"): a searchable view of the
// quest index (the baseline catalogue with zones and endpoint status,
// overlaid by the last candidate pass of this run). The player filters it,
// reads one quest's facts in the detail line and opens the verification
// editor for it; the page itself changes no quest fact. The first index of
// a run is built on the page's own worker, so the window never waits.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/questindex/quest_index.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QThreadPool;

namespace helmdeck {

class DataTable;
class ThemedButton;

struct StudioServices {
    // The hub's quest index when it is built, else none.
    std::function<std::shared_ptr<const QuestIndex>()> built_index;
    // Taken on the window thread: builds the index over the hub's sources (on the page's worker).
    std::function<std::function<std::shared_ptr<const QuestIndex>()>()> index_builder;
    // Opens the verification editor of a quest (with its candidate); its
    // window, whose destruction searches again, or none when no editor opened.
    std::function<QWidget*(QuestId qid, const std::optional<CandidateRecord>& candidate)> open_editor;
};

class StudioPage : public Page {
    Q_OBJECT
public:
    StudioPage(QWidget* parent, PageHost& app, StudioServices services);
    ~StudioPage() override;

    void build() override;
    void on_show() override;
    QString title() const override { return QStringLiteral("Waypoint Studio"); }

    // Runs the search with the panel's filters.
    void search();
    void _edit_selected();
    // Forgets the index the page built (a candidate pass makes a new one).
    void drop_index();

    QLineEdit* search_entry() const { return search_; }
    QLabel* count_label() const { return count_; }
    QComboBox* zone_choice() const { return zone_; }
    QComboBox* faction_choice() const { return faction_; }
    QComboBox* class_choice() const { return class_; }
    QComboBox* source_choice() const { return source_; }
    QComboBox* endpoint_choice() const { return endpoint_; }
    QLineEdit* min_level_entry() const { return min_level_; }
    QLineEdit* max_level_entry() const { return max_level_; }
    ThemedButton* find_button() const { return find_; }
    DataTable* table() const { return table_; }
    QLabel* detail_label() const { return detail_; }
    ThemedButton* edit_button() const { return edit_; }
    std::optional<QuestId> selected_qid() const { return selected_; }
    // Whether an index is at hand (false while the first one is built).
    bool index_ready() const { return current_index() != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<const QuestIndex> current_index() const;
    void index_built(std::shared_ptr<const QuestIndex> index, const std::string& error, std::uint64_t generation);
    void fill_zones(const QuestIndex& index);
    void selection_changed();

    StudioServices services_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<const QuestIndex> own_index_;
    std::uint64_t generation_ = 0;
    bool building_ = false;
    bool zones_filled_ = false;
    std::optional<QuestId> selected_;

    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    QComboBox* zone_ = nullptr;
    QComboBox* faction_ = nullptr;
    QComboBox* class_ = nullptr;
    QComboBox* source_ = nullptr;
    QComboBox* endpoint_ = nullptr;
    QLineEdit* min_level_ = nullptr;
    QLineEdit* max_level_ = nullptr;
    ThemedButton* find_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* detail_ = nullptr;
    ThemedButton* edit_ = nullptr;
};

}  // namespace helmdeck
