// The official coverage index and the recommendation scan.
//
//   bench_official_coverage [--benchmark_filter=...]
//
// Generates a bundle of HELMDECK_BENCH_BUNDLE_MB megabytes (400 by default)
// with fixturegen into a temporary folder, then reports, side by side:
//   - SequentialRead/cat: `cat FILE > /dev/null`, the plain read speed;
//   - SequentialRead/fread: the same read in 1 MiB chunks in process;
//   - IndexBuild: building the index from the bundle, with the peak resident
//     memory of a child process that only builds the index (peak_rss_mb);
//   - RecommendationScan: one scan over 10,000 catalogue quests with the
//     index in memory and the catalogue facts read (as the window's scanner
//     has them after its first scan);
//   - RecommendationFirstScan: the same scan reading the catalogue facts;
//   - Reference/python: the straightforward streaming Python reader
//     (coverage_python_reader.hpp), as its own process;
//   - Reference/nlohmann_sax: nlohmann's SAX parser over the file, streamed,
//     collecting every integer "questId" of the routes;
//   - Reference/simdjson: simdjson's on-demand parser over the file loaded
//     whole, walking every route for its key, levels and quest ids (only
//     when simdjson was found at configure time).
// At the end one line per reference: the index's speed as a multiple of it.
// The folder is removed at the end.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <chrono>

#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

#if defined(HELMDECK_HAVE_SIMDJSON)
#include <simdjson.h>
#endif

#include "coverage_python_reader.hpp"
#include "helmdeck/coverage/official_coverage_build.hpp"
#include "helmdeck/coverage/quest_recommendation.hpp"

