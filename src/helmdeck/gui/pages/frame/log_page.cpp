/*
 * Shows the job queue as a table above the run log. Jobs come in as JSON and job_rows turns them
 * into plain text cells; the table is read when the page is shown and again after a cancel. The
 * log goes another way: build() copies the first chunk of the hub's lines, a timer copies the
 * rest, and only then is the view handed to the hub for live appending. The index copied_ carries
 * the progress from step to step. The destructor takes the view back from the hub, so the hub
 * keeps no pointer to a widget that is going away.
 */
#include "helmdeck/gui/pages/frame/log_page.hpp"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/log_view.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// The first `count` code points of a UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count) {
    // Each decode step moves pos past one whole code point, so the cut never lands inside a
    // multi-byte character. A text shorter than `count` comes back whole.
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::decode_next(text, pos);
    return text.substr(0, pos);
}

// A missing or null member gives an empty text. A string is returned without its JSON quotes, and
// another type as its JSON text, so a numeric id 7 becomes "7".
std::string text_member(const OrderedJson& job, const char* key) {
    auto it = job.find(key);
    if (it == job.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string job_detail(const OrderedJson& job) {
    // An error wins over the log and is not cut. A missing, null or empty error falls through to
    // the last log line.
    if (std::string error = text_member(job, "error"); !error.empty()) return error;
    auto log = job.find("log");
    if (log == job.end() || !log->is_array() || log->empty()) return {};
    const OrderedJson& last = log->back();
    return first_chars(last.is_string() ? last.get<std::string>() : last.dump(), JOB_DETAIL_CHARS);
}

}  // namespace

std::vector<TableRow> job_rows(const std::vector<OrderedJson>& jobs) {
    std::vector<TableRow> rows;
    rows.reserve(jobs.size());
    for (const OrderedJson& job : jobs) {
        // Entries that are not objects are dropped, so the table can have fewer rows than the
        // queue has entries. Find a job by its id cell, not by its row number.
        if (!job.is_object()) continue;
        OrderedJson values = OrderedJson::object();
        values["id"] = text_member(job, "id");
        values["name"] = text_member(job, "name");
        values["status"] = text_member(job, "status");
        // Keeps 19 characters, the length of a stamp down to the seconds, so a 25-character stamp
        // loses its last 6.
        values["createdUtc"] = first_chars(text_member(job, "createdUtc"), 19);
        values["detail"] = job_detail(job);
        rows.emplace_back(std::move(values));
    }
    return rows;
}

LogPage::LogPage(QWidget* parent, PageHost& app, LogPageServices services)
    : Page(parent, app), services_(std::move(services)) {}

// The hub's live view is cleared only while it is still this page's own. If another view has been
// registered since, it stays in place.
LogPage::~LogPage() {
    // The hub's log keeps working without this view; lines written meanwhile
    // wait in its list until the page is built again.
    if (services_.live_view && services_.set_live_view && services_.live_view() == view_)
        services_.set_live_view(nullptr);
}

QString LogPage::title() const { return qtr(translator(), "nav.log"); }

void LogPage::build() {
    const Translator& tr = translator();
    QVBoxLayout* column = filling_panel_column(*this, 8);
    QWidget* body = column->parentWidget();

    auto* head = new QHBoxLayout();
    auto* queue_heading = new QLabel(qtr(tr, "log.queue"), body);
    theme().style_label(*queue_heading, FontRole::heading, color(ColorRole::gold));
    head->addWidget(queue_heading);
    head->addStretch(1);
    const QFont button_font = theme().qfont(FontRole::nav);
    const QString cancel_text = qtr(tr, "log.cancel_sel");
    cancel_ = new ThemedButton(body, theme(), cancel_text, [this] { cancel_selected(); },
                               caption_fit_width(button_font, cancel_text, 150), 28);
    head->addWidget(cancel_);
    const QString run_text = qtr(tr, "log.run");
    // This only starts the queue; the table keeps its rows until refresh_jobs() reads the queue
    // again.
    run_ = new ThemedButton(body, theme(), run_text, [this] {
        if (services_.run_queue) services_.run_queue();
    }, caption_fit_width(button_font, run_text, 160), 28);
    head->addWidget(run_);
    column->addLayout(head);

    table_ = new DataTable(body,
                           {{"id", "ID", 100},
                            {"name", tr.tr("col.task"), 200},
                            {"status", tr.tr("col.status"), 90},
                            {"createdUtc", tr.tr("col.created"), 160},
                            {"detail", tr.tr("col.detail"), 300}},
                           {}, 400, true);
    // Five rows high; more jobs scroll.
    QTableView* view = table_->tree();
    // The fixed height is header, rows and the frame at top and bottom: with rows of 24 and a
    // frame of 1 that is the header's height + 120 + 2.
    const int rows_height = 5 * theme().table_row_height();
    view->setFixedHeight(view->horizontalHeader()->sizeHint().height() + rows_height + 2 * view->frameWidth());
    column->addWidget(table_);

    auto* ops_heading = new QLabel(qtr(tr, "log.ops"), body);
    theme().style_label(*ops_heading, FontRole::title, color(ColorRole::gold));
    column->addWidget(ops_heading);
    view_ = new LogView(body, theme());
    // The table's height is fixed, so the stretch gives the log view the height that is left.
    column->addWidget(view_, 1);

    fill_timer_ = new QTimer(this);
    // A short interval rather than a loop: between two chunks the event loop can paint and take
    // input.
    fill_timer_->setInterval(1);
    connect(fill_timer_, &QTimer::timeout, this, guarded("Log", [this] { fill_log_step(); }));
    // The first chunk is copied right here. A log of up to LOG_FILL_CHUNK lines is therefore live
    // when build() returns, without a timer step.
    fill_log_step();
}

// The timer does not exist before build(), which counts as not filling.
bool LogPage::log_filling() const { return fill_timer_ && fill_timer_->isActive(); }

// Copies the next chunk, starting at copied_. With 1000 lines, build() copies 400 and starts the
// timer, the next step reaches 800, and the one after it reaches 1000, stops the timer and goes
// live. The list's size is read anew in each step, so lines written during the fill are copied
// too.
void LogPage::fill_log_step() {
    const std::vector<std::string> none;
    // Both branches are const lvalues, so this binds to the hub's own list instead of copying the
    // whole log in each step. `none` is a named local so that the reference stays valid when there
    // is no service.
    const std::vector<std::string>& lines = services_.log_lines ? services_.log_lines() : none;
    const std::size_t end = std::min(lines.size(), copied_ + LOG_FILL_CHUNK);
    for (; copied_ < end; ++copied_) view_->append(qstr(lines[copied_]));
    if (copied_ < lines.size()) {
        if (!fill_timer_->isActive()) fill_timer_->start();
        return;
    }
    // Caught up: from now on the hub appends each new line itself.
    fill_timer_->stop();
    // The handover must come after the last copy. A view that went live earlier would get new
    // lines ahead of old ones, and those new lines would be copied a second time from the list.
    if (services_.set_live_view) services_.set_live_view(view_);
}

// build() leaves the table empty; the rows are read here, each time the page is shown.
void LogPage::on_show() { refresh_jobs(); }

void LogPage::refresh_jobs() {
    // Before build() there is no table to fill, so the call does nothing.
    if (!table_) return;
    table_->set_rows(job_rows(services_.list_jobs ? services_.list_jobs() : std::vector<OrderedJson>{}));
}

void LogPage::cancel_selected() {
    // The ids are copied out before the first cancel, so the second loop does not depend on row
    // pointers while the queue changes. The refresh comes once, after the last cancel.
    std::vector<std::string> ids;
    for (const TableRow* row : table_->selected_rows()) ids.push_back(table_cell_text(*row, "id"));
    for (const std::string& id : ids)
        if (services_.cancel_job) services_.cancel_job(id);
    refresh_jobs();
}

}  // namespace helmdeck
