// The column filter engine over 20,000 quest finder rows: reading and
// folding the rows once per data load, then `apply` with column filters
// only and with a global needle, and the value list of one column.

#include <benchmark/benchmark.h>

#include "helmdeck/coverage/quest_columns.hpp"
#include "helmdeck/datatable/filter_state.hpp"

namespace {

using namespace helmdeck;

// Measures the column filter on generated quest rows at three points: preparing the rows, applying
// a filter state to them, and listing the values of one column. rows20k() generates the rows once
// and keeps them for the whole process. BM_Apply and BM_DistinctZones prepare their rows before
// the loop, so that cost shows only in BM_PrepareRows.
const char* const kZones[] = {"Elwynn Forest", "Durotar", "Westfall", "Mulgore", "Tirisfal Glades", "Dun Morogh",
                              "Teldrassil", "The Barrens", "Loch Modan", "Darkshore", "Redridge Mountains",
                              "Silverpine Forest", "Stonetalon Mountains", "Ashenvale", "Duskwood", "Wetlands"};
// The accented words matter: the needles used below are plain ASCII, such as cafe for Café.
const char* const kWords[] = {"Wolves", "Kobold", "Candles", "Gold", "Dust", "Bounty", "Café", "Brāwl", "Letter",
                              "Missing", "Crate", "Hunt", "Ørgrim", "Supplies", "Relic", "Tide"};

std::vector<RecommendationRow> quest_rows(std::size_t n) {
    std::vector<RecommendationRow> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        RecommendationRow& r = rows[i];
        r.qid = static_cast<QuestId>(100 + i);
        // The first word changes with each row and the second every 16 rows. Row 20 becomes "Dust
        // of the Kobold 20".
        r.name = std::string(kWords[i % 16]) + " of the " + kWords[(i / 16) % 16] + " " + std::to_string(i % 97);
        // Every 23rd row has no zone, which gives the blanks option something to match.
        r.zone = i % 23 == 0 ? std::string() : kZones[i % 16];
        // Quest levels run from 1 to 60 and the minimum level is one lower: row 59 has 60 and 59,
        // row 60 has 1 and 0.
        r.quest_level = static_cast<std::int64_t>(1 + i % 60);
        r.min_level = static_cast<std::int64_t>(i % 60);
        r.reward_xp = static_cast<std::int64_t>(50 * (i % 300));
        r.status = static_cast<RecommendationStatus>(i % 8);
        r.faction = i % 3 == 0 ? "Alliance" : i % 3 == 1 ? "Horde" : "";
        r.in_official = i % 5 == 0;
        r.reasons.add(why::IN_ZONE);
        if (i % 4 == 0) r.reasons.add(why::NOT_SOLO, "group");
    }
    return rows;
}

const std::vector<RecommendationRow>& rows20k() {
    static const auto rows = quest_rows(20000);
    return rows;
}

void BM_PrepareRows(benchmark::State& state) {
    const auto columns = quest_columns();
    for (auto _ : state) benchmark::DoNotOptimize(FilterRows(columns, rows20k()));
}
BENCHMARK(BM_PrepareRows)->Unit(benchmark::kMillisecond);

// 0: column filters only; 1: the same with a global needle; 2: a global needle alone.
FilterState filtered_state(const ColumnDefs<RecommendationRow>& columns, std::int64_t mode) {
    FilterState s(columns);
    // Returns before any column filter is set, so the needle is measured alone.
    if (mode == 2) {
        s.global_text = "orgrim 4";
        return s;
    }
    // Picks four of the sixteen zones; together with blanks it leaves a real part of the rows on
    // each side of the filter.
    s.get("zone").values = FilterValueSet{std::string("Elwynn Forest"), std::string("Westfall"), std::string("Durotar"),
                                          std::string("Duskwood")};
    s.get("zone").blanks = true;
    s.get("questLevel").num_op = "between";
    s.get("questLevel").num_a = 5;
    s.get("questLevel").num_b = 40;
    if (mode == 1) s.global_text = "cafe";
    return s;
}

void BM_Apply(benchmark::State& state) {
    const auto columns = quest_columns();
    // The rows live in a static, so they outlast the prepared view.
    const FilterRows prepared(columns, rows20k());
    const FilterState s = filtered_state(columns, state.range(0));
    std::size_t shown = 0;
    for (auto _ : state) shown = s.apply(prepared).size();
    state.counters["shown"] = static_cast<double>(shown);
    // Indexed by the same argument that selects the mode, so a further Arg needs both a label here
    // and a case in filtered_state.
    const char* const labels[] = {"columns only", "columns + global needle", "global needle only"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_Apply)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DistinctZones(benchmark::State& state) {
    const auto columns = quest_columns();
    const FilterRows prepared(columns, rows20k());
    // Mode 0 leaves the needle empty but keeps a filter on zone, the very column being listed.
    const FilterState s = filtered_state(columns, 0);
    for (auto _ : state) benchmark::DoNotOptimize(s.distinct("zone", prepared));
}
BENCHMARK(BM_DistinctZones)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
