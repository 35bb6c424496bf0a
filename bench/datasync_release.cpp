// A release of about 64 MiB (100,000 records): parsing with the reader's
// limits, full validation with the cycle walk, the content hash and the
// difference against a release with every tenth record changed. Peak
// resident memory is reported as a counter (in MiB).
//
// BM_ProbeCheck is the whole release check as a user runs it: the release
// (written compact, as a publisher would) made into a signed test feed by
// `fixturegen feed --release`, then `hk-probe datasync check` over it as its
// own process, beside `sha256sum` of the same file in the same run: the
// times, their ratio (check_x), the check's peak resident memory and its
// ratio to the release's size (peak_x).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"

// Times the stages a release passes through, from JSON text to document, validation, hash and
// difference, and then the check program as a whole. release_text() builds the text once and
// release() parses it once, so the in-process benchmarks work on the same 100,000 records.
// BM_ProbeCheck writes that text to disk and runs other programs through run_child, which passes
// on this environment and reads back the time, memory and exit status of each child.
extern char** environ;

namespace {

using helmdeck::Json;

// Keep this a multiple of ten. BM_DiffReleases changes records 0, 10, 20 and so on and expects
// RECORDS / 10 differences; 100,001 records would give 10,001 changes against an expected 10,000.
constexpr int RECORDS = 100000;

Json record(int i) {
    // A hundred bytes of filler per record bring the release up to its intended size; the letter
    // cycles, so record 27 is padded with b.
    const std::string padding(100, static_cast<char>('a' + i % 26));
    // The prerequisites form a single chain, 100005 needing 100004 and so on down to 100000, which
    // gives the cycle walk a path as long as the release but no cycle. The conflict field is OPEN
    // for i = 0, 97, 194 and so on.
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
        // BM_ProbeCheck finds the published file in a folder named after this dbVersion, so the
        // two strings have to change together.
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

// The peak belongs to the process and not to one benchmark: whatever ran earlier counts too, so
// the figure can stay level or rise from one benchmark to the next but not drop.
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
        // The document is destroyed at the end of the iteration, so the time covers freeing it as
        // well as parsing.
        auto doc = helmdeck::read_json_bounded(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    report(state);
}
BENCHMARK(BM_ParseRelease)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ValidateRelease(benchmark::State& state) {
    // 1412 is the only map id that record() uses; a record with another map would need its id
    // added here and in the --known-maps argument below.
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
    // Edits go to a copy, because release() is shared with the other benchmarks.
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

// The values of -1 mark a run that could not be started or waited for; callers test status against
// 0.
struct ChildRun {
    double seconds = -1;
    double peak_mib = -1;
    int status = -1;
};

// Runs the program (standard output to /dev/null) and reports its time and
// peak resident size.
ChildRun run_child(const std::vector<std::string>& args) {
    // The pointers refer to the strings in args, which outlive the child's start, and the list
    // must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected, so a child's error messages still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    // The clock starts before the spawn, so process start counts for the check and for sha256sum
    // alike.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, which is why callers pass full program paths.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 returns the usage of this one child; RUSAGE_CHILDREN would give the largest of all
    // children so far.
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A child ended by a signal has no exit code and is reported as -1, so it also fails the test
    // against 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void BM_ProbeCheck(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("hk_bench_check_" + std::to_string(::getpid()));
    const std::string bin = HELMDECK_BIN_DIR;
    helmdeck::write_file_atomic(root / "release.json", release_text());
    if (run_child({bin + "/fixturegen", "feed", "--test-key", "--release", (root / "release.json").string(),
                   (root / "feed").string()})
            .status != 0) {
        state.SkipWithError("fixturegen feed failed");
        return;
    }
    const fs::path published = root / "feed/db/releases/2026.10.18-1/release.json";
    for (auto _ : state) {
        // Each check starts with an empty workspace, so it cannot reuse what an earlier one
        // stored.
        fs::remove_all(root / "workspace");
        fs::create_directories(root / "workspace");
        const ChildRun check = run_child(
            {bin + "/hk-probe", "datasync", "check", "--workspace", (root / "workspace").string(), "--set",
             "datasync_feed_dir=" + (root / "feed").string(), "--trusted-key",
             "test-key-1=d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "--known-maps", "1412"});
        // Hashes the published file inside the same iteration, so both times come from similar
        // machine conditions.
        const ChildRun sum = run_child({"/usr/bin/sha256sum", published.string()});
        if (check.status != 0) state.SkipWithError("the check did not pass");
        const double release_mib = static_cast<double>(fs::file_size(published)) / (1024.0 * 1024.0);
        state.counters["check_s"] = check.seconds;
        state.counters["sha256sum_s"] = sum.seconds;
        // A check of 1.2 s beside a sum of 0.3 s gives 4. peak_x works the same way: 160 MiB for a
        // 64 MiB release gives 2.5.
        state.counters["check_x"] = check.seconds / sum.seconds;
        state.counters["peak_MiB"] = check.peak_mib;
        state.counters["release_MiB"] = release_mib;
        state.counters["peak_x"] = check.peak_mib / release_mib;
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ProbeCheck)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
