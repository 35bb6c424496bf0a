// The local provider snapshots: recognising a provider's files, seeding
// from the package, importing a folder (ids, reuse, the size limit, a copy
// that fails part-way) and the status rows.

#include <gtest/gtest.h>

#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/support/errors.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

// The braces fill SeedFolders by position: snapshot cache, registry state, package seed. Nothing
// is created here, so a test that writes nothing under pkg/provider_seed gets a ProviderSeed
// without a seed_dir().
SeedFolders folders_in(const ScratchDir& dir) {
    return {dir / "ws/online_cache", dir / "ws/state", dir / "pkg/provider_seed"};
}

// A seed of the four built-in providers, each with one snapshot.
void write_four_seeds(const ScratchDir& dir) {
    // The file names must match what the providers expect, since a status check relies on an empty
    // missing_files. The three everythingquests files are written out of name order, which lets a
    // later check show that the rows sort them.
    dir.write("pkg/provider_seed/questiedb_zozezod/seed2026a/zozezodQuestDB.lua", "q");
    dir.write("pkg/provider_seed/questiedb_zozezod/seed2026a/zozezodNpcDB.lua", "n");
    dir.write("pkg/provider_seed/everythingquests/seed2026a/QuestTurnIn_Zozezod.lua", "t");
    dir.write("pkg/provider_seed/everythingquests/seed2026a/QuestSources_Zozezod.lua", "s");
    dir.write("pkg/provider_seed/everythingquests/seed2026a/QuestAvailable_Zozezod.lua", "a");
    dir.write("pkg/provider_seed/zozezod_quest_markers/seed2026a/ZozezodQuests.lua", "m");
    dir.write("pkg/provider_seed/wowforever_builds/seed2026a/QuestData.lua", "b");
}

// Joins id and state into one string per row, so a single vector comparison checks the order of
// the rows too.
std::vector<std::string> states(const std::vector<ProviderStatus>& rows) {
    std::vector<std::string> out;
    for (const ProviderStatus& r : rows) out.push_back(r.id + "=" + r.state);
    return out;
}

TEST(ProviderSeed, DetectsTheProviderWhoseSignatureFilesItHoldsMost) {
    ScratchDir dir;
    // Ties follow the order of builtin_providers(), where zozezod_quest_markers stands before
    // wowforever_builds. A higher count beats that order: in the third case everythingquests wins
    // with two files against one for the earlier questiedb_zozezod.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> provider;
    } cases[] = {
        {"one questie file", {"zozezodQuestDB.lua"}, "questiedb_zozezod"},
        {"a tie goes to the earlier provider", {"ZozezodQuests.lua", "QuestData.lua"}, "zozezod_quest_markers"},
        {"most files win", {"zozezodQuestDB.lua", "QuestTurnIn_Zozezod.lua", "QuestSources_Zozezod.lua"}, "everythingquests"},
        {"no signature file", {"readme.txt", "other.lua"}, std::nullopt},
        {"an empty folder", {}, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path folder = dir / ("case" + std::to_string(n++));
        // The case without files needs this, as no write below would make its folder.
        fs::create_directories(folder);
        // dir.write takes a path relative to the scratch root, so the full path is turned back
        // into a relative one.
        for (const std::string& f : c.files) dir.write(fs::relative(folder / f, dir.path()).string(), "x");
        EXPECT_EQ(detect_provider(folder), c.provider) << c.name;
    }
    // A signature name that is a folder, not a file, does not count.
    fs::create_directories(dir / "folders/QuestData.lua");
    EXPECT_EQ(detect_provider(dir / "folders"), std::nullopt);
    // A folder that does not exist gives no provider instead of an exception.
    EXPECT_EQ(detect_provider(dir / "missing"), std::nullopt);
}

