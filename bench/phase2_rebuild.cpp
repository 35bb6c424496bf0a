// The phase-2 rebuild over a large frozen route bundle.
//
//   bench_phase2_rebuild [--benchmark_filter=...]
//
// Generates a bundle of HELMDECK_BENCH_BUNDLE_MB megabytes (300 by default)
// with fixturegen into a temporary workspace with an accepted list of 200
// quests, then reports:
//   - LoadBundle: reading the frozen bundle whole (key order kept);
//   - Rebuild: the whole "rebuild" command (load, count sections, append
//     the layer, write the one-line patched bundle, compare, report), with
//     the peak resident memory of a child process that runs it once
//     (peak_rss_mb) beside the bundle's size (bundle_mb).
// The folder is removed at the end.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "helmdeck/phase2/phase2_bundle.hpp"
#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/support/file_io.hpp"

namespace {

helmdeck::Phase2Workspace g_ws;

double bundle_mb() { return static_cast<double>(std::filesystem::file_size(g_ws.frozen_bundle)) / 1048576.0; }

// Peak resident memory, in megabytes, of a child that runs one rebuild.
double child_rebuild_peak_mb() {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            helmdeck::cmd_rebuild(g_ws);
        } catch (...) {
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void LoadBundle(benchmark::State& state) {
    for (auto _ : state) {
        const auto bundle = helmdeck::load_frozen_bundle(g_ws.frozen_bundle);
        benchmark::DoNotOptimize(bundle.size());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(g_ws.frozen_bundle)));
}

void Rebuild(benchmark::State& state) {
    std::string verdict;
    for (auto _ : state) verdict = helmdeck::cmd_rebuild(g_ws)["verdict"];
    if (verdict != "OK") state.SkipWithError(("verdict " + verdict).c_str());
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(g_ws.frozen_bundle)));
    state.counters["bundle_mb"] = bundle_mb();
    state.counters["peak_rss_mb"] = child_rebuild_peak_mb();
}

// An accepted list as prepare writes it, of `count` quests.
std::string accepted_list(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",";
        out += "{\"qid\": " + std::to_string(90000 + i) + ", \"minLevel\": " + std::to_string(1 + i % 60) +
               ", \"faction\": \"" + (i % 2 ? "Horde" : "Alliance") +
               "\", \"prereq\": null, \"provenance\": [\"markers\", \"questiedb\"]}";
    }
    return out + "]";
}

}  // namespace

BENCHMARK(LoadBundle)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Rebuild)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* mb = std::getenv("HELMDECK_BENCH_BUNDLE_MB");
    const std::string size = mb && *mb ? mb : "300";
    char folder[] = "/tmp/hk-bench-phase2-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_ws.root = std::filesystem::path(folder) / "workspace";
    g_ws.frozen_bundle = std::filesystem::path(folder) / "repo" / "reports" / "v3_route_sections.json";
    helmdeck::write_file_atomic(g_ws.staging() / "accepted.json", accepted_list(200));
    const std::string generate = std::string(HELMDECK_BIN_DIR) + "/fixturegen bundle '" + g_ws.frozen_bundle.string() +
                                 "' --size-mb " + size + " --format pretty > /dev/null";
    const int rc = std::system(generate.c_str());
    if (rc == 0) {
        std::fprintf(stderr, "bundle: %s (%.1f MB)\n", g_ws.frozen_bundle.c_str(), bundle_mb());
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "fixturegen failed\n");
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc == 0 ? 0 : 1;
}
