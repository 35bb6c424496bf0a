// The five report files: exact Markdown lines, JSON forms, and writing them
// as one set.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "helmdeck/questcache/quest_cache_reports.hpp"
#include "helmdeck/support/file_io.hpp"

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

// The zone is fixed at 40, the value the catalogue entries for quests 10 and 11 also use, so the
// zone adds no difference to the comparison.
CacheQuest quest(const std::string& name, int level, int min_level) {
    CacheQuest q;
    q.name = name;
    q.quest_level = level;
    q.required_level = min_level;
    q.zone_or_sort = 40;
    return q;
}

// Keeps the evidence beside the comparison made from it, because build_cache_reports needs both
// and they must describe the same cache.
struct Sample {
    CacheEvidence ev;
    CacheComparison c;
};

// Builds one case of each kind. Quest 10 differs in both levels, 11 only in its name, 5 is only in
// the cache, and 20 and 21 are only in the catalogue. Passing false leaves out quest 5, so there
// is no new quest.
Sample sample(bool with_new = true) {
    Sample s;
    s.ev.build = 70450;
    s.ev.snapshot_id = "70450:0123456789abcdef";
    s.ev.quests = {{10, quest("Demo Caf\xC3\xA9", 12, 9)}, {11, quest("Demo Renamed", 5, 5)}};
    if (with_new) s.ev.quests.push_back({5, quest("Demo Fresh", 3, 1)});
    // Set after the optional quest is added, because the counts are plain fields that do not
    // follow the list.
    s.ev.stats.parsed_quests = static_cast<std::int64_t>(s.ev.quests.size());
    s.ev.stats.quest_records = s.ev.stats.parsed_quests;
    s.ev.stats.conditional_prefix_fallbacks = 1;
    // The quest file claims 4 records while the statistics say 3. The hash report must show 4 for
    // the file and 3 as its total, so mixing up the two sources fails the test.
    s.ev.files = {{"questcache.wdb", {}, std::string(64, 'a'), 4},
                  {"creaturecache.wdb", {}, std::string(64, 'b'), 0},
                  {"gameobjectcache.wdb", {}, std::string(64, 'c'), 0}};
    // Quest 20 has no values at all, which tests how a catalogue entry without a name is printed.
    const Baseline baseline = {{10, {"Demo Caf\xC3\xA9", 10, 8, 40, {}, "Alliance"}},
                               {11, {"Demo Original", 5, 5, 40, {}, {}}},
                               {20, {}},
                               {21, {"Demo Known", 7, 6, {}, {}, {}}}};
    // The time is passed in as text, so the reports can be compared exactly without depending on
    // the clock.
    s.c = compare_evidence(s.ev, baseline, "2026-12-21T17:00:00.250000+01:00");
    return s;
}

// A missing report gives an empty string. This fails the exact comparisons and does not parse as
// JSON, so a missing file cannot pass.
std::string file_text(const std::vector<ReportFile>& files, const std::string& name) {
    for (const ReportFile& f : files)
        if (f.name == name) return f.text;
    return "";
}

}  // namespace

TEST(Reports, MarkdownLines) {
    const Sample s = sample();
    // The counts must add up: 3 cache quests are 2 shared and 1 new, and 4 catalogue entries are 2
    // shared and 2 absent. The rename of quest 11 appears both under the name disagreements and
    // under the changed fields. The nameless quest 20 prints as 'None'.
    EXPECT_EQ(diff_markdown(s.c),
              "# Wayloft Tarnvale \xE2\x80\x94 Cache Diff Report\n"
              "**Generated:** 2026-12-21T17:00:00.250000+01:00\n"
              "**WDB Build:** 70450 (enUS)\n"
              "**Snapshot ID:** 70450:0123456789abcdef\n"
              "\n"
              "## Summary\n"
              "- **WDB quest records:** 3 (parsed: 3, failures: 0, conditional fallbacks: 1)\n"
              "- **Wayloft catalog entries:** 4\n"
              "- **Observed overlap (in both WDB and WL):** 2\n"
              "- **New quest IDs (in WDB cache, not in WL):** 1\n"
              "- **Known in WL but absent from this (demand-loaded) cache:** 2\n"
              "- **Name disagreements:** 1\n"
              "- **Changed fields (questLevel/minLevel):** 2\n"
              "\n"
              "NOTE: The WDB cache is demand-populated. 'missing_from_wdb' is NOT a quest deletion.\n"
              "\n"
              "## Name Disagreements\n"
              "- **QID 11:** WL='Demo Original' vs WDB='Demo Renamed'\n"
              "\n"
              "## New Quest IDs (in WDB cache, not in WL catalog)\n"
              "- QID 5: 'Demo Fresh'\n"
              "\n"
              "## Changed Fields (overlap quests)\n"
              "- QID 10: questLevel: '10' -> '12'; minLevel: '8' -> '9'\n"
              "- QID 11: name: 'Demo Original' -> 'Demo Renamed'\n"
              "\n"
              "## Quests in WL but not in current WDB cache\n"
              "- QID 20: 'None'\n"
              "- QID 21: 'Demo Known'\n");
}

TEST(Reports, EmptySectionsSayNone) {
    Sample s = sample(false);
    const std::string md = diff_markdown(s.c);
    EXPECT_THAT(md, ::testing::HasSubstr("## New Quest IDs (in WDB cache, not in WL catalog)\n(none)\n\n"));
    const auto files = build_cache_reports(s.ev, s.c);
    // Where the Markdown says (none), the JSON keeps the key with an empty array, so a reader need
    // not handle a missing key.
    EXPECT_EQ(nlohmann::json::parse(file_text(files, "semantic_delta.json"))["addedQuests"], nlohmann::json::array());
}

