// Filling a DataTable with 20,000 rows on the window thread, offscreen and
// shown: the total time from set_rows to the last chunk, and the longest
// single window-thread step (one pass of the event loop: a fill step with
// the view's layout and painting). Also a re-sort and a search over the
// same rows, each of which refills. Prints figures; run by hand.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>

#include "helmdeck/gui/widgets/datatable/data_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace helmdeck;

std::vector<TableRow> rows(int n) {
    static const char* const zones[] = {"Elwynn Forest", "Durotar", "Westfall", "Mulgore", "Duskwood", "Ashenvale"};
    std::vector<TableRow> out;
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        OrderedJson v{{"qid", 100 + i},
                      {"name", "Quest number " + std::to_string((i * 7919) % n)},
                      {"zone", zones[i % 6]},
                      {"minLevel", i % 60},
                      {"questLevel", 1 + i % 60},
                      {"status", i % 3 ? "AVAILABLE" : "RECOMMENDED"}};
        if (i % 11 == 0) v.erase("minLevel");
        out.emplace_back(std::move(v), i % 5 == 0 ? std::vector<std::string>{"warn"} : std::vector<std::string>{});
    }
    return out;
}

struct Figures {
    double total_ms = 0;
    double first_step_ms = 0;  // the call itself: sorting, searching and the first chunk
    double longest_step_ms = 0;
    int steps = 0;
};

template <class Start>
Figures measure(DataTable& table, Start start) {
    Figures f;
    const auto t0 = Clock::now();
    start();
    const auto t1 = Clock::now();
    f.first_step_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    f.longest_step_ms = f.first_step_ms;
    while (table.filling()) {
        const auto s = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
        f.longest_step_ms = std::max(f.longest_step_ms, ms);
        ++f.steps;
    }
    f.total_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return f;
}

void report(const char* what, const Figures& f) {
    std::printf("%-34s total %8.1f ms   first step %6.2f ms   longest step %6.2f ms   loop passes %d\n", what,
                f.total_ms, f.first_step_ms, f.longest_step_ms, f.steps);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DataTable table(nullptr, {{"qid", "QID", 60}, {"name", "Quest", 210}, {"zone", "Zone", 110},
                              {"minLevel", "Min lvl", 55}, {"questLevel", "Level", 50}, {"status", "Status", 130}});
    table.tag_configure("warn", QColor("#3a2a10"));
    table.resize(900, 700);
    table.show();
    QCoreApplication::processEvents();
    const auto data = rows(20000);
    for (int round = 0; round < 3; ++round) {
        std::printf("round %d\n", round + 1);
        // The page builds its rows and hands them over; the copy is not the table's work.
        auto fresh = data;
        report("set_rows 20,000 (chunk 400)", measure(table, [&] { table.set_rows(std::move(fresh)); }));
        report("sort_by name", measure(table, [&] { table.sort_by("name"); }));
        report("sort_by minLevel (mixed)", measure(table, [&] { table.sort_by("minLevel"); }));
        report("set_filter \"elwynn\"", measure(table, [&] { table.set_filter("elwynn"); }));
        report("set_filter \"\"", measure(table, [&] { table.set_filter(""); }));
        table.chunk = 150;
        fresh = data;
        report("set_rows 20,000 (chunk 150)", measure(table, [&] { table.set_rows(std::move(fresh)); }));
        table.chunk = 400;
    }
    return 0;
}