TEST(ProviderSeed, FreshWorkspaceIsSeededOnceAndNeverOverAnExistingSnapshot) {
    ScratchDir dir;
    write_four_seeds(dir);
    const ProviderSeed seed(folders_in(dir));
    ASSERT_TRUE(seed.seed_dir().has_value());
    // Here the package holds a seed while the cache has no snapshot yet. The rows come sorted by
    // id, not in the order of the built-in table.
    EXPECT_EQ(states(seed.provider_status()),
              (std::vector<std::string>{"everythingquests=bundled", "questiedb_zozezod=bundled",
                                        "wowforever_builds=bundled", "zozezod_quest_markers=bundled"}));

    // Returns the ids seeded by this call, which is why the repeated call further down gives an
    // empty list.
    EXPECT_EQ(seed.seed_online_cache(), (std::vector<std::string>{"everythingquests", "questiedb_zozezod",
                                                                  "wowforever_builds", "zozezod_quest_markers"}));
    const std::vector<ProviderStatus> rows = seed.provider_status();
    EXPECT_EQ(states(rows), (std::vector<std::string>{"everythingquests=installed", "questiedb_zozezod=installed",
                                                      "wowforever_builds=installed", "zozezod_quest_markers=installed"}));
    EXPECT_EQ(rows[0].title, "EverythingQuests");
    EXPECT_EQ(rows[0].snapshot, "seed2026a");
    EXPECT_EQ(rows[0].files, (std::vector<std::string>{"QuestAvailable_Zozezod.lua", "QuestSources_Zozezod.lua",
                                                       "QuestTurnIn_Zozezod.lua"}));
    EXPECT_TRUE(rows[0].missing_files.empty());
    EXPECT_TRUE(rows[0].fetched.has_value());
    // The time depends on the run, so the check is on the length alone: date, blank and hours with
    // minutes make 16 characters.
    EXPECT_EQ(rows[0].fetched->size(), std::string("2026-12-26 23:40").size());
    EXPECT_EQ(seed.seed_online_cache(), std::vector<std::string>{});

    // A provider that already has any snapshot is not seeded; one whose seed
    // folder is empty stays missing.
    ScratchDir other;
    write_four_seeds(other);
    // Holds one of the two questie files. Seeding goes by whether a snapshot exists, not by
    // whether it is complete, so the gap stays and shows up in missing_files.
    other.write("ws/online_cache/questiedb_zozezod/000000000000/zozezodQuestDB.lua", "old download");
    fs::create_directories(other / "pkg/provider_seed/custom_empty");
    const ProviderSeed partly(folders_in(other));
    EXPECT_EQ(partly.seed_online_cache(),
              (std::vector<std::string>{"everythingquests", "wowforever_builds", "zozezod_quest_markers"}));
    EXPECT_FALSE(fs::exists(other / "ws/online_cache/questiedb_zozezod/seed2026a"));
    // Index 1 holds because rows are sorted by id and custom_empty has no row; it would otherwise
    // come first and push questiedb_zozezod to index 2.
    const auto questie = partly.provider_status()[1];
    EXPECT_EQ(questie.id, "questiedb_zozezod");
    EXPECT_EQ(questie.snapshot, "000000000000");
    EXPECT_EQ(questie.missing_files, std::vector<std::string>{"zozezodNpcDB.lua"});
}

TEST(ProviderSeed, StatusListsUserAddedProvidersAndSurvivesADamagedRegistry) {
    ScratchDir dir;
    // The added provider reaches the status rows through the file stored in ws/state, which the
    // ProviderSeed below is also given; the two objects are not otherwise connected.
    ProviderRegistry registry(dir / "ws/state");
    registry.add_custom_provider("mine", OrderedJson{{"title", "My source"},
                                                     {"parser", "generic_records"},
                                                     {"trusted", true},
                                                     {"urls", {{"data", "https://example.org/q.lua"}}}});
    // The cache folder carries the prefixed id custom_mine, while the provider was added as mine.
    // q.lua is the last part of its address, so no file counts as missing.
    dir.write("ws/online_cache/custom_mine/abcdefabcdef/q.lua", "x");
    const ProviderSeed seed(folders_in(dir));
    EXPECT_FALSE(seed.seed_dir().has_value());
    EXPECT_EQ(seed.seed_online_cache(), std::vector<std::string>{});
    const auto rows = seed.provider_status();
    // One row for the added provider and four for the built-in ones. custom_mine sorts ahead of
    // everythingquests, so the loop below starts at 1.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].id, "custom_mine");
    EXPECT_TRUE(rows[0].custom);
    EXPECT_EQ(rows[0].title, "My source");
    EXPECT_EQ(rows[0].state, "installed");
    EXPECT_EQ(rows[0].files, std::vector<std::string>{"q.lua"});
    EXPECT_TRUE(rows[0].missing_files.empty());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_FALSE(rows[i].custom) << rows[i].id;
        EXPECT_EQ(rows[i].state, "missing") << rows[i].id;
        EXPECT_TRUE(rows[i].files.empty());
        EXPECT_FALSE(rows[i].fetched.has_value());
    }
    // Compared as text, so the key order counts as well. The fetched time varies by run and is
    // spliced in from the row.
    const OrderedJson json = rows[0].to_json();
    EXPECT_EQ(json.dump(), R"({"id":"custom_mine","title":"My source","state":"installed","snapshot":"abcdefabcdef",)"
                           R"("files":["q.lua"],"missingFiles":[],"fetched":")" + *rows[0].fetched +
                               R"(","custom":true})");

    // The same seed object answers before and after this write, so the status call has to read the
    // registry file afresh. The custom_mine folder is still in the cache, yet gets no row without
    // its registry entry.
    dir.write("ws/state/online_custom_providers.json", "{broken");
    EXPECT_EQ(seed.provider_status().size(), 4u);
}

