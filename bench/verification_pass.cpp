// The field verification over a large generated world: 5,000 catalogue
// quests with canonical endpoints and 20,000 QuestieDB NPCs of 10 to 200
// spawns each (about 30 MB of NPC rows). Reports the reader's throughput on
// the NPC file (MB/s), the whole pass (snapshots, evidence, verdicts, the
// four files) and the peak resident size of a forked child that runs the
// pass once; and what the verification page does to show that report.

#include <benchmark/benchmark.h>

#include "child_peak.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/verification/evidence/questie_reader.hpp"
#include "helmdeck/verification/report_view.hpp"
#include "helmdeck/verification/verification_pass.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

// Builds one synthetic world of quests and NPCs from a seeded generator and measures reading,
// verifying and showing it. The world exists twice over: as an in-memory snapshot and as Lua files
// on disk, sharing the same quest and NPC ids. world() creates it on first use and all the
// benchmarks share it. The whole pass leaves its report in the staging directory, where the two
// page benchmarks look for it; they run the pass themselves when the report is not there.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive, as zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

constexpr int kQuests = 5000;
constexpr int kNpcs = 20000;

struct World {
    // The process id keeps simultaneous runs apart. The path is fixed at construction, so a forked
    // child goes on using its parent's directory.
    fs::path dir = fs::temp_directory_path() / ("hk_bench_verify_" + std::to_string(::getpid()));
    std::shared_ptr<GameDataSnapshot> game = std::make_shared<GameDataSnapshot>();
    std::string npc_text;

    World() {
        Rng rng{39};
        // Links the two numberings used below: the Lua rows name areas 9000 to 9039, the endpoints
        // name maps 1400 to 1439, and area 9005 is map 1405.
        for (int a = 0; a < 40; ++a) game->zones.a2u[9000 + a] = 1400 + a;
        // The key table gives the column order of the quest rows, so a change here needs the same
        // change where the rows are put together below.
        std::string quests = "QuestieDB.questKeys = { ['name'] = 1, ['startedBy'] = 2, ['finishedBy'] = 3, "
                             "['requiredLevel'] = 4, ['questLevel'] = 5, ['objectives'] = 6, ['zoneOrSort'] = 7 }\n";
        npc_text = "QuestieDB.npcKeys = { ['name'] = 1, ['spawns'] = 2 }\n";
        for (int n = 0; n < kNpcs; ++n) {
            const int area = rng.below(40);
            npc_text += "[" + std::to_string(100000 + n) + "] = {\"Demo NPC " + std::to_string(n) + "\",{[" +
                        std::to_string(9000 + area) + "]={";
            // Gives 10 to 200 spawns, about 105 on average, or some 2.1 million over all the NPCs.
            // Each coordinate is a percentage cut to five characters: 1234 becomes 12.340000, then
            // 12.34.
            const int spawns = 10 + rng.below(191);
            for (int s = 0; s < spawns; ++s)
                npc_text += (s ? "," : "") + std::string("{") + std::to_string(rng.below(10000) / 100.0).substr(0, 5) +
                            "," + std::to_string(rng.below(10000) / 100.0).substr(0, 5) + "}";
            npc_text += "}}},\n";
        }
        for (int q = 0; q < kQuests; ++q) {
            const int qid = 1000 + q;
            const int giver = 100000 + rng.below(kNpcs), taker = 100000 + rng.below(kNpcs);
            CatalogRecord r;
            r.id = qid;
            r.name = "Demo quest " + std::to_string(q);
            r.questLevel = 1 + rng.below(60);
            // Keeps the minimum level at 1 or more: quest level 60 gives 57, while level 2 would
            // give -1 and becomes 1.
            r.minLevel = std::max<std::int64_t>(1, *r.questLevel - 3);
            game->catalog[qid] = r;
            CanonicalEndpoint side;
            // Map and position are drawn without regard to the giver's own spawns, so an endpoint
            // need not lie near any of them.
            side.mapID = 1400 + rng.below(40);
            side.x = rng.below(1000) / 1000.0;
            side.y = rng.below(1000) / 1000.0;
            side.entity = "NPC:" + std::to_string(giver);
            side.families = {"QUESTIEDB_ZOZEZOD", q % 2 ? "ATT" : "WOWHEAD_ZOZEZOD"};
            game->endpoints[qid].pickup = side;
            // Only the entity changes before the second copy, so the turn-in shares the pickup's
            // map, position and families.
            side.entity = "NPC:" + std::to_string(taker);
            game->endpoints[qid].turnin = side;
            // The columns follow questKeys: name, giver, taker, required level, quest level,
            // objectives, zone. The giver and taker ids are the ones the endpoints above carry.
            quests += "[" + std::to_string(qid) + "] = {\"Demo quest " + std::to_string(q) + "\",{{" +
                      std::to_string(giver) + "}},{{" + std::to_string(taker) + "}}," + std::to_string(*r.minLevel) +
                      "," + std::to_string(*r.questLevel) + ",{{{" + std::to_string(100000 + rng.below(kNpcs)) +
                      "}}}," + std::to_string(9000 + rng.below(40)) + "},\n";
        }
        write_file_atomic(dir / "online_cache/questiedb_zozezod/bench/zozezodQuestDB.lua", quests);
        write_file_atomic(dir / "online_cache/questiedb_zozezod/bench/zozezodNpcDB.lua", npc_text);
    }
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the program.
    ~World() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    verification::VerificationInputs inputs() const {
        verification::VerificationInputs in;
        in.game = game;
        in.staging = dir / "staging";
        in.workspace = dir;
        in.cache_root = dir / "online_cache";
        return in;
    }
};

