// A release of about 64 MiB (100,000 records): parsing with the reader's
// limits, full validation with the cycle walk, the content hash and the
// difference against a release with every tenth record changed. Peak
// resident memory is reported as a counter (in MiB).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace {

using helmdeck::Json;

constexpr int RECORDS = 100000;

Json record(int i) {
    const std::string padding(100, static_cast<char>('a' + i % 26));
    return Json{{"qid", 100000 + i},
                {"name", "Benchmark quest \"" + std::to_string(i) + "\" \xC5\xBE " + padding},
                {"faction", i % 2 ? "Alliance" : "Horde"},
                {"raceMask", 0},
                {"classMask", 0},
                {"minLevel", 1 + i % 60},
                {"questLevel", 1 + i % 60},
                {"prereqs", i ? Json::array({100000 + i - 1}) : Json::array()},
                {"pickup", {{"mapID", 1412}, {"x", 0.25 + (i % 50) / 100.0}, {"y", 0.5}, {"entityType", "NPC"},
                            {"entityId", 1 + i}, {"name", "Giver"}}},
                {"objectives", Json::array({{{"desc", "Objective"}, {"mapID", 1412}, {"x", 0.5}, {"y", 0.75}}})},
                {"turnin", {{"mapID", 1412}, {"x", 0.125}, {"y", 0.875}, {"entityType", "OBJECT"}, {"entityId", 9},
                            {"name", "Board"}}},
                {"source", "BENCHMARK"},
                {"sourceUrl", "https://example.invalid/quest/" + std::to_string(i)},
                {"evidenceUtc", "2026-10-18T09:30:00Z"},
                {"confidence", "HIGH"},
                {"conflict", i % 97 ? "NONE" : "OPEN"},
                {"revision", 1}};
}

const std::string& release_text() {
    static const std::string text = [] {
        Json records = Json::array();
        for (int i = 0; i < RECORDS; ++i) records.push_back(record(i));
        const Json release{{"kind", "WAYLOFT_DATASYNC_RELEASE"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                           {"generatedUtc", "2026-10-18T09:30:00Z"}, {"records", std::move(records)}};
        return release.dump();
    }();
    return text;
}

const Json& release() {
    static const Json doc = *helmdeck::read_json_bounded(release_text());
    return doc;
}

void report(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["release_MiB"] = static_cast<double>(release_text().size()) / (1024.0 * 1024.0);
    state.counters["records"] = RECORDS;
}

void BM_ParseRelease(benchmark::State& state) {
    const std::string& text = release_text();
    for (auto _ : state) {
        auto doc = helmdeck::read_json_bounded(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    report(state);
}
BENCHMARK(BM_ParseRelease)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ValidateRelease(benchmark::State& state) {
    const helmdeck::KnownMaps known{1412};
    const Json& doc = release();
    for (auto _ : state) {
        auto validation = helmdeck::validate_release(doc, &known);
        if (!validation.clean()) state.SkipWithError("the benchmark release does not validate");
        benchmark::DoNotOptimize(validation);
    }
    report(state);
}
BENCHMARK(BM_ValidateRelease)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ContentHash(benchmark::State& state) {
    const Json& doc = release();
    for (auto _ : state) benchmark::DoNotOptimize(helmdeck::content_sha256(doc));
    report(state);
}
BENCHMARK(BM_ContentHash)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DiffReleases(benchmark::State& state) {
    const Json& before = release();
    Json after = before;
    for (std::size_t i = 0; i < after["records"].size(); i += 10) after["records"][i]["revision"] = 2;
    for (auto _ : state) {
        auto diff = helmdeck::diff_releases(&before, &after);
        if (diff.changed.size() != RECORDS / 10) state.SkipWithError("unexpected difference");
        benchmark::DoNotOptimize(diff);
    }
    report(state);
}
BENCHMARK(BM_DiffReleases)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