TEST(ProviderSeed, ImportingTheSameFolderTwiceReusesItsSnapshot) {
    ScratchDir dir;
    dir.write("pick/QuestData.lua", "rows");
    dir.write("pick/notes.txt", "extra files come along");
    dir.write("pick/sub/ignored.lua", "subfolders are ignored");
    // A fixed time far from the present: a copy stamped with the moment of copying would fail the
    // comparison with the stored file below.
    fs::last_write_time(dir / "pick/QuestData.lua", fs::file_time_type(std::chrono::seconds(1700000000)));
    const ProviderSeed seed(folders_in(dir));

    const SnapshotImportResult first = seed.import_snapshot_dir(dir / "pick");
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.provider, "wowforever_builds");
    ASSERT_TRUE(first.snapshot.has_value());
    // rfind at position 0 tests for a prefix. The id is the 6 characters of local_ followed by 12
    // more.
    EXPECT_EQ(first.snapshot->rfind("local_", 0), 0u);
    EXPECT_EQ(first.snapshot->size(), 6u + 12u);
    // The count covers files directly in the folder, signature or not: QuestData.lua and
    // notes.txt, without sub/ignored.lua.
    EXPECT_EQ(first.files, 2u);
    EXPECT_FALSE(first.reused);
    const fs::path stored = dir / "ws/online_cache/wowforever_builds" / *first.snapshot;
    EXPECT_EQ(first.path, stored.string());
    EXPECT_EQ(read_file(stored / "notes.txt"), "extra files come along");
    EXPECT_FALSE(fs::exists(stored / "sub"));
    EXPECT_EQ(fs::last_write_time(stored / "QuestData.lua"), fs::last_write_time(dir / "pick/QuestData.lua"));
    const auto copied_time = fs::last_write_time(stored / "notes.txt");

    // The unchanged folder yields the same id, and the snapshot already stored under it answers
    // the import, with path and file count filled in as before.
    const SnapshotImportResult second = seed.import_snapshot_dir(dir / "pick");
    EXPECT_TRUE(second.ok);
    EXPECT_TRUE(second.reused);
    EXPECT_EQ(second.snapshot, first.snapshot);
    EXPECT_EQ(second.files, 2u);
    EXPECT_EQ(fs::last_write_time(stored / "notes.txt"), copied_time);
    EXPECT_EQ(second.to_json().dump(),
              R"({"ok":true,"provider":"wowforever_builds","snapshot":")" + *first.snapshot +
                  R"(","files":2,"path":")" + stored.string() + R"(","reused":true})");

    // A renamed file gives another snapshot.
    fs::rename(dir / "pick/notes.txt", dir / "pick/notes2.txt");
    // The bytes are the same as before, so the id must cover file names as well as contents.
    const SnapshotImportResult renamed = seed.import_snapshot_dir(dir / "pick");
    EXPECT_TRUE(renamed.ok);
    EXPECT_FALSE(renamed.reused);
    EXPECT_NE(renamed.snapshot, first.snapshot);
}

TEST(ProviderSeed, TheIdTellsFoldersApartWhoseNamesAndBytesRunTogether) {
    // "x" holding "yz" and "xy" holding "z" read alike as name then bytes.
    ScratchDir dir;
    // An equal signature file puts both imports under wowforever_builds, where equal ids would
    // collide and the second folder would be reported as reused without its own files being
    // stored.
    dir.write("one/QuestData.lua", "same");
    dir.write("one/x", "yz");
    dir.write("two/QuestData.lua", "same");
    dir.write("two/xy", "z");
    const ProviderSeed seed(folders_in(dir));
    const auto one = seed.import_snapshot_dir(dir / "one");
    const auto two = seed.import_snapshot_dir(dir / "two");
    ASSERT_TRUE(one.ok && two.ok);
    EXPECT_NE(one.snapshot, two.snapshot);
    EXPECT_FALSE(two.reused);
}

