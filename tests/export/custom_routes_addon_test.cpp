/*
 * Checks that the custom routes addon can be built, installed, recovered and zipped, all inside a
 * throwaway folder tree. The fixture hands each test an Interface/AddOns folder, a fixed clock and
 * a game check that answers no, so backup names and manifest times can be compared as exact text.
 * Install tests read the result back from disk and look into the backup folder beside AddOns.
 * Crash tests fork, let the child die at a chosen step or rename, then run the recovery in the
 * parent and expect the Lua text to be the old or the new one.
 */
#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "helmdeck/export/custom_routes_addon.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

class AddonExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratch.path();
        addons = root / "Interface" / "AddOns";
        fs::create_directories(addons);
    }

    // The sample holds two details that the manifest must carry over unchanged: a non-ASCII letter
    // in the route name, and zone ids given in falling order (1429, then 1411), which would show
    // up any sorting.
    static CustomRoutesExport routes(const std::string& lua) {
        CustomRoutesExport r;
        r.lua_text = lua;
        r.app_version = "1.2.3";
        r.routes.push_back({"Müller's route", "r1", "p1", 5, 12, {1429, 1411}, 7});
        return r;
    }
    // The clock is fixed, with second as an offset from noon, so options(5) stands for 12:00:05.
    // Two installs given the same offset compete for the same backup name, and tests that want
    // separate names pass different offsets.
    InstallOptions options(int second = 0) {
        InstallOptions o;
        o.game_running = [] { return false; };
        o.now = stamps::Clock::from_time_t(1735732800 + second);  // 2025-01-01 12:00:00 UTC
        return o;
    }
    std::string lua_in_addon() { return read_file(addons / CUSTOM_ROUTES_ADDON / "CustomRoutes.lua"); }
    // Names starting with a dot are left out, so the .install work area does not count as a
    // backup. Sorting makes the order usable by index: a plain stamp comes before the same stamp
    // with _2, because it is a prefix of it.
    std::vector<fs::path> backups() {
        std::vector<fs::path> out;
        if (!fs::exists(root / "Interface" / ADDON_BACKUPS_FOLDER)) return out;
        for (const auto& e : fs::directory_iterator(root / "Interface" / ADDON_BACKUPS_FOLDER))
            if (e.path().filename().string()[0] != '.') out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }

    ScratchDir scratch;
    fs::path root, addons;
};

}  // namespace

// Compares whole file texts, so a change in key order, indentation or line ends fails here. The
// version 1.2.3 appears twice in different forms: as hk-1.2.3 in the TOC and after the program
// name in the manifest. The TOC ends with a line feed while the manifest stops at its closing
// brace.
TEST_F(AddonExportTest, TreeHasTheExactTocAndAnOrderedManifestWithoutFinalLineFeed) {
    const AddonTree tree = build_tree(routes("-- lua"), options().now);
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].first, "Wayloft_CustomRoutes.toc");
    EXPECT_EQ(tree[0].second,
              "## Interface: 16001\n## Title: Wayloft Custom Routes\n"
              "## Notes: Personal routes created in Wayloft Helmdeck\n## Author: You (via Wayloft Helmdeck)\n"
              "## Version: hk-1.2.3\n## Dependencies: Wayloft\n## DefaultState: Enabled\nCustomRoutes.lua\n");
    EXPECT_EQ(tree[1], (std::pair<std::string, std::string>{"CustomRoutes.lua", "-- lua"}));
    EXPECT_EQ(tree[2].first, "manifest.json");
    EXPECT_EQ(tree[2].second,
              "{\n  \"kind\": \"WAYLOFT_CUSTOM_ROUTES\",\n  \"schemaVersion\": 1,\n"
              "  \"generatedBy\": \"Wayloft Helmdeck 1.2.3\",\n  \"generatedUtc\": \"2025-01-01T12:00:00.000000+00:00\",\n"
              "  \"routes\": [\n    {\n      \"name\": \"Müller's route\",\n      \"routeId\": \"r1\",\n"
              "      \"profileId\": \"p1\",\n      \"levelMin\": 5,\n      \"levelMax\": 12,\n"
              "      \"zoneMapIDs\": [\n        1429,\n        1411\n      ],\n      \"steps\": 7\n    }\n  ]\n}");
}