namespace {

// Set once by main before any benchmark runs and only read afterwards. Forked children inherit the
// value, and the reference script is written into this path's parent folder.
std::filesystem::path g_bundle;
// Each entry holds the seconds of a benchmark's fastest iteration. The key doubles as the text
// main prints, and "index" is the entry the others are divided by. A benchmark left out by the
// filter leaves no entry.
std::map<std::string, double> g_seconds;  // per iteration, by benchmark

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SequentialReadCat(benchmark::State& state) {
    // The single quotes keep the path one shell word. The reading happens in a child process,
    // which is why this benchmark is registered with real time: this process's own CPU clock would
    // barely move.
    const std::string command = "cat '" + g_bundle.string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
}

void SequentialReadFread(benchmark::State& state) {
    // One buffer of 1 << 20 = 1,048,576 bytes, allocated before the timed loop so that its cost
    // stays out of the figure.
    std::string buffer(1 << 20, '\0');
    std::uint64_t total = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(g_bundle.c_str(), "rb");
        // A short count is still added, and only a count of 0 ends the loop. A file of 2.5 MiB is
        // read as 1, 1 and 0.5 MiB, then 0.
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    // The total already spans every iteration, so it is not multiplied by the iteration count as
    // in the other benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
}

// Peak resident memory, in megabytes, of a child that builds the index once.
double child_build_peak_mb() {
    // A process's peak never goes down again, so measuring in this process would report whatever
    // earlier benchmarks had reached. The child gets its own accounting, and wait4 returns the
    // usage of that child alone.
    const pid_t pid = fork();
    if (pid == 0) {
        const auto index = helmdeck::build_coverage_index(g_bundle);
        // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
        // which would otherwise print pending output twice. The exit code carries whether the
        // index was built.
        _exit(index.ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // A child ended by a signal, or one whose index is not ok, gives -1 instead of a figure for a
    // build that did not finish.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void IndexBuild(benchmark::State& state) {
    std::int64_t sections = 0;
    // Larger than any real duration, so the first iteration always replaces it.
    double best = 1e30;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto index = helmdeck::build_coverage_index(g_bundle);
        sections = index.sections;
        benchmark::DoNotOptimize(index.coverage.data());
        // Read while the index is still alive, so the time of destroying it is outside this
        // figure, though the library's own timing of the iteration includes it.
        best = std::min(best, seconds_since(start));
    }
    g_seconds["index"] = best;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
    state.counters["sections"] = static_cast<double>(sections);
    // Runs after the timed loop, so this additional build in the child does not count towards the
    // measured time.
    state.counters["peak_rss_mb"] = child_build_peak_mb();
}

void ReferencePython(benchmark::State& state) {
    // Placed beside the bundle so that main's removal of the folder takes the script too. If it
    // cannot be written, python3 finds no file, exits with an error and the benchmark is reported
    // as failed.
    const auto script = g_bundle.parent_path() / "coverage_reader.py";
    if (std::FILE* f = std::fopen(script.c_str(), "wb")) {
        std::fputs(bench::COVERAGE_PYTHON_READER, f);
        std::fclose(f);
    }
    const std::string command = "python3 '" + script.string() + "' '" + g_bundle.string() + "' > /dev/null";
    double best = 1e30;
    for (auto _ : state) {
        // The time includes starting the shell and the interpreter, not only the reading.
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("python3 failed");
        best = std::min(best, seconds_since(start));
    }
    g_seconds["the Python reader"] = best;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
}

// Collects the integer "questId" members of the whole document.
struct QuestIdSax : nlohmann::json_sax<nlohmann::json> {
    // In document order, with repeated ids kept.
    std::vector<std::int64_t> qids;
    bool quest_key = false;
    std::int64_t objects = 0;

    bool null() override { return done(); }
    bool boolean(bool) override { return done(); }
    // The parser reports negative integers here and the others through number_unsigned, so both
    // methods have to collect.
    bool number_integer(number_integer_t v) override {
        if (quest_key) qids.push_back(v);
        return done();
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (quest_key) qids.push_back(static_cast<std::int64_t>(v));
        return done();
    }
    // A number written with a fraction or an exponent arrives here and is not collected: 7.0 is no
    // quest id.
    bool number_float(number_float_t, const string_t&) override { return done(); }
    bool string(string_t&) override { return done(); }
    bool binary(binary_t&) override { return done(); }
    bool start_object(std::size_t) override {
        ++objects;
        return done();
    }
    bool key(string_t& k) override {
        // Assigned for every key, not only set on a match, so each key decides afresh for its own
        // value.
        quest_key = k == "questId";
        return true;
    }
    // Nothing to clear here: the flag was already cleared by the object's start or by the last
    // value within it.
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return done(); }
    bool end_array() override { return true; }
    // Returning false stops the parse and makes sax_parse return false, which the benchmark
    // reports as an error.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Every value goes through here. The true it returns tells the parser to continue.
    bool done() {
        quest_key = false;
        return true;
    }
};

void ReferenceNlohmannSax(benchmark::State& state) {
    double best = 1e30;
    std::size_t qids = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::FILE* f = std::fopen(g_bundle.c_str(), "rb");
        // A new handler for each iteration, so the reported count is that of one pass and not a
        // running sum.
        QuestIdSax sax;
        // The null check comes first, so sax_parse is never given a file that failed to open.
        if (!f || !nlohmann::json::sax_parse(f, &sax)) state.SkipWithError("nlohmann SAX failed");
        if (f) std::fclose(f);
        qids = sax.qids.size();
        best = std::min(best, seconds_since(start));
    }
    g_seconds["nlohmann's SAX parser"] = best;
    state.counters["qids"] = static_cast<double>(qids);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
}

