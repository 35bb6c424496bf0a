// The phase-2 rebuild over a large frozen route bundle.
//
//   bench_phase2_rebuild [--benchmark_filter=...]
//
// Generates a bundle of HELMDECK_BENCH_BUNDLE_MB megabytes (300 by default)
// with fixturegen into a temporary workspace with an accepted list of 200
// quests, then reports:
//   - LoadBundle: reading the frozen bundle whole (key order kept);
//   - SequentialRead: the plain read of the bundle in 1 MiB chunks;
//   - Rebuild: the whole "rebuild" command (load, count sections, append
//     the layer, write the one-line patched bundle, compare, report), with
//     the peak resident memory of a child process that runs it once before
//     any benchmark (peak_rss_mb) beside the bundle's size (bundle_mb), and both as ratios
//     measured in the same run: x_read (the rebuild's time over the best of
//     three plain reads) and x_bundle (the peak over the bundle's size).
// Before those, the program itself, each run a fresh process (best wall time
// of three, largest peak resident memory): `phase2_pipeline rebuild` over the
// workspace and `cat` of the bundle, and their ratios. HELMDECK_BENCH_BIN
// names another folder of programs to time (an older build, say).
// The folder is removed at the end.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/phase2/phase2_bundle.hpp"
#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/support/file_io.hpp"

namespace {

helmdeck::Phase2Workspace g_ws;
// Measured before the benchmarks run: a child forked later would count what
// loading the bundle whole left in this process.
double g_rebuild_peak_mb = -1;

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

// Seconds of one plain read of the bundle in 1 MiB chunks.
double plain_read_seconds() {
    std::string buffer(1 << 20, '\0');
    std::uint64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(g_ws.frozen_bundle.c_str(), "rb");
    if (!f) return 0;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += n;
    std::fclose(f);
    benchmark::DoNotOptimize(total);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SequentialRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plain_read_seconds());
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(g_ws.frozen_bundle)));
}

void Rebuild(benchmark::State& state) {
    double read = 1e30;
    for (int i = 0; i < 3; ++i) read = std::min(read, plain_read_seconds());
    std::string verdict;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) verdict = helmdeck::cmd_rebuild(g_ws)["verdict"];
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    if (verdict != "OK") state.SkipWithError(("verdict " + verdict).c_str());
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(g_ws.frozen_bundle)));
    const double peak = g_rebuild_peak_mb;
    state.counters["bundle_mb"] = bundle_mb();
    state.counters["peak_rss_mb"] = peak;
    state.counters["x_bundle"] = peak / bundle_mb();
    state.counters["x_read"] = each / read;
}

struct ProcessFigures {
    double seconds = 1e30;
    double peak_mb = 0;
    bool ok = true;
};

// Runs the program `runs` times as a child, output to /dev/null.
ProcessFigures run_process(const std::vector<std::string>& argv, int runs) {
    ProcessFigures figures;
    for (int r = 0; r < runs && figures.ok; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            std::FILE* null = std::freopen("/dev/null", "w", stdout);
            (void)null;
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        figures.ok = pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        figures.seconds = std::min(
            figures.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        figures.peak_mb = std::max(figures.peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    return figures;
}

void print_processes(const std::string& bin, const std::filesystem::path& repo) {
    ::setenv("HELMDECK_WORKSPACE", g_ws.root.c_str(), 1);
    ::setenv("WAYLOFT_REPO", repo.c_str(), 1);
    const ProcessFigures rebuild = run_process({bin + "/phase2_pipeline", "rebuild"}, 3);
    const ProcessFigures cat = run_process({"cat", g_ws.frozen_bundle.string()}, 3);
    if (!rebuild.ok || !cat.ok) {
        std::printf("phase2_pipeline rebuild or cat failed\n");
        return;
    }
    std::printf("phase2_pipeline rebuild  %8.3f s  peak %7.1f MB (%.2fx the bundle)\n", rebuild.seconds,
                rebuild.peak_mb, rebuild.peak_mb / bundle_mb());
    std::printf("cat bundle               %8.3f s\n", cat.seconds);
    std::printf("  the rebuild takes %.1fx the plain read\n", rebuild.seconds / cat.seconds);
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

BENCHMARK(SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(3);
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
        const char* other_bin = std::getenv("HELMDECK_BENCH_BIN");
        print_processes(other_bin && *other_bin ? other_bin : HELMDECK_BIN_DIR, std::filesystem::path(folder) / "repo");
        g_rebuild_peak_mb = child_rebuild_peak_mb();
        std::fflush(stdout);
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "fixturegen failed\n");
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc == 0 ? 0 : 1;
}
