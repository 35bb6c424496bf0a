// The scan_cache program end to end: a generated game folder against a
// generated catalogue, and each failure with its exit code, message and
// error folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "helmdeck/questcache/scan_cache_command.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Splits on newlines and keeps blank lines inside the text, but a closing newline adds no empty
// last entry: "a\n\nb\n" gives {"a", "", "b"} and "" gives no lines at all. The line counts and
// indexes below depend on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // start moves just past each newline, so once find returns npos it marks the unread tail.
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Returns bare folder names, not paths, so a caller can match a name against a pattern. An out
// folder that was never made gives an empty list.
std::vector<std::string> error_folders(const fs::path& out) {
    std::vector<std::string> found;
    std::error_code ec;
    // directory_iterator throws on a missing folder, and several failures leave no out folder
    // behind, so that case returns first.
    if (!fs::exists(out, ec)) return found;
    // rfind with position 0 can match only at the very start of the name, which makes it a prefix
    // test. Plain files are skipped even if their name fits.
    for (const auto& e : fs::directory_iterator(out))
        if (e.is_directory() && e.path().filename().string().rfind("error_", 0) == 0) found.push_back(e.path().filename());
    return found;
}

// One generated setup for a scan. The paths are initialised from dir in declaration order, so dir
// has to stay the first member. The constructor fills game and lua, while out and snapshot are
// only names until a scan writes to them.
struct World {
    ScratchDir dir;
    fs::path game = dir / "game";
    fs::path lua = dir / "quest.lua";
    fs::path out = dir / "reports";
    fs::path snapshot = dir / "snapshot";

    World() {
        cachetest::fixturegen({"game", game.string()});
        // This call is made for the catalogue it writes through --lua; the cache folder it is also
        // given is not the one the tests scan.
        cachetest::fixturegen({"cache", (dir / "unused").string(), "--lua", lua.string()});
    }
    // Passes the catalogue, report and snapshot paths explicitly, so the program's workspace
    // defaults play no part. Only the cache path varies between callers.
    helmdeck::ProcessResult scan(const fs::path& cache) const {
        return cachetest::run_bin("scan_cache", {cache.string(), "--wayloft-db", lua.string(), "--out", out.string(),
                                                  "--snapshot", snapshot.string()});
    }
};

}  // namespace