TEST(ProviderSeed, ImportRefusals) {
    ScratchDir dir;
    dir.write("plain.lua", "x");
    dir.write("unknown/readme.txt", "x");
    const ProviderSeed seed(folders_in(dir));
    const struct {
        fs::path folder;
        const char* error;
    } cases[] = {
        {dir / "missing", "not a directory"},
        {dir / "plain.lua", "not a directory"},
        {dir / "unknown", "unrecognised provider files"},
    };
    // These refusals come back as a result with ok false and an error text, not as exceptions; a
    // failing copy, tested further down, does throw.
    for (const auto& c : cases) {
        const SnapshotImportResult r = seed.import_snapshot_dir(c.folder);
        EXPECT_FALSE(r.ok) << c.folder;
        EXPECT_EQ(r.error, c.error) << c.folder;
        EXPECT_EQ(r.to_json()["error"], c.error);
    }
    // The checks come before the cache folder is made, so a refusal leaves no trace in the
    // workspace.
    EXPECT_FALSE(fs::exists(dir / "ws/online_cache"));
}

TEST(ProviderSeed, TheSizeLimitCountsEveryFile) {
    ScratchDir dir;
    // Sparse files one byte over 200 MiB together: refused before any byte is read.
    dir.write("big/QuestData.lua", "");
    dir.write("big/zz.bin", "");
    // Neither file exceeds the limit alone: 104857600 bytes here and 104857601 in zz.bin make
    // 209715201 against 209715200. Counting signature files alone would let the folder through.
    fs::resize_file(dir / "big/QuestData.lua", 100 * 1024 * 1024);
    fs::resize_file(dir / "big/zz.bin", MAX_SNAPSHOT_BYTES - 100 * 1024 * 1024 + 1);
    const ProviderSeed seed(folders_in(dir));
    const SnapshotImportResult over = seed.import_snapshot_dir(dir / "big");
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, "snapshot too large");
    EXPECT_FALSE(fs::exists(dir / "ws/online_cache"));

    // Exactly the limit is imported (a small limit stands in for 200 MiB).
    dir.write("small/QuestData.lua", std::string(600, 'a'));
    dir.write("small/more.lua", std::string(400, 'b'));
    // 600 + 400 = 1000 bytes meets the limit and passes.
    EXPECT_TRUE(seed.import_snapshot_dir(dir / "small", 1000).ok);
    // The import above has already stored this folder, yet 999 refuses it, so the size check comes
    // before the look for a snapshot to reuse.
    const SnapshotImportResult one_more = seed.import_snapshot_dir(dir / "small", 999);
    EXPECT_EQ(one_more.error, "snapshot too large");
}

TEST(ProviderSeed, ACopyFailingPartWayLeavesNoSnapshotAndARetryCopiesAfresh) {
    ScratchDir dir;
    dir.write("pick/QuestData.lua", "rows");
    dir.write("pick/b.lua", "second");
    dir.write("pick/c.lua", "third");
    write_four_seeds(dir);
    int copies = 0;
    // The counter is captured by reference and spans both uses of this object. Throwing on the
    // second call leaves one file copied, which is the half-done state under test.
    const ProviderSeed failing(folders_in(dir), [&](const fs::path& from, const fs::path& to) {
        if (++copies == 2) throw IoError("disk full");
        copy_file_keeping_time(from, to);
    });
    EXPECT_THROW(failing.import_snapshot_dir(dir / "pick"), IoError);
    // Whatever the first copy left behind must not be taken for a snapshot; otherwise the next
    // import could reuse a folder with one file of three.
    EXPECT_EQ(newest_snapshot(dir / "ws/online_cache", "wowforever_builds"), std::nullopt);

    const ProviderSeed seed(folders_in(dir));
    const SnapshotImportResult retry = seed.import_snapshot_dir(dir / "pick");
    ASSERT_TRUE(retry.ok);
    EXPECT_FALSE(retry.reused);
    for (const char* name : {"QuestData.lua", "b.lua", "c.lua"})
        EXPECT_TRUE(fs::exists(fs::path(*retry.path) / name)) << name;
    // The folder under the work name must be gone once the import has succeeded.
    EXPECT_FALSE(fs::exists(dir / "ws/online_cache/wowforever_builds" / snapshot_work_name(*retry.snapshot)));

    // Seeding likewise: a half-copied seed is seeded again.
    copies = 0;
    // The counter had to restart from zero: from 2 it would go on to 3 and no copy would fail.
    // everythingquests is first in id order and has three files, so the second copy breaks inside
    // it.
    EXPECT_THROW(failing.seed_online_cache(), IoError);
    EXPECT_EQ(newest_snapshot(dir / "ws/online_cache", "everythingquests"), std::nullopt);
    // The check looks for one id, not the whole list, because wowforever_builds already has the
    // imported snapshot and is not seeded.
    const auto seeded = seed.seed_online_cache();
    EXPECT_NE(std::find(seeded.begin(), seeded.end(), "everythingquests"), seeded.end());
    EXPECT_EQ(seed.provider_status()[0].files.size(), 3u);
}

}  // namespace
}  // namespace helmdeck
