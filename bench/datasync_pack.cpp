// The data-sync pack: "Data.lua" emitted for a release of 100,000 records,
// and the update service's status() as the Update Database page asks for it
// on the window's thread (journal copy, AddOns detection, the platform's
// process list), over a journal with a full history.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/datasync/release_schema.hpp"

namespace {

using helmdeck::Json;
namespace fs = std::filesystem;

// Measures two separate costs: turning a large in-memory release into Lua text, and asking the
// service for its status. The release is built once by release() and kept for the life of the
// process, outside the timed loop. BM_Status instead prepares its own game folder, workspace and
// saved journal in a temporary folder, creates the service over them, and removes the folder after
// the loop.
constexpr int RECORDS = 100000;

const Json& release() {
    static const Json doc = [] {
        Json records = Json::array();
        for (int i = 0; i < RECORDS; ++i) {
            Json r = helmdeck::blank_record(static_cast<std::uint64_t>(100000 + i));
            // The quotes and the two-byte UTF-8 letter give the emitter text that is neither plain
            // ASCII nor free of quote characters.
            r["name"] = "Benchmark quest \"" + std::to_string(i) + "\" \xC5\xBE";
            r["faction"] = i % 2 ? "Alliance" : "Horde";
            r["minLevel"] = 1 + i % 60;
            r["questLevel"] = 1 + i % 60;
            // Each record names the one before it: i = 5 gives 100005 the prerequisite 100004, and
            // only the first record has none.
            r["prereqs"] = i ? Json::array({100000 + i - 1}) : Json::array();
            r["pickup"] = {{"mapID", 1412}, {"x", 0.25 + (i % 50) / 100.0}, {"y", 0.5}, {"entityType", "NPC"},
                           {"entityId", 1 + i}, {"name", "Giver"}};
            r["objectives"] = Json::array({{{"desc", "Objective"}, {"mapID", 1412}, {"x", 0.5}, {"y", 0.75}}});
            r["turnin"] = {{"mapID", 1412}, {"x", 0.125}, {"y", 0.875}};
            r["source"] = "BENCHMARK";
            r["confidence"] = "HIGH";
            records.push_back(std::move(r));
        }
        return Json{{"kind", helmdeck::RELEASE_KIND}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                    {"generatedUtc", "2026-10-18T09:30:00Z"}, {"records", std::move(records)}};
    }();
    return doc;
}

void BM_EmitDataLua(benchmark::State& state) {
    const Json& doc = release();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = helmdeck::emit_data_lua(doc, helmdeck::PROVENANCE_PUBLISHED, "bench");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    rusage usage{};
    // This is the high-water mark of the whole process, so it includes the release document itself
    // and does not fall between iterations.
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["lua_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["records"] = RECORDS;
}
BENCHMARK(BM_EmitDataLua)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Status(benchmark::State& state) {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/hk_bench_status_XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "game/Interface/AddOns/Wayloft");
    helmdeck::PathRoots roots;
    roots.workspace = root / "workspace";
    roots.pkg_dir = root / "pkg";
    roots.repo_root = root / "no-repo";
    roots.install_root = root / "workspace";
    const helmdeck::Paths paths = helmdeck::Paths::from_roots(roots);
    {
        // The block saves and closes the journal before the service is created over the same
        // paths.
        helmdeck::DataSyncState journal(helmdeck::DataSyncState::default_path(paths.state_dir));
        for (int i = 0; i < 200; ++i) journal.event("install", std::to_string(i), "PUBLISHED");
        for (int i = 0; i < 2000; ++i) journal.consent("install", std::to_string(i), "bench");
        journal.save();
    }
    helmdeck::DataSyncOptions options;
    // Points the game folder setting at the temporary tree, which already holds an AddOns folder.
    options.settings = helmdeck::settings_map_lookup(Json{{helmdeck::setting::wow_dir.key(), (root / "game").string()}});
    helmdeck::DataSyncService service(paths, std::move(options));
    for (auto _ : state) benchmark::DoNotOptimize(service.status());
    fs::remove_all(root);
}
BENCHMARK(BM_Status)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
