/*
 * Exercises `Settings` on real files in a scratch workspace: what loading makes of current, old,
 * damaged and missing files, what a save writes, and how direct and background saves are ordered.
 * Loading happens in the constructor, so the tests put their files in place first, then construct
 * the object, and check the result through its getters, by parsing the saved file, or both. Some
 * tests swap the final rename for a function of their own, which lets them refuse or delay a write
 * at a chosen moment.
 */
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/errors.hpp"
#include "helpers/scratch_dir.hpp"
#include "settings_paths.hpp"

namespace fs = std::filesystem;
using helmdeck::Json;
using helmdeck::OrderedJson;
using helmdeck::Paths;
using helmdeck::Settings;
namespace setting = helmdeck::setting;

namespace {


OrderedJson saved_file(const Paths& p) {
    return OrderedJson::parse(helmdeck::read_file(p.settings_path));
}

// Keys come back in file order, so comparing two of these lists checks the order as well as the
// set of keys.
std::vector<std::string> keys_of(const OrderedJson& doc) {
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    return keys;
}

std::vector<std::string> all_keys() {
    std::vector<std::string> keys;
    helmdeck::visit_settings([&](const auto& s) { keys.emplace_back(s.key()); });
    return keys;
}

// Filled during static initialisation, so `visit_settings` has to work before `main` starts. The
// order is the one in which it visits the settings, which is also the order expected in the file.
const std::vector<std::string> kAllKeys = all_keys();

}  // namespace

// Written out here rather than taken from the code's own key list, so a
// key renamed, moved or given another default shows up.
TEST(Settings, FreshWorkspaceSavesTheTwentyFourDefaultsInFileOrder) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    const std::string ws = (dir / "ws").string();
    // A vector of pairs rather than a JSON object, because the order of the rows is part of what
    // is checked.
    const std::vector<std::pair<std::string, Json>> expected = {
        {"wow_cache_path", "H:/World of Warcraft/_classic_beta_/WDB/questcache.wdb"},
        {"wl_db_path", ws + "/DB/zozezod/quest.lua"},
        {"snapshot_path", ws + "/snapshot/questcache.wdb"},
        {"output_path", ws + "/reports/diff.json"},
        {"last_online_update", nullptr},
        {"window_geometry", nullptr},
        {"nav_selection", "overview"},
        {"easy_mode", true},
        {"font_scale", 1.18},
        {"language", "en"},
        {"wow_addons_path", nullptr},
        {"wow_dir", nullptr},
        {"active_profile_id", nullptr},
        {"active_route_id", nullptr},
        {"datasync_manifest_url", nullptr},
        {"datasync_trusted_hosts", ""},
        {"datasync_allow_unsigned", false},
        {"datasync_feed_dir", nullptr},
        {"datasync_allow_dev_key", false},
        {"discovery_autoscan", true},
        {"community_optin", false},
        {"last_remote_refresh", nullptr},
        {"rev_filter_preset", "all"},
        {"wl_db_migrated_from", nullptr},
    };
    Settings s(p);
    s.save();
    const OrderedJson saved = saved_file(p);
    std::vector<std::string> expected_keys;
    for (const auto& [key, value] : expected) expected_keys.push_back(key);
    EXPECT_EQ(keys_of(saved), expected_keys);
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(Json(saved[key]), value) << key;
        // The fallback "absent" tells a key held with null from a key not held at all: the first
        // reads as null, the second would read as "absent" and fail.
        EXPECT_EQ(s.stored(key, "absent"), value) << key;
    }
}

