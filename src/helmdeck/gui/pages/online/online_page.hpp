#pragma once
// The Online databases page ("online"): the providers of the last online
// check with their state, the button that starts a new check through the
// hub, the Add database dialog and "Remove source" for the user's own
// sources, and the flat results of the last check (new quests and changed
// fields) with a search box and a detail line.
//
// It only reads the last check's report through the cached statistics; it
// never downloads anything itself. Window thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/online/online_stats.hpp"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace helmdeck {

class AddDatabaseDialog;
class DataTable;
class ThemedButton;

// What the page needs of the hub.
struct OnlinePageServices {
    std::function<std::shared_ptr<const OnlineSummary>()> summary;
    std::function<std::shared_ptr<const std::vector<OnlineRow>>()> rows;
    // The folder of the user-added providers' file.
    std::filesystem::path state_dir;
    // Starts the hub's online check (ignored while an operation runs).
    std::function<void()> start_check;
};

// Rows the provider table inserts per fill step.
inline constexpr int PROVIDER_TABLE_CHUNK = 50;

class OnlinePage : public Page {
    Q_OBJECT
public:
    OnlinePage(QWidget* parent, PageHost& app, OnlinePageServices services);

    void build() override;
    void on_show() override;
    QString title() const override;

    // Shows the dialog modally; on a registered source tells the user and refreshes.
    void add_database();
    // Asks, then removes the selected user-added provider.
    void remove_source();

    ThemedButton* check_button() const { return check_; }
    ThemedButton* add_button() const { return add_; }
    ThemedButton* remove_button() const { return remove_; }
    QLabel* summary_label() const { return summary_; }
    // The providers the last check could not reach, and its strip (hidden when none).
    QLabel* failure_label() const { return failures_; }
    QScrollArea* failure_area() const { return failure_area_; }
    DataTable* provider_table() const { return providers_; }
    QLineEdit* search_entry() const { return search_; }
    QLabel* count_label() const { return count_; }
    DataTable* result_table() const { return results_; }
    QLabel* detail_label() const { return detail_; }
    // Called with the dialog once it is shown, before waiting for it (tests answer it).
    void set_dialog_hook(std::function<void(AddDatabaseDialog&)> hook) { dialog_hook_ = std::move(hook); }

private:
    void refresh();
    void provider_selected();
    void result_selected();

    OnlinePageServices services_;
    std::function<void(AddDatabaseDialog&)> dialog_hook_;
    // The result rows last shown and their display copies (kept while the
    // statistics and the language are unchanged).
    std::shared_ptr<const std::vector<OnlineRow>> shown_rows_;
    std::string shown_language_;

    ThemedButton* check_ = nullptr;
    ThemedButton* add_ = nullptr;
    ThemedButton* remove_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* failures_ = nullptr;
    QScrollArea* failure_area_ = nullptr;
    DataTable* providers_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* count_ = nullptr;
    DataTable* results_ = nullptr;
    QLabel* detail_ = nullptr;
};

}  // namespace helmdeck
