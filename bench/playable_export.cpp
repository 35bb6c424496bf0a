// The playable export: the whole build on the demo world (written once by
// fixturegen demo; the peak resident memory is printed at exit), and the
// clustering of 10,000 points of one role spread over one map.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "helmdeck/playable/playable_export.hpp"
#include "helmdeck/platform/process.hpp"

namespace {

using namespace helmdeck;
namespace fs = std::filesystem;

// Times two separate workloads. The export benchmark reaches a shared demo world through demo(),
// which generates it on the first call and keeps it until exit, when the destructor prints the
// peak and deletes the folder. That benchmark must check ok before it reads the repo, workspace or
// provider seed folders. The clustering benchmark builds its points in memory and never touches
// the demo world, so a run filtered to it generates nothing.
struct DemoWorld {
    fs::path dir = fs::temp_directory_path() / ("hk_bench_demo_" + std::to_string(::getpid()));
    bool ok = false;
    DemoWorld() {
        const std::string command = std::string(HELMDECK_BIN_DIR) + "/fixturegen demo " + dir.string() + " >/dev/null";
        ok = std::system(command.c_str()) == 0;
    }
    ~DemoWorld() {
        // RUSAGE_SELF leaves out the fixturegen child; Linux gives ru_maxrss in kilobytes, hence
        // the division.
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::fprintf(stderr, "peak resident memory: %ld MiB\n", usage.ru_maxrss / 1024);
        fs::remove_all(dir);
    }
};

DemoWorld& demo() {
    static DemoWorld world;
    return world;
}

void BM_BuildExportDemoWorld(benchmark::State& state) {
    if (!demo().ok) {
        state.SkipWithError("fixturegen demo failed");
        return;
    }
    GameData data(demo().dir / "repo");
    SystemProcessRunner runner;
    const RepoTools tools(demo().dir / "repo", runner);
    playable::ExportOptions o;
    // The refresh runs once before the loop, so the timing covers build_export but not loading the
    // game data.
    o.game = data.refresh();
    o.repo = demo().dir / "repo";
    o.workspace = demo().dir / "workspace";
    o.cache_root = demo().dir / "provider_seed";
    // The options hold only a pointer, so tools must outlive the loop.
    o.tools = &tools;
    for (auto _ : state) benchmark::DoNotOptimize(playable::build_export(o));
}

void BM_ClusterTenThousandPoints(benchmark::State& state) {
    std::vector<playable::ExportPoint> points(10000);
    std::uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits over 2^53 give a double from 0 up to but not including 1; the fixed seed
        // repeats the same points on each run.
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (auto& p : points) {
        p.provider = "questiedb";
        p.family = "questie";
        p.uiMapID = 1440;
        p.x = next();
        p.y = next();
    }
    for (auto _ : state) benchmark::DoNotOptimize(playable::rank_clusters(playable::cluster_pts(points)));
}

BENCHMARK(BM_BuildExportDemoWorld)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClusterTenThousandPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
