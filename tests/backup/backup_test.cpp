// Manual backups and restores of a workspace: the manifest's digests, the
// list, a restore that puts the original back with a safety copy, and the
// backups that must be refused before anything is replaced.

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <map>

#include <gtest/gtest.h>

#include "helmdeck/backup/workspace_backup.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

// The digests `sha256sum` gives for the files, keyed by relative path.
std::map<std::string, std::string> sha256sum(const fs::path& folder, const std::vector<std::string>& rels) {
    std::map<std::string, std::string> out;
    for (const std::string& rel : rels) {
        // Single quotes keep spaces and non-ASCII names such as Straße.json in one shell argument.
        const std::string command = "sha256sum '" + (folder / rel).string() + "'";
        // When the command can't be started the file gets no entry, so the comparison with the
        // manifest's digests fails instead of passing unnoticed.
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) continue;
        // A SHA-256 digest is 64 hex digits, plus one byte for the terminator. The width in %64s
        // keeps the read inside the buffer, and the read ends at the space before the file name.
        char digest[65] = {};
        if (std::fscanf(pipe, "%64s", digest) == 1) out[rel] = digest;
        pclose(pipe);
    }
    return out;
}

// 1'800'000'000 seconds after the epoch is 2027-01-15 08:00:00 UTC. So at(0) gives the stamp
// 20270115T080000Z and at(120) gives 20270115T080200Z, which the expected names below rely on.
stamps::TimePoint at(int seconds) { return stamps::TimePoint(std::chrono::seconds(1'800'000'000 + seconds)); }

// Seven files, six of which belong in a backup; the one under not_included must stay out. Upper
// and lower case are mixed and one name holds ß, so that sorting and escaping have something to
// get wrong.
struct Workspace {
    ScratchDir dir;
    Workspace() {
        dir.write("state/helmdeck_settings.json", "{\"language\": \"de\"}\n");
        dir.write("state/Straße.json", "{}\n");
        dir.write("DB/zozezod/quest.lua", "Q = {}\n");
        dir.write("DB/a.txt", "a\n");
        dir.write("DB/B.txt", "b\n");
        dir.write("scan_cache.py", "print(1)\n");
        dir.write("not_included/x.txt", "x\n");
    }
    const fs::path& root() const { return dir.path(); }
};

TEST(Backup, ManifestListsEveryCopiedFileWithItsSha256InCaseFoldedOrder) {
    Workspace w;
    const BackupResult b = create_backup(w.root(), at(0));
    EXPECT_EQ(b.name, "backup_20270115T080000Z_manual");
    EXPECT_EQ(b.file_count, 6u);
    EXPECT_FALSE(fs::exists(b.folder / "not_included"));
    const std::string text = read_file(b.folder / BACKUP_MANIFEST);
    // The raw text is searched, because parsing would turn the escape back into ß and hide the
    // difference.
    EXPECT_NE(text.find("Stra\\u00dfe.json"), std::string::npos) << "non-ASCII is escaped";
    // The ordered type keeps the keys as they stand in the file, so the order of both key lists
    // can be checked below.
    const OrderedJson manifest = OrderedJson::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : manifest.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"createdUtc", "purpose", "fileCount", "files"}));
    EXPECT_EQ(manifest["createdUtc"], "20270115T080000Z");
    EXPECT_EQ(manifest["fileCount"], 6);
    std::vector<std::string> listed;
    std::map<std::string, std::string> digests;
    for (const auto& [k, v] : manifest["files"].items()) {
        listed.push_back(k);
        digests[k] = v.get<std::string>();
    }
    // Plain byte order would put DB/B.txt before DB/a.txt and state/Straße.json before
    // state/helmdeck_settings.json, since capitals come first there. Folding the case compares a
    // with b and h with s instead.
    EXPECT_EQ(listed, (std::vector<std::string>{"DB/a.txt", "DB/B.txt", "DB/zozezod/quest.lua", "scan_cache.py",
                                                "state/helmdeck_settings.json", "state/Straße.json"}));
    // The digests are taken from the copies in the backup folder by a separate program, so they
    // vouch for the copied bytes and for the hashing code alike.
    EXPECT_EQ(digests, sha256sum(b.folder, listed));
}

TEST(Backup, SecondBackupInTheSameSecondReusesTheFolderAndListsTheOldManifest) {
    Workspace w;
    create_backup(w.root(), at(0));
    const BackupResult again = create_backup(w.root(), at(0));
    const Json manifest = Json::parse(read_file(again.folder / BACKUP_MANIFEST));
    // The count stays at the six workspace files, while the file list also holds the manifest left
    // by the first backup: 6 + 1 = 7.
    EXPECT_EQ(manifest["fileCount"], 6);
    EXPECT_TRUE(manifest["files"].contains(BACKUP_MANIFEST));
    EXPECT_EQ(manifest["files"].size(), 7u);
}