TEST(Settings, OldSettingsFileAloneGivesItsFiveKeysAndSavesTheTwentyFour) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    // Besides the five keys that are taken over, the old file has `language` and `easy_mode` with
    // values other than their defaults, so a takeover that copied too much would show.
    dir.write("ws/state/gui_settings.json", R"({
        "wow_cache_path": "C:/Game/WDB/questcache.wdb", "wl_db_path": "C:/addon/DB/zozezod/quest.lua",
        "snapshot_path": "C:/snap.wdb", "output_path": "C:/out/diff.json",
        "last_online_update": "2026-01-02 03:04 UTC", "language": "de", "easy_mode": false, "extra": 1})");
    Settings s(p);
    EXPECT_EQ(s.get(setting::wow_cache_path), "C:/Game/WDB/questcache.wdb");
    EXPECT_EQ(s.get(setting::snapshot_path), "C:/snap.wdb");
    EXPECT_EQ(s.get(setting::output_path), "C:/out/diff.json");
    EXPECT_EQ(s.get(setting::last_online_update), "2026-01-02 03:04 UTC");
    EXPECT_EQ(s.get(setting::language), "en") << "only the five keys are taken over";
    EXPECT_EQ(s.get(setting::easy_mode), true);
    // Has to come before the save below, which creates the file.
    EXPECT_FALSE(fs::exists(p.settings_path)) << "the takeover writes nothing";

    s.save();
    const OrderedJson saved = saved_file(p);
    EXPECT_EQ(keys_of(saved), kAllKeys);
    EXPECT_EQ(saved[setting::wl_db_path.key()], "C:/addon/DB/zozezod/quest.lua");
    EXPECT_EQ(saved[setting::font_scale.key()], 1.18);
    EXPECT_EQ(saved[setting::datasync_trusted_hosts.key()], "");
    EXPECT_TRUE(saved[setting::window_geometry.key()].is_null());
}

TEST(Settings, TakeoverOnlyFillsKeysTheSettingsFileLacks) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    dir.write("ws/state/gui_settings.json",
              R"({"wl_db_path": "/old/quest.lua", "last_online_update": "2025-05-05 05:05 UTC", "output_path": "",
                  "snapshot_path": "/old/snap.wdb"})");
    // A key counts as present even when its value is null, so `last_online_update` stays none
    // although the old file has a date. `snapshot_path` is in both files and keeps the newer
    // value; `wl_db_path` is missing here and is filled from the old file.
    dir.write("ws/state/helmdeck_settings.json", R"({"last_online_update": null, "snapshot_path": "/new/snap.wdb"})");
    Settings s(p);
    EXPECT_EQ(s.get(setting::wl_db_path), "/old/quest.lua");
    EXPECT_EQ(s.get(setting::last_online_update), std::nullopt) << "a stored none holds the key";
    EXPECT_EQ(s.get(setting::snapshot_path), "/new/snap.wdb");
    EXPECT_EQ(s.get(setting::output_path), p.default_output.string()) << "an empty old value is not taken";
}

TEST(Settings, UnknownKeysAreDroppedOnLoadButWrittenWhenSet) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    dir.write("ws/state/helmdeck_settings.json", R"({"zzz": 1, "language": "cs", "nav_selection": "maps"})");
    {
        Settings s(p);
        EXPECT_FALSE(s.holds("zzz"));
        EXPECT_EQ(s.stored("zzz", "fallback"), "fallback");
        EXPECT_EQ(s.get(setting::language), "cs");
        s.set(setting::window_geometry, "1400x880+10+20");
        // `store` accepts a key outside the known list. It is written after the known ones, and
        // lasts only until the next load, which drops it again.
        s.store("later", Json::array({1, 2}));
        s.save();
        std::vector<std::string> expected = kAllKeys;
        expected.push_back("later");
        EXPECT_EQ(keys_of(saved_file(p)), expected);
    }
    Settings again(p);
    EXPECT_FALSE(again.holds("later"));
    EXPECT_EQ(again.get(setting::window_geometry), "1400x880+10+20");
    EXPECT_EQ(again.get(setting::nav_selection), "maps");
    // Saving after the reload removes "later" from the file too, since the object no longer holds
    // it.
    again.save();
    EXPECT_EQ(keys_of(saved_file(p)), kAllKeys);
}

TEST(Settings, StoredNoneReadsAsNoneWhateverTheFallback) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    // The default of `nav_selection` is "overview" and the fallback passed below is "home"; a
    // stored null must give way to neither.
    dir.write("ws/state/helmdeck_settings.json", R"({"nav_selection": null, "font_scale": 1.4})");
    Settings s(p);
    EXPECT_TRUE(s.stored("nav_selection", "home").is_null());
    EXPECT_FALSE(s.get(setting::nav_selection).has_value());
    EXPECT_EQ(s.get(setting::font_scale), 1.4);
}

