// The Waypoint Studio page's search on a key release over a quest index of
// 10,000 catalogue rows (a generated repository): the index search with the
// panel's filters, the table rows made of the matches and the table filled
// with them, offscreen and shown, measured from the search to the last
// chunk. Also the first build of the index. Prints figures; run by hand.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <unistd.h>

#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/questindex/studio_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace helmdeck;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hk_bench_studio_" + std::to_string(::getpid()));
    const std::string command =
        std::string(HELMDECK_BIN_DIR) + "/fixturegen repo --catalog 10000 " + dir.string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fixturegen repo failed\n");
        return 1;
    }
    const auto built = Clock::now();
    const QuestIndex index(QuestIndexSources{dir / "DB/zozezod/quest.lua", dir});
    std::printf("first index build: %.1f ms over %zu rows\n", ms_since(built), index.rows().size());

    DataTable table(nullptr, {{"qid", "Quest ID", 80},     {"name", "Name", 260},     {"questLevel", "Lvl", 45},
                              {"minLevel", "Min", 45},     {"faction", "Faction", 75}, {"zone", "Zone", 150},
                              {"endpointStatus", "Endpoints", 105}, {"source", "Source", 90}});
    table.resize(1100, 500);
    table.show();
    for (const char* text : {"", "a", "ab", "zz-none", "1234"}) {
        StudioFilters filters;
        filters.text = text;
        filters.min_level = "10";
        filters.cls = "MAGE";
        const auto t0 = Clock::now();
        std::vector<TableRow> rows;
        for (const QuestIndexRow* row : index.search(studio_search(filters))) rows.push_back(studio_row(*row));
        const double searched = ms_since(t0);
        const std::size_t n = rows.size();
        table.set_rows(std::move(rows));
        const double first_step = ms_since(t0);
        while (table.filling()) QCoreApplication::processEvents();
        std::printf("search \"%s\": %zu rows, search %.2f ms, first step %.2f ms, filled %.2f ms\n", text, n,
                    searched, first_step, ms_since(t0));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
