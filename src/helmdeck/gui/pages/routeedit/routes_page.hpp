#pragma once
// RoutesPage ("routes"): the route results. It lists the (profile, band)
// cells that the ledger's active edits affect, starts the staged rebuild in
// advanced mode, and shows the merged result of the last rebuild (rebuilt,
// blocked, patch-preserved and REQUIRE failures), always as a staged
// candidate that is neither installed nor published. The affected cells are
// computed on the page's worker (the quest index and the ledger file may
// need reading); it reads no bundle.

#include <memory>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"

class QLabel;
class QThreadPool;

namespace helmdeck {

// Declared only (see route_editor_page.hpp).
class LedgerService;
class QuestIndex;
struct RebuildResult;
struct AffectedView;

class DataTable;

class ThemedButton;

struct RoutesServices {
    // Whether the window shows the simple mode.
    std::function<bool()> easy_mode;
    // The hub's quest index when it is built, else none.
    std::function<std::shared_ptr<const QuestIndex>()> built_index;
    // Taken on the window thread: builds the index (on the page's worker).
    std::function<std::function<std::shared_ptr<const QuestIndex>()>()> index_builder;
    // The window's ledger.
    std::function<std::shared_ptr<LedgerService>()> ledger;
    // The value of the last successful rebuild, or nullptr.
    std::function<const RebuildResult*()> last_rebuild;
    // Starts the hub's rebuild; false when it did not start.
    std::function<bool()> start_rebuild;
};

class RoutesPage : public Page {
    Q_OBJECT
public:
    RoutesPage(QWidget* parent, PageHost& app, RoutesServices services);
    ~RoutesPage() override;

    void build() override;
    void on_show() override;

    // Fills the result table and the note from a rebuild's value.
    void show_report(const RebuildResult& result);
    // Computes the affected cells again (on the worker) and shows them.
    void refresh_cells();
    void rebuild();

    // Whether the cells shown are the last computed ones.
    bool cells_ready() const { return !computing_; }

    QLabel* heading_label() const { return heading_; }
    ThemedButton* rebuild_button() const { return rebuild_; }
    QLabel* summary_label() const { return summary_; }
    DataTable* cells_table() const { return cells_; }
    DataTable* result_table() const { return results_; }
    QLabel* note_label() const { return note_; }

private:
    void cells_done(const std::shared_ptr<const AffectedView>& view, const std::shared_ptr<const QuestIndex>& built,
                    const std::string& error);

    RoutesServices services_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<const QuestIndex> own_index_;
    bool computing_ = false;
    // A refresh asked for while one computes runs after it.
    bool again_ = false;

    FittedLabel* heading_ = nullptr;
    ThemedButton* rebuild_ = nullptr;
    FittedLabel* hint_ = nullptr;
    FittedLabel* summary_ = nullptr;
    DataTable* cells_ = nullptr;
    DataTable* results_ = nullptr;
    FittedLabel* note_ = nullptr;
};

}  // namespace helmdeck