// A backup that fails part-way (here its progress report throws after two
// files, as a cancelled run does) leaves nothing in the list: no folder
// without its manifest, no half-built folder; a backup of the same second
// made before stays whole and restorable.
TEST(Backup, AFailurePartWayLeavesNoBackupAndKeepsTheEarlierOne) {
    // Without an earlier backup the failed run must leave no trace. With one, both runs want the
    // same folder name, and the earlier content must survive.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "after a backup of the same second" : "the first backup");
        Workspace w;
        if (earlier) create_backup(w.root(), at(0));
        // The file now differs from the earlier backup's copy, so a failed run that had
        // overwritten that copy would show in the last check of the loop.
        w.dir.write("DB/a.txt", "changed\n");
        // Six files are to be copied, so throwing at a count of two stops the run with work still
        // to do and no finished manifest.
        const BackupProgress fail_at_third = [](std::size_t done, std::size_t) {
            if (done == 2) throw std::runtime_error("cancelled");
        };
        EXPECT_THROW(create_backup(w.root(), at(0), fail_at_third), std::runtime_error);
        std::vector<std::string> names;
        for (const BackupRow& row : list_backups(w.root())) names.push_back(row.name);
        std::vector<std::string> top;
        // The folder itself is read as well as the list, because a half-built folder could be
        // missing from the list and still lie on disk. The iterator gives no fixed order, hence
        // the sort.
        for (const auto& entry : fs::directory_iterator(w.root())) top.push_back(entry.path().filename().string());
        std::sort(top.begin(), top.end());
        if (!earlier) {
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(top, (std::vector<std::string>{"DB", "not_included", "scan_cache.py", "state"}));
            continue;
        }
        EXPECT_EQ(names, std::vector<std::string>{"backup_20270115T080000Z_manual"});
        EXPECT_EQ(top, (std::vector<std::string>{"DB", "backup_20270115T080000Z_manual", "not_included",
                                                 "scan_cache.py", "state"}));
        // A restore refuses a backup whose files don't match its manifest, so success here shows
        // that the earlier backup is still complete.
        const RestoreResult r = restore_backup(w.root(), names[0], at(60));
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(read_file(w.root() / "DB/a.txt"), "a\n");
    }
}

TEST(Backup, EmptyWorkspaceGivesAManifestOnlyAndTheListShowsIt) {
    ScratchDir dir;
    const BackupResult b = create_backup(dir.path(), at(0));
    EXPECT_EQ(b.file_count, 0u);
    const Json manifest = Json::parse(read_file(b.folder / BACKUP_MANIFEST));
    EXPECT_EQ(manifest["fileCount"], 0);
    // With nothing to copy, the file list is still written as an empty object, not left out or set
    // to null.
    EXPECT_TRUE(manifest["files"].is_object() && manifest["files"].empty());
    const auto rows = list_backups(dir.path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].files, 0);
    EXPECT_EQ(rows[0].date, "20270115T080000Z");
}

TEST(Backup, ListIsNewestFirstAndReadsFoldersWithoutOrWithDamagedManifest) {
    Workspace w;
    create_backup(w.root(), at(0));
    create_backup(w.root(), at(60));
    w.dir.write("backup_handmade/one.bin", std::string(1536, 'x'));  // 1.5 KB: halves go to the even 2
    // The two files make 1536 + 1024 = 2560 bytes, exactly 2.5 KB, which the list shows as 2 KB;
    // rounding halves up would give 3 KB.
    w.dir.write("backup_handmade/two.bin", std::string(1024, 'y'));
    w.dir.write("backup_broken/BACKUP_MANIFEST.json", "[1, 2");
    // The prefix alone is not enough: a plain file with a matching name must not become a row.
    w.dir.write("backup_file.txt", "not a folder");
    const auto rows = list_backups(w.root());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.name);
    // This is also descending order by name: h comes after b, and both come after the digit that
    // starts a stamp.
    EXPECT_EQ(names, (std::vector<std::string>{"backup_handmade", "backup_broken", "backup_20270115T080100Z_manual",
                                               "backup_20270115T080000Z_manual"}));
    EXPECT_EQ(rows[0].files, 2);
    EXPECT_EQ(rows[0].size, "2 KB");
    // Only the length is checked, as the value depends on when the test runs.
    EXPECT_EQ(rows[0].date.size(), 16u) << rows[0].date;  // "YYYY-MM-DD HH:MM"
    // A manifest that can't be parsed still gives a row, with zero files and a dash for the date,
    // and doesn't stop the rest of the list.
    EXPECT_EQ(rows[1].files, 0);
    EXPECT_EQ(rows[1].date, "—");
    EXPECT_EQ(rows[2].files, 6);
}