TEST(Settings, DamagedFilesLoadTheDefaults) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    const OrderedJson defaults = helmdeck::default_settings(p);
    // A cut-off object, an array, an empty file, a bare string, bytes that are not UTF-8, and
    // null: either the text does not parse or its top level is not an object.
    const char* damaged[] = {"{\"language\": \"de\"", "[1, 2, 3]", "", "\"text\"", "\xff\xfe{}", "null"};
    for (const char* text : damaged) {
        dir.write("ws/state/helmdeck_settings.json", text);
        // The old file gets the same text, so that no value can come from the takeover and the
        // defaults are the only possible result.
        dir.write("ws/state/gui_settings.json", text);
        Settings s(p);
        EXPECT_EQ(s.snapshot(), defaults) << text;
    }
}

TEST(Settings, ADamagedFileIsMovedAsideBeforeTheFirstSaveWritesOverIt) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    const fs::path state = p.settings_path.parent_path();
    const std::string damaged[] = {"{\"language\": \"de\"", "[1, 2, 3]", "\xff\xfe{}", "null"};
    // Each round writes damage over the sound file the previous round saved, while the copies set
    // aside earlier stay in the folder. The names therefore run on: helmdeck_settings.corrupt.json
    // for the first, then corrupt.1, corrupt.2 and corrupt.3.
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        dir.write("ws/state/helmdeck_settings.json", damaged[i]);
        Settings s(p);
        s.set(setting::language, "cs");
        s.save();
        EXPECT_EQ(saved_file(p)[setting::language.key()], "cs") << damaged[i];
        // Every damaged file is kept under its own name, none replaced.
        const fs::path kept =
            state / (i == 0 ? std::string("helmdeck_settings.corrupt.json")
                            : "helmdeck_settings.corrupt." + std::to_string(i) + ".json");
        ASSERT_TRUE(fs::exists(kept)) << damaged[i];
        EXPECT_EQ(helmdeck::read_file(kept), damaged[i]);
    }
    // A sound file is never moved aside.
    Settings again(p);
    // The next free name would be the one ending in corrupt.4.json, so its absence shows that this
    // save set nothing aside.
    again.save();
    EXPECT_FALSE(fs::exists(state / ("helmdeck_settings.corrupt." + std::to_string(std::size(damaged)) + ".json")));
    EXPECT_EQ(saved_file(p)[setting::language.key()], "cs");
}

TEST(Settings, SavingKeepsNonAsciiTextAndIndentsByTwo) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    Settings s(p);
    s.set(setting::wow_dir, "C:/Hry/Světy/Žluťoučký");
    s.save();
    const std::string text = helmdeck::read_file(p.settings_path);
    EXPECT_NE(text.find("\n  \"wow_dir\": \"C:/Hry/Světy/Žluťoučký\",\n"), std::string::npos) << text;
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    // The temporary file must be gone once the save has finished.
    EXPECT_FALSE(fs::exists(p.state_dir / "helmdeck_settings.tmp"));
}

