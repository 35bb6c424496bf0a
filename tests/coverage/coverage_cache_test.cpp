// Serving the index: the cache file, the kept first result, the queries.

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "coverage_test_support.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"

using namespace helmdeck;
using coverage_test::read_text;
using coverage_test::write_text;

namespace {

// Both routes belong to one profile, so they become two level bands under HUMAN:MAGE. Quest 20
// stands before 10 to show that ids come out sorted, quest 10 is in both bands, and the note puts
// a UTF-8 character in a field that does not reach the cache.
const std::string BUNDLE =
    "{\"routes\": [\n"
    "  {\"profile\": {\"key\": \"HUMAN:MAGE\"}, \"levelRange\": {\"start\": 7, \"end\": 12},\n"
    "   \"steps\": [{\"questId\": 20}, {\"questId\": 10}], \"note\": \"Zo\xC3\xAB\"},\n"
    "  {\"profile\": {\"key\": \"HUMAN:MAGE\"}, \"levelRange\": {\"start\": 1, \"end\": 7},\n"
    "   \"steps\": [{\"questId\": 5}, {\"questId\": 10}]}\n"
    "]}\n";

struct Fixture {
    // Must stay the first member, because the paths below are built from it during construction.
    ScratchDir dir;
    std::filesystem::path bundle = dir / "repo" / "reports" / "v3_route_sections.json";
    std::filesystem::path cache_file = coverage_cache_path(dir / "ws");
    Fixture() { write_text(bundle, BUNDLE); }
};

// Replaces quest 20 by 999 in the cache file, keeping everything else.
void tamper(const std::filesystem::path& cache_file) {
    std::string text = read_text(cache_file);
    // A file still holding the mark is left alone, so the helper may run twice without a rebuild
    // in between.
    if (text.find("999]") != std::string::npos) return;
    const auto at = text.find("20]");
    // A failure here returns from the helper only; the calling test goes on.
    ASSERT_NE(at, std::string::npos);
    // The bracket stays, so [10,20] becomes [10,999] and the file is still valid JSON.
    text.replace(at, 2, "999");
    write_text(cache_file, text);
}

}  // namespace

TEST(CoverageCache, WrittenInItsFormAndUsedWhileTheBundleIsUnchanged) {
    Fixture f;
    {
        // The scope ends this object, so the next one has no result in memory and must go to the
        // file.
        CoverageIndexCache cache(f.bundle, f.cache_file);
        ASSERT_TRUE(cache.coverage().ok);
    }
    const std::string text = read_text(f.cache_file);
    const FileStamp stamp = file_stamp(f.bundle);
    // "sections" counts the two routes, not the one profile. Bands keep the order of the bundle,
    // 7-12 before 1-7, while the ids in each ascend, so 20, 10 is stored as [10,20].
    EXPECT_EQ(text, "{\"cacheVersion\":2,\"source\":\"" + f.bundle.string() + "\",\"size\":" +
                        std::to_string(stamp.size) + ",\"mtime\":" + std::to_string(stamp.mtime_ns) +
                        ",\"sections\":2,\"coverage\":{\"HUMAN:MAGE\":{\"7-12\":[10,20],\"1-7\":[5,10]}}}");
    EXPECT_FALSE(std::filesystem::exists(f.cache_file.parent_path() / "official_coverage_cache.tmp"));

    // A new run reads the cache (the tampered id shows) while path, size and
    // time match.
    tamper(f.cache_file);
    {
        CoverageIndexCache cache(f.bundle, f.cache_file);
        // Levels 8 to 9 meet only the band 7-12, so the answer is exactly the tampered list.
        EXPECT_EQ(used_qids(cache.coverage(), "HUMAN:MAGE", 8, 9), (std::set<std::int64_t>{10, 999}));
    }
    // A changed modification time, or a changed size, rebuilds and rewrites.
    const auto touch = [&] {
        std::filesystem::last_write_time(f.bundle, std::filesystem::last_write_time(f.bundle) +
                                                       std::chrono::seconds(5));
    };
    const auto grow = [&] { write_text(f.bundle, BUNDLE + " "); };
    for (const auto& change : {std::function<void()>(touch), std::function<void()>(grow)}) {
        // The first pass finds the mark from above still in place; its rebuild restores 20, so the
        // second pass has to mark the file again.
        tamper(f.cache_file);
        change();
        CoverageIndexCache cache(f.bundle, f.cache_file);
        EXPECT_EQ(used_qids(cache.coverage(), "HUMAN:MAGE", 8, 9), (std::set<std::int64_t>{10, 20}));
        EXPECT_EQ(read_text(f.cache_file).find("999"), std::string::npos);
    }
}