// Three installs at the same fixed second: the first finds nothing to back up, the second must
// save v1 and the third must save v2 without overwriting v1.
TEST_F(AddonExportTest, InstallsBackUpEveryEarlierVersionAndKeepExtraFiles) {
    const auto first = install_custom_routes(routes("v1"), addons, options());
    EXPECT_FALSE(first.backup);
    // The reported names are in byte order, where capitals sort before small letters, so
    // manifest.json comes last. The tree itself starts with the TOC.
    EXPECT_EQ(first.files, (std::vector<std::string>{"CustomRoutes.lua", "Wayloft_CustomRoutes.toc", "manifest.json"}));
    EXPECT_EQ(first.routes, 1u);
    // A file the installer did not write. It has to be carried into the replacement folder, since
    // the install swaps the folder rather than writing over its files. The temporary stream closes
    // at the end of the statement, so the text is on disk before the next install.
    std::ofstream(addons / CUSTOM_ROUTES_ADDON / "notes.txt") << "mine";

    const auto second = install_custom_routes(routes("v2"), addons, options());
    ASSERT_TRUE(second.backup);
    EXPECT_EQ(second.backup->filename(), "Wayloft_CustomRoutes_20250101T120000Z");
    EXPECT_EQ(read_file(*second.backup / "CustomRoutes.lua"), "v1");
    EXPECT_EQ(lua_in_addon(), "v2");
    EXPECT_EQ(read_file(addons / CUSTOM_ROUTES_ADDON / "notes.txt"), "mine");

    // A third install in the same second keeps both earlier versions.
    const auto third = install_custom_routes(routes("v3"), addons, options());
    ASSERT_TRUE(third.backup);
    EXPECT_EQ(third.backup->filename(), "Wayloft_CustomRoutes_20250101T120000Z_2");
    EXPECT_EQ(read_file(*third.backup / "CustomRoutes.lua"), "v2");
    EXPECT_EQ(backups().size(), 2u);
    // Looks at the older backup again, because the third install could have replaced it while
    // still returning a correct path for its own.
    EXPECT_EQ(read_file(backups()[0] / "CustomRoutes.lua"), "v1");
    EXPECT_FALSE(fs::exists(root / "Interface" / ADDON_BACKUPS_FOLDER / ".install"));
}

// An addon is installed first, so the test can tell an untouched folder from an empty one. The
// refusal has to come before the backup step too, which is why the backup list must stay empty.
TEST_F(AddonExportTest, RefusedWhileTheGameRunsAndNothingIsWritten) {
    install_custom_routes(routes("v1"), addons, options());
    auto o = options(5);
    o.game_running = [] { return true; };
    try {
        install_custom_routes(routes("v2"), addons, o);
        // Without this line a call that returns normally would skip the handler and its message
        // check. FAIL also leaves the test at once.
        FAIL() << "install went ahead while the game ran";
    } catch (const GameRunningError& e) {
        EXPECT_STREQ(e.what(), "WoW is running \u2014 close the game before installing routes.");
    }
    EXPECT_EQ(lua_in_addon(), "v1");
    EXPECT_TRUE(backups().empty());
}