TEST(Settings, SaveRetriesRenamesRefusedForLackOfPermission) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    // `refusals` is how many renames fail before one is let through, and `attempts` is how many a
    // save should make. Permission errors are retried up to nine attempts in all: eight refusals
    // still succeed on the ninth, nine make the save throw. EXDEV is not retried, so one refusal
    // ends it after a single attempt.
    struct Case {
        int refusals;
        int error;
        bool succeeds;
        int attempts;
    } cases[] = {
        {3, EACCES, true, 4},
        {8, EPERM, true, 9},
        {9, EACCES, false, 9},
        {1, EXDEV, false, 1},
    };
    for (const auto& c : cases) {
        Settings s(p);
        int calls = 0;
        // The replacement follows the convention `Settings` expects: 0 for success, otherwise an
        // errno value.
        s.set_rename_for_tests([&](const fs::path& from, const fs::path& to) {
            ++calls;
            if (calls <= c.refusals) return c.error;
            return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
        s.set(setting::language, "de");
        if (c.succeeds) {
            EXPECT_NO_THROW(s.save());
            EXPECT_EQ(saved_file(p)[setting::language.key()], "de");
        } else {
            EXPECT_THROW(s.save(), helmdeck::IoError);
        }
        EXPECT_EQ(calls, c.attempts) << c.refusals;
        // Lets the next case start without a settings file. After a failed save there is none to
        // remove, which `fs::remove` accepts without throwing.
        fs::remove(p.settings_path);
    }
}

TEST(Settings, MissingCatalogueMigratesToTheWorkspaceDefault) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    dir.write("ws/state/helmdeck_settings.json", R"({"wl_db_path": "/gone/DB/zozezod/quest.lua"})");
    {
        // This block has to run before the catalogue is written below. A missing catalogue is only
        // replaced when the default one exists.
        Settings s(p);  // no default catalogue either: nothing changes
        EXPECT_EQ(s.get(setting::wl_db_path), "/gone/DB/zozezod/quest.lua");
        EXPECT_EQ(s.get(setting::wl_db_migrated_from), std::nullopt);
    }
    dir.write("ws/DB/zozezod/quest.lua", "-- catalogue");
    // The migration happens while loading, so a new object is needed to see it. No `save` is
    // called before the file is read.
    Settings s(p);
    EXPECT_EQ(s.get(setting::wl_db_path), p.default_wl_db.string());
    EXPECT_EQ(s.get(setting::wl_db_migrated_from), "/gone/DB/zozezod/quest.lua");
    const OrderedJson saved = saved_file(p);
    EXPECT_EQ(saved[setting::wl_db_path.key()], p.default_wl_db.string()) << "the migration saves at once";
    EXPECT_EQ(saved[setting::wl_db_migrated_from.key()], "/gone/DB/zozezod/quest.lua");
}

TEST(Settings, CatalogueOfAnEarlierInstallationIsMigrated) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    dir.write("ws/DB/zozezod/quest.lua", "-- catalogue");
    // All three catalogues exist, so a migration here can only come from where a file lies, not
    // from its absence. `earlier` and `own` have the same folders below their root; only `own` is
    // inside the running package. `plain` has none of the installation's folder names.
    const fs::path earlier = dir.write("old/_internal/helmdeck/repo/DB/zozezod/quest.lua", "-- old");
    const fs::path own = dir.write("pkg/_internal/helmdeck/repo/DB/zozezod/quest.lua", "-- packaged");
    const fs::path plain = dir.write("elsewhere/DB/zozezod/quest.lua", "-- mine");
    const std::pair<fs::path, bool> cases[] = {{earlier, true}, {own, false}, {plain, false}};
    for (const auto& [path, migrated] : cases) {
        dir.write("ws/state/helmdeck_settings.json", Json({{setting::wl_db_path.key(), path.string()}}).dump());
        Settings s(p);
        EXPECT_EQ(s.get(setting::wl_db_path), migrated ? p.default_wl_db.string() : path.string()) << path;
    }
}

TEST(Settings, EarlierInstallationSignature) {
    ScratchDir dir;
    const fs::path pkg = dir / "pkg";
    // A path is stale when a folder named helmdeck or _internal is followed, not necessarily
    // directly, by one named repo, in upper or lower case, and the path lies outside the running
    // package. /opt/app/_INTERNAL/x/Repo/DB/quest.lua fits although x stands between them. No
    // files are created: the path text alone decides.
    const std::pair<std::string, bool> cases[] = {
        {"/opt/Helmdeck/repo/DB/zozezod/quest.lua", true},
        {"/opt/app/_INTERNAL/x/Repo/DB/quest.lua", true},
        {"/opt/repo/helmdeck/DB/quest.lua", false},   // "repo" first
        {"/opt/helmdeck/DB/quest.lua", false},        // no "repo"
        {"/opt/helmdeck-repo/DB/quest.lua", false},   // components, not substrings
        {(pkg / "helmdeck/repo/DB/quest.lua").string(), false},  // inside the running package
    };
    for (const auto& [path, stale] : cases) EXPECT_EQ(helmdeck::is_stale_install_db(path, pkg), stale) << path;
}

