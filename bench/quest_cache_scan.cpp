// Quest cache scan figures on a generated cache of 20,000 quests against a
// catalogue of 24,000: decoding the three files, loading the baseline,
// comparing, building the five reports, and the whole scan with writing.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_comparison.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/questcache/quest_cache_reports.hpp"
#include "helmdeck/questcache/quest_cache_scan.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

// Times the stages of a quest cache scan separately and then together. Generated input lives in
// one temporary folder, created on the first call of data() and shared by the benchmarks until
// exit. Decoding the cache yields the evidence and loading the Lua catalogue yields the baseline;
// the comparison needs both, and the reports need the evidence and the comparison. Stage
// benchmarks prepare their inputs before the loop, while the combined ones repeat the work in each
// pass.
struct Data {
    fs::path dir;
    fs::path cache;
    fs::path lua;
    Data() {
        std::string pattern = (fs::temp_directory_path() / "hk_bench_cache_XXXXXX").string();
        // mkdtemp overwrites the trailing XXXXXX in place, so it needs a writable buffer, and dir
        // takes the finished name.
        dir = ::mkdtemp(pattern.data());
        cache = dir / "cache";
        lua = dir / "quest.lua";
        SystemProcessRunner runner;
        ProcessRequest request;
        request.program = fs::path(HELMDECK_BIN_DIR) / "fixturegen";
        request.args = {"cache", cache.string(), "--catalog", "24000", "--new", "60", "--quests", "20000",
                        "--lua", lua.string()};
        const ProcessResult result = runner.run(request);
        if (result.exit_code != 0) {
            // Without the generated files there is nothing to measure, so the program stops here
            // instead of skipping benchmarks one by one.
            std::fprintf(stderr, "fixturegen failed: %s\n", result.err.c_str());
            std::abort();
        }
    }
    ~Data() {
        // With an error code, a failed delete is not thrown out of the destructor, which would end
        // the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_DecodeCache(benchmark::State& state) {
    for (auto _ : state) {
        CacheEvidence ev = decode_cache(data().cache);
        benchmark::DoNotOptimize(ev.stats.parsed_quests);
        // Assigned rather than added, so the counter shows the quests of one pass however many
        // iterations run.
        state.counters["quests"] = static_cast<double>(ev.stats.parsed_quests);
    }
}
BENCHMARK(BM_DecodeCache)->Unit(benchmark::kMillisecond);

void BM_LoadBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Baseline b = load_wayloft_quest_db(data().lua);
        benchmark::DoNotOptimize(b.size());
    }
}
BENCHMARK(BM_LoadBaseline)->Unit(benchmark::kMillisecond);

void BM_Compare(benchmark::State& state) {
    const CacheEvidence ev = decode_cache(data().cache);
    const Baseline b = load_wayloft_quest_db(data().lua);
    for (auto _ : state) {
        // The time is a fixed string, so each pass compares identical input.
        CacheComparison c = compare_evidence(ev, b, "2026-12-21T00:00:00+00:00");
        benchmark::DoNotOptimize(c.summary.observed_overlap);
    }
}
BENCHMARK(BM_Compare)->Unit(benchmark::kMillisecond);

void BM_BuildReports(benchmark::State& state) {
    const CacheEvidence ev = decode_cache(data().cache);
    // The baseline is a temporary that is gone after this statement; the loop works from ev and c
    // alone.
    const CacheComparison c = compare_evidence(ev, load_wayloft_quest_db(data().lua), "2026-12-21T00:00:00+00:00");
    for (auto _ : state) {
        auto files = build_cache_reports(ev, c);
        benchmark::DoNotOptimize(files.front().text.size());
    }
}
BENCHMARK(BM_BuildReports)->Unit(benchmark::kMillisecond);

void BM_DecodeAndCompare(benchmark::State& state) {
    for (auto _ : state) {
        // Both inputs are read again in each pass, so this figure includes decoding and loading,
        // which BM_Compare leaves out.
        const CacheEvidence ev = decode_cache(data().cache);
        const Baseline b = load_wayloft_quest_db(data().lua);
        CacheComparison c = compare_evidence(ev, b, "2026-12-21T00:00:00+00:00");
        benchmark::DoNotOptimize(c.summary.truly_new);
    }
}
BENCHMARK(BM_DecodeAndCompare)->Unit(benchmark::kMillisecond);

void BM_WholeScan(benchmark::State& state) {
    for (auto _ : state) {
        // Reports go inside the temporary folder, into the same place on each pass, and are
        // deleted with it at exit.
        CacheComparison c = compare_caches(data().cache, data().lua, data().dir / "reports");
        benchmark::DoNotOptimize(c.summary.truly_new);
    }
}
BENCHMARK(BM_WholeScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
