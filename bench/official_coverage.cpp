// The official coverage index and the recommendation scan.
//
//   bench_official_coverage [--benchmark_filter=...]
//
// Generates a bundle of HELMDECK_BENCH_BUNDLE_MB megabytes (400 by default)
// with fixturegen into a temporary folder, then reports, side by side:
//   - SequentialRead/cat: `cat FILE > /dev/null`, the plain read speed;
//   - SequentialRead/fread: the same read in 1 MiB chunks in process;
//   - IndexBuild: building the index from the bundle, with the peak resident
//     memory of a child process that only builds the index (peak_rss_mb);
//   - RecommendationScan: one scan over 10,000 catalogue quests with the
//     index in memory and the catalogue facts read (as the window's scanner
//     has them after its first scan);
//   - RecommendationFirstScan: the same scan reading the catalogue facts.
// The folder is removed at the end.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "helmdeck/services/official_coverage_build.hpp"
#include "helmdeck/services/quest_recommendation.hpp"

namespace {

std::filesystem::path g_bundle;

void SequentialReadCat(benchmark::State& state) {
    const std::string command = "cat '" + g_bundle.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
}

void SequentialReadFread(benchmark::State& state) {
    std::string buffer(1 << 20, '\0');
    std::uint64_t total = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(g_bundle.c_str(), "rb");
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

// Peak resident memory, in megabytes, of a child that builds the index once.
double child_build_peak_mb() {
    const pid_t pid = fork();
    if (pid == 0) {
        const auto index = helmdeck::build_coverage_index(g_bundle);
        _exit(index.ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void IndexBuild(benchmark::State& state) {
    std::int64_t sections = 0;
    for (auto _ : state) {
        const auto index = helmdeck::build_coverage_index(g_bundle);
        sections = index.sections;
        benchmark::DoNotOptimize(index.coverage.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
    state.counters["sections"] = static_cast<double>(sections);
    state.counters["peak_rss_mb"] = child_build_peak_mb();
}

// A catalogue of 10,000 quests spread over levels, zones, factions and masks.
class SyntheticGameData : public helmdeck::RecommendationGameData {
public:
    SyntheticGameData() {
        const char* zones[] = {"Elwynn Forest", "Durotar", "Westfall", "The Barrens", "Duskwood", ""};
        const char* factions[] = {"Alliance", "Horde", "Both"};
        for (std::int64_t qid = 1; qid <= 10000; ++qid) {
            helmdeck::Json record = {{"name", "Quest " + std::to_string(qid)},
                                     {"questLevel", 1 + qid % 60},
                                     {"minLevel", 1 + (qid % 60) * 9 / 10},
                                     {"zone", zones[qid % 6]},
                                     {"faction", factions[qid % 3]},
                                     {"classMask", qid % 17 == 0 ? 16 : 0},
                                     {"prereqs", qid % 5 == 0 ? helmdeck::Json::array({qid - 1})
                                                              : helmdeck::Json::array()},
                                     {"_prereqs_known", qid % 7 != 0}};
            catalog_.emplace(qid, std::move(record));
            if (qid % 4 != 0) {
                endpoints_[qid] = {{"pickup", {{"mapID", 1429}, {"x", 0.5}, {"y", 0.5}}},
                                   {"turnin", {{"mapID", 1429}, {"x", 0.25}, {"y", 0.75}}}};
            }
            if (qid % 50 == 0) solo_[qid] = "ELITE";
        }
    }
    void for_each_quest(const std::function<void(std::int64_t, const helmdeck::Json&)>& visit) const override {
        for (const auto& [qid, record] : catalog_) visit(qid, record);
    }
    std::string zone_name(const helmdeck::Json& record) const override { return record["zone"]; }
    const helmdeck::Json* endpoint_side(std::int64_t qid, std::string_view side) const override {
        const auto it = endpoints_.find(qid);
        return it == endpoints_.end() ? nullptr : &it->second[std::string(side)];
    }
    const std::string* solo_exclusion(std::int64_t qid) const override {
        const auto it = solo_.find(qid);
        return it == solo_.end() ? nullptr : &it->second;
    }
    std::uint64_t generation() const override { return 1; }

private:
    std::map<std::int64_t, helmdeck::Json> catalog_;
    std::map<std::int64_t, helmdeck::Json> endpoints_;
    std::map<std::int64_t, std::string> solo_;
};

void RecommendationScan(benchmark::State& state) {
    const SyntheticGameData gd;
    helmdeck::CoverageIndex cov;
    cov.ok = true;
    helmdeck::CoverageProfile profile{"HUMAN:PRIEST", {}};
    for (int band = 0; band < 13; ++band) {
        helmdeck::CoverageBand b{std::to_string(band * 5 + 1) + "-" + std::to_string(band * 5 + 5), {}};
        for (std::int64_t q = band * 700 + 1; q <= band * 700 + 400; ++q) b.qids.push_back(q);
        profile.bands.push_back(std::move(b));
    }
    cov.coverage.push_back(std::move(profile));
    helmdeck::LinkedProgress progress;
    for (std::int64_t q = 1; q <= 1500; q += 3) progress.completed.insert(q);
    for (std::int64_t q = 1501; q <= 1600; ++q) progress.active.insert(q);
    helmdeck::ApprovedPins pins;
    for (std::int64_t q = 4; q <= 10000; q += 40) {
        pins[q] = helmdeck::PinSides{helmdeck::Json{{"mapID", 1}, {"x", 0.1}, {"y", 0.2}}, std::nullopt};
    }
    const helmdeck::RecommendationProfile who{"HUMAN", "PRIEST", "", 10, 30, {"elwynn"}};
    const helmdeck::ScanInputs inputs{{11, 12, 13, 14}, &cov, &progress, &pins};
    helmdeck::RecommendationScanner scanner;
    scanner.scan(who, gd, inputs);  // reads the catalogue facts once
    for (auto _ : state) {
        auto rows = scanner.scan(who, gd, inputs);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["quests"] = 10000;
}

void RecommendationFirstScan(benchmark::State& state) {
    const SyntheticGameData gd;
    const helmdeck::RecommendationProfile who{"HUMAN", "PRIEST", "", 10, 30, {"elwynn"}};
    for (auto _ : state) {
        auto rows = helmdeck::scan(who, gd, helmdeck::ScanInputs{});
        benchmark::DoNotOptimize(rows.data());
    }
}

}  // namespace

BENCHMARK(SequentialReadCat)->Name("SequentialRead/cat")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SequentialReadFread)->Name("SequentialRead/fread")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RecommendationScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RecommendationFirstScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* mb = std::getenv("HELMDECK_BENCH_BUNDLE_MB");
    const std::string size = mb && *mb ? mb : "400";
    char folder[] = "/tmp/hk-bench-coverage-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_bundle = std::filesystem::path(folder) / "v3_route_sections.json";
    const std::string generate = std::string(HELMDECK_BIN_DIR) + "/fixturegen bundle '" + g_bundle.string() +
                                 "' --size-mb " + size + " --format pretty > /dev/null";
    int rc = std::system(generate.c_str());
    if (rc == 0) {
        std::fprintf(stderr, "bundle: %s (%.1f MB)\n", g_bundle.c_str(),
                     static_cast<double>(std::filesystem::file_size(g_bundle)) / 1048576.0);
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "fixturegen failed\n");
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc == 0 ? 0 : 1;
}