// A save handed to the writer thread: the file holds the newest state once
// flushed, also when the writer is destroyed without a flush, and nothing
// while saves are held.
TEST(Settings, SavesHandedToTheWriterLandWhole) {
    struct Case {
        const char* name;
        bool flush;
        bool held;
        const char* on_disk;  // the language the file holds; none: no file
    };
    const Case cases[] = {
        {"flushed", true, false, "cs"},
        {"written as the settings go", false, false, "cs"},
        {"held", true, true, nullptr},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const Paths p = paths_in(dir);
        {
            // Lives in its own block so that its destructor has run before the file is checked. In
            // the case without a flush, that destructor is what guarantees the write.
            Settings s(p);
            s.hold_saves(c.held);
            // Three hand-overs in quick succession. Only the last state, "cs", has to be on disk;
            // whether the earlier ones were written in between is not checked.
            for (const char* language : {"de", "en", "cs"}) {
                s.set(setting::language, language);
                s.save_soon();
            }
            if (c.flush) s.flush();
        }
        if (c.on_disk) {
            EXPECT_EQ(saved_file(p)[setting::language.key()], c.on_disk) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(p.settings_path)) << c.name;
        }
    }
}

// A save made while an older state is being written in the background ends
// with the newer state on disk, never the older one renamed over it.
TEST(Settings, SaveAfterABackgroundWriteKeepsTheNewerState) {
    ScratchDir dir;
    const Paths p = paths_in(dir);
    Settings s(p);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls = 0;
    s.set_rename_for_tests([&](const fs::path& from, const fs::path& to) {
        // Only the first rename waits. Later ones pass straight through, so the direct save below
        // is not held up by the hook itself.
        if (calls++ == 0) released.wait();  // the background write waits here
        return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    });
    s.set(setting::language, "de");
    // The loop below waits until the writer has entered its rename. By then the state with "de" is
    // already on its way to disk, and the "cs" set afterwards cannot slip into it.
    s.save_soon();
    while (calls == 0) std::this_thread::yield();
    // The release has to come from another thread, because `save` below may block until the
    // background write is done, and this thread would then never reach the release. The delay
    // gives `save` time to run into the waiting write; if it did not wait for it, "de" could be
    // renamed over "cs" afterwards.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release.set_value();
    });
    s.set(setting::language, "cs");
    s.save();
    opener.join();
    // Leaves no background write pending. The hook refers to locals declared after `s`, which are
    // destroyed before it, so it must not be called once the test body ends.
    s.flush();
    EXPECT_EQ(saved_file(p)[setting::language.key()], "cs");
}

// A failed background write does not throw where it was handed over; the
// next flush (or the next hand-over) reports it, once.
TEST(Settings, AFailedBackgroundWriteIsReportedOnce) {
    // One round collects the error through `flush`, the other through the next `save_soon`.
    for (const bool by_flush : {true, false}) {
        ScratchDir dir;
        const Paths p = paths_in(dir);
        Settings s(p);
        std::atomic<bool> refuse = true;
        s.set_rename_for_tests([&](const fs::path& from, const fs::path& to) {
            // EXDEV is not retried, so the background write fails on its first attempt.
            if (refuse) return EXDEV;
            return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
        s.set(setting::language, "de");
        EXPECT_NO_THROW(s.save_soon());
        if (by_flush) {
            EXPECT_THROW(s.flush(), helmdeck::IoError);
        } else {
            s.set_rename_for_tests([&](const fs::path& from, const fs::path& to) {
                return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
            });  // waits for the refused write first
            // The rename already works again here, so the error thrown can only be the one kept
            // from the earlier write.
            EXPECT_THROW(s.save_soon(), helmdeck::IoError);
        }
        // Needed before the next hand-over in the flush round, whose hook still checks this flag.
        refuse = false;
        if (by_flush) EXPECT_NO_THROW(s.save_soon());  // reported already
        EXPECT_NO_THROW(s.flush()) << by_flush;
        // In the round without the first flush no further save is requested after the one that
        // threw, so that call must still have handed over its state for "de" to be on disk.
        EXPECT_EQ(saved_file(p)[setting::language.key()], "de") << by_flush;
    }
}
