/*
 * Runs pack installs, rollbacks and the repair of a half-done swap on real files in a scratch game
 * folder. An operation touches three things that have to stay in step: the folders below
 * "Interface", the journal in `game.state`, and the saved release copies of the installed pack and
 * its backup. The tests check these after successes, refusals and injected failures. The seconds
 * passed to `install` and `rollback` set the clock, and with it the backup folder names, so a test
 * can spell out expected paths. Refusals are compared as error code strings, where "none" means
 * that nothing was raised.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "helmdeck/datasync/release_content.hpp"
#include "install_fixture.hpp"

using helmdeck::Json;
using helmdeck::OrderedJson;
namespace fs = std::filesystem;

namespace {

// Gives "none" when the reader returns no release, so one string comparison covers both a missing
// copy and a wrong version.
std::string copy_version(const fs::path& copy) {
    const auto release = helmdeck::read_release_copy(copy);
    return release ? release->at("dbVersion").get<std::string>() : "none";
}

}  // namespace

// Journal state table, rows "nothing installed, no backup", "pack installed,
// backup = a folder" and back: install A, install B, rollback, rollback.
TEST(PackInstall, InstallsOverAPackAndRollsBackAndForth) {
    GameFolder game;
    // A fresh journal names no backup at all, which is refused. That differs from the marker a
    // first install leaves, which can be rolled back.
    EXPECT_EQ(refusal_of([&] { game.rollback(0); }), "ERR_NO_BACKUP");

    const auto first = game.install(GameFolder::release("2026.1.1-1"), 0);
    EXPECT_EQ(first.installed, game.addons / "Wayloft_DataSync");
    EXPECT_EQ(first.backup, std::nullopt);
    EXPECT_EQ(first.db_version, "2026.1.1-1");
    // The no-predecessor marker: `absent` is true and `dir` null. It records that the folder held
    // no pack before, so that a rollback knows to remove the pack rather than look for a folder.
    EXPECT_EQ(game.state.data()["backup"],
              (OrderedJson{{"dir", nullptr}, {"absent", true}, {"dbVersion", nullptr},
                           {"backupUtc", "2026-10-18T09:30:00+00:00"}}));
    EXPECT_FALSE(fs::exists(game.backup_copy));
    EXPECT_EQ(copy_version(game.installed_copy), "2026.1.1-1");

    const auto second = game.install(GameFolder::release("2026.2.1-1", 3), 60);
    // The stamp is the time of the install that moved the pack aside, not of the pack's own
    // install: 09:30:00 plus 60 seconds gives 093100.
    const fs::path first_backup = game.backups / "Wayloft_DataSync_20261018T093100Z";
    EXPECT_EQ(second.backup, first_backup);
    EXPECT_EQ(GameFolder::toc_version(first_backup), "2026.1.1-1");
    EXPECT_EQ(GameFolder::toc_version(game.addons / "Wayloft_DataSync"), "2026.2.1-1");
    EXPECT_EQ(game.state.data()["backup"]["dbVersion"], "2026.1.1-1");
    EXPECT_EQ(game.state.data()["installed"],
              (OrderedJson{{"dbVersion", "2026.2.1-1"},
                           {"schemaVersion", 1},
                           {"recordCount", 3},
                           {"contentSha256", helmdeck::content_sha256(GameFolder::release("2026.2.1-1", 3))},
                           {"installedUtc", "2026-10-18T09:31:00+00:00"},
                           {"provenance", "PUBLISHED"},
                           {"addonsDir", game.addons.string()}}));
    // The release copies move along with the packs: what was the installed copy now describes the
    // backup.
    EXPECT_EQ(copy_version(game.backup_copy), "2026.1.1-1");
    EXPECT_EQ(copy_version(game.installed_copy), "2026.2.1-1");

    // The backup is copied in (and stays); the replaced pack becomes the backup.
    const auto back = game.rollback(120);
    // A pack set aside by a rollback gets "replaced-" before its stamp, here 09:30:00 plus 120
    // seconds.
    const fs::path replaced = game.backups / "Wayloft_DataSync_replaced-20261018T093200Z";
    EXPECT_EQ(back.restored, game.addons / "Wayloft_DataSync");
    EXPECT_EQ(back.db_version, "2026.1.1-1");
    EXPECT_EQ(back.new_backup, replaced);
    EXPECT_TRUE(fs::exists(first_backup / "Data.lua"));
    EXPECT_EQ(GameFolder::toc_version(game.addons / "Wayloft_DataSync"), "2026.1.1-1");
    EXPECT_EQ(GameFolder::toc_version(replaced), "2026.2.1-1");
    // The entry has to describe the restored release: the record count goes from 3 back to 2 and
    // the hash is again that of the first release. The reference points into the live journal, so
    // it is read before the next rollback changes it.
    const OrderedJson& installed = game.state.data()["installed"];
    EXPECT_EQ(installed["provenance"], "ROLLBACK");
    EXPECT_EQ(installed["recordCount"], 2);
    EXPECT_EQ(installed["contentSha256"], helmdeck::content_sha256(GameFolder::release("2026.1.1-1")));
    EXPECT_EQ(game.state.data()["backup"]["dir"], replaced.string());
    EXPECT_EQ(game.state.data()["backup"]["dbVersion"], "2026.2.1-1");
    EXPECT_EQ(copy_version(game.installed_copy), "2026.1.1-1");
    EXPECT_EQ(copy_version(game.backup_copy), "2026.2.1-1");

    // A second rollback returns to the version before the first.
    const auto forth = game.rollback(180);
    EXPECT_EQ(forth.db_version, "2026.2.1-1");
    EXPECT_EQ(GameFolder::toc_version(game.addons / "Wayloft_DataSync"), "2026.2.1-1");
    EXPECT_EQ(copy_version(game.installed_copy), "2026.2.1-1");

    // Oldest first: two installs, then two rollbacks. The size is asserted because the indexes
    // below would otherwise reach past the end.
    const OrderedJson& history = game.state.data()["history"];
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[1]["detail"], "PUBLISHED");
    EXPECT_EQ(history[2]["detail"], "restored Wayloft_DataSync_20261018T093100Z");
    EXPECT_EQ(history[3]["detail"], "restored Wayloft_DataSync_replaced-20261018T093200Z");
    // Saved each time; nothing of the staged copies is left.
    EXPECT_EQ(helmdeck::DataSyncState(game.state.path()).data(), game.state.data());
    // Staged copies have names that start with a dot, so such a name in the AddOns folder is a
    // leftover.
    for (const auto& entry : fs::directory_iterator(game.addons))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// Rows "pack installed, backup = no-predecessor marker" and "nothing
// installed, backup = a folder".
TEST(PackInstall, RollbackOfAFirstInstallRemovesThePackAndCanBringItBack) {
    GameFolder game;
    game.install(GameFolder::release("2026.1.1-1"), 0);
    const auto removed = game.rollback(60);
    const fs::path aside = game.backups / "Wayloft_DataSync_replaced-20261018T093100Z";
    // The marker names no earlier pack, so nothing is restored and there is no version to report;
    // the removed pack itself becomes the new backup.
    EXPECT_EQ(removed.restored, std::nullopt);
    EXPECT_EQ(removed.db_version, std::nullopt);
    EXPECT_EQ(removed.new_backup, aside);
    EXPECT_FALSE(fs::exists(game.addons / "Wayloft_DataSync"));
    EXPECT_TRUE(game.state.data()["installed"].is_null());
    EXPECT_EQ(game.state.data()["backup"]["dir"], aside.string());
    EXPECT_EQ(game.state.data()["backup"]["dbVersion"], "2026.1.1-1");
    EXPECT_EQ(game.state.data()["history"].back()["detail"], "pack removed");
    EXPECT_FALSE(fs::exists(game.installed_copy));
    EXPECT_EQ(copy_version(game.backup_copy), "2026.1.1-1");

    // Nothing installed, backup = a folder: rollback copies it in and
    // leaves the no-predecessor marker.
    helmdeck::DataSyncState before = game.state;
    const auto restored = game.rollback(120);
    EXPECT_EQ(restored.db_version, "2026.1.1-1");
    EXPECT_EQ(restored.new_backup, std::nullopt);
    EXPECT_EQ(game.state.data()["backup"]["absent"], true);
    EXPECT_EQ(copy_version(game.installed_copy), "2026.1.1-1");

    // ... and an install from that state puts the pack in place with the marker.
    game.state = before;
    // Assigning `before` rewinds only the journal in memory, while the pack that the rollback
    // copied in is still on disk. It has to go by hand, or the install would move it aside and
    // record a folder as backup instead of the marker.
    fs::remove_all(game.addons / "Wayloft_DataSync");
    game.install(GameFolder::release("2026.3.1-1"), 180);
    EXPECT_EQ(game.state.data()["backup"]["absent"], true);
    EXPECT_EQ(GameFolder::toc_version(game.addons / "Wayloft_DataSync"), "2026.3.1-1");
}

TEST(PackInstall, RefusalsComeFirstAndChangeNothing) {
    GameFolder game;
    game.install(GameFolder::release("2026.1.1-1"), 0);
    const auto listing = game.listing();
    const OrderedJson journal = game.state.data();
    // The first install went through the same counter. From zero, it counts only what the refused
    // calls below do.
    game.steps = 0;

    // The options hold a callback that reads this flag when asked, so switching it affects both
    // calls.
    game.game_running = true;
    EXPECT_EQ(refusal_of([&] { game.install(GameFolder::release("2026.2.1-1"), 60); }), "ERR_WOW_RUNNING");
    EXPECT_EQ(refusal_of([&] { game.rollback(60); }), "ERR_WOW_RUNNING");
    game.game_running = false;

    const fs::path tree = game.tree(GameFolder::release("2026.2.1-1"));
    const Json release = GameFolder::release("2026.2.1-1");
    // Calls `install_tree` directly, since `game.install` always uses the fixture's own AddOns
    // folder and a freshly built tree.
    const auto install_into = [&](const fs::path& addons, const fs::path& from) {
        return refusal_of([&] {
            helmdeck::install_tree(from, addons, game.state, release, "PUBLISHED", game.options(60));
        });
    };
    EXPECT_EQ(install_into(game.dir / "missing/AddOns", tree), "ERR_NO_ADDONS_DIR");
    EXPECT_EQ(refusal_of([&] { helmdeck::rollback(game.dir / "missing/AddOns", game.state, game.options(60)); }),
              "ERR_NO_ADDONS_DIR");
    // This AddOns folder exists but lacks the route addon's "Wayloft" folder, which gives a code
    // of its own.
    fs::create_directories(game.dir / "bare/AddOns");
    EXPECT_EQ(install_into(game.dir / "bare/AddOns", tree), "ERR_NO_WAYLOFT");
    // Spoils the shared tree, so this case comes after those that need it whole.
    fs::remove(tree / "Data.lua");
    EXPECT_EQ(install_into(game.addons, tree), "ERR_BAD_TREE");

    EXPECT_EQ(game.steps, 0) << "no file operation ran";
    EXPECT_EQ(game.listing(), listing);
    EXPECT_EQ(game.state.data(), journal);
}

// Each failing copy or rename leaves the folder, the journal and the copies
// as they were.
TEST(PackInstall, EveryFailingStepOfTheSwapLeavesTheFolderAsBefore) {
    // `fail_at` counts copies and renames together from 1. An install over a pack, or a rollback
    // to a folder, takes three steps; removing a first pack takes a single rename.
    const struct {
        const char* operation;
        int fail_at;
        std::string code;
    } cases[] = {
        {"install", 1, "ERR_INSTALL_SWAP"},          // copying the tree in
        {"install", 2, "ERR_INSTALL_SWAP"},          // moving the pack aside
        {"install", 3, "ERR_INSTALL_SWAP"},          // moving the copy into place
        {"rollback", 1, "ERR_ROLLBACK_SWAP"},        // copying the backup in
        {"rollback", 2, "ERR_ROLLBACK_SWAP"},        // moving the pack aside
        {"rollback", 3, "ERR_ROLLBACK_SWAP"},        // moving the copy into place
        {"remove", 1, "ERR_ROLLBACK_SWAP"},          // moving a first pack aside
    };
    for (const auto& c : cases) {
        GameFolder game;
        game.install(GameFolder::release("2026.1.1-1"), 0);
        // Without a second install the backup is the no-predecessor marker, which sends the
        // rollback down the removal path.
        if (std::string(c.operation) != "remove") game.install(GameFolder::release("2026.2.1-1"), 60);
        const auto listing = game.listing();
        const OrderedJson journal = game.state.data();
        const std::string installed = helmdeck::read_file(game.installed_copy);
        const Json next = GameFolder::release("2026.3.1-1");
        const fs::path tree = game.tree(next);

        // The set-up installs have already advanced the counter, and the seam fails only when it
        // equals `fail_at`. Without the reset, step 1 would never come up. Because of that
        // equality just one step fails, and later ones pass.
        game.steps = 0;
        game.fail_at = c.fail_at;
        const std::string code = refusal_of([&] {
            if (std::string(c.operation) == "install")
                helmdeck::install_tree(tree, game.addons, game.state, next, "PUBLISHED", game.options(120));
            else
                game.rollback(120);
        });
        EXPECT_EQ(code, c.code) << c.operation << " step " << c.fail_at;
        EXPECT_EQ(game.listing(), listing) << c.operation << " step " << c.fail_at;
        EXPECT_EQ(game.state.data(), journal) << c.operation << " step " << c.fail_at;
        EXPECT_EQ(helmdeck::read_file(game.installed_copy), installed);
    }
}

// Once the pack has been swapped, a failed write is reported under another code than a failed
// swap, and the new pack stays in place. Both kinds of write are tried: the journal's own and
// those of the release copies.
TEST(PackInstall, AFailureAfterTheSwapIsAJournalWriteError) {
    for (const bool journal_fails : {true, false}) {
        GameFolder game;
        game.install(GameFolder::release("2026.1.1-1"), 0);
        helmdeck::AtomicWriteOptions refuse;
        // The hook's result stands for the error number of a rename, so each atomic write that
        // uses these options fails at its last step.
        refuse.rename = [](const fs::path&, const fs::path&) { return EIO; };
        helmdeck::PackSwapOptions options = game.options(60);
        // The new state reads the journal the first install saved, so it still knows that pack;
        // only its later writes fail.
        if (journal_fails) game.state = helmdeck::DataSyncState(game.state.path(), {}, refuse);
        else options.ops.copy_writes = refuse;
        const Json next = GameFolder::release("2026.2.1-1");
        EXPECT_EQ(refusal_of([&] {
                      helmdeck::install_tree(game.tree(next), game.addons, game.state, next, "PUBLISHED", options);
                  }),
                  "ERR_JOURNAL_WRITE");
        // The pack changed; the journal in memory says so.
        EXPECT_EQ(GameFolder::toc_version(game.addons / "Wayloft_DataSync"), "2026.2.1-1");
        EXPECT_EQ(game.state.data()["installed"]["dbVersion"], "2026.2.1-1");
        // The rollback finds its backup through the journal in memory, even where saving it
        // failed. It fails in the same way, after the older pack is back in place.
        EXPECT_EQ(refusal_of([&] { helmdeck::rollback(game.addons, game.state, options); }), "ERR_JOURNAL_WRITE");
        EXPECT_EQ(GameFolder::toc_version(game.addons / "Wayloft_DataSync"), "2026.1.1-1");
    }
}

TEST(PackInstall, RollbackTakesOnlyABackupBesideTheAddOnsFolder) {
    GameFolder game;
    game.install(GameFolder::release("2026.1.1-1"), 0);
    game.install(GameFolder::release("2026.2.1-1"), 60);
    const fs::path real = game.backups / "Wayloft_DataSync_20261018T093100Z";
    // Folders that an edited journal might name instead.
    fs::create_directories(game.dir / "elsewhere");
    // The decoys are full copies of a real backup, so a refusal must come from their place or name
    // and not from missing files.
    fs::copy(real, game.dir / "elsewhere/Wayloft_DataSync_x", fs::copy_options::recursive);
    fs::copy(real, game.backups / ".Wayloft_DataSync_hidden", fs::copy_options::recursive);
    fs::copy(real, game.backups / "Other_pack", fs::copy_options::recursive);
    // The link has a fitting name in the right folder, but leads to a pack elsewhere.
    fs::create_directory_symlink(game.dir / "elsewhere/Wayloft_DataSync_x", game.backups / "Wayloft_DataSync_link");
    const OrderedJson journal = game.state.data();
    const auto listing = game.listing();

    const std::string cases[] = {
        (game.dir / "elsewhere/Wayloft_DataSync_x").string(),
        (game.backups / ".." / ".." / "elsewhere/Wayloft_DataSync_x").string(),
        (game.backups / ".Wayloft_DataSync_hidden").string(),
        (game.backups / "Other_pack").string(),
        (game.backups / "Wayloft_DataSync_link").string(),
        (game.backups / "Wayloft_DataSync_deleted").string(),
    };
    // The second path begins with the backups folder and then climbs out: two ".." lead from
    // "Interface/Wayloft_backups" to the scratch folder, and on into "elsewhere". Comparing the
    // start of the text alone would accept it.
    for (const std::string& dir : cases) {
        game.state.data()["backup"]["dir"] = dir;
        EXPECT_EQ(refusal_of([&] { game.rollback(120); }), "ERR_NO_BACKUP") << dir;
        EXPECT_EQ(game.listing(), listing) << dir;
    }
    game.state.data()["backup"] = nullptr;
    EXPECT_EQ(refusal_of([&] { game.rollback(120); }), "ERR_NO_BACKUP");

    // The real one, deleted by hand.
    game.state.data() = journal;
    // The journal is put back first, so the entry is a valid one and only the folder is gone.
    fs::remove_all(real);
    EXPECT_EQ(refusal_of([&] { game.rollback(120); }), "ERR_NO_BACKUP");
}

TEST(PackInstall, TwoOperationsInOneSecondReplaceNoBackup) {
    GameFolder game;
    game.install(GameFolder::release("2026.1.1-1"), 0);
    game.install(GameFolder::release("2026.2.1-1"), 5);
    const auto third = game.install(GameFolder::release("2026.3.1-1"), 5);
    // The second install has already used the name ending in 093005Z for the first pack. The
    // third, in the same second, gets "_2" rather than overwriting it.
    EXPECT_EQ(third.backup, game.backups / "Wayloft_DataSync_20261018T093005Z_2");
    EXPECT_EQ(GameFolder::toc_version(game.backups / "Wayloft_DataSync_20261018T093005Z"), "2026.1.1-1");
    EXPECT_EQ(GameFolder::toc_version(*third.backup), "2026.2.1-1");
}

// A process killed while the pack folder is missing: the next install (or
// the start-up repair) finishes the swap.
TEST(PackInstall, AnInterruptedSwapIsFinishedByTheRepair) {
    GameFolder game;
    game.install(GameFolder::release("2026.1.1-1"), 0);
    const fs::path image = game.dir / "crash";
    helmdeck::PackSwapOptions options = game.options(60);
    // Runs before each rename, and the condition picks the one that moves the staged copy out of
    // its "new" folder. By then the old pack is in the backups folder, so the image has no pack in
    // place.
    options.ops.renames.before_rename = [&](std::string_view, const fs::path& from, const fs::path&) {
        // The instant before the staged copy moves in: keep what a crash
        // would leave behind.
        if (from.filename() == "Wayloft_DataSync" && from.parent_path().filename() == "new")
            fs::copy(game.interface_dir, image, fs::copy_options::recursive);
    };
    const Json next = GameFolder::release("2026.2.1-1");
    // This install runs to its end in the game folder; only the image shows the interrupted state.
    helmdeck::install_tree(game.tree(next), game.addons, game.state, next, "PUBLISHED", options);
    ASSERT_TRUE(fs::exists(image));
    EXPECT_FALSE(fs::exists(image / "AddOns/Wayloft_DataSync"));

    // The repair is given just the AddOns path and no journal, so it works from what lies on disk.
    // It goes forward to the new version instead of bringing the old pack back.
    EXPECT_TRUE(helmdeck::recover_interrupted_pack_swaps(image / "AddOns"));
    EXPECT_EQ(GameFolder::toc_version(image / "AddOns/Wayloft_DataSync"), "2026.2.1-1");
    EXPECT_TRUE(fs::exists(image / "Wayloft_backups/Wayloft_DataSync_20261018T093100Z/Data.lua"));
    for (const auto& entry : fs::directory_iterator(image / "AddOns"))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    // False means there was nothing to finish, so a repeated repair does no more work.
    EXPECT_FALSE(helmdeck::recover_interrupted_pack_swaps(image / "AddOns"));
}
