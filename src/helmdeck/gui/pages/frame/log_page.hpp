#pragma once
// The log page ("log"): the durable job queue as a table with the buttons
// that drain it and cancel the selected jobs, and the run log of the whole
// run. While the page exists its log view is the hub's live view; the lines
// written before the page was built are copied in, a chunk per timer step,
// and the view becomes live only when it has caught up, so a long run log
// never stalls the window and no line appears twice or out of order.

#include <functional>
#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QTimer;

namespace helmdeck {

class DataTable;
class LogView;
class ThemedButton;

// Characters of a job's last log line shown in the detail column.
inline constexpr std::size_t JOB_DETAIL_CHARS = 80;
// Run-log lines copied into the view per timer step.
inline constexpr std::size_t LOG_FILL_CHUNK = 400;

// What the page needs of the hub.
struct LogPageServices {
    std::function<std::vector<OrderedJson>()> list_jobs;
    std::function<void(const std::string& job_id)> cancel_job;
    std::function<void()> run_queue;
    std::function<const std::vector<std::string>&()> log_lines;
    // Makes the view the hub's live view (none clears it).
    std::function<void(LogView*)> set_live_view;
    std::function<LogView*()> live_view;
};

// One table row per job, in queue order: id, name, status, createdUtc cut
// to its first 19 characters, and the detail (the whole error, else the
// last log line cut to JOB_DETAIL_CHARS characters, else empty).
std::vector<TableRow> job_rows(const std::vector<OrderedJson>& jobs);

class LogPage : public Page {
    Q_OBJECT
public:
    LogPage(QWidget* parent, PageHost& app, LogPageServices services);
    ~LogPage() override;

    void build() override;
    void on_show() override;
    QString title() const override;

    // Reads the queue and replaces every row of the table.
    void refresh_jobs();
    // Asks the queue to cancel every selected job, then refreshes.
    void cancel_selected();

    DataTable* jobs_table() const { return table_; }
    LogView* log_view() const { return view_; }
    ThemedButton* run_button() const { return run_; }
    ThemedButton* cancel_button() const { return cancel_; }
    // Whether the run log is still being copied into the view.
    bool log_filling() const;

private:
    void fill_log_step();

    LogPageServices services_;
    DataTable* table_ = nullptr;
    LogView* view_ = nullptr;
    ThemedButton* run_ = nullptr;
    ThemedButton* cancel_ = nullptr;
    QTimer* fill_timer_ = nullptr;
    std::size_t copied_ = 0;
};

}  // namespace helmdeck
