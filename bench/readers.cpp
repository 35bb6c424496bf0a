// The two large-file readers side by side with their peers, in one run:
//   - the Lua data reader (`hk-probe lua parse FILE --stats`) against the
//     lua5.4 interpreter loading the same file (`lua5.4 -e "dofile(FILE)"`),
//     on a generated saved-variables file of HELMDECK_BENCH_LUA_MB megabytes
//     (30 by default);
//   - the official coverage index (`hk-probe coverage build`, its cache
//     removed before every run) against a plain read (`cat FILE`), on a
//     generated pretty-printed bundle of HELMDECK_BENCH_BUNDLE_MB megabytes
//     (200 by default).
// The Lua files come in three shapes of the same size: quest records (a mix
// of short records, texts with escapes and numbers), short strings with deep
// nesting (settings trees and item links), and number lists (recorded paths
// and counters). The index is also set against a straightforward streaming
// Python reader (coverage_python_reader.hpp, one run). HELMDECK_BENCH_BIN
// names another folder of programs to time (an older build, say).
// Each command runs as its own process HELMDECK_BENCH_RUNS times (3 by
// default); the table shows the best wall time, the rate in MB/s (10^6
// bytes) and the largest peak resident memory. Then the readers alone, in
// this process, on the text already in memory (the Lua reader) or the file
// in the page cache (the index). The files are removed at the end.
//
//   bench_readers

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "coverage_python_reader.hpp"
#include "helmdeck/coverage/official_coverage_build.hpp"
#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double env_number(const char* name, double fallback) {
    const char* value = std::getenv(name);
    if (!value || !*value) return fallback;
    char* end = nullptr;
    const double v = std::strtod(value, &end);
    return end && *end == '\0' && v > 0 ? v : fallback;
}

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

constexpr const char* QUEST_NAMES[] = {
    "The \\\"Old\\\" Mill", "Zo\\195\\171's Request", "Back to \\\\Goldshire\\\\", "A Letter\\nHome",
    "Bounty on Murlocs", "Ȧnya's Lost Satchel", "Tab\\tSeparated", "Red Linen Goods",
};
constexpr const char* STATES[] = {"done", "active", "failed", "abandoned"};

// Writes a saved-variables file of about `target` bytes in the shapes the game
// client writes: per character a map of quest records (state, times,
// position, a quoted name with escapes, objective counts), a set of done
// quests and an event log of positional records with "-- [n]" comments.
// Returns the number of bytes written; streams, so the bench stays small.
std::uint64_t write_saved_variables(const fs::path& path, std::uint64_t target) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    Rng rng{20261226};
    std::string out;
    std::uint64_t written = 0;
    auto flush = [&] {
        std::fwrite(out.data(), 1, out.size(), f);
        written += out.size();
        out.clear();
    };
    auto num = [&](long long v) { out += std::to_string(v); };
    out += "-- DEMO DATA: generated saved variables for the benchmark\n";
    out += "WayloftCharDB = {\n\t[\"version\"] = 7,\n\t[\"chars\"] = {\n";
    for (int c = 0; written + out.size() < target; ++c) {
        out += "\t\t[\"Demo";
        num(c);
        out += "-Realm\"] = {\n\t\t\t[\"level\"] = ";
        num(1 + rng.below(60));
        out += ",\n\t\t\t[\"race\"] = \"HUMAN\",\n\t\t\t[\"gold\"] = ";
        num(rng.below(1000000));
        out += ",\n\t\t\t[\"quests\"] = {\n";
        for (int q = 0; q < 1500; ++q) {
            out += "\t\t\t\t[";
            num(1000 + q * 5 + rng.below(5));
            out += "] = {\n\t\t\t\t\t[\"state\"] = \"";
            out += STATES[rng.below(4)];
            out += "\",\n\t\t\t\t\t[\"t\"] = ";
            num(1700000000 + rng.below(50000000));
            out += ",\n\t\t\t\t\t[\"x\"] = 0.";
            num(1000 + rng.below(9000));
            out += ",\n\t\t\t\t\t[\"y\"] = ";
            out += std::to_string(rng.below(10000) / 10000.0).substr(0, 6);
            out += ",\n\t\t\t\t\t[\"name\"] = \"";
            out += QUEST_NAMES[rng.below(static_cast<int>(std::size(QUEST_NAMES)))];
            out += "\",\n\t\t\t\t\t[\"objectives\"] = {\n";
            for (int o = rng.below(4); o >= 0; --o) {
                out += "\t\t\t\t\t\t";
                num(rng.below(12));
                out += ", -- [";
                num(o + 1);
                out += "]\n";
            }
            out += "\t\t\t\t\t},\n\t\t\t\t\t[\"shared\"] = ";
            out += rng.below(2) ? "true" : "false";
            out += ",\n\t\t\t\t},\n";
        }
        out += "\t\t\t},\n\t\t\t[\"done\"] = {\n";
        for (int q = 0; q < 2000; ++q) {
            out += "\t\t\t\t[";
            num(1000 + q * 4 + rng.below(4));
            out += "] = true,\n";
        }
        out += "\t\t\t},\n\t\t\t[\"log\"] = {\n";
        for (int e = 0; e < 1500; ++e) {
            out += "\t\t\t\t{\n\t\t\t\t\t";
            num(1700000000 + e * 17);
            out += ", -- [1]\n\t\t\t\t\t\"turned in \\\"Demo ";
            num(e);
            out += "\\\" at the mill\", -- [2]\n\t\t\t\t\t-";
            num(rng.below(500));
            out += ".";
            num(10 + rng.below(90));
            out += ", -- [3]\n\t\t\t\t}, -- [";
            num(e + 1);
            out += "]\n";
        }
        out += "\t\t\t},\n\t\t},\n";
        flush();
    }
    out += "\t},\n}\nWayloftSettings = {\n\t[\"mode\"] = \"simple\",\n\t[\"scale\"] = 1.25,\n}\n";
    flush();
    std::fclose(f);
    return written;
}