TEST(ScanCacheCli, ScansAGeneratedGameFolder) {
    World w;
    const auto result = w.scan(w.game);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto lines = lines_of(result.out);
    // The 27 lines are 3 copy lines and a block of 24. The assertion stops the test here because
    // the fixed indexes below would otherwise read past the end.
    ASSERT_EQ(lines.size(), 27u);  // three copies, then the summary block
    const fs::path source = w.game / "Cache" / "WDB" / "enUS";
    EXPECT_EQ(lines[0], "Copied " + (source / "questcache.wdb").string() + " -> " + (w.snapshot / "questcache.wdb").string());
    const std::string rule(60, '=');
    const std::vector<std::string> head = {"", rule, "SCAN COMPLETE", rule, "WDB Build: 70450 (enUS)"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 8), head);
    // The ID is the build number, a colon and 16 lower-case hex digits. Only the shape is checked
    // here; the exact value is compared with diff.json further down.
    EXPECT_THAT(lines[8], ::testing::MatchesRegex("Snapshot ID: 70450:[0-9a-f]{16}"));
    EXPECT_EQ(lines[11], "Conditional fallbacks: 0");
    EXPECT_EQ(lines[12], "WL catalog entries: 4200");
    EXPECT_EQ(lines[14], "Truly new IDs: 12");
    EXPECT_EQ(lines[17], "WDB-only quests: 12");
    EXPECT_EQ(lines[19], rule);
    EXPECT_EQ(lines[20], "Reports written to: " + w.out.string());
    EXPECT_EQ(lines[21], "  - diff.json  (machine-readable)");
    EXPECT_EQ(lines[26], "  - snapshot/  (immutable WDB copies)");

    const auto diff = nlohmann::json::parse(helmdeck::read_file(w.out / "diff.json"));
    EXPECT_EQ(diff["summary"]["trulyNew"], 12);
    // Each catalogue entry is either seen in the cache or found only in the catalogue, so the two
    // counts must add up to the 4200 entries loaded.
    EXPECT_EQ(diff["summary"]["observedOverlap"].get<int>() + diff["summary"]["wlOnly"].get<int>(), 4200);
    // The fixture has to produce at least one name disagreement and one changed field, otherwise
    // the comparison could report zeros and still pass. The exact numbers are left open.
    EXPECT_GE(diff["summary"]["nameDisagreements"].get<int>(), 1);
    EXPECT_GE(diff["summary"]["changedFields"].get<int>(), 1);
    EXPECT_EQ(lines[9], "WDB quest records: " + std::to_string(diff["totalWDBRecords"].get<int>()) +
                            " (parsed: " + std::to_string(diff["totalWDBQuests"].get<int>()) + ")");
    // The whole block: every label, and every count as diff.json holds it.
    for (std::size_t i = 0; i < 3; ++i) {
        const char* name = i == 0 ? "questcache.wdb" : i == 1 ? "creaturecache.wdb" : "gameobjectcache.wdb";
        EXPECT_EQ(lines[i], "Copied " + (source / name).string() + " -> " + (w.snapshot / name).string());
    }
    // get throws on a null or a text value, so a count that is not a number in diff.json ends the
    // test instead of being printed into the expected text.
    const auto count = [](const nlohmann::json& v) { return std::to_string(v.get<long long>()); };
    const auto& sum = diff["summary"];
    // The expected text is built from diff.json, so a label printed beside another label's count
    // shows up as a mismatch wherever the two counts differ. Adding, removing or reordering a
    // summary line means changing this list, the total of 27 and the indexes above.
    const std::vector<std::string> block = {
        "", rule, "SCAN COMPLETE", rule, "WDB Build: 70450 (enUS)",
        "Snapshot ID: " + diff["snapshotID"].get<std::string>(),
        "WDB quest records: " + count(diff["totalWDBRecords"]) + " (parsed: " + count(diff["totalWDBQuests"]) + ")",
        "Parse failures: " + count(diff["wdbParseFailures"]),
        "Conditional fallbacks: " + count(diff["wdbConditionalFallbacks"]),
        "WL catalog entries: " + count(diff["wlCatalogEntries"]),
        "Observed overlap: " + count(sum["observedOverlap"]),
        "Truly new IDs: " + count(sum["trulyNew"]),
        "Name disagreements: " + count(sum["nameDisagreements"]),
        "Changed fields: " + count(sum["changedFields"]),
        "WDB-only quests: " + count(sum["wdbOnly"]),
        "WL-only quests: " + count(sum["wlOnly"]),
        rule,
        "Reports written to: " + w.out.string(),
        "  - diff.json  (machine-readable)",
        "  - diff.md    (human-readable markdown)",
        "  - file_hashes.json  (WDB file hashes)",
        "  - staging_candidate.json  (TASK 03 export for safe promotion)",
        "  - semantic_delta.json  (TASK 03 delta export)",
        "  - snapshot/  (immutable WDB copies)",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), block);
    EXPECT_EQ(diff["wlCatalogEntries"], 4200);
    // The same partition seen from the cache side: a parsed quest is either in the catalogue
    // (overlap) or not (truly new). The total is the parsed count, not the record count, since a
    // record that fails to parse cannot be compared.
    EXPECT_EQ(sum["observedOverlap"].get<int>() + sum["trulyNew"].get<int>(), diff["totalWDBQuests"].get<int>());

    for (const char* name : {"diff.json", "diff.md", "file_hashes.json", "staging_candidate.json", "semantic_delta.json"}) {
        const std::string text = helmdeck::read_file(w.out / name);
        EXPECT_EQ(text.back(), '\n') << name;
    }
    // The escapes are the UTF-8 bytes of an em dash, which keeps the check independent of the
    // encoding this source is read in.
    EXPECT_THAT(helmdeck::read_file(w.out / "diff.md"), StartsWith("# Wayloft Tarnvale \xE2\x80\x94 Cache Diff Report\n"));

    // The snapshot holds all three files with their times, and decodes like the original.
    for (const char* name : {"questcache.wdb", "creaturecache.wdb", "gameobjectcache.wdb"}) {
        EXPECT_EQ(helmdeck::read_file(w.snapshot / name), helmdeck::read_file(source / name)) << name;
        // Equal bytes are not enough: the copy must also carry the original's modification time
        // down to the nanosecond, so a copy stamped with the time of copying fails.
        struct stat a {}, b {};
        ::stat((source / name).c_str(), &a);
        ::stat((w.snapshot / name).c_str(), &b);
        EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
        EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
    }
    // The snapshot folder now serves as the cache path, with fresh report and snapshot folders so
    // that nothing from the first run can be mistaken for output of the second.
    const auto again = cachetest::run_bin("scan_cache", {w.snapshot.string(), "--wayloft-db", w.lua.string(), "--out",
                                                          (w.dir / "again").string(), "--snapshot", (w.dir / "s2").string()});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    // The cache, report and snapshot paths all differ from the first run, so an equal ID shows
    // that it does not depend on where the files lie.
    EXPECT_EQ(nlohmann::json::parse(helmdeck::read_file(w.dir / "again" / "diff.json"))["snapshotID"], diff["snapshotID"]);
}

