// Building the quest index over the demo repository (its catalogue standing
// in for the baseline) and the cost of searches: a name text, an id, and a
// text with level and class filters that walks every row.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "helmdeck/services/quest_index.hpp"

namespace fs = std::filesystem;

namespace {

struct DemoRepo {
    fs::path dir;
    bool ok = false;
    DemoRepo() {
        dir = fs::temp_directory_path() / ("hk_bench_qindex_" + std::to_string(::getpid()));
        const std::string command = std::string(HELMDECK_BIN_DIR) + "/fixturegen repo " + dir.string() + " >/dev/null";
        ok = std::system(command.c_str()) == 0;
    }
    ~DemoRepo() { fs::remove_all(dir); }
    helmdeck::QuestIndexSources sources() const { return {dir / "DB/zozezod/quest.lua", dir}; }
};

DemoRepo& repo() {
    static DemoRepo r;
    return r;
}

void BM_BuildIndex(benchmark::State& state) {
    if (!repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        helmdeck::QuestIndex index(repo().sources());
        rows = index.rows().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, helmdeck::QuestSearch query) {
    if (!repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    static const helmdeck::QuestIndex index(repo().sources());
    std::size_t found = 0;
    for (auto _ : state) {
        found = index.search(query).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}

helmdeck::QuestSearch text(std::string t) {
    helmdeck::QuestSearch q;
    q.text = std::move(t);
    return q;
}

helmdeck::QuestSearch filtered() {
    helmdeck::QuestSearch q = text("zz-no-such-name");
    q.min_level = 10;
    q.max_level = 40;
    q.cls = "mage";
    return q;
}

BENCHMARK_CAPTURE(BM_Search, name_text, text("the"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, quest_id, text("1234"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Search, every_row_filtered, filtered())->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
