// Cold load of the demo addon repository (catalogue, packed endpoints,
// solo policy and zone table into one snapshot) and the cost of the reload
// check when nothing changed (three file-status queries).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "demo_repo.hpp"
#include "helmdeck/gamedata/game_data.hpp"

namespace {

void BM_ColdLoadDemoRepository(benchmark::State& state) {
    if (!bench::demo_repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    std::size_t quests = 0;
    for (auto _ : state) {
        helmdeck::GameData data(bench::demo_repo().dir);
        const auto snap = data.refresh();
        quests = snap->catalog.size();
        benchmark::DoNotOptimize(snap);
    }
    state.counters["quests"] = static_cast<double>(quests);
}
BENCHMARK(BM_ColdLoadDemoRepository)->Unit(benchmark::kMillisecond);

void BM_UnchangedReloadCheck(benchmark::State& state) {
    if (!bench::demo_repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    helmdeck::GameData data(bench::demo_repo().dir);
    data.refresh();
    for (auto _ : state) benchmark::DoNotOptimize(data.refresh());
}
BENCHMARK(BM_UnchangedReloadCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
