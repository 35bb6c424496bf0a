// The whole candidate pass as the program runs it, artefacts included, over
// 20,000 new quests (`fixturegen providers --new 20000` over a demo
// repository that ships endpoints for 10,000 of them) with the tooltips of
// 5,000 review quests in the cache (every tenth a 404): provider data,
// baseline, shipped endpoints, the engine, the review audit, the summary
// and the staged files. Reports the time of one pass, the peak resident
// size of a forked child that runs it once, and the bucket sizes.

#include <benchmark/benchmark.h>

#include "child_peak.hpp"

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helmdeck/discovery/candidate_engine.hpp"
#include "helmdeck/discovery/pass/candidate_pass.hpp"
#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CACHED_TOOLTIPS = 5000;

struct World {
    fs::path dir;
    helmdeck::PrepareSources sources;
    std::size_t cached = 0;
    bool ok = false;

    World() {
        dir = fs::temp_directory_path() / ("hk_bench_prepare_" + std::to_string(::getpid()));
        const fs::path repo = dir / "repo";
        const std::string bin = std::string(HELMDECK_BIN_DIR) + "/fixturegen ";
        const std::string make_repo = bin + "repo " + repo.string() + " --provider-endpoints 10000 >/dev/null";
        const std::string make_providers =
            bin + "providers " + dir.string() + " --repo " + repo.string() + " --new 20000 >/dev/null";
        ok = std::system(make_repo.c_str()) == 0 && std::system(make_providers.c_str()) == 0;
        sources = {{{dir / "online_cache", dir / "state", dir / "no_seed"}, repo}, dir / "DB/zozezod/quest.lua",
                   dir / "staging"};
        if (!ok) return;
        // The cache of an earlier manual pass: the first review quests.
        helmdeck::PrepareOptions dry;
        dry.write_artifacts = false;
        const helmdeck::PrepareResult first = helmdeck::prepare_candidates(sources, dry);
        helmdeck::OrderedJson by_qid = helmdeck::OrderedJson::object();
        for (const helmdeck::CandidateRecord& c : first.candidates.review) {
            if (cached == CACHED_TOOLTIPS) break;
            const std::string key = std::to_string(c.qid);
            if (cached % 10 == 9)
                by_qid[key] = {{"http", 404}, {"error", "http_404"}, {"fetchedUtc", "2026-12-01T10:00:00Z"}};
            else
                by_qid[key] = {{"http", 200},
                               {"name", c.name.value_or("Demo")},
                               {"minLevel", 10},
                               {"fetchedUtc", "2026-12-01T10:00:00Z"}};
            ++cached;
        }
        const helmdeck::OrderedJson cache = {
            {"kind", helmdeck::TOOLTIP_CACHE_KIND}, {"schemaVersion", 1}, {"byQid", by_qid}};
        helmdeck::write_file_atomic(sources.staging / helmdeck::TOOLTIP_FILE, cache.dump(1));
    }
    ~World() { fs::remove_all(dir); }
};

World& world() {
    static World w;
    return w;
}

void WholePassWithArtifacts(benchmark::State& state) {
    World& w = world();
    if (!w.ok) return state.SkipWithError("fixturegen failed");
    helmdeck::PrepareResult result;
    for (auto _ : state) result = helmdeck::prepare_candidates(w.sources, {});
    state.counters["new"] = static_cast<double>(result.candidates.totalNew);
    state.counters["review"] = static_cast<double>(result.candidates.review.size());
    state.counters["cached_tooltips"] = static_cast<double>(w.cached);
    state.counters["audit_failed"] = result.audit_error ? 1 : 0;
    state.counters["peak_mb"] = bench::child_peak_mb([&] { (void)helmdeck::prepare_candidates(w.sources, {}); });
}
BENCHMARK(WholePassWithArtifacts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
