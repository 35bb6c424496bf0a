#pragma once
// The Evidence page ("evidence"): the advanced view of the last candidate
// pass of this program run. A button starts a manual pass through the hub;
// the summary line counts the pass; a search entry and a decision choice
// narrow the candidate table; the selected candidate's full record shows
// below it. It reads the hub's last pass only (never files of an earlier
// run) and changes nothing. Window thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/gui/pages/page.hpp"

class QComboBox;
class QLabel;
class QLineEdit;

namespace helmdeck {

class DataTable;
class ThemedButton;

struct EvidencePageServices {
    // The last successful pass of this run, or none.
    std::function<const PrepareResult*()> last_prepare;
    // Starts a pass with the trigger "manual" (the hub ignores it while busy).
    std::function<void()> start_prepare;
};

class EvidencePage : public Page {
    Q_OBJECT
public:
    EvidencePage(QWidget* parent, PageHost& app, EvidencePageServices services)
        : Page(parent, app), services_(std::move(services)) {}

    void build() override;
    void on_show() override;
    QString title() const override;

    // Shows a pass, or the empty state for none.
    void refresh_from_result(const PrepareResult* result);

    // The decision choice's ids: "all", "ACCEPT", "REVIEW", "BLOCK".
    void choose_decision(const std::string& id);
    std::string chosen_decision() const;

    QLabel* summary_label() const { return summary_; }
    ThemedButton* prepare_button() const { return prepare_btn_; }
    QLineEdit* search_entry() const { return search_; }
    QComboBox* decision_choice() const { return decision_; }
    QLabel* count_label() const { return count_; }
    DataTable* table() const { return table_; }
    QLabel* detail_label() const { return detail_; }

private:
    void apply_decision();
    void show_detail(const TableRow* row);

    EvidencePageServices services_;
    // The pass shown last (compared only, never read: the hub owns it).
    const PrepareResult* shown_ = nullptr;
    // The rows of the shown pass, before the decision choice; each carries
    // its candidate record.
    std::vector<TableRow> rows_;
    QLabel* summary_ = nullptr;
    ThemedButton* prepare_btn_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* decision_ = nullptr;
    QLabel* count_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* detail_ = nullptr;
};

}  // namespace helmdeck
