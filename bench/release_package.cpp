// The review package over a staged bundle of 300 MB: the manifest, the pack
// with its read-back check (time, peak resident memory: the members are
// streamed, never held whole), and the Release Manager page's manifest
// built cold and again from its cache while the files are unchanged, and
// the window thread's step of a showing (stamps against the cache, cold and warm).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/release/manifest_cache.hpp"
#include "helmdeck/release/release_changelog.hpp"
#include "helmdeck/release/release_package.hpp"
#include "helmdeck/support/file_io.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BUNDLE_MB = 300;

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A scratch workspace, removed when the program ends.
struct Scratch {
    fs::path root;
    helmdeck::Paths paths;
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A workspace with a ledger and a staged bundle of BUNDLE_MB of route-like JSON.
const helmdeck::Paths& workspace() {
    static const Scratch scratch = [] {
        char pattern[] = "/tmp/hk_bench_release_XXXXXX";
        const fs::path root = ::mkdtemp(pattern);
        helmdeck::PathRoots roots;
        roots.workspace = root / "workspace";
        roots.pkg_dir = root / "pkg";
        roots.repo_root = root / "repo";
        roots.install_root = roots.workspace;
        helmdeck::Paths p = helmdeck::Paths::from_roots(roots);
        helmdeck::write_file_atomic(helmdeck::ledger_path(p), "{\"edits\": []}\n");
        const fs::path bundle = helmdeck::stage_bundle_path(p);
        fs::create_directories(bundle.parent_path());
        std::ofstream out(bundle, std::ios::binary);
        std::string row;
        std::uint64_t x = 88172645463325252ull;
        out << "{\"routes\": [";
        for (std::size_t written = 0, i = 0; written < BUNDLE_MB * 1024 * 1024; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            row = std::string(i ? "," : "") + "{\"qid\": " + std::to_string(x % 100000) + ", \"x\": 0." +
                  std::to_string(x % 9973) + ", \"step\": \"" + std::to_string(x) + "\"}";
            out << row;
            written += row.size();
        }
        out << "]}\n";
        return Scratch{root, p};
    }();
    return scratch.paths;
}

void BM_PackAndVerify(benchmark::State& state) {
    const helmdeck::Paths& paths = workspace();
    const helmdeck::ReleaseManifest manifest = helmdeck::build_manifest(paths);
    const std::string log = helmdeck::changelog(nullptr, nullptr, nullptr);
    std::int64_t size = 0;
    for (auto _ : state) {
        const helmdeck::ReviewZip zip = helmdeck::stage_zip(manifest, log, helmdeck::default_zip_path(paths));
        if (!zip.verify.ok) state.SkipWithError("the package did not verify");
        size = zip.size;
    }
    state.counters["peak_MiB"] = peak_mib();
    state.counters["zip_MiB"] = static_cast<double>(size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PackAndVerify)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ManifestCold(benchmark::State& state) {
    const helmdeck::Paths& paths = workspace();
    for (auto _ : state) {
        helmdeck::ManifestCache cache;
        benchmark::DoNotOptimize(cache.build(paths));
    }
    state.counters["peak_MiB"] = peak_mib();
}
BENCHMARK(BM_ManifestCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManifestCached(benchmark::State& state) {
    const helmdeck::Paths& paths = workspace();
    helmdeck::ManifestCache cache;
    cache.build(paths);
    for (auto _ : state) benchmark::DoNotOptimize(cache.build(paths));
}
BENCHMARK(BM_ManifestCached)->Unit(benchmark::kMicrosecond);

// What the page's showing costs the window thread now: the stamps compared
// with the cache (the hashing of a changed file runs on the worker).
void BM_ManifestWindowStep(benchmark::State& state) {
    const helmdeck::Paths& paths = workspace();
    helmdeck::ManifestCache cold;
    helmdeck::ManifestCache warm;
    warm.build(paths);
    const bool cached = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(cached ? warm.cached(paths) : cold.cached(paths));
}
BENCHMARK(BM_ManifestWindowStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