TEST(CoverageCache, ProgramPathsNameTheRepositoryBundleAndTheStateFolder) {
    Paths paths;
    paths.repo_root = "/r";
    paths.workspace = "/w";
    paths.state_dir = "/w/state";
    const CoverageIndexCache cache(paths);
    EXPECT_EQ(cache.bundle_path(), std::filesystem::path("/r/reports/v3_route_sections.json"));
    EXPECT_EQ(cache.cache_path(), std::filesystem::path("/w/state/official_coverage_cache.json"));
}

TEST(CoverageCache, UnusableCacheFilesAreIgnored) {
    // Each edit turns a valid cache text into one that must be refused. The version edit hits
    // cacheVersion because its ":2," comes before the one of sections; the source edit leaves
    // valid JSON that names another bundle.
    const std::vector<std::pair<std::string, std::function<std::string(std::string)>>> cases = {
        {"broken JSON", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"other version", [](std::string t) { return t.replace(t.find(":2,"), 3, ":1,"); }},
        {"other source", [](std::string t) { return t.replace(t.find("v3_route"), 2, "v4"); }},
        {"coverage not an object", [](std::string t) { return t.substr(0, t.find("\"coverage\"")) + "\"coverage\":[]}"; }},
        {"not an object", [](std::string) { return std::string("[]"); }},
    };
    for (const auto& [name, edit] : cases) {
        Fixture f;
        { CoverageIndexCache(f.bundle, f.cache_file).coverage(); }
        // Marking the file before damaging it makes the outcome visible: 999 would mean the cache
        // was used, 20 means a rebuild from the bundle.
        tamper(f.cache_file);
        write_text(f.cache_file, edit(read_text(f.cache_file)));
        CoverageIndexCache cache(f.bundle, f.cache_file);
        const auto& index = cache.coverage();
        EXPECT_TRUE(index.ok) << name;
        EXPECT_EQ(used_qids(index, "HUMAN:MAGE", 8, 9), (std::set<std::int64_t>{10, 20})) << name;
    }
}

TEST(CoverageCache, FirstResultIsKeptEvenWhenTheBundleAppearsLater) {
    ScratchDir dir;
    const auto bundle = dir / "reports" / "v3_route_sections.json";
    CoverageIndexCache cache(bundle, dir / "state" / "official_coverage_cache.json");
    const CoverageIndex& first = cache.coverage();
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.reason.value_or(""), "official bundle missing: " + bundle.string());
    write_text(bundle, BUNDLE);
    // The same object must come back, not an equal one: a failed load is final for this cache
    // object.
    EXPECT_EQ(&cache.coverage(), &first);
    EXPECT_FALSE(cache.coverage().ok);
    // Both bands lie within 1 to 60, so a reload would show up here as a non-empty answer.
    EXPECT_TRUE(used_qids(cache.coverage(), "HUMAN:MAGE", 1, 60).empty());
    EXPECT_FALSE(band_label_for(10, cache.coverage(), "HUMAN:MAGE", 1, 60));
}

TEST(CoverageCache, UnwritableCacheKeepsTheBuiltIndexAndLogs) {
    Fixture f;
    // No folder can be created below a regular file, so the cache write is bound to fail.
    write_text(f.dir / "blocker", "a file where the state folder should be");
    std::vector<std::string> lines;
    CoverageIndexCache::Options options;
    options.log = [&](const std::string& line) { lines.push_back(line); };
    CoverageIndexCache cache(f.bundle, f.dir / "blocker" / "state" / "official_coverage_cache.json", options);
    EXPECT_TRUE(cache.coverage().ok);
    // Band ends are inclusive and level 7 touches both bands, so {5,10} and {10,20} merge into
    // {5,10,20}.
    EXPECT_EQ(used_qids(cache.coverage(), "HUMAN:MAGE", 1, 7), (std::set<std::int64_t>{5, 10, 20}));
    EXPECT_TRUE(cache.cache_write_error());
    // coverage() has run twice by now, yet the failed write is logged once. ASSERT, because the
    // next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("official coverage cache not written: ", 0), 0u);
}