#if defined(HELMDECK_HAVE_SIMDJSON)
// Every integer "questId" at any depth of an on-demand value.
simdjson::error_code collect_qids(simdjson::ondemand::value value, std::vector<std::int64_t>& out) {
    simdjson::ondemand::json_type type;
    // SUCCESS is zero, so the condition holds only for a real error. The first error ends the
    // whole recursion, and ids found before it stay in the output.
    if (auto error = value.type().get(type)) return error;
    if (type == simdjson::ondemand::json_type::object) {
        simdjson::ondemand::object object;
        if (auto error = value.get_object().get(object)) return error;
        // The on-demand parser moves forward through the text, so each value is read once and in
        // order. The recursion finishes one field before the loop asks for the next.
        for (auto field : object) {
            std::string_view key;
            if (auto error = field.unescaped_key().get(key)) return error;
            simdjson::ondemand::value item;
            if (auto error = field.value().get(item)) return error;
            if (key == "questId") {
                std::int64_t qid = 0;
                // A "questId" that is not an integer is passed over without an error, and nothing
                // inside it is searched.
                if (item.get_int64().get(qid) == simdjson::SUCCESS) out.push_back(qid);
            } else if (auto error = collect_qids(item, out)) {
                return error;
            }
        }
    } else if (type == simdjson::ondemand::json_type::array) {
        simdjson::ondemand::array array;
        if (auto error = value.get_array().get(array)) return error;
        for (auto element : array) {
            simdjson::ondemand::value item;
            if (auto error = element.get(item)) return error;
            if (auto error = collect_qids(item, out)) return error;
        }
    }
    return simdjson::SUCCESS;
}

void ReferenceSimdjson(benchmark::State& state) {
    double best = 1e30;
    std::size_t routes = 0, qids = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The document and the array are views that read this text lazily, so the text and the
        // parser must live as long as the walk. Declaring them first also destroys them last.
        simdjson::padded_string text;
        simdjson::ondemand::parser parser;
        simdjson::ondemand::document doc;
        simdjson::ondemand::array list;
        // Each step needs the one before it, and the chain stops at the first failure, leaving the
        // list unused.
        bool ok = simdjson::padded_string::load(g_bundle.string()).get(text) == simdjson::SUCCESS &&
                  parser.iterate(text).get(doc) == simdjson::SUCCESS &&
                  doc["routes"].get_array().get(list) == simdjson::SUCCESS;
        // Filled so that the walk does work comparable to an index: ids grouped by profile and
        // then by level range.
        std::unordered_map<std::string, std::map<std::string, std::vector<std::int64_t>>> coverage;
        // Reset in each iteration, so the counters describe one pass over the file.
        routes = qids = 0;
        if (ok) {
            for (auto element : list) {
                simdjson::ondemand::object route;
                std::string profile;
                std::int64_t first = 0, last = 0;
                std::vector<std::int64_t> ids;
                // get returns an error code, so a true condition means that the element is not an
                // object.
                if (element.get_object().get(route)) {
                    ok = false;
                    break;
                }
                // One walk over the route: the profile's key, the level
                // range and every quest id.
                for (auto field : route) {
                    std::string_view name;
                    simdjson::ondemand::value item;
                    if (field.unescaped_key().get(name) || field.value().get(item)) {
                        ok = false;
                        break;
                    }
                    if (name == "profile" || name == "levelRange") {
                        simdjson::ondemand::object inner;
                        if (item.get_object().get(inner)) {
                            ok = false;
                            break;
                        }
                        // A break in here leaves only this inner loop. The failure travels
                        // outwards through ok, which is tested after each field and again after
                        // each route.
                        for (auto member : inner) {
                            std::string_view member_name;
                            simdjson::ondemand::value member_value;
                            if (member.unescaped_key().get(member_name) || member.value().get(member_value)) {
                                ok = false;
                                break;
                            }
                            // The three wanted members are read directly and any other is searched
                            // for quest ids. The names are compared before a getter is called, so
                            // a value is not consumed by a branch it does not belong to.
                            std::string_view text;
                            if (name == "profile" && member_name == "key" && !member_value.get_string().get(text))
                                profile = text;
                            else if (name == "levelRange" && member_name == "start")
                                ok = ok && !member_value.get_int64().get(first);
                            else if (name == "levelRange" && member_name == "end")
                                ok = ok && !member_value.get_int64().get(last);
                            else if (collect_qids(member_value, ids))
                                ok = false;
                        }
                    } else if (name == "questId") {
                        // collect_qids matches keys inside the value it is given, so a "questId"
                        // directly on the route has to be handled here.
                        std::int64_t qid = 0;
                        if (item.get_int64().get(qid) == simdjson::SUCCESS) ids.push_back(qid);
                    } else if (collect_qids(item, ids)) {
                        ok = false;
                    }
                    if (!ok) break;
                }
                if (!ok) break;
                ++routes;
                qids += ids.size();
                // Routes with the same profile and range share one entry: two routes with start 10
                // and end 15 both append to "10-15". A route without a range goes to "0-0".
                auto& band = coverage[profile][std::to_string(first) + "-" + std::to_string(last)];
                band.insert(band.end(), ids.begin(), ids.end());
            }
        }
        if (!ok) state.SkipWithError("simdjson failed");
        best = std::min(best, seconds_since(start));
    }
    g_seconds["simdjson"] = best;
    state.counters["sections"] = static_cast<double>(routes);
    state.counters["qids"] = static_cast<double>(qids);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(g_bundle)));
}
#endif