// Each round starts from an installed "old", kills an install of "new" after one named step, and
// then checks three things in order: some whole copy survived, recovery brings it into AddOns and
// removes the work area, and a further install works as usual.
TEST_F(AddonExportTest, AKilledInstallLeavesTheOldOrTheNewAddonWholeAndTheNextOneRepairs) {
    for (const std::string step : {"backup", "staged", "swapped"}) {
        // Here root is the scratch folder itself. Deleting it drops the leftovers of the previous
        // round, and creating addons brings the parents back as well.
        fs::remove_all(root);
        fs::create_directories(addons);
        install_custom_routes(routes("old"), addons, options());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto o = options(1);
            o.after_step = [&](std::string_view done) {
                // Leaves without running destructors or exit handlers, so no cleanup code in the
                // installer gets a chance to act, much as in a real kill.
                if (done == step) ::_exit(9);  // the process dies here, nothing is cleaned up
            };
            install_custom_routes(routes("new"), addons, o);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit code 9 proves the hook fired. If the installer never reported this step name, the
        // child would run to its end and return 0, and the checks below would be looking at a
        // finished install.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << step;

        // Whole somewhere: in AddOns, or staged/moved in the backup area.
        const fs::path area = root / "Interface" / ADDON_BACKUPS_FOLDER / ".install";
        const bool in_addons = fs::exists(addons / CUSTOM_ROUTES_ADDON / "manifest.json");
        // The staged copy counts only when the staged.ok marker and the new manifest are both
        // there; a folder without the marker is not accepted as whole.
        const bool staged = fs::exists(area / "staged.ok") && fs::exists(area / "new" / CUSTOM_ROUTES_ADDON / "manifest.json");
        const bool old_aside = fs::exists(area / "old" / "manifest.json");
        EXPECT_TRUE(in_addons || staged || old_aside) << step;

        // Runs in the parent, which shares no memory with the installer's later state in the
        // child, so recovery has only the files on disk to go by.
        recover_interrupted_install(addons);
        const std::string lua = lua_in_addon();
        EXPECT_TRUE(lua == "old" || lua == "new") << step;
        EXPECT_EQ(fs::exists(addons / CUSTOM_ROUTES_ADDON / "Wayloft_CustomRoutes.toc"), true) << step;
        EXPECT_FALSE(fs::exists(area)) << step;

        install_custom_routes(routes("final"), addons, options(2));
        EXPECT_EQ(lua_in_addon(), "final") << step;
    }
}

namespace {

// Kills an install on entry to its n-th rename (counting from 1) in a child
// process; false when the install finished before reaching it.
bool killed_at_rename(const CustomRoutesExport& contents, const fs::path& addons, InstallOptions options, int n,
                      bool exchange) {
    // The installer runs in a child so that its death leaves the test process alive. The exit code
    // carries the result back: 9 for killed at the rename, 0 for finished, 3 for an exception.
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int seen = 0;
        options.renames.exchange = exchange;
        options.renames.before_rename = [&](std::string_view, const fs::path&, const fs::path&) {
            // Counts before comparing, so n = 1 dies before the first rename takes place and n = 2
            // after the first has been done.
            if (++seen == n) ::_exit(9);  // the process dies here, nothing is cleaned up
        };
        // An exception must not leave the child through this function, or the child's copy of the
        // test runner could handle it and carry on with the remaining tests.
        try {
            install_custom_routes(contents, addons, options);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An ordinary failure must not pass for a kill or for a finished install, as either would make
    // the caller's count wrong. It is raised as an error in the parent instead.
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 9 && WEXITSTATUS(status) != 0))
        throw std::runtime_error("the install failed instead of being killed, status " + std::to_string(status));
    return WEXITSTATUS(status) == 9;
}

}  // namespace

// Walks n upwards until an install finishes before its n-th rename, so the number of renames is
// found by running rather than assumed. With the exchange, n = 1 and n = 2 kill and n = 3
// completes; without it, n = 4 is the first to complete.
TEST_F(AddonExportTest, AKillOnEntryToAnyRenameLeavesAWholeAddonInAddOns) {
    // With the exchange the AddOns folder holds a whole addon right after
    // every kill; without it, after the recovery the next start runs.
    for (const bool exchange : {true, false}) {
        int kills = 0;
        for (int n = 1;; ++n) {
            fs::remove_all(root);
            fs::create_directories(addons);
            install_custom_routes(routes("old"), addons, options());
            if (!killed_at_rename(routes("new"), addons, options(1), n, exchange)) break;
            ++kills;
            const std::string where = (exchange ? "exchange, rename " : "two renames, rename ") + std::to_string(n);
            // Checked before recovery, and only for the exchange. With two renames there is a
            // moment when the old folder has been moved away and the new one is not yet in place,
            // so AddOns may hold no addon until recovery has run.
            if (exchange) {
                ASSERT_TRUE(fs::exists(addons / CUSTOM_ROUTES_ADDON / "manifest.json")) << where;
                ASSERT_TRUE(fs::exists(addons / CUSTOM_ROUTES_ADDON / "Wayloft_CustomRoutes.toc")) << where;
            }
            recover_interrupted_installs({addons});
            const std::string lua = lua_in_addon();
            EXPECT_TRUE(lua == "old" || lua == "new") << where << ": " << lua;
            EXPECT_TRUE(fs::exists(addons / CUSTOM_ROUTES_ADDON / "Wayloft_CustomRoutes.toc")) << where;
            EXPECT_FALSE(fs::exists(root / "Interface" / ADDON_BACKUPS_FOLDER / ".install")) << where;
        }
        // The backup rename and the swap (one exchange, or two renames).
        EXPECT_EQ(kills, exchange ? 2 : 3);
        // The round that ended the loop was a completed install over "old", so the new text must
        // be in place.
        EXPECT_EQ(lua_in_addon(), "new");
    }
}

