// The log page on the demo world: the job table built from the queue (the
// detail column's forms, scrolling past five jobs), draining the queue from
// the run button, cancelling selected jobs, and the run log, which survives
// a language change and lists every line once, in order.

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "frame_page_support.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/gui/pages/frame/log_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/log_view.hpp"
#include "helpers/bounded_wait.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using framepages_test::wait_routed;
using testing_pages::DemoWorld;
using testing_pages::Window;

// Starts from a complete DONE job and overwrites the fields a case names: job({{"log", {"only"}}})
// keeps id J1, status DONE and a null error. A key the base lacks would be added, not refused.
OrderedJson job(OrderedJson fields) {
    OrderedJson base = {{"id", "J1"}, {"name", "task"}, {"status", "DONE"},
                        {"createdUtc", "2026-03-04T05:06:07.891234Z"}, {"log", OrderedJson::array()},
                        {"error", nullptr}};
    for (auto it = fields.begin(); it != fields.end(); ++it) base[it.key()] = it.value();
    return base;
}

TEST(LogPageRows, DetailAndCreatedColumns) {
    // 70 + 10 + 4 = 84 characters, but the ten accented letters take two bytes each in UTF-8, so
    // the text has 94 bytes. Cutting at 80 characters drops just "TAIL"; cutting at 80 bytes would
    // keep five of the ten letters.
    const std::string long_line = std::string(70, 'x') + "äöüčřžýáíé" + "TAIL";  // 84 characters
    const struct {
        const char* name;
        OrderedJson job;
        std::string detail;
    } cases[] = {
        {"failed job: the whole error", job({{"status", "FAILED"}, {"error", std::string(120, 'e')},
                                              {"log", {"first", "last"}}}),
         std::string(120, 'e')},
        {"last log line", job({{"log", {"first", "second"}}}), "second"},
        {"long line cut to 80 characters", job({{"log", {long_line}}}), std::string(70, 'x') + "äöüčřžýáíé"},
        {"empty log", job({}), ""},
        {"empty error counts as none", job({{"error", ""}, {"log", {"only"}}}), "only"},
    };
    for (const auto& c : cases) {
        const std::vector<TableRow> rows = job_rows({c.job});
        ASSERT_EQ(rows.size(), 1u) << c.name;
        // An error wins over the log and is not shortened: the 120 e's are expected whole although
        // the log ends in "last". With a null or empty error the last log line is shown, cut to 80
        // characters, and with an empty log the cell is empty.
        EXPECT_EQ(table_cell_text(rows[0], "detail"), c.detail) << c.name;
        // The base job's stamp ends in ".891234Z"; the cell stops at the seconds.
        EXPECT_EQ(table_cell_text(rows[0], "createdUtc"), "2026-03-04T05:06:07") << c.name;
        EXPECT_EQ(table_cell_text(rows[0], "id"), "J1") << c.name;
        EXPECT_EQ(table_cell_text(rows[0], "status"), c.job["status"].get<std::string>()) << c.name;
    }
}

// A queue with a failed, a finished and a queued job, written before the window opens.
void seed_queue(const Paths& paths) {
    // This queue object is gone before a window opens, so the page gets these jobs through the
    // file at job_queue_path.
    JobQueue queue(job_queue_path(paths));
    queue.submit("broken", {{"n", 1}});
    queue.submit("chatty", {{"n", 2}});
    // run_all keeps the exception of "broken" to itself: the job ends as FAILED with the message
    // in its detail, and the drain goes on to "chatty".
    const JobHandlers handlers = {
        {"broken", [](const OrderedJson&, const JobLog&) -> OrderedJson { throw std::runtime_error("disk on fire"); }},
        {"chatty", [](const OrderedJson&, const JobLog& log) -> OrderedJson {
             // This is not the job's last log line. Finishing the job adds its status change after
             // it, so the detail column ends in " -> DONE" rather than showing z's.
             log(std::string(100, 'z'));
             return OrderedJson::object();
         }},
    };
    queue.run_all(handlers);
    // Submitted after the drain so that it stays QUEUED. Before run_all it would be drained with
    // the others, and there is no handler for it.
    queue.submit("waiting", {{"n", 3}});
}

// Opens a new JobQueue on the file at each call, so the answer is what was saved and not what the
// hub holds in memory. The map is keyed by name: of two jobs with the same name the later one in
// the list would win, so tests need distinct names.
std::map<std::string, std::string> statuses_on_disk(const Paths& paths) {
    std::map<std::string, std::string> by_name;
    for (const OrderedJson& j : JobQueue(job_queue_path(paths)).list())
        by_name[j["name"].get<std::string>()] = j["status"].get<std::string>();
    return by_name;
}

