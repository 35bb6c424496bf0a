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

#include "helmdeck/coverage/official_coverage_build.hpp"
#include "helmdeck/coverage/quest_recommendation.hpp"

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
std::shared_ptr<const helmdeck::GameDataSnapshot> synthetic_game_data() {
    auto gd = std::make_shared<helmdeck::GameDataSnapshot>();
    const char* zones[] = {"Elwynn Forest", "Durotar", "Westfall", "The Barrens", "Stranglethorn Vale", ""};
    const char* factions[] = {"Alliance", "Horde", "Both"};
    for (helmdeck::QuestId qid = 1; qid <= 10000; ++qid) {
        helmdeck::CatalogRecord r;
        r.id = qid;
        r.name = "Quest " + std::to_string(qid);
        r.questLevel = 1 + qid % 60;
        r.minLevel = 1 + (qid % 60) * 9 / 10;
        if (*zones[qid % 6]) r.zone = zones[qid % 6];
        r.faction = factions[qid % 3];
        r.classMask = qid % 17 == 0 ? 16 : 0;
        if (qid % 5 == 0) r.prereqs = {qid - 1};
        r.prereqs_known = qid % 7 != 0;
        gd->catalog.emplace(qid, std::move(r));
        if (qid % 4 != 0) {
            helmdeck::CanonicalEndpoint a, b;
            a.mapID = b.mapID = 1429;
            a.x = 0.5, a.y = 0.5, b.x = 0.25, b.y = 0.75;
            gd->endpoints[qid] = helmdeck::EndpointPair{a, b};
        }
        if (qid % 50 == 0) gd->solo[qid] = "ELITE";
    }
    return gd;
}

helmdeck::PersonalProfile scan_profile() {
    helmdeck::PersonalProfile who;
    who.race = "HUMAN";
    who.klass = "PRIEST";
    who.level_start = 10;
    who.level_end = 30;
    who.preferred_zones = {"elwynn"};
    return who;
}

void RecommendationScan(benchmark::State& state) {
    const auto gd = synthetic_game_data();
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
        helmdeck::CanonicalEndpoint pin;
        pin.mapID = 1;
        pin.x = 0.1, pin.y = 0.2;
        pins[q] = helmdeck::EndpointPair{pin, std::nullopt};
    }
    const helmdeck::PersonalProfile who = scan_profile();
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
    const auto gd = synthetic_game_data();
    const helmdeck::PersonalProfile who = scan_profile();
    for (auto _ : state) {
        auto rows = helmdeck::scan(who, *gd, helmdeck::ScanInputs{});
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
