// Throughput (MB/s) and peak memory of the provider file parsers on large
// generated files: a 20 MB QuestieDB quest file, a 10 MB EverythingQuests
// pair ("available" and "turnin") and a 10 MB generic table nested as deep
// as it is long. Peak memory (peak_mb) is the peak resident size of a forked
// child that parses the file once; it includes the text itself.
// EverythingQuestsPairLua is the reference: `lua5.4` loading the same two
// files (written to a temporary folder), as its own process each time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"

namespace {

std::string questie_file(std::size_t bytes) {
    // The key table names positions in each row: 1 to 5 are the name, both ends and the levels,
    // and 12 is the previous quest. The zeros, nils and texts between them are what puts {id - 1}
    // in position 12, so adding or removing one shifts the fields.
    std::string out =
        "QuestieDB.questKeys = {\n  ['name'] = 1,\n  ['startedBy'] = 2,\n  ['finishedBy'] = 3,\n"
        "  ['requiredLevel'] = 4,\n  ['questLevel'] = 5,\n  ['preQuestSingle'] = 12,\n}\nQuestieDB.questData = [[return {\n";
    // Checked before each record, so the text ends at most one record and the closing line beyond
    // the requested size.
    for (int id = 1; out.size() < bytes; ++id)
        out += "[" + std::to_string(id) + "] = {\"Demo Quest, number " + std::to_string(id) + "\",{{" +
               std::to_string(3000 + id % 700) + "}},{{" + std::to_string(4000 + id % 900) + "},nil,{" +
               std::to_string(id * 3) + "}}," + std::to_string(1 + id % 60) + "," + std::to_string(2 + id % 60) +
               ",0,nil,\"Objective text of the demo quest\",nil,{{{" + std::to_string(100 + id % 50) +
               ",\"Demo creature\"}}},nil,{" + std::to_string(id - 1) + "}},\n";
    return out + "}]]\n";
}

std::pair<std::string, std::string> eq_files(std::size_t bytes) {
    std::string names = "EQ.names = {\n", gates = "EQ.gates = {\n", turnin = "EQ.turnin = {\n";
    // The three tables grow together, so every id appears in each of them and the size asked for
    // covers both files.
    for (int id = 1; names.size() + gates.size() + turnin.size() < bytes; ++id) {
        names += "  [" + std::to_string(id) + "] = \"Demo Quest " + std::to_string(id) + "\",\n";
        // The ull constants keep the product in 64 bits. Quest 61 gets 8 * 10^12 + 1 * 10^9 =
        // 8001000000000.
        gates += "  [" + std::to_string(id) + "] = " + std::to_string(1000000000000ull * (1 + id % 9) + 1000000000ull * (id % 60)) + ",\n";
        // Odd ids get a flat list and even ids a table of lists under two keys, so both shapes are
        // parsed equally often.
        if (id % 2)
            turnin += "  [" + std::to_string(id) + "] = {" + std::to_string(1000123456789ull + id * 1000000000ull) + "},\n";
        else
            turnin += "  [" + std::to_string(id) + "] = { [1415] = {" + std::to_string(2000223456789ull) + "}, [1416] = {" +
                      std::to_string(3000512345678ull) + "} },\n";
    }
    return {"local EQ = {}\n" + names + "}\n" + gates + "}\n", turnin + "}\n"};
}

// Each record opens inside the one before it and its brace is saved for the end. Two records give
// [1] = { level = 1, name = "n1", [2] = { level = 2, name = "n2", }}. Counting both strings keeps
// the total near the requested size.
std::string nested_generic(std::size_t bytes) {
    std::string open, close;
    for (int id = 1; open.size() + close.size() < bytes; ++id) {
        open += "[" + std::to_string(id) + "] = { level = " + std::to_string(id % 60) + ", name = \"n" +
                std::to_string(id) + "\", ";
        close += "}";
    }
    return open + close;
}

// Peak resident size of a child that runs `parse` once.
double child_peak_mb(const std::function<void()>& parse) {
    // The child sees the parent's memory as it was at the fork, so the closure can use the text by
    // reference without a copy being passed.
    const pid_t pid = fork();
    if (pid == 0) {
        parse();
        // Ends the child here. Returning would run the rest of the benchmark program a second
        // time.
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    // A parse that ends in a signal, for example through an uncaught exception, gives -1 instead
    // of a size.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Called after the timed loop, because it parses once more in the child. The file size counts in
// units of 10^6 bytes, the peak in units of 1024 kilobytes.
void report(benchmark::State& state, std::size_t bytes, std::size_t records, const std::function<void()>& parse) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["records"] = static_cast<double>(records);
    state.counters["peak_mb"] = child_peak_mb(parse);
}

void QuestieDbQuestFile(benchmark::State& state) {
    const std::string text = questie_file(20u * 1000 * 1000);
    std::size_t records = 0;
    // Keeping the record count uses the result of the parse and gives report its figure. It is the
    // count of the last iteration.
    for (auto _ : state) records = helmdeck::parse_questiedb_quest(text).size();
    report(state, text.size(), records, [&] { benchmark::DoNotOptimize(helmdeck::parse_questiedb_quest(text).size()); });
}
BENCHMARK(QuestieDbQuestFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void EverythingQuestsPair(benchmark::State& state) {
    const auto [available, turnin] = eq_files(10u * 1000 * 1000);
    const std::map<std::string, std::string> texts = {{"available", available}, {"turnin", turnin}};
    std::size_t records = 0;
    for (auto _ : state) records = helmdeck::parse_everythingquests(texts).size();
    report(state, available.size() + turnin.size(), records,
           [&] { benchmark::DoNotOptimize(helmdeck::parse_everythingquests(texts).size()); });
}
BENCHMARK(EverythingQuestsPair)->Unit(benchmark::kMillisecond)->UseRealTime();

void EverythingQuestsPairLua(benchmark::State& state) {
    const auto [available, turnin] = eq_files(10u * 1000 * 1000);
    // The process id in the name keeps two runs at the same time from sharing a folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("hk_bench_eq_" + std::to_string(::getpid()));
    helmdeck::write_file_atomic(folder / "available.lua", available);
    helmdeck::write_file_atomic(folder / "turnin.lua", turnin);
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = "/usr/bin/lua5.4";
    // The turn-in file fills the global EQ; the other declares its own.
    request.args = {"-e", "EQ = {} dofile('" + (folder / "available.lua").string() + "') dofile('" +
                              (folder / "turnin.lua").string() + "')"};
    request.timeout = std::chrono::seconds(60);
    // The time covers starting the interpreter as well as loading both files. It is taken as real
    // time, since the work happens in another process.
    for (auto _ : state)
        if (!runner.run(request).ok()) state.SkipWithError("lua5.4 did not load the files");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (available.size() + turnin.size())));
    std::filesystem::remove_all(folder);
}
BENCHMARK(EverythingQuestsPairLua)->Unit(benchmark::kMillisecond)->UseRealTime();

void GenericDeeplyNested(benchmark::State& state) {
    const std::string text = nested_generic(10u * 1000 * 1000);
    std::size_t records = 0;
    for (auto _ : state) records = helmdeck::parse_generic_records(text).size();
    report(state, text.size(), records, [&] { benchmark::DoNotOptimize(helmdeck::parse_generic_records(text).size()); });
}
BENCHMARK(GenericDeeplyNested)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