// The result points into the table's own rows, so look a row up again after a refill. It is null
// when no row has the name.
const TableRow* row_named(const DataTable& table, const std::string& name) {
    for (const TableRow& row : table.rows())
        if (table_cell_text(row, "name") == name) return &row;
    return nullptr;
}

// The position comes from sorted_rows(), the order on screen, because selectRow counts rows of the
// view and rows() may be ordered differently. FAIL() needs a void function and leaves just this
// helper; the calling test goes on.
void select_row(DataTable& table, const std::string& name) {
    const std::vector<const TableRow*> shown = table.sorted_rows();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (table_cell_text(*shown[i], "name") == name) {
            table.tree()->selectRow(static_cast<int>(i));
            return;
        }
    FAIL() << "no row " << name;
}

// Runs pending events at each check, since the test holds the GUI thread and nothing else would
// let the table's work proceed. The result has to be asserted: false means the table was still
// filling when the wait gave up.
bool wait_filled(DataTable& table) {
    return wait_until([&] {
        QCoreApplication::processEvents();
        return !table.filling();
    });
}

TEST(LogPage, ShowsTheQueueInEveryLanguage) {
    testing_qt::app();
    DemoWorld world;
    seed_queue(world.paths);
    // The queue is seeded once and shared by the windows of all languages, so showing the page
    // must leave the three jobs as they are.
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        LogPage& page = window.show<LogPage>("log");
        ASSERT_TRUE(wait_filled(*page.jobs_table()));
        const DataTable& table = *page.jobs_table();
        ASSERT_EQ(table.rows().size(), 3u) << lang;
        EXPECT_EQ(table_cell_text(table.rows()[0], "name"), "broken");
        EXPECT_EQ(table_cell_text(table.rows()[0], "status"), "FAILED");
        EXPECT_NE(table_cell_text(table.rows()[0], "detail").find("disk on fire"), std::string::npos);
        // A finished job's last log line is its status change, stamped.
        const std::string finished = table_cell_text(table.rows()[1], "detail");
        EXPECT_TRUE(finished.ends_with(" -> DONE")) << finished;
        EXPECT_EQ(table_cell_text(table.rows()[2], "status"), "QUEUED");
        EXPECT_EQ(table_cell_text(table.rows()[2], "detail"), "") << "a queued job has an empty log";
        EXPECT_EQ(table.columns()[1].heading, window.hub->translator().tr("col.task"));
        // The run log's lines so far, each stamped.
        const QString text = page.log_view()->text()->toPlainText();
        // The "] " is the end of the stamp. The message itself is expected in English whatever
        // lang is.
        EXPECT_TRUE(text.contains("] Helmdeck started")) << ustr(text);
        testing_pages::save_picture(*window.root, "log_with_jobs_" + lang);
        // Compared with an empty list instead of testing empty(), so that a failure prints the
        // captions that are clipped.
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
    }
}

TEST(LogPage, RunButtonDrainsTheQueueAndRefreshesTheTable) {
    testing_qt::app();
    DemoWorld world;
    seed_queue(world.paths);
    Window window(world.paths, "en");
    LogPage& page = window.show<LogPage>("log");
    // The spy has to exist before the click; a signal sent earlier would not be recorded.
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(page.run_button(), Qt::LeftButton);
    // First the end of the operation, then the table. Right after the click filling() may still be
    // false for the old rows, and the checks below would read those.
    ASSERT_TRUE(wait_routed(routed, "jobs"));
    ASSERT_TRUE(wait_filled(*page.jobs_table()));
    // The program has no handler for "waiting": the drain fails it with its reason.
    const TableRow* waiting = row_named(*page.jobs_table(), "waiting");
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(table_cell_text(*waiting, "status"), "FAILED");
    EXPECT_FALSE(table_cell_text(*waiting, "detail").empty());
    EXPECT_EQ(statuses_on_disk(world.paths)["waiting"], "FAILED");
    // The hub's lines reached the live view.
    const QString text = page.log_view()->text()->toPlainText();
    EXPECT_TRUE(text.contains("] Job queue started"));
    // The file holds three jobs, but just "waiting" was still queued, so the drain counts 1. A job
    // that fails for want of a handler is counted too.
    EXPECT_TRUE(text.contains("] Job queue finished (1 jobs)")) << ustr(text);
}