TEST(Reports, JsonFilesKeepTheirFormAndOrder) {
    const Sample s = sample();
    const auto files = build_cache_reports(s.ev, s.c);
    std::vector<std::string> names;
    for (const ReportFile& f : files) names.push_back(f.name);
    // The order of the set is checked as well as its names.
    EXPECT_EQ(names, (std::vector<std::string>{"diff.json", "diff.md", "file_hashes.json", "staging_candidate.json",
                                               "semantic_delta.json"}));
    const std::string diff = file_text(files, "diff.json");
    // The raw text is checked because parsing would hide the indentation and the order of the
    // first keys.
    EXPECT_THAT(diff, ::testing::StartsWith("{\n  \"timestamp\": \"2026-12-21T17:00:00.250000+01:00\",\n  \"wdbBuild\": 70450,\n"));
    EXPECT_EQ(diff.back(), '\n');
    EXPECT_THAT(diff, ::testing::HasSubstr("\"wdbName\": \"Demo Caf\xC3\xA9\""));  // non-ASCII kept

    EXPECT_EQ(file_text(files, "file_hashes.json"),
              "{\n  \"wdbBuild\": 70450,\n  \"wdbLocale\": \"enUS\",\n  \"snapshotID\": \"70450:0123456789abcdef\",\n"
              "  \"fileHashes\": {\n    \"questcache.wdb\": {\n      \"sha256\": \"" + std::string(64, 'a') +
                  "\",\n      \"records\": 4\n    },\n    \"creaturecache.wdb\": {\n      \"sha256\": \"" +
                  std::string(64, 'b') + "\",\n      \"records\": 0\n    },\n    \"gameobjectcache.wdb\": {\n"
                  "      \"sha256\": \"" + std::string(64, 'c') + "\",\n      \"records\": 0\n    }\n  },\n"
                  "  \"totalWDBQuests\": 3,\n  \"parsedQuests\": 3\n}\n");

    // ordered_json keeps the keys as they stand in the file. The plain json type sorts them by
    // name, which would make the order check below meaningless.
    const auto staging = nlohmann::ordered_json::parse(file_text(files, "staging_candidate.json"));
    std::vector<std::string> keys;
    for (auto it = staging.begin(); it != staging.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "build", "snapshotID", "fileHashes", "questsParsed", "parseFailures",
                                              "identityMatch", "identityOverlap", "nameMismatches", "changes",
                                              "newToKnowledge", "worlddbTotalAfter", "requestedTitleFound", "policy"}));
    EXPECT_EQ(staging["identityMatch"], 0);  // quest 10 differs in level, 11 in name
    EXPECT_EQ(staging["identityOverlap"], 2);
    EXPECT_EQ(staging["nameMismatches"].dump(), R"([{"qid":11,"existing":"Demo Original","candidate":"Demo Renamed"}])");
    // Levels are numbers here, while the Markdown report puts them in quotes. Quest 10 goes from
    // 10 to 12 and from 8 to 9, and its unchanged name is not listed as a field.
    EXPECT_EQ(staging["changes"][0].dump(),
              R"({"qid":10,"name":"Demo Café","fields":[{"field":"questLevel","before":10,"candidate":12},)"
              R"({"field":"minLevel","before":8,"candidate":9}]})");
    EXPECT_EQ(staging["newToKnowledge"], 1);
    // The total is 3, equal to the 2 shared quests plus the new one. It is not the catalogue's 4
    // plus 1.
    EXPECT_EQ(staging["worlddbTotalAfter"], 3);

    const auto delta = nlohmann::ordered_json::parse(file_text(files, "semantic_delta.json"));
    EXPECT_EQ(delta["addedQuests"].dump(), R"([{"qid":5,"name":"Demo Fresh"}])");
    // Quest 11 counts as changed although only its name differs.
    EXPECT_EQ(delta["changedQuests"].size(), 2u);
    EXPECT_EQ(delta["policy"], "Non-shipping candidate only; layout schema not certified.");
}

TEST(Reports, ASetIsReplacedWholeOrNotAtAll) {
    ScratchDir dir;
    const fs::path out = dir / "reports";
    // Writes a known first set, so the failed attempt below has old contents to preserve.
    write_report_set(out, {{"a.json", "old a\n"}, {"b.json", "old b\n"}});
    // Staging the second file fails (a file stands where its folder would be):
    // nothing changes.
    write_file_atomic(out / "blocker", "");
    // The good file comes first, so its new text has had its turn when the second one fails.
    // Replacing files one by one would leave "new a" beside "old b".
    EXPECT_THROW(write_report_set(out, {{"a.json", "new a\n"}, {"blocker/b.json", "new b\n"}}), IoError);
    EXPECT_EQ(read_file(out / "a.json"), "old a\n");
    EXPECT_EQ(read_file(out / "b.json"), "old b\n");
    std::vector<std::string> left;
    // The listing also shows that the failed attempt left no temporary files. A directory iterator
    // has no fixed order, hence the sort before the comparison.
    for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.json", "b.json", "blocker"}));

    // The same folder accepts a complete set afterwards, so the failed attempt does not block
    // later writes.
    write_report_set(out, {{"a.json", "new a\n"}, {"b.json", "new b\n"}});
    EXPECT_EQ(read_file(out / "a.json"), "new a\n");
    EXPECT_EQ(read_file(out / "b.json"), "new b\n");
}
