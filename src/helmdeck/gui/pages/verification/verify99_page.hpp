#pragma once
// The verification page ("verify99"): a view over the field verification.
// It starts a pass from the pinned cache or after an online refresh, shows
// the five gate scores of the last report against the 99% goal with the
// denominator and the sources, the playable export's line, the gap queue
// with its filters and the field matrix of the selected quest. It writes
// nothing; the report files are read on a worker, again only when their
// size or time changed, and a pass just finished hands its view over
// without a read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/verification/report_view.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QThreadPool;

namespace helmdeck {

class DataTable;
class ThemedButton;
struct TableRow;

inline constexpr const char* EXPORT_REPORT_FILE = "playable_db_report.json";

struct Verify99Services {
    std::filesystem::path staging;  // where "coverage_99.json" and "playable_db_report.json" lie
    // Starts "verify99" (online: after the online refresh); false while another operation runs.
    std::function<bool(bool online)> start_verify;
    // Starts "playable_export"; none while the export is not part of the program (the button is disabled).
    std::function<bool()> start_export;
};

class Verify99Page : public Page {
    Q_OBJECT
public:
    Verify99Page(QWidget* parent, PageHost& app, Verify99Services services);
    ~Verify99Page() override;

    void build() override;
    void on_show() override;
    QString title() const override;

    // The result of a finished "verify99": its view, without reading the file.
    void verify_done(std::shared_ptr<const verification::ReportView> view);
    // The report of a finished "playable_export".
    void export_done(const Json& report);

    // What a test looks at.
    ThemedButton* run_cache_button() const { return run_cache_; }
    ThemedButton* run_online_button() const { return run_online_; }
    ThemedButton* export_button() const { return export_; }
    QLabel* gate_percent(std::size_t i) const { return percent_labels_[i]; }
    QLabel* gate_line(std::size_t i) const { return line_labels_[i]; }
    QLabel* summary_label() const { return summary_; }
    QLabel* export_label() const { return export_line_; }
    QLineEdit* search_entry() const { return search_; }
    QComboBox* field_choice() const { return field_choice_; }
    QComboBox* category_choice() const { return category_choice_; }
    DataTable* gap_table() const { return table_; }
    QLabel* count_label() const { return count_; }
    QPlainTextEdit* matrix() const { return matrix_; }
    // Reads of the report file done so far, and whether one is under way.
    int report_reads() const { return report_reads_; }
    bool reading() const { return pending_reads_ > 0; }

private:
    void read_files(bool report, bool exported);
    void show_report(std::shared_ptr<const verification::ReportView> view);
    void show_export(const std::optional<verification::ExportLine>& line);
    void apply_filter();
    void show_matrix(const TableRow* row);

    Verify99Services services_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<const verification::ReportView> view_;
    std::optional<FileStamp> report_stamp_, export_stamp_;
    std::uint64_t generation_ = 0;
    std::uint64_t report_generation_ = 0, export_generation_ = 0;
    int report_reads_ = 0;
    int pending_reads_ = 0;

    ThemedButton* run_cache_ = nullptr;
    ThemedButton* run_online_ = nullptr;
    ThemedButton* export_ = nullptr;
    std::array<QLabel*, 5> percent_labels_{};
    std::array<QLabel*, 5> line_labels_{};
    QLabel* summary_ = nullptr;
    QLabel* export_line_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* field_choice_ = nullptr;
    QComboBox* category_choice_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* count_ = nullptr;
    QPlainTextEdit* matrix_ = nullptr;
};

}  // namespace helmdeck