TEST(Restore, PutsTheOriginalBackAndKeepsTheReplacedFileAsSafetyCopy) {
    Workspace w;
    const BackupResult b = create_backup(w.root(), at(0));
    // One file is changed and one is deleted, so the restore has to replace the first and create
    // the second.
    w.dir.write("state/helmdeck_settings.json", "{\"language\": \"cs\"}\n");
    fs::remove(w.root() / "DB/a.txt");
    const RestoreResult r = restore_backup(w.root(), b.name, at(120));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.restored, 6u);
    // The safety folder carries the time of the restore, at(120), not the time of the backup.
    EXPECT_EQ(r.safety, w.root() / "state/restore_safety/20270115T080200Z");
    EXPECT_EQ(read_file(w.root() / "state/helmdeck_settings.json"), "{\"language\": \"de\"}\n");
    EXPECT_EQ(read_file(w.root() / "DB/a.txt"), "a\n");
    EXPECT_EQ(read_file(r.safety / "state/helmdeck_settings.json"), "{\"language\": \"cs\"}\n");
    EXPECT_FALSE(fs::exists(r.safety / "DB/a.txt")) << "a file that did not exist has no safety copy";
    EXPECT_FALSE(fs::exists(w.root() / BACKUP_MANIFEST));
}

TEST(Restore, DamagedOrAlteredBackupsAreRefusedBeforeAnythingIsReplaced) {
    // Each case names one kind of damage, the function that causes it and the exact message the
    // refusal must carry.
    struct Case {
        const char* what;
        std::function<void(const fs::path& ws, const fs::path& backup)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a changed byte",
         [](const fs::path&, const fs::path& b) { write_file_atomic(b / "DB/a.txt", "A\n"); },
         "file changed since the backup was made: DB/a.txt"},
        {"a file added",
         [](const fs::path&, const fs::path& b) { write_file_atomic(b / "tools/evil.sh", "rm -rf /\n"); },
         "file not in the backup's manifest: tools/evil.sh"},
        {"a file removed", [](const fs::path&, const fs::path& b) { fs::remove(b / "DB/B.txt"); },
         "file missing from the backup: DB/B.txt"},
        {"a link in the backup",
         [](const fs::path&, const fs::path& b) { fs::create_symlink("/etc/passwd", b / "state/link"); },
         "the backup holds a link: state/link"},
        {"no manifest", [](const fs::path&, const fs::path& b) { fs::remove(b / BACKUP_MANIFEST); },
         "the backup has no manifest, so its files cannot be checked"},
        {"a linked folder in the workspace",
         [](const fs::path& ws, const fs::path&) {
             // The real folder moves aside and a link to not_included takes its name. A restore
             // that followed the link would write DB/a.txt as not_included/a.txt, which the last
             // check of the loop looks for.
             fs::rename(ws / "DB", ws / "DB_moved");
             fs::create_directory_symlink(ws / "not_included", ws / "DB");
         },
         "the workspace holds a link at DB/a.txt"},
    };
    // A new workspace and backup for each case keep one kind of damage from hiding another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace w;
        const BackupResult b = create_backup(w.root(), at(0));
        // This edit made after the backup serves as a marker: if the restore replaced even this
        // file, the old text would be back.
        w.dir.write("state/helmdeck_settings.json", "changed\n");
        c.spoil(w.root(), b.folder);
        try {
            restore_backup(w.root(), b.name, at(60));
            // Reached only when the restore returns normally. The failure is recorded without
            // leaving the test, so the checks on the files still run.
            ADD_FAILURE() << "restored";
        } catch (const BackupRefusedError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(read_file(w.root() / "state/helmdeck_settings.json"), "changed\n");
        // The safety folder would be the first sign of a restore under way, so its absence shows
        // that the refusal came before any write.
        EXPECT_FALSE(fs::exists(w.root() / "state/restore_safety"));
        EXPECT_FALSE(fs::exists(w.root() / "not_included/a.txt"));
    }
}

TEST(Restore, NamesThatAreNotBackupsOfThisWorkspaceAreRefused) {
    Workspace w;
    // In turn: a path that leaves the workspace, a real folder without the backup prefix, a proper
    // name with no folder behind it, and a proper prefix followed by steps upwards.
    for (const char* name : {"../backup_x", "state", "backup_missing", "backup_a/../../x"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(restore_backup(w.root(), name, at(0)), BackupRefusedError);
    }
}

}  // namespace
}  // namespace helmdeck
