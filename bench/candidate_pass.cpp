// The candidate pass's three steps over 20,000 new quests: loading the
// provider data (`fixturegen providers --new 20000` over a demo repository
// that ships endpoints for 10,000 of them), the candidate engine over it,
// and writing the five staged files. Reports the time per step, the peak resident size of a forked child
// that runs the step once (peak_mb, the loaded data included), the number of
// candidates and the size of "prepare_candidates.json".

#include <benchmark/benchmark.h>

#include "child_peak.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/discovery/candidate_engine.hpp"
#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"

namespace fs = std::filesystem;

namespace {

// Times each step of the candidate pass against one generated fixture that the process builds once
// and shares. The first benchmark to call world() pays for running fixturegen, before its timed
// loop starts, and the later ones reuse the folders, baseline ids and shipped endpoints. Inputs
// that a step needs are prepared ahead of its loop, and its memory is measured after the loop, so
// neither counts as time. If generation fails, ok stays false and the benchmarks skip with an
// error instead of timing an empty data set.
struct World {
    fs::path dir;
    helmdeck::ProviderDataFolders folders;
    std::set<helmdeck::QuestId> baseline;
    helmdeck::ShippedEndpoints shipped;
    bool ok = false;

    World() {
        // The process id keeps two runs on one machine in separate folders, so neither destructor
        // removes the other's data.
        dir = fs::temp_directory_path() / ("hk_bench_discovery_" + std::to_string(::getpid()));
        const fs::path repo = dir / "repo";
        const std::string bin = std::string(HELMDECK_BIN_DIR) + "/fixturegen ";
        const std::string make_repo = bin + "repo " + repo.string() + " --provider-endpoints 10000 >/dev/null";
        const std::string make_providers =
            bin + "providers " + dir.string() + " --repo " + repo.string() + " --new 20000 >/dev/null";
        // The order matters: the providers command takes the generated repository through --repo,
        // and && keeps it from running when the first command fails.
        ok = std::system(make_repo.c_str()) == 0 && std::system(make_providers.c_str()) == 0;
        folders = {{dir / "online_cache", dir / "state", dir / "no_seed"}, repo};
        if (!ok) return;
        for (const auto& [qid, _] : helmdeck::canonical_catalog(repo)) baseline.insert(qid);
        shipped = helmdeck::shipped_endpoints(helmdeck::canonical_endpoints(repo));
    }
    ~World() { fs::remove_all(dir); }
};

// Built on the first call and destroyed at normal exit. The measuring child leaves through _exit,
// so it does not run this destructor and the parent keeps its folders.
World& world() {
    static World w;
    return w;
}

void LoadProviderData(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("fixturegen failed");
    std::size_t quests = 0;
    // The loaded data is a temporary, so freeing it is part of each timed iteration.
    for (auto _ : state) quests = helmdeck::load_provider_data(w.folders).questie.size();
    state.counters["questie_quests"] = static_cast<double>(quests);
    state.counters["peak_mb"] = bench::child_peak_mb([&] { (void)helmdeck::load_provider_data(w.folders); });
}
BENCHMARK(LoadProviderData)->Unit(benchmark::kMillisecond);

void BuildCandidates(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("fixturegen failed");
    const helmdeck::ProviderData data = helmdeck::load_provider_data(w.folders);
    helmdeck::CandidateRun run;
    for (auto _ : state) run = helmdeck::build_candidates(data, w.baseline, w.shipped);
    state.counters["new"] = static_cast<double>(run.totalNew);
    state.counters["accepted"] = static_cast<double>(run.accepted.size());
    state.counters["peak_mb"] =
        bench::child_peak_mb([&] { (void)helmdeck::build_candidates(data, w.baseline, w.shipped); });
}
BENCHMARK(BuildCandidates)->Unit(benchmark::kMillisecond);

void WriteArtifacts(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("fixturegen failed");
    const helmdeck::ProviderData data = helmdeck::load_provider_data(w.folders);
    const helmdeck::CandidateRun run = helmdeck::build_candidates(data, w.baseline, w.shipped);
    const fs::path staging = w.dir / "staging";
    const helmdeck::OrderedJson summary = helmdeck::OrderedJson::object();
    // One lambda serves both the timed loop and the child, so time and memory describe the same
    // call.
    const auto write = [&] { helmdeck::write_artifacts(staging, run.accepted, data, data.shas, summary, &run); };
    for (auto _ : state) write();
    // Must follow the loop, which creates the file. Dividing by 1e6 gives decimal megabytes, while
    // peak_mb comes from units of 1024.
    state.counters["candidates_mb"] =
        static_cast<double>(fs::file_size(staging / helmdeck::CANDIDATES_FILE)) / 1e6;
    state.counters["peak_mb"] = bench::child_peak_mb(write);
}
BENCHMARK(WriteArtifacts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