TEST(LogPage, CancelSelected) {
    testing_qt::app();
    DemoWorld world;
    seed_queue(world.paths);
    Window window(world.paths, "en");
    LogPage& page = window.show<LogPage>("log");
    ASSERT_TRUE(wait_filled(*page.jobs_table()));

    // No selection: the table is only read again (a job queued meanwhile shows up).
    window.hub->job_queue().submit("later");
    QTest::mouseClick(page.cancel_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_filled(*page.jobs_table()));
    EXPECT_EQ(page.jobs_table()->rows().size(), 4u);
    EXPECT_EQ(statuses_on_disk(world.paths)["waiting"], "QUEUED");

    // A finished and a queued job selected: the queued one is cancelled, the finished one stays.
    select_row(*page.jobs_table(), "chatty");
    // Select without Clear adds to the selection, so "chatty" stays selected, and Rows widens the
    // single index to its whole row. Row 2 is a view position, where "waiting" is expected.
    page.jobs_table()->tree()->selectionModel()->select(
        page.jobs_table()->tree()->model()->index(2, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(page.jobs_table()->selected_rows().size(), 2u);
    QTest::mouseClick(page.cancel_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_filled(*page.jobs_table()));
    const auto on_disk = statuses_on_disk(world.paths);
    EXPECT_EQ(on_disk.at("chatty"), "DONE");
    EXPECT_EQ(on_disk.at("waiting"), "CANCELLED");
    // "later" was queued as well but not selected, which shows that cancelling goes by the
    // selection and not by the status alone.
    EXPECT_EQ(on_disk.at("later"), "QUEUED");
    EXPECT_EQ(table_cell_text(*row_named(*page.jobs_table(), "waiting"), "status"), "CANCELLED");
}

TEST(LogPage, MoreThanFiveJobsScroll) {
    testing_qt::app();
    DemoWorld world;
    {
        JobQueue queue(job_queue_path(world.paths));
        // Twelve jobs are well past the five rows the table shows. The block closes this queue
        // before the window opens the same file.
        for (int i = 0; i < 12; ++i) queue.submit("job" + std::to_string(i));
    }
    Window window(world.paths, "en");
    LogPage& page = window.show<LogPage>("log");
    ASSERT_TRUE(wait_filled(*page.jobs_table()));
    QTableView* view = page.jobs_table()->tree();
    EXPECT_EQ(view->model()->rowCount(), 12);
    // Lets pending layout work finish, so that the scroll range and the viewport height read below
    // belong to the filled table.
    QCoreApplication::processEvents();
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    // About five rows are in sight.
    const int visible = view->viewport()->height() / view->verticalHeader()->defaultSectionSize();
    // The integer division drops a partly visible row: a viewport of 149 pixels with rows of 30
    // gives 4. That is why 4 passes as well as 5.
    EXPECT_GE(visible, 4);
    EXPECT_LE(visible, 5);
}

bool wait_log_copied(LogPage& page) {
    return wait_until([&] {
        QCoreApplication::processEvents();
        return !page.log_filling();
    });
}

TEST(LogPage, RunLogSurvivesALanguageChange) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    // A long run log is copied in chunks; the view lists every line once, in order.
    for (int i = 0; i < 1000; ++i) hub.log("line " + std::to_string(i));
    LogPage* page = &window.show<LogPage>("log");
    // Arrives between the start of the copy and its end, where a line could be lost, doubled or
    // put ahead of older ones.
    hub.log("while filling");
    ASSERT_TRUE(wait_log_copied(*page));
    EXPECT_EQ(hub.log_view(), page->log_view());
    auto lines_of = [](LogPage& p) {
        QStringList lines = p.log_view()->text()->toPlainText().split('\n', Qt::SkipEmptyParts);
        // The view's lines carry a stamp and the buffer's do not, so the text up to the first "] "
        // is removed. A line without a stamp would lose its first character (-1 + 2 = 1) and fail
        // the comparison.
        for (QString& line : lines) line = line.mid(line.indexOf("] ") + 2);
        return lines;
    };
    QStringList expected;
    // Taken from the buffer and not from the loop above, because the hub logs lines of its own
    // too.
    for (const std::string& line : hub.log_buffer()) expected << qstr(line);
    EXPECT_EQ(lines_of(*page), expected);

    // The language change destroys the page; lines logged meanwhile wait in the hub's list.
    hub.show_page("settings");
    hub.set_language("de");
    EXPECT_EQ(hub.log_view(), nullptr);
    hub.log("after the change");
    hub.show_page("bugs");
    // The old pointer is dangling after the language change, so the page has to be fetched anew.
    page = &window.show<LogPage>("log");
    ASSERT_TRUE(wait_log_copied(*page));
    expected.clear();
    for (const std::string& line : hub.log_buffer()) expected << qstr(line);
    EXPECT_EQ(lines_of(*page), expected);
    EXPECT_TRUE(expected.contains("after the change"));
    // A new line reaches the view at once.
    hub.log("live again");
    // Checked without a wait: once the copy is over, a line goes straight to the view.
    EXPECT_EQ(lines_of(*page).back(), "live again");
}

}  // namespace
}  // namespace helmdeck
