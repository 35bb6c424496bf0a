// Cold load of the demo addon repository (catalogue, packed endpoints,
// solo policy and zone table into one snapshot) and the cost of the reload
// check when nothing changed (three file-status queries).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "helmdeck/services/game_data.hpp"

namespace fs = std::filesystem;

namespace {

struct DemoRepo {
    fs::path dir;
    bool ok = false;
    DemoRepo() {
        dir = fs::temp_directory_path() / ("hk_bench_repo_" + std::to_string(::getpid()));
        const std::string command = std::string(HELMDECK_BIN_DIR) + "/fixturegen repo " + dir.string() + " >/dev/null";
        ok = std::system(command.c_str()) == 0;
    }
    ~DemoRepo() { fs::remove_all(dir); }
};

DemoRepo& repo() {
    static DemoRepo r;
    return r;
}

void BM_ColdLoadDemoRepository(benchmark::State& state) {
    if (!repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    std::size_t quests = 0;
    for (auto _ : state) {
        helmdeck::GameData data(repo().dir);
        const auto snap = data.refresh();
        quests = snap->catalog.size();
        benchmark::DoNotOptimize(snap);
    }
    state.counters["quests"] = static_cast<double>(quests);
}
BENCHMARK(BM_ColdLoadDemoRepository)->Unit(benchmark::kMillisecond);

void BM_UnchangedReloadCheck(benchmark::State& state) {
    if (!repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    helmdeck::GameData data(repo().dir);
    data.refresh();
    for (auto _ : state) benchmark::DoNotOptimize(data.refresh());
}
BENCHMARK(BM_UnchangedReloadCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