// Built on the first call and removed at exit. The benchmarks call it ahead of their timing loops,
// so generating the world is not measured.
World& world() {
    static World w;
    return w;
}

void ReadNpcFile(benchmark::State& state) {
    World& w = world();
    std::size_t rows = 0;
    // Parses the text kept in memory, so no disk read is part of the throughput.
    for (auto _ : state) rows = parse_questie_spawns(w.npc_text, "npcKeys", {{"spawns", EntityFieldKind::spawns}}).size();
    state.counters["npcs"] = static_cast<double>(rows);
    state.counters["file_mb"] = static_cast<double>(w.npc_text.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.npc_text.size()));
}
BENCHMARK(ReadNpcFile)->Unit(benchmark::kMillisecond);

void WholePass(benchmark::State& state) {
    World& w = world();
    std::size_t verdicts = 0;
    for (auto _ : state) verdicts = verification::run(w.inputs()).verdicts.size();
    state.counters["verdicts"] = static_cast<double>(verdicts);
    // The size is read after the loop because the pass is what writes the report.
    state.counters["report_mb"] = static_cast<double>(fs::file_size(w.dir / "staging" / verification::REPORT_FILE)) / 1e6;
    // This extra pass also runs outside the timed loop, so it adds nothing to the reported time.
    state.counters["peak_mb"] = bench::child_peak_mb([&] { (void)verification::run(w.inputs()); });
}
BENCHMARK(WholePass)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the verification page does to show a report: cold, the worker's read
// of "coverage_99.json" into the page's view and the gap rows' texts; cached,
// the window thread's stamp check that finds the file unchanged.
void PageShowCold(benchmark::State& state) {
    World& w = world();
    const fs::path file = w.dir / "staging" / verification::REPORT_FILE;
    // Covers a run where a filter left WholePass out. The report is made before timing starts.
    if (!fs::exists(file)) (void)verification::run(w.inputs());
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto view = verification::read_report_view(file);
        // Reset on each iteration so the counter shows one showing's rows, not the sum of three.
        // It stays 0 when the report gives no view.
        rows = 0;
        if (view)
            for (const auto* gap : verification::filter_gaps(*view, {})) rows += !verification::gap_row_text(*view, *gap).qid.empty();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["report_mb"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
BENCHMARK(PageShowCold)->Unit(benchmark::kMillisecond)->Iterations(3);

void PageShowCached(benchmark::State& state) {
    World& w = world();
    const fs::path file = w.dir / "staging" / verification::REPORT_FILE;
    if (!fs::exists(file)) (void)verification::run(w.inputs());
    // Keeps the compiler from dropping a call whose result is not otherwise used.
    for (auto _ : state) benchmark::DoNotOptimize(file_stamp(file));
}
BENCHMARK(PageShowCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
