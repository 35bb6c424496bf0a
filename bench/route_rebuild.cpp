// The staged route rebuild's work on a large frozen bundle.
//
//   bench_route_rebuild [--benchmark_filter=...]
//
// Generates a bundle of HELMDECK_BENCH_BUNDLE_MB megabytes (300 by default)
// with fixturegen (the 56 profiles by 13 bands in the planner's action
// form) into a temporary folder, then reports:
//   - PatchCellsCold: the patch cells read from the bundle as a stream;
//   - PatchCellsCached: the same asked of the window's cache once it holds them;
//   - MergeAndStage: one profile's fresh routes merged into the frozen bundle
//     and the staged bundle and report written, route by route, with the
//     peak resident memory of a child process that does it once
//     (peak_rss_mb) beside the bundle's size (bundle_mb).
// The folder is removed at the end.

#include <benchmark/benchmark.h>

#include "child_peak.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/routebundle/bundle_stream.hpp"

namespace {

std::filesystem::path g_bundle;
std::filesystem::path g_staging;
const std::string PROFILE = "HUMAN:WARRIOR";

double bundle_mb() { return static_cast<double>(std::filesystem::file_size(g_bundle)) / 1048576.0; }

void PatchCellsCold(benchmark::State& state) {
    std::size_t cells = 0;
    for (auto _ : state) cells = helmdeck::patch_cells_of_file(g_bundle).size();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
    state.counters["cells"] = static_cast<double>(cells);
}

void PatchCellsCached(benchmark::State& state) {
    helmdeck::PatchCellCache cache;
    (void)cache.cells(g_bundle);
    for (auto _ : state) benchmark::DoNotOptimize(cache.cells(g_bundle));
}

struct MergeInputs {
    helmdeck::OverrideLedger ledger = helmdeck::empty_ledger();
    helmdeck::AffectedCells affected;
    helmdeck::FreshBundles fresh;
    helmdeck::RebuildOptions options;
};

MergeInputs merge_inputs() {
    MergeInputs in;
    helmdeck::NewEditFields f;
    f.questId = 4711;
    f.inclusion = helmdeck::ledger::PREFER;
    f.profileMode = helmdeck::ledger::SELECTED;
    f.profileKeys = {PROFILE};
    f.placement = helmdeck::ledger::BAND;
    f.bandIndex = 6;
    helmdeck::apply_op(in.ledger, helmdeck::ledger::ADD_EDIT, helmdeck::new_edit(f));
    in.affected = helmdeck::compute_affected(in.ledger, {});
    helmdeck::OrderedJson routes = helmdeck::OrderedJson::array();
    helmdeck::BundleVisitor v;
    v.route = [&](helmdeck::OrderedJson&& route, std::string_view) {
        if (route["profile"]["key"] == PROFILE) routes.push_back(std::move(route));
    };
    helmdeck::visit_bundle_file(g_bundle, v);
    in.fresh[PROFILE] = {{"routes", std::move(routes)}};
    in.options.staging = g_staging;
    in.options.frozen_bundle = g_bundle;
    return in;
}

double child_merge_peak_mb(const MergeInputs& in) {
    return bench::child_peak_mb(
        [&] { (void)helmdeck::merge_and_stage(in.affected, in.ledger, in.fresh, {}, in.options); });
}

void MergeAndStage(benchmark::State& state) {
    const MergeInputs in = merge_inputs();
    std::int64_t rebuilt = 0;
    for (auto _ : state) rebuilt = helmdeck::merge_and_stage(in.affected, in.ledger, in.fresh, {}, in.options).phase4.rebuiltCells;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
    state.counters["rebuilt_cells"] = static_cast<double>(rebuilt);
    state.counters["bundle_mb"] = bundle_mb();
    state.counters["peak_rss_mb"] = child_merge_peak_mb(in);
}

}  // namespace

BENCHMARK(PatchCellsCold)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(PatchCellsCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(MergeAndStage)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* mb = std::getenv("HELMDECK_BENCH_BUNDLE_MB");
    const std::string size = mb && *mb ? mb : "300";
    char folder[] = "/tmp/hk-bench-route-rebuild-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_bundle = std::filesystem::path(folder) / "repo" / "reports" / "v3_route_sections.json";
    g_staging = std::filesystem::path(folder) / "workspace" / "staging" / "rebuild";
    std::filesystem::create_directories(g_staging);
    const std::string generate = std::string(HELMDECK_BIN_DIR) + "/fixturegen bundle '" + g_bundle.string() +
                                 "' --size-mb " + size + " --format line --profiles all > /dev/null";
    const int rc = std::system(generate.c_str());
    if (rc == 0) {
        std::fprintf(stderr, "bundle: %s (%.1f MB)\n", g_bundle.c_str(), bundle_mb());
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::fprintf(stderr, "fixturegen failed\n");
    }
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc == 0 ? 0 : 1;
}