TEST(CoverageCache, ConcurrentFirstCallsShareOneResult) {
    Fixture f;
    CoverageIndexCache cache(f.bundle, f.cache_file);
    std::vector<const CoverageIndex*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own slot of a vector sized in advance, so no lock is needed; i is
        // captured by value because the loop goes on changing it.
        threads.emplace_back([&, i] { seen[i] = &cache.coverage(); });
    }
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(seen[0]->ok);
}

TEST(CoverageQueries, OverlappingBandsInIndexOrder) {
    CoverageIndex index;
    index.ok = true;
    // The bands are out of level order and meet at 7 and 12. The labels "bad" and "3-x" are no
    // level ranges, so quests 8 and 9 must not show up.
    index.coverage = {{"HUMAN:MAGE",
                       {{"7-12", {3, 4}}, {"1-7", {1, 3}}, {"12-17", {7}}, {"bad", {8}}, {"3-x", {9}}}},
                      {"ORC:MAGE", {{"1-7", {50}}}}};
    const struct {
        std::string key;
        std::int64_t lo, hi;
        std::set<std::int64_t> used;
    } cases[] = {
        {"HUMAN:MAGE", 7, 7, {1, 3, 4}},
        {"HUMAN:MAGE", 1, 11, {1, 3, 4}},
        {"HUMAN:MAGE", 13, 60, {7}},
        {"HUMAN:MAGE", 61, 70, {}},
        {"ORC:MAGE", 1, 60, {50}},
        {"TROLL:MAGE", 1, 60, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(used_qids(index, c.key, c.lo, c.hi), c.used) << c.key << " " << c.lo << "-" << c.hi;
    }
    // Quest 3 is in both 7-12 and 1-7; the band listed first wins, not the lower one.
    EXPECT_EQ(band_label_for(3, index, "HUMAN:MAGE", 1, 60).value_or(""), "7-12");
    EXPECT_EQ(band_label_for(3, index, "HUMAN:MAGE", 1, 6).value_or(""), "1-7");
    EXPECT_FALSE(band_label_for(7, index, "HUMAN:MAGE", 1, 11));
    EXPECT_FALSE(band_label_for(8, index, "HUMAN:MAGE", 1, 60));
    // The bands stay filled in; the flag alone makes both queries come back empty.
    index.ok = false;
    EXPECT_TRUE(used_qids(index, "HUMAN:MAGE", 1, 60).empty());
    EXPECT_FALSE(band_label_for(3, index, "HUMAN:MAGE", 1, 60));
}

TEST(CoverageProbe, BuildPrintsCountsAndWritesTheCache) {
    ScratchDir dir;
    const auto repo = dir / "repo";
    const auto bundle = default_bundle_path(repo);
    ASSERT_EQ(coverage_test::run(coverage_test::fixturegen() + " bundle " + bundle.string() +
                                 " --routes 30 --format line"),
              0);
    const std::string probe = coverage_test::probe() + " coverage build --workspace " +
                              (dir / "ws").string() + " --repo " + repo.string();
    std::string out;
    ASSERT_EQ(coverage_test::run(probe, &out), 0);
    const auto printed = nlohmann::json::parse(out);
    const auto index = parse_coverage_cache(read_text(coverage_cache_path(dir / "ws")));
    ASSERT_TRUE(index);
    EXPECT_EQ(printed["ok"], true);
    EXPECT_EQ(printed["sections"], 30);
    // The bundle is generated, so the counts are compared with the cache file of the same run
    // instead of fixed numbers.
    EXPECT_EQ(printed["profiles"], index->coverage.size());
    EXPECT_EQ(printed["quests"], index->distinct_quests());
    EXPECT_GT(index->distinct_quests(), 30u);

    // An index that cannot be built is printed with its reason and exits 1.
    ASSERT_EQ(coverage_test::run(coverage_test::probe() + " coverage build --workspace " +
                                     (dir / "ws").string() + " --repo " + (dir / "none").string(),
                                 &out),
              1);
    // The workspace already holds the first run's cache, so this also shows that an existing cache
    // does not stand in for a missing bundle.
    EXPECT_EQ(nlohmann::json::parse(out)["reason"],
              "official bundle missing: " + default_bundle_path(dir / "none").string());
}