// Short strings and deep nesting: per character an addon's settings tree
// (frames within frames, eight to twelve levels deep, each level a few
// short-string and boolean members) and a bag of item links as short
// strings keyed by short names, as addons that keep layouts and caches
// write them.
std::uint64_t write_deep_strings(const fs::path& path, std::uint64_t target) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    Rng rng{20261227};
    static constexpr const char* WORDS[] = {"TOP", "LEFT", "on", "off", "x", "Bar1", "Frame", "auto", "", "a\\b"};
    std::string out;
    std::uint64_t written = 0;
    auto word = [&] { out += WORDS[rng.below(static_cast<int>(std::size(WORDS)))]; };
    auto tabs = [&](int n) { out.append(static_cast<std::size_t>(n), '\t'); };
    std::function<void(int, int)> frame = [&](int depth, int max) {
        tabs(depth);
        out += "[\"anchor\"] = \"";
        word();
        out += "\",\n";
        tabs(depth);
        out += "[\"shown\"] = ";
        out += rng.below(2) ? "true" : "false";
        out += ",\n";
        tabs(depth);
        out += "[\"style\"] = \"";
        word();
        out += "\",\n";
        if (depth >= max) return;
        for (int child = rng.below(2) + 1; child > 0; --child) {
            tabs(depth);
            out += "[\"";
            word();
            out += std::to_string(child);
            out += "\"] = {\n";
            frame(depth + 1, max);
            tabs(depth);
            out += "},\n";
        }
    };
    out += "-- DEMO DATA: generated saved variables for the benchmark\nWayloftLayoutDB = {\n";
    for (int c = 0; written + out.size() < target; ++c) {
        out += "\t[\"Demo" + std::to_string(c) + "-Realm\"] = {\n\t\t[\"layout\"] = {\n";
        for (int root = 0; root < 4; ++root) {
            out += "\t\t\t{\n";
            frame(4, 8 + rng.below(5));
            out += "\t\t\t},\n";
        }
        out += "\t\t},\n\t\t[\"items\"] = {\n";
        for (int i = 0; i < 400; ++i) {
            out += "\t\t\t[\"i" + std::to_string(rng.below(100000)) + "\"] = \"|cff" +
                   std::to_string(100000 + rng.below(900000)) + "|h[";
            word();
            out += "]|h\",\n";
        }
        out += "\t\t},\n\t},\n";
        std::fwrite(out.data(), 1, out.size(), f);
        written += out.size();
        out.clear();
    }
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), f);
    written += out.size();
    std::fclose(f);
    return written;
}