// The snapshot is copied from the folder that is decoded, whichever form of
// the path is given: the client folder, its cache folder, one cache file.
TEST(ScanCacheCli, TheSnapshotComesFromTheDecodedFolderWhateverPathIsGiven) {
    World w;
    const fs::path enus = w.game / "Cache" / "WDB" / "enUS";
    // Besides the forms named above, the last entry is the WDB folder one level above enUS, from
    // which the program has to find the locale folder itself.
    for (const fs::path& given : {w.game, enus, enus / "questcache.wdb", w.game / "Cache" / "WDB"}) {
        SCOPED_TRACE(given.string());
        // Copies left by the previous round would satisfy the checks below, so they are removed.
        // The reports stay, which means the later rounds also write into an existing out folder.
        fs::remove_all(w.snapshot);
        const auto result = w.scan(given);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const auto lines = lines_of(result.out);
        ASSERT_GE(lines.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const char* name = i == 0 ? "questcache.wdb" : i == 1 ? "creaturecache.wdb" : "gameobjectcache.wdb";
            EXPECT_EQ(lines[i], "Copied " + (enus / name).string() + " -> " + (w.snapshot / name).string());
            EXPECT_EQ(helmdeck::read_file(w.snapshot / name), helmdeck::read_file(enus / name)) << name;
        }
        EXPECT_THAT(result.out, HasSubstr("  - snapshot/  (immutable WDB copies)"));
    }
}

// A folder with only some of the files: those are copied, each missing one
// is a warning naming it in that folder.
TEST(ScanCacheCli, WarnsWhenTheSnapshotSourceLacksTheFiles) {
    World w;
    const fs::path partial = w.dir / "partial";
    fs::create_directories(partial);
    const fs::path enus = w.game / "Cache" / "WDB" / "enUS";
    fs::copy_file(enus / "questcache.wdb", partial / "questcache.wdb");
    std::ostringstream out, err;
    // Called directly rather than through the program, because a scan of a folder holding only the
    // quest cache exits with an error, as the failure cases below show. The two streams keep copy
    // lines and warnings apart.
    helmdeck::copy_cache_snapshot(partial, w.snapshot, out, err);
    EXPECT_EQ(out.str(), "Copied " + (partial / "questcache.wdb").string() + " -> " +
                             (w.snapshot / "questcache.wdb").string() + "\n");
    const auto warnings = lines_of(err.str());
    // A missing file does not stop the copy or throw; the remaining names are still tried, in the
    // fixed order quest, creature, game object.
    ASSERT_EQ(warnings.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "creaturecache.wdb" : "gameobjectcache.wdb";
        EXPECT_EQ(warnings[i], "WARNING: " + (partial / name).string() + " not found, skipping snapshot copy");
    }
}

