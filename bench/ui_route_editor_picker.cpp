// The route editor's picker search on a key release over the demo world's
// quest index: the index search (at most 300 rows), the picker's rows and
// the first chunk of 150 inserted into the table, offscreen and shown —
// the longest step the editor takes on the window thread — then the rest
// of the fill. Prints figures; run by hand.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <unistd.h>

#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/routeedit/editor_rows.hpp"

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
        std::filesystem::temp_directory_path() / ("hk_bench_editor_" + std::to_string(::getpid()));
    const std::string command = std::string(HELMDECK_BIN_DIR) + "/fixturegen demo " + dir.string() + " >/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fixturegen demo failed\n");
        return 1;
    }
    const QuestIndex index(QuestIndexSources{dir / "workspace/DB/zozezod/quest.lua", dir / "repo"});
    std::printf("demo index: %zu rows\n", index.rows().size());
    DataTable picker(nullptr,
                     {{"qid", "QID", 80}, {"name", "Name", 230}, {"questLevel", "Lvl", 42}, {"faction", "Faction", 70},
                      {"zone", "Zone", 130}, {"endpointStatus", "Endpoints", 95}},
                     {}, 150, true);
    picker.resize(650, 200);
    picker.show();
    for (const char* text : {"", "a", "the", "zz-none", "12"}) {
        const auto t0 = Clock::now();
        std::vector<TableRow> rows = picker_rows(index, text);
        const std::size_t n = rows.size();
        picker.set_rows(std::move(rows));
        const double first_chunk = ms_since(t0);
        while (picker.filling()) QCoreApplication::processEvents();
        std::printf("search \"%s\": %zu rows, search and first chunk %.2f ms, filled %.2f ms\n", text, n, first_chunk,
                    ms_since(t0));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
