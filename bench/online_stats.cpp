// The online statistics and the snapshot import at their expected sizes:
// the summary and the result rows of a candidate report of four providers
// with 20,000 names each over a 10,000-row workspace catalogue, computed
// cold (each time from the files) and cached (the views keyed by the files'
// stamps, as the header and the pages ask for them at every showing); and
// the import of a 200 MiB folder (reading, digesting and copying it).
// BM_AgainstPython times, in the same run, the report read (the document in
// key order), the summary and the rows (each from the files) against the
// same views in plain Python (bench/reference/online_views.py: json.load,
// the same rules) over the same files, medians of five runs each, and
// reports the ratios (Python's time over ours).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fs = std::filesystem;
using helmdeck::OrderedJson;

namespace {

constexpr int kProviders = 4;
constexpr int kNames = 20000;
constexpr int kCatalogue = 10000;

// The input files for the report benchmarks, written by the constructor and deleted by the
// destructor. They are not changed in between, so every benchmark reads the same bytes.
struct Workspace {
    fs::path root;
    fs::path report;
    fs::path catalogue;

    Workspace() {
        root = fs::temp_directory_path() / ("hk_bench_online_" + std::to_string(::getpid()));
        report = root / "reports/online_candidate.json";
        catalogue = root / "DB/zozezod/quest.lua";
        std::string lua = "questCatalog = {\n";
        for (int id = 1; id <= kCatalogue; ++id)
            lua += "  [" + std::to_string(id) + "] = { name = \"Demo quest " + std::to_string(id) +
                   "\", questLevel = " + std::to_string(1 + id % 60) + ", minLevel = " + std::to_string(1 + id % 55) +
                   ", zone = \"Demo Vale\" },\n";
        helmdeck::write_file_atomic(catalogue, lua + "}\n");

        // Each provider names 20,000 quests: half of them known, half new,
        // overlapping the others' so titles agree and conflict.
        OrderedJson doc = {{"kind", "ONLINE_QUEST_DB_CANDIDATE"}, {"generatedAt", "2026-12-01T10:00:00+00:00"}};
        doc["providers"] = OrderedJson::object();
        doc["comparison"] = OrderedJson::object();
        for (int p = 0; p < kProviders; ++p) {
            const std::string id = "provider_" + std::to_string(p);
            doc["providers"][id] = {{"title", "Demo provider " + std::to_string(p)}, {"error", nullptr}, {"status", "OK"}};
            OrderedJson names = OrderedJson::object(), fresh = OrderedJson::array(), sample = OrderedJson::array();
            for (int i = 0; i < kNames; ++i) {
                // The first 10,000 ids are exactly those of the catalogue. The new ones start at
                // 110000 for provider 0 and 112000 for provider 1, so neighbouring providers share
                // 8,000 of them.
                const int qid = i < kNames / 2 ? 1 + i : 100000 + p * 2000 + i;
                // On known ids the providers use the same i, so titles agree except where the
                // remainder picks a variant. On new ids the offset differs: 112000 is "Demo find
                // 12000" for provider 0 and "Demo find 10000" for provider 1.
                const std::string title = (i + p) % 7 == 0 ? "Variant " + std::to_string(i) : "Demo find " + std::to_string(i);
                // Appends directly to the vector beneath the ordered object. Inserting by key
                // would search all earlier names each time, which is quadratic over 20,000.
                // Skipping the search needs unique keys, and the ids do not repeat within a
                // provider.
                names.get_ref<OrderedJson::object_t&>().emplace_back(std::to_string(qid), title);
                if (qid >= 100000) fresh.push_back(qid);
            }
            for (int i = 0; i < 25; ++i)
                sample.push_back({{"qid", 1 + i}, {"fields", {{"minLevel", {{"baseline", 1}, {"candidate", 2}}}}}});
            doc["comparison"][id] = {{"providerRecords", kNames}, {"newToBaseline", fresh.size()},
                                     {"newIdList", fresh}, {"names", names}, {"changedQuests", 25},
                                     {"changedQuestIds", OrderedJson::array()}, {"changedSample", sample}};
        }
        helmdeck::write_file_atomic(report, doc.dump());
    }
    ~Workspace() {
        // A destructor must not throw, so a failed removal is only stored in the error code.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Workspace& workspace() {
    // Built at the first call and destroyed at program exit. The callers fetch it before their
    // timed loop, so generating the files is not measured, and a run filtered to the import never
    // creates them.
    static Workspace w;
    return w;
}

void BM_SummaryCold(benchmark::State& state) {
    // The catalogue's ids are read inside the loop as well, so each iteration pays for both files.
    Workspace& w = workspace();
    for (auto _ : state)
        benchmark::DoNotOptimize(helmdeck::classify_online_results(w.report, helmdeck::catalogue_ids(w.catalogue)));
    state.counters["report_mb"] = static_cast<double>(fs::file_size(w.report)) / 1e6;
}

void BM_RowsCold(benchmark::State& state) {
    Workspace& w = workspace();
    std::size_t rows = 0;
    for (auto _ : state) rows = helmdeck::build_online_rows(w.report, w.catalogue).size();
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_SummaryCached(benchmark::State& state) {
    Workspace& w = workspace();
    helmdeck::OnlineViews views(w.report, w.catalogue);
    // The first call does the full work before timing starts, so the loop measures only repeated
    // calls on the same object.
    views.summary();
    for (auto _ : state) benchmark::DoNotOptimize(views.summary());
}

void BM_RowsCached(benchmark::State& state) {
    Workspace& w = workspace();
    helmdeck::OnlineViews views(w.report, w.catalogue);
    // Fills the rows before the loop, for the same reason as in BM_SummaryCached.
    views.rows();
    for (auto _ : state) benchmark::DoNotOptimize(views.rows());
}

template <class Fn>
double median_ms(Fn&& fn, int runs = 5) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // Five runs give index 2, the third fastest, so one slow run does not move the result. An even
    // count takes the upper of the two middle values. At least one run is needed, or there is no
    // element to return.
    return times[times.size() / 2];
}

void BM_AgainstPython(benchmark::State& state) {
    Workspace& w = workspace();
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = "/usr/bin/python3";
    // The last argument matches the five runs that median_ms makes by default.
    request.args = {std::string(HELMDECK_SOURCE_DIR) + "/bench/reference/online_views.py", w.report.string(),
                    w.catalogue.string(), "5"};
    request.timeout = std::chrono::seconds(300);
    for (auto _ : state) {
        const double read = median_ms([&] { benchmark::DoNotOptimize(helmdeck::read_report_object(w.report)); });
        const double summary = median_ms([&] {
            benchmark::DoNotOptimize(helmdeck::classify_online_results(w.report, helmdeck::catalogue_ids(w.catalogue)));
        });
        const double rows = median_ms([&] { benchmark::DoNotOptimize(helmdeck::build_online_rows(w.report, w.catalogue)); });
        const auto result = runner.run(request);
        // Checked before the output is read, so no ratio is computed from a failed run.
        if (!result.ok()) {
            state.SkipWithError("the Python reference failed");
            return;
        }
        std::istringstream lines(result.out);
        std::string word;
        // These stay zero if their line is missing from the output, and the ratio is then zero
        // too.
        double seconds = 0, py_load = 0, py_summary = 0, py_rows = 0;
        // Each line is a word and a number of seconds, and the conditional chooses the variable to
        // assign. "summary 0.25" stores 250 ms in py_summary. Any word other than "load" and
        // "summary" goes to the rows.
        while (lines >> word >> seconds)
            (word == "load" ? py_load : word == "summary" ? py_summary : py_rows) = seconds * 1000.0;
        state.counters["read_ms"] = read;
        state.counters["py_load_ms"] = py_load;
        // Above 1 means that this code is faster: 900 ms against 300 ms gives 3.
        state.counters["read_x"] = py_load / read;
        state.counters["summary_ms"] = summary;
        state.counters["py_summary_ms"] = py_summary;
        state.counters["summary_x"] = py_summary / summary;
        state.counters["rows_ms"] = rows;
        state.counters["py_rows_ms"] = py_rows;
        state.counters["rows_x"] = py_rows / rows;
    }
}

// A 200 MiB folder of eight files; every run imports it into a fresh cache.
void BM_Import200MiB(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("hk_bench_import_" + std::to_string(::getpid()));
    const fs::path folder = root / "pick";
    fs::create_directories(folder);
    // The fixed seed makes the files the same in every run.
    std::mt19937_64 random(7);
    const std::size_t each = helmdeck::MAX_SNAPSHOT_BYTES / 8;
    for (int i = 0; i < 8; ++i) {
        std::string bytes(each, '\0');
        // Fills eight bytes at a time. A remainder of fewer than eight would stay zero.
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
            const std::uint64_t v = random();
            std::memcpy(&bytes[at], &v, 8);
        }
        // The first file is named QuestData.lua and the other seven part1.bin to part7.bin.
        helmdeck::write_file_atomic(folder / (i == 0 ? std::string("QuestData.lua") : "part" + std::to_string(i) + ".bin"),
                                    bytes);
    }
    int run = 0;
    for (auto _ : state) {
        // A new number each time, so no import finds the files of an earlier one.
        const fs::path cache = root / ("cache" + std::to_string(run++));
        const helmdeck::ProviderSeed seed({cache, root / "state", root / "no_seed"});
        const auto result = seed.import_snapshot_dir(folder);
        if (!result.ok) state.SkipWithError("the import was refused");
        // Deleting the copy is left out of the timing. Doing it in every iteration keeps at most
        // one imported copy on the disk.
        state.PauseTiming();
        fs::remove_all(cache);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(helmdeck::MAX_SNAPSHOT_BYTES));
    fs::remove_all(root);
}

}  // namespace

BENCHMARK(BM_SummaryCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsCached)->Unit(benchmark::kMicrosecond);
// One iteration is enough, since each measurement inside is already a median of several runs.
BENCHMARK(BM_AgainstPython)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Import200MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