// A catalogue of 10,000 quests spread over levels, zones, factions and masks.
std::shared_ptr<const helmdeck::GameDataSnapshot> synthetic_game_data() {
    auto gd = std::make_shared<helmdeck::GameDataSnapshot>();
    const char* zones[] = {"Elwynn Forest", "Durotar", "Westfall", "The Barrens", "Stranglethorn Vale", ""};
    const char* factions[] = {"Alliance", "Horde", "Both"};
    for (helmdeck::QuestId qid = 1; qid <= 10000; ++qid) {
        helmdeck::CatalogRecord r;
        r.id = qid;
        r.name = "Quest " + std::to_string(qid);
        // Levels run from 1 to 60. Quest 59 gets level 60 and minimum level 1 + 59 * 9 / 10 = 54,
        // while quest 60 starts again at 1 and 1.
        r.questLevel = 1 + qid % 60;
        r.minLevel = 1 + (qid % 60) * 9 / 10;
        // Every sixth quest, such as 5 and 11, picks the empty name and keeps its zone unset.
        if (*zones[qid % 6]) r.zone = zones[qid % 6];
        r.faction = factions[qid % 3];
        r.classMask = qid % 17 == 0 ? 16 : 0;
        // The smallest quest with a prerequisite is 5, so the id before it is always in the
        // catalogue. Quest 35 also has prereqs_known false, which covers a listed prerequisite
        // that is not marked as known.
        if (qid % 5 == 0) r.prereqs = {qid - 1};
        r.prereqs_known = qid % 7 != 0;
        gd->catalog.emplace(qid, std::move(r));
        // Three quests in four get endpoints, 7,500 in all. Those divisible by 4 have none, and
        // the pins in RecommendationScan fall on such quests.
        if (qid % 4 != 0) {
            helmdeck::CanonicalEndpoint a, b;
            a.mapID = b.mapID = 1429;
            a.x = 0.5, a.y = 0.5, b.x = 0.25, b.y = 0.75;
            gd->endpoints[qid] = helmdeck::EndpointPair{a, b};
        }
        if (qid % 50 == 0) gd->solo[qid] = "ELITE";
    }
    return gd;
}

helmdeck::PersonalProfile scan_profile() {
    helmdeck::PersonalProfile who;
    who.race = "HUMAN";
    who.klass = "PRIEST";
    who.level_start = 10;
    who.level_end = 30;
    who.preferred_zones = {"elwynn"};
    return who;
}