// Numbers: per character a recorded path as a positional list of small
// records of reals (in full precision, as the client writes them) and
// integers on one line each, and a list of plain integers, as route and
// statistics addons write them. Its values are dense, so the file is made
// half the size of the others to stay well inside the reader's limit of
// two million values.
std::uint64_t write_number_lists(const fs::path& path, std::uint64_t target) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    Rng rng{20261228};
    std::string out = "-- DEMO DATA: generated saved variables for the benchmark\nWayloftPathDB = {\n";
    std::uint64_t written = 0;
    for (int c = 0; written + out.size() < target; ++c) {
        out += "\t[\"Demo" + std::to_string(c) + "-Realm\"] = {\n\t\t[\"path\"] = {\n";
        for (int p = 0; p < 4000; ++p) {
            char reals[64];
            std::snprintf(reals, sizeof reals, "%.17g, %.17g", static_cast<double>(rng.below(1000000)) / 999983.0,
                          static_cast<double>(rng.below(1000000)) / 999979.0);
            out += "\t\t\t{" + std::to_string(1400 + rng.below(60)) + ", " + reals + ", " +
                   std::to_string(rng.below(100000)) + "}, -- [" + std::to_string(p + 1) + "]\n";
        }
        out += "\t\t},\n\t\t[\"xp\"] = {";
        for (int x = 0; x < 1000; ++x) out += std::to_string(rng.below(2000000)) + ",";
        out += "},\n\t},\n";
        std::fwrite(out.data(), 1, out.size(), f);
        written += out.size();
        out.clear();
    }
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), f);
    written += out.size();
    std::fclose(f);
    return written;
}

struct RunFigures {
    bool ok = true;
    double best_seconds = 0;
    double peak_mb = 0;
    std::string first_line;  // of the last run's standard output
};

