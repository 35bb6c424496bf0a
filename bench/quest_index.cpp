// Building the quest index over the demo repository (its catalogue standing
// in for the baseline) and the cost of searches: a name text, an id, and a
// text with level and class filters that walks every row.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "demo_repo.hpp"
#include "helmdeck/questindex/quest_index.hpp"

namespace {

helmdeck::QuestIndexSources sources() {
    const auto& dir = bench::demo_repo().dir;
    return {dir / "DB/zozezod/quest.lua", dir};
}

void BM_BuildIndex(benchmark::State& state) {
    if (!bench::demo_repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        helmdeck::QuestIndex index(sources());
        rows = index.rows().size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, helmdeck::QuestSearch query) {
    if (!bench::demo_repo().ok) {
        state.SkipWithError("fixturegen repo failed");
        return;
    }
    static const helmdeck::QuestIndex index(sources());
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