// Covers a target that is a file, a target whose parent is a file, and a file standing where the
// addon folder belongs. Each time the file must keep its content and no backup folder may appear.
TEST_F(AddonExportTest, AnAddOnsPathThatIsAFileIsRefusedBeforeAnythingIsCreated) {
    const fs::path file = root / "Interface" / "NotAFolder";
    std::ofstream(file) << "x";
    for (const fs::path& target : {file, file / "AddOns"}) {
        EXPECT_THROW(install_custom_routes(routes("v1"), target, options()), IoError) << target;
        EXPECT_EQ(read_file(file), "x");
        EXPECT_FALSE(fs::exists(root / "Interface" / ADDON_BACKUPS_FOLDER)) << target;
    }
    // A file in the addon's own place is refused as well, and kept.
    std::ofstream(addons / CUSTOM_ROUTES_ADDON) << "mine";
    EXPECT_THROW(install_custom_routes(routes("v1"), addons, options()), IoError);
    EXPECT_EQ(read_file(addons / CUSTOM_ROUTES_ADDON), "mine");
    EXPECT_FALSE(fs::exists(root / "Interface" / ADDON_BACKUPS_FOLDER));
    // And a real folder still installs.
    fs::remove(addons / CUSTOM_ROUTES_ADDON);
    install_custom_routes(routes("v1"), addons, options());
    EXPECT_EQ(lua_in_addon(), "v1");
}

// Here a rename fails with an exception while the process lives on, so the installer has to undo
// its own work before the error reaches the caller; no recovery call follows.
TEST_F(AddonExportTest, ARefusedSwapPutsTheOldAddonBackAndLeavesNoWorkArea) {
    for (const bool exchange : {true, false}) {
        fs::remove_all(root);
        fs::create_directories(addons);
        install_custom_routes(routes("old"), addons, options());
        // Starts at 2 because rename 1 makes the backup. The exchange swap is rename 2 alone; the
        // other way uses 2 and 3, and a failure at 3 comes after the old addon has been moved
        // aside.
        for (int n = 2; n <= (exchange ? 2 : 3); ++n) {
            auto o = options(n);
            int seen = 0;
            o.renames.exchange = exchange;
            o.renames.before_rename = [&](std::string_view, const fs::path&, const fs::path&) {
                // The equality makes the hook throw once. Later renames, such as one that moves
                // the old addon back, get a higher count and are let through.
                if (++seen == n) throw IoError("disk refused");
            };
            EXPECT_THROW(install_custom_routes(routes("new"), addons, o), IoError) << n;
            EXPECT_EQ(lua_in_addon(), "old") << n;
            EXPECT_FALSE(fs::exists(root / "Interface" / ADDON_BACKUPS_FOLDER / ".install")) << n;
        }
    }
}

// The entries keep the order of the built tree, each under the addon folder name so that unpacking
// into AddOns gives the right layout. The out folder does not exist beforehand, so the export has
// to create it.
TEST_F(AddonExportTest, ZipHoldsExactlyTheThreeFilesUnderTheAddonFolder) {
    const fs::path zip = root / "out" / "routes.zip";
    EXPECT_EQ(zip_export(routes("zipped"), zip, options().now), zip);
    const auto entries = read_zip(zip);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "Wayloft_CustomRoutes/Wayloft_CustomRoutes.toc");
    EXPECT_EQ(entries[1].name, "Wayloft_CustomRoutes/CustomRoutes.lua");
    EXPECT_EQ(entries[1].data, "zipped");
    EXPECT_EQ(entries[2].name, "Wayloft_CustomRoutes/manifest.json");
    // A temporary file left beside the finished ZIP would fail here.
    for (const auto& e : fs::directory_iterator(root / "out")) EXPECT_EQ(e.path(), zip);
}
