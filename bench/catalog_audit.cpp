// The catalogue audit's prerequisite pass over 5,000 quests: a reverse
// chain (each quest needs the next higher id, so an ascending sweep adds
// one quest per sweep), the same chain blocked at its end, and a ladder
// where each quest needs the two before it and the bottom is excluded (the
// root collection meets every shared prerequisite many times).

#include <benchmark/benchmark.h>

#include "helmdeck/catalogaudit/catalog_audit.hpp"

namespace {

using namespace helmdeck;
using namespace helmdeck::catalogaudit;

constexpr std::int64_t N = 5000;

struct Chain {
    Catalog catalogue;
    QuestSet eligible;
};

Chain reverse_chain(bool blocked) {
    Chain c;
    for (std::int64_t id = 1; id <= N; ++id) {
        CatalogRecord r;
        r.id = id;
        if (id < N) r.prereqs = {id + 1};
        else if (blocked) r.prereqs = {N + 1};  // not in any bucket
        c.catalogue[id] = r;
        c.eligible.insert(id);
    }
    return c;
}

Chain ladder() {
    Chain c;
    for (std::int64_t id = 1; id <= N; ++id) {
        CatalogRecord r;
        r.id = id;
        if (id > 2) r.prereqs = {id - 1, id - 2};
        else if (id == 2) r.prereqs = {1};
        c.catalogue[id] = r;
        if (id > 1) c.eligible.insert(id);
    }
    return c;
}

void run(benchmark::State& state, const Chain& chain, const std::map<QuestId, std::string>& policy) {
    for (auto _ : state) {
        auto audit = prereq_audit(chain.catalogue, policy, chain.eligible, {}, {});
        benchmark::DoNotOptimize(audit);
    }
}

void BM_ReverseChainReachable(benchmark::State& state) { run(state, reverse_chain(false), {}); }
void BM_ReverseChainBlocked(benchmark::State& state) { run(state, reverse_chain(true), {}); }
void BM_LadderOnExcludedBottom(benchmark::State& state) { run(state, ladder(), {{1, "dungeon"}}); }

BENCHMARK(BM_ReverseChainReachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverseChainBlocked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LadderOnExcludedBottom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