// Runs `argv` as a child process `runs` times (standard output to a file,
// standard error shown), `before` before each run; the best wall time and
// the largest peak resident memory.
RunFigures run_child(const std::vector<std::string>& argv, int runs, const fs::path& out_file,
                     const std::function<void()>& before = {}) {
    RunFigures figures;
    figures.best_seconds = 1e30;
    for (int r = 0; r < runs; ++r) {
        if (before) before();
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) ::dup2(fd, 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            figures.ok = false;
            return figures;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.best_seconds = std::min(figures.best_seconds, seconds);
        figures.peak_mb = std::max(figures.peak_mb, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    const std::string text = helmdeck::try_read_file(out_file).value_or("");
    figures.first_line = text.substr(0, text.find('\n'));
    return figures;
}

void print_row(const std::string& name, double bytes, const RunFigures& f) {
    if (!f.ok) {
        std::printf("%-44s  failed\n", name.c_str());
        return;
    }
    const double mb = bytes / 1e6;
    std::printf("%-44s %8.1f MB %9.3f s %9.1f MB/s %9.1f MB peak (%.2fx the file)  %s\n", name.c_str(), mb,
                f.best_seconds, mb / f.best_seconds, f.peak_mb, f.peak_mb / (bytes / 1048576.0),
                f.first_line.c_str());
}

template <class F>
double best_of(int runs, F&& body) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main() {
    const int runs = static_cast<int>(env_number("HELMDECK_BENCH_RUNS", 3));
    const double lua_mb = env_number("HELMDECK_BENCH_LUA_MB", 30);
    const double bundle_mb = env_number("HELMDECK_BENCH_BUNDLE_MB", 200);
    const char* other_bin = std::getenv("HELMDECK_BENCH_BIN");
    const std::string bin = other_bin && *other_bin ? other_bin : HELMDECK_BIN_DIR;

    std::string pattern = (fs::temp_directory_path() / "hk-bench-readers-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    const fs::path lua_file = dir / "WayloftChar.lua";
    const fs::path bundle = dir / "v3_route_sections.json";
    const fs::path workspace = dir / "workspace";
    const fs::path out_file = dir / "stdout.txt";
    int rc = 0;

    const auto lua_target = static_cast<std::uint64_t>(lua_mb * 1e6);
    const auto lua_bytes = static_cast<double>(write_saved_variables(lua_file, lua_target));
    struct Shape {
        const char* name;
        fs::path file;
        double bytes;
    };
    const std::vector<Shape> shapes = {
        {"quest records", lua_file, lua_bytes},
        {"short strings, deep nesting", dir / "WayloftLayout.lua",
         static_cast<double>(write_deep_strings(dir / "WayloftLayout.lua", lua_target))},
        {"number lists", dir / "WayloftPath.lua",
         static_cast<double>(write_number_lists(dir / "WayloftPath.lua", lua_target / 2))},
    };
    const std::string generate = bin + "/fixturegen bundle '" + bundle.string() + "' --size-mb " +
                                 std::to_string(bundle_mb) + " --format pretty > /dev/null";
    const bool shapes_written = std::all_of(shapes.begin(), shapes.end(), [](const Shape& shape) { return shape.bytes > 0; });
    if (!shapes_written || std::system(generate.c_str()) != 0) {
        std::fprintf(stderr, "generating the input files failed\n");
        fs::remove_all(dir);
        return 1;
    }
    const auto bundle_bytes = static_cast<double>(fs::file_size(bundle));
    std::printf("best of %d runs; MB = 10^6 bytes; peak = peak resident memory of the process\n", runs);

    bool lua_ok = true;
    for (const Shape& shape : shapes) {
        std::printf("Lua file: %s\n", shape.name);
        const RunFigures ours_lua =
            run_child({bin + "/hk-probe", "lua", "parse", shape.file.string(), "--stats"}, runs, out_file);
        print_row("hk-probe lua parse --stats", shape.bytes, ours_lua);
        const RunFigures interpreter =
            run_child({"lua5.4", "-e", "dofile('" + shape.file.string() + "')"}, runs, out_file);
        print_row("lua5.4 -e dofile(FILE)", shape.bytes, interpreter);
        if (ours_lua.ok && interpreter.ok)
            std::printf("  the reader runs at %.1fx the interpreter\n", interpreter.best_seconds / ours_lua.best_seconds);
        lua_ok = lua_ok && ours_lua.ok && interpreter.ok;
    }

    const fs::path cache = workspace / "state" / "official_coverage_cache.json";
    const RunFigures ours_cov = run_child(
        {bin + "/hk-probe", "coverage", "build", "--workspace", workspace.string(), "--bundle", bundle.string()},
        runs, out_file, [&] {
            std::error_code ec;
            fs::remove(cache, ec);
        });
    print_row("hk-probe coverage build", bundle_bytes, ours_cov);
    const RunFigures cat = run_child({"cat", bundle.string()}, runs, "/dev/null");
    print_row("cat FILE > /dev/null", bundle_bytes, cat);
    if (ours_cov.ok && cat.ok)
        std::printf("  the index builds at %.2fx the plain read\n", cat.best_seconds / ours_cov.best_seconds);
    const fs::path python_script = dir / "coverage_reader.py";
    helmdeck::write_file_atomic(python_script, bench::COVERAGE_PYTHON_READER);
    const RunFigures python = run_child({"python3", python_script.string(), bundle.string()}, 1, out_file);
    print_row("python3 streaming reader (one run)", bundle_bytes, python);
    if (ours_cov.ok && python.ok)
        std::printf("  the index builds at %.1fx the Python reader\n", python.best_seconds / ours_cov.best_seconds);
    if (!lua_ok || !ours_cov.ok || !cat.ok || !python.ok) rc = 1;

    // The readers alone, in this process.
    for (const Shape& shape : shapes) {
        const std::string text = helmdeck::read_file(shape.file);
        std::size_t values = 0;
        const double seconds = best_of(runs, [&] { values = helmdeck::lua::parse_document(text).values; });
        const std::string name = std::string("in process: lua::parse_document, ") + shape.name;
        std::printf("%-44s %8.1f MB %9.3f s %9.1f MB/s  (%zu values)\n", name.c_str(), shape.bytes / 1e6, seconds,
                    shape.bytes / 1e6 / seconds, values);
    }
    {
        std::int64_t sections = 0;
        const double seconds = best_of(runs, [&] { sections = helmdeck::build_coverage_index(bundle).sections; });
        std::printf("%-44s %8.1f MB %9.3f s %9.1f MB/s  (%lld sections)\n", "in process: build_coverage_index",
                    bundle_bytes / 1e6, seconds, bundle_bytes / 1e6 / seconds, static_cast<long long>(sections));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
