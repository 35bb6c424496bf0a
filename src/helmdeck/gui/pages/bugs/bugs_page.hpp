#pragma once
// The Bug Collector page ("bugs"): imports the evidence collector's records
// from a saved-variables file (the hub's "bugs" operation), shows the
// findings of the last import of this run with the player's review status,
// marks a finding acknowledged or rejected, keeps a note on it, and turns a
// finding into a pre-filled bug-report draft. Decisions live in the review
// state file; the findings of earlier runs are not reloaded.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/pages/frame/bug_report_dialog.hpp"
#include "helmdeck/gui/widgets/file_picker.hpp"
#include "helmdeck/evidence/bug_collection.hpp"

class QLabel;

namespace helmdeck {

class DataTable;
class ThemedButton;

// A file-open dialog that starts in a folder.
using OpenFileInFolder = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                               const QString& folder, const std::vector<FileType>& types)>;
OpenFileInFolder native_open_file_in_folder();

// What the page needs of the hub.
struct BugsServices {
    std::filesystem::path review_dir;
    // The result of the last "bugs" operation of this run, or none.
    std::function<const BugImportResult*()> last_result;
    std::function<bool(const std::filesystem::path& sv_path)> start_import;
    // The file the import dialog starts beside.
    std::function<std::filesystem::path()> default_sv;
    OpenFileInFolder pick_file = native_open_file_in_folder();
    // The browser the bug-report draft is handed to.
    BugReportOpener open_url;
};

// The table rows of findings under a review state, in the findings' order.
std::vector<TableRow> finding_rows(const std::vector<BugFinding>& findings, const Json& state, const Translator& tr);

// A finding's detail as shown: a counted detail of the collection ("2
// observations, no shipped endpoint") in the active language with the count's
// form, the stored English text staying the finding's key; any other as stored.
std::string shown_detail(const BugFinding& finding, const Translator& tr);
// The summary line of a result without error.
std::string bug_summary(const Translator& tr, const BugImportResult& result);

class BugsPage : public Page {
    Q_OBJECT
public:
    BugsPage(QWidget* parent, PageHost& app, BugsServices services);

    void build() override;
    void on_show() override;
    QString title() const override;
    // Failures are shown in a box headed "Bug Collector".
    FailureOutlet failure_outlet() override;
    void show_result(const BugImportResult& result);

    // The actions of the buttons.
    void import_saved_variables();
    void mark(const std::string& status);
    void note();
    void report_bug();

    ThemedButton* import_button() const { return import_; }
    ThemedButton* ack_button() const { return ack_; }
    ThemedButton* reject_button() const { return reject_; }
    ThemedButton* note_button() const { return note_; }
    ThemedButton* report_button() const { return report_; }
    QLabel* summary_label() const { return summary_; }
    DataTable* table() const { return table_; }
    const std::vector<BugFinding>& findings() const { return findings_; }
    const Json& review_state() const { return state_; }
    // The bug-report dialog opened last, while it is open.
    BugReportDialog* report_dialog() const { return report_dialog_; }
    void set_file_picker(OpenFileInFolder picker) { services_.pick_file = std::move(picker); }
    void set_url_opener(BugReportOpener opener) { services_.open_url = std::move(opener); }

private:
    const BugFinding* selected_finding() const;
    void fill_table();

    BugsServices services_;
    std::vector<BugFinding> findings_;
    Json state_;
    bool state_loaded_ = false;
    ThemedButton* import_ = nullptr;
    ThemedButton* ack_ = nullptr;
    ThemedButton* reject_ = nullptr;
    ThemedButton* note_ = nullptr;
    ThemedButton* report_ = nullptr;
    QLabel* summary_ = nullptr;
    DataTable* table_ = nullptr;
    QPointer<BugReportDialog> report_dialog_;
};

}  // namespace helmdeck