TEST(ScanCacheCli, FailuresExitOneWithTheirMessages) {
    // One failure and what it must leave behind. error_folder decides two things together: true
    // means a single error line and a stamped folder under out, false means a second line with the
    // error's type and no out folder at all.
    struct Case {
        std::string what;
        std::vector<std::string> fixture;  // fixturegen cache options for the cache folder
        std::string catalog;               // catalogue size
        // A function rather than a string, since some messages contain the cache path and that
        // exists only once the loop has made its scratch folder.
        std::function<std::string(const fs::path&)> first_line;
        bool error_folder;
        std::size_t warnings;  // snapshot warnings before the error
    };
    // The catalogue sizes sit on either side of the gate: 4000 is just enough, so those cases get
    // past it and fail for their own reason, while 3999 is refused. The missing file case lacks
    // two of the three cache files, hence its two warnings.
    const std::vector<Case> cases = {
        {"bad magic", {"--case", "bad-magic"}, "4000",
         [](const fs::path& c) { return "ERROR: " + (c / "questcache.wdb").string() + ": expected magic b'TSQW', got b'BOMW'"; }, true, 0},
        {"missing file", {"--case", "only-questcache"}, "4000",
         [](const fs::path& c) { return "ERROR: Unexpected error: Could not find WDB files under " + c.string() + ". Checked: " + c.string() + ", "; }, false, 2},
        {"small baseline", {}, "3999",
         [](const fs::path&) { return std::string("ERROR: Unexpected error: BASELINE_CATALOG_TOO_SMALL: quest.lua loaded 3999 records (expected >=4000). Comparison rejected."); }, false, 0},
        {"health gate", {"--case", "health-over"}, "4000",
         [](const fs::path&) { return std::string("ERROR: Unexpected error: WDB_PARSE_HEALTH: 11 parse failures out of 100 records. Comparison rejected."); }, false, 0},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const fs::path cache = dir / "cache";
        const fs::path lua = dir / "quest.lua";
        std::vector<std::string> args = {"cache", cache.string(), "--catalog", c.catalog, "--lua", lua.string()};
        // An empty fixture list adds nothing, so the small baseline case runs on the default cache
        // and only its catalogue is at fault.
        args.insert(args.end(), c.fixture.begin(), c.fixture.end());
        cachetest::fixturegen(args);
        const fs::path out = dir / "reports";
        const auto result = cachetest::run_bin("scan_cache", {cache.string(), "--wayloft-db", lua.string(), "--out",
                                                              out.string(), "--snapshot", (dir / "snap").string()});
        EXPECT_EQ(result.exit_code, 1) << c.what;
        // For the missing file case this must give 2 warnings and 2 error lines, 4 in all; for bad
        // magic it is 0 and 1.
        const auto lines = lines_of(result.err);
        // The snapshot warnings of missing files come first.
        ASSERT_EQ(lines.size(), c.warnings + (c.error_folder ? 1u : 2u)) << c.what << "\n" << result.err;
        for (std::size_t i = 0; i < c.warnings; ++i) EXPECT_THAT(lines[i], StartsWith("WARNING: ")) << c.what;
        // Compared as a prefix because the missing file message goes on after the first checked
        // folder.
        EXPECT_THAT(lines[c.warnings], StartsWith(c.first_line(cache))) << c.what;
        if (!c.error_folder)
            EXPECT_THAT(lines[c.warnings + 1], ::testing::MatchesRegex("[A-Za-z]+Error: .*")) << c.what;
        const auto folders = error_folders(out);
        if (c.error_folder) {
            ASSERT_EQ(folders.size(), 1u) << c.what;
            // regex_match has to cover the whole name: eight digits, a T, six digits and a Z after
            // the prefix.
            EXPECT_TRUE(std::regex_match(folders[0], std::regex("error_[0-9]{8}T[0-9]{6}Z"))) << folders[0];
            EXPECT_FALSE(fs::exists(out / "diff.json"));
        } else {
            // These failures must come before anything is written, so even an empty out folder
            // counts as an error.
            EXPECT_FALSE(fs::exists(out)) << c.what;
        }
    }
}

TEST(ScanCacheCli, AMissingCachePathAndUsageErrors) {
    ScratchDir dir;
    const auto missing = cachetest::run_bin("scan_cache", {(dir / "nowhere").string(), "--out", (dir / "r").string()});
    EXPECT_EQ(missing.exit_code, 1);
    // The whole of stderr is compared. Four backslashes in this literal are two in the output, so
    // the message prints its separators doubled.
    EXPECT_EQ(missing.err, "ERROR: WDB cache not found: " + (dir / "nowhere").string() +
                               "\nPlease provide path to WoW Zozezod _classic_beta_ Cache\\\\WDB\\\\enUS folder.\n");
    EXPECT_FALSE(fs::exists(dir / "r"));
    // Exit code 2 marks wrong usage, while 1 is kept for a scan that was asked for properly and
    // failed.
    EXPECT_EQ(cachetest::run_bin("scan_cache", {}).exit_code, 2);
    const auto help = cachetest::run_bin("scan_cache", {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    for (const char* text : {"Scan WoW Zozezod cache and diff against Wayloft DB", "Path to WoW cache directory (enUS)",
                             "Path to Wayloft knowledge/quest facts DB (optional)",
                             "Path to Wayloft quest.lua catalog (default: DB/zozezod/quest.lua)",
                             "Output directory for reports (default: ./reports)",
                             "Directory for immutable WDB snapshot copies (default: ./snapshot)"})
        EXPECT_THAT(help.out, HasSubstr(text));
}

TEST(ScanCacheCli, RelativePathsResolveAgainstTheWorkspace) {
    World w;
    const fs::path ws = w.dir / "workspace";
    fs::create_directories(ws / "DB" / "zozezod");
    // No --wayloft-db is passed below, so the catalogue has to lie at its default place under the
    // workspace.
    fs::copy_file(w.lua, ws / "DB" / "zozezod" / "quest.lua");
    // --out is relative and --snapshot is left out, so one run covers both a given relative path
    // and a default one.
    const auto result = cachetest::run_bin("scan_cache", {w.game.string(), "--out", "my_reports"},
                                           {{"HELMDECK_WORKSPACE", ws.string()}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(fs::exists(ws / "my_reports" / "diff.json"));
    EXPECT_TRUE(fs::exists(ws / "snapshot" / "questcache.wdb"));
    // The summary names the resolved folder, not "my_reports" as it was typed.
    EXPECT_THAT(result.out, HasSubstr("Reports written to: " + (ws / "my_reports").string() + "\n"));
}