void RecommendationScan(benchmark::State& state) {
    const auto gd = synthetic_game_data();
    helmdeck::CoverageIndex cov;
    cov.ok = true;
    // The key is the race and class of scan_profile joined by a colon.
    helmdeck::CoverageProfile profile{"HUMAN:PRIEST", {}};
    for (int band = 0; band < 13; ++band) {
        // Thirteen bands, "1-5" to "61-65", each with 400 ids and a gap of 300 before the next.
        // The last one holds 8401 to 8800, still within the catalogue.
        helmdeck::CoverageBand b{std::to_string(band * 5 + 1) + "-" + std::to_string(band * 5 + 5), {}};
        for (std::int64_t q = band * 700 + 1; q <= band * 700 + 400; ++q) b.qids.push_back(q);
        profile.bands.push_back(std::move(b));
    }
    cov.coverage.push_back(std::move(profile));
    helmdeck::LinkedProgress progress;
    // Completed are 1, 4, 7 up to 1498, 500 quests. The 100 active ones start at 1501, so no quest
    // is both.
    for (std::int64_t q = 1; q <= 1500; q += 3) progress.completed.insert(q);
    for (std::int64_t q = 1501; q <= 1600; ++q) progress.active.insert(q);
    helmdeck::ApprovedPins pins;
    // 250 pins, at 4, 44, 84 up to 9964. All are divisible by 4, so each belongs to a quest
    // without endpoints in the catalogue.
    for (std::int64_t q = 4; q <= 10000; q += 40) {
        helmdeck::CanonicalEndpoint pin;
        pin.mapID = 1;
        pin.x = 0.1, pin.y = 0.2;
        pins[q] = helmdeck::EndpointPair{pin, std::nullopt};
    }
    const helmdeck::PersonalProfile who = scan_profile();
    // Holds the addresses of the three locals, so they must outlive every scan below.
    const helmdeck::ScanInputs inputs{{11, 12, 13, 14}, &cov, &progress, &pins};
    helmdeck::RecommendationScanner scanner;
    scanner.scan(who, gd, inputs);  // reads the catalogue facts once
    for (auto _ : state) {
        auto rows = scanner.scan(who, gd, inputs);
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["quests"] = 10000;
}

void RecommendationFirstScan(benchmark::State& state) {
    const auto gd = synthetic_game_data();
    const helmdeck::PersonalProfile who = scan_profile();
    for (auto _ : state) {
        // The free function works without a scanner kept between iterations. Its inputs are empty:
        // no coverage, progress or pins.
        auto rows = helmdeck::scan(who, *gd, helmdeck::ScanInputs{});
        benchmark::DoNotOptimize(rows.data());
    }
}

}  // namespace

BENCHMARK(SequentialReadCat)->Name("SequentialRead/cat")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(SequentialReadFread)->Name("SequentialRead/fread")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RecommendationScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RecommendationFirstScan)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferencePython)->Name("Reference/python")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ReferenceNlohmannSax)->Name("Reference/nlohmann_sax")->Unit(benchmark::kMillisecond)->Iterations(2);
#if defined(HELMDECK_HAVE_SIMDJSON)
BENCHMARK(ReferenceSimdjson)->Name("Reference/simdjson")->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* mb = std::getenv("HELMDECK_BENCH_BUNDLE_MB");
    const std::string size = mb && *mb ? mb : "400";
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/hk-bench-coverage-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    g_bundle = std::filesystem::path(folder) / "v3_route_sections.json";
    const std::string generate = std::string(HELMDECK_BIN_DIR) + "/fixturegen bundle '" + g_bundle.string() +
                                 "' --size-mb " + size + " --format pretty > /dev/null";
    // On failure the benchmarks are skipped, but the shutdown and the removal of the folder below
    // still run.
    int rc = std::system(generate.c_str());
    if (rc == 0) {
        std::fprintf(stderr, "bundle: %s (%.1f MB)\n", g_bundle.c_str(),
                     static_cast<double>(std::filesystem::file_size(g_bundle)) / 1048576.0);
        benchmark::RunSpecifiedBenchmarks();
        // Without an "index" entry there is nothing to compare with and no line is printed. A
        // reference of 30 s against an index of 2 s prints 15.00x.
        if (const auto index = g_seconds.find("index"); index != g_seconds.end())
            for (const auto& [name, seconds] : g_seconds)
                if (name != "index")
                    std::printf("the index builds at %.2fx the speed of %s\n", seconds / index->second, name.c_str());
    } else {
        std::fprintf(stderr, "fixturegen failed\n");
    }
    benchmark::Shutdown();
    // With an error code the removal does not throw, and a failed removal does not change the exit
    // status.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return rc == 0 ? 0 : 1;
}
