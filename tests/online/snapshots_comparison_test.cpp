/*
 * Pins down which snapshot folder counts as newest, which file name a source is stored under, and
 * how provider records are compared with a baseline. Choosing a folder needs a real directory
 * tree, naming works on strings alone, and the comparison takes maps held in memory and returns
 * JSON. The three parts share no state.
 */
#include <gtest/gtest.h>

#include "helmdeck/online/provider_normalize.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::OrderedJson;

TEST(ProviderSnapshots, NewestSortsLastAndHiddenFoldersNeverCount) {
    ScratchDir dir;
    const auto folder = dir / "online_cache/questiedb_zozezod";
    EXPECT_FALSE(helmdeck::newest_snapshot(dir / "online_cache", "questiedb_zozezod").has_value());
    dir.write("online_cache/questiedb_zozezod/ffffffffffff/a.lua", "f");
    dir.write("online_cache/questiedb_zozezod/0aaaaaaaaaaa/a.lua", "0");  // fetched later, sorts first
    // This name sorts after ffffffffffff, so it would win if plain files counted.
    dir.write("online_cache/questiedb_zozezod/zzz_plain_file", "not a folder");
    // Takes the provider's own folder and gives the bare name; newest_snapshot takes the cache
    // root and an id and gives the full path.
    EXPECT_EQ(helmdeck::newest_snapshot_id(folder).value_or(""), "ffffffffffff");
    dir.write("online_cache/questiedb_zozezod/.part-zzzzzzzzzzzz/a.lua", "half");
    EXPECT_EQ(helmdeck::newest_snapshot_id(folder).value_or(""), "ffffffffffff");
    // The letter l sorts after the hex digits 0 to f, so an imported snapshot ranks ahead of those
    // named in hex.
    dir.write("online_cache/questiedb_zozezod/local_0123456789ab/a.lua", "imported");
    EXPECT_EQ(helmdeck::newest_snapshot(dir / "online_cache", "questiedb_zozezod").value_or(""),
              folder / "local_0123456789ab");
}

TEST(ProviderSnapshots, StoredFileNames) {
    // The last path part is used after cutting query, fragment and a final slash; when nothing
    // usable is left, the key gives quest.lua. CON, nul and COM1 are device names on Windows even
    // with an extension, COM10 is not. Percent codes are not decoded: %2e%2e loses its percent
    // signs and becomes 2e2e, not two dots.
    const std::pair<const char*, const char*> urls[] = {
        {"https://x.org/data/Quests.lua?raw=1#top", "Quests.lua"},
        {"https://x.org/data/Quests.lua/", "Quests.lua"},
        {"https://x.org/data/..", "quest.lua"},
        {"https://x.org/data/.", "quest.lua"},
        {"https://x.org", "quest.lua"},
        {"https://x.org/", "quest.lua"},
        {"https://x.org/a/CON", "quest.lua"},
        {"https://x.org/a/nul.lua", "quest.lua"},
        {"https://x.org/a/COM1.txt", "quest.lua"},
        {"https://x.org/a/COM10.txt", "COM10.txt"},
        {"https://x.org/a/%2e%2e", "2e2e"},
        {"https://x.org/a/Qu ests<>:|.lua", "Quests.lua"},
        {"https://x.org/a/..%2F..%2Fx", "..2F..2Fx"},
    };
    for (const auto& [url, name] : urls) EXPECT_EQ(helmdeck::url_file_name("quest", url), name) << url;
    EXPECT_EQ(helmdeck::repo_file_name("quest", "data/Zozezod/zozezodQuestDB.lua"), "zozezodQuestDB.lua");
    // The backslashes are dropped, not treated as separators, which leaves one plain name.
    EXPECT_EQ(helmdeck::repo_file_name("quest", "dir\\..\\x"), "dir..x");
    // Unlike in an address, a final slash here leaves an empty last part, so the key is used.
    EXPECT_EQ(helmdeck::repo_file_name("quest", "dir/"), "quest.lua");
}

TEST(ProviderComparison, FieldPairsCaseFoldingAndCounts) {
    helmdeck::Baseline baseline;
    // Equal to its record after trimming and case folding, where ß becomes ss, so quest 1 does not
    // count as changed.
    baseline[1] = {std::string("Straße der Wölfe"), 10, 8, {}, {}, {}};
    baseline[2] = {std::string("Same"), 5, 3, {}, {}, {}};
    baseline[3] = {std::string("Levels"), 12, 10, {}, {}, {}};
    // Without baseline values there is nothing to compare, so the name and level of record 4 make
    // no change.
    baseline[4] = {std::nullopt, std::nullopt, std::nullopt, {}, {}, {}};
    using helmdeck::FieldValue;
    helmdeck::ProviderRecords records;
    records[1] = {FieldValue(std::string("  STRASSE DER WÖLFE ")), FieldValue(std::int64_t(10)), std::nullopt, std::nullopt};
    // The text 5 is not equal to the number 5, so the level counts as changed beside the name.
    records[2] = {FieldValue(std::string("Other")), FieldValue(std::string("5")), std::nullopt, std::nullopt};
    // Both minLevel and requiredLevel are held against the baseline's second number: 11 and 9
    // differ from 10, while 12 equals the quest level.
    records[3] = {std::nullopt, FieldValue(std::int64_t(12)), FieldValue(std::int64_t(11)), FieldValue(std::int64_t(9))};
    records[4] = {FieldValue(std::string("x")), FieldValue(std::int64_t(1)), std::nullopt, std::nullopt};
    for (int i = 0; i < 30; ++i) records[1000 + i] = {};
    records[1030] = {FieldValue(std::int64_t(77)), std::nullopt, std::nullopt, std::nullopt};

    const OrderedJson out = helmdeck::compare_providers_to_baseline({{"p", records}, {"empty", {}}}, baseline);
    const OrderedJson& c = out["p"];
    // 4 shared ids, 30 empty records and id 1030 make 35, of which the last 31 are new to the
    // baseline.
    EXPECT_EQ(c["providerRecords"], 35);
    EXPECT_EQ(c["overlap"], 4);
    EXPECT_EQ(c["newToBaseline"], 31);
    EXPECT_EQ(c["newIdList"].size(), 31u);
    // The sample stops at 25 while newIdList holds all 31.
    EXPECT_EQ(c["newIdsSample"].size(), 25u);
    EXPECT_EQ(c["newIdsSample"][0], 1000);
    EXPECT_EQ(c["names"]["1030"], 77);  // a number stays a number
    EXPECT_EQ(c["names"]["1"], "  STRASSE DER WÖLFE ");
    EXPECT_EQ(c["changedQuests"], 2);
    EXPECT_EQ(c["changedQuestIds"], OrderedJson::parse("[2, 3]"));
    EXPECT_EQ(c["changedSample"], OrderedJson::parse(R"([
        {"qid": 2, "fields": {"name": {"baseline": "Same", "candidate": "Other"},
                              "questLevel": {"baseline": 5, "candidate": "5"}}},
        {"qid": 3, "fields": {"minLevel": {"baseline": 10, "candidate": 11},
                              "requiredLevel": {"baseline": 10, "candidate": 9}}}])"));
    EXPECT_EQ(c["conflicts"], 0);
    EXPECT_EQ(out["empty"]["providerRecords"], 0);
    EXPECT_EQ(out["empty"]["newIdList"], OrderedJson::array());
}
