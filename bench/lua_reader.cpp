// The Lua data reader's throughput on a large generated saved-variables
// file, side by side with the lua5.4 interpreter loading the same file as
// data (compiled as a text chunk and run in an empty environment). The
// interpreter runs as a separate process per iteration, so its figure
// includes process start (about a millisecond); ours includes reading the
// file for the same reason.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>
#include <unistd.h>

#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace {

// splitmix64, so the file is the same on every run.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

// A saved-variables file of several characters, each with a table of done
// quests, an event log of small records and some settings: the shapes the
// game client writes. About 0.56 million values, 12 MB.
// Appends each piece (texts and integers) in turn.
template <class... Parts>
void add(std::string& out, const Parts&... parts) {
    auto one = [&out](const auto& part) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(part)>>) out += std::to_string(part);
        else out += part;
    };
    (one(parts), ...);
}

std::string saved_variables() {
    Rng rng{20261221};
    std::string out = "-- DEMO DATA: generated saved variables for the benchmark\n";
    out += "WayloftCharDB = {\n[\"version\"] = 7,\n[\"chars\"] = {\n";
    for (int c = 0; c < 24; ++c) {
        add(out, "[\"Demo", c, "-Realm\"] = {\n[\"level\"] = ", 1 + rng.below(60), ",\n[\"race\"] = \"Human\",\n[\"done\"] = {\n");
        for (int q = 0; q < 2500; ++q) add(out, "[", 1000 + q * 3 + rng.below(3), "] = true,\n");
        out += "},\n[\"log\"] = {\n";
        for (int e = 0; e < 3500; ++e) {
            add(out, "{\n[\"t\"] = ", 1700000000 + e * 17, ",\n[\"quest\"] = ", 1000 + rng.below(9000),
                ",\n[\"x\"] = 0.", 1000 + rng.below(9000), ",\n[\"y\"] = 0.", 1000 + rng.below(9000),
                ",\n[\"msg\"] = \"turned in \\\"Demo ", e, "\\\" at the old mill\",\n}, -- [", e + 1, "]\n");
        }
        out += "},\n},\n";
    }
    out += "},\n}\nWayloftSettings = {\n[\"mode\"] = \"simple\",\n[\"scale\"] = 1.25,\n}\n";
    return out;
}

struct Fixture {
    fs::path dir;
    fs::path file;
    fs::path script;
    std::string text;

    Fixture() {
        dir = fs::temp_directory_path() / ("hk_bench_lua_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        file = dir / "WayloftChar.lua";
        script = dir / "load_as_data.lua";
        text = saved_variables();
        helmdeck::write_file_atomic(file, text);
        helmdeck::write_file_atomic(script,
                                    "local f = assert(io.open(arg[1], 'rb'))\n"
                                    "local text = f:read('a')\n"
                                    "f:close()\n"
                                    "local env = {}\n"
                                    "assert(load(text, '=saved', 't', env))()\n"
                                    "assert(env.WayloftCharDB)\n");
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ReaderParseInMemory(benchmark::State& state) {
    const auto& f = fixture();
    std::size_t values = 0;
    for (auto _ : state) {
        auto doc = helmdeck::lua::parse_document(f.text);
        values = doc.values;
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
    state.counters["values"] = static_cast<double>(values);
    state.counters["MB"] = static_cast<double>(f.text.size()) / 1e6;
}
BENCHMARK(BM_ReaderParseInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReaderLoadFile(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        const std::string text = helmdeck::read_file(f.file);
        auto doc = helmdeck::lua::parse_document(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_ReaderLoadFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lua54LoadFileAsData(benchmark::State& state) {
    const auto& f = fixture();
    const std::string command = "lua5.4 " + f.script.string() + " " + f.file.string();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("lua5.4 failed or is not installed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}
BENCHMARK(BM_Lua54LoadFileAsData)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
