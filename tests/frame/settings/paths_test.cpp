/*
 * Checks how the folder roots are chosen, how `Paths` derives its locations from them, and how the
 * version text is read from a stamp file. The first tests give `resolve_roots` a map in place of
 * the process environment. The middle ones fill a `PathRoots` by hand and pass it to
 * `Paths::from_roots`, in a scratch folder because some answers depend on which files exist at the
 * time of the call. The last test uses the package and environment the test itself runs in.
 */
#include <map>

#include <gtest/gtest.h>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/version.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::BuildKind;
using helmdeck::EnvLookup;
using helmdeck::Paths;
using helmdeck::resolve_roots;

namespace {

// The map is captured by value, so the lookup stays usable after the argument is gone. An absent
// name gives `nullopt` while a name set to "" gives an empty string, which lets the cases tell
// unset from empty.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(PathRoots, SourceTreeUsesTheBuildFolderAndTheEnvironment) {
    const fs::path src = "/checkout";
    const fs::path exe = "/checkout/build/bin/helmdeck";
    // An empty variable has to count as unset: with both set to "", the expected folders are the
    // same as with no variables at all.
    struct Case {
        std::map<std::string, std::string> env;
        fs::path workspace, repo;
    } cases[] = {
        {{}, "/checkout/build/workspace", "/checkout/build/demo/repo"},
        {{{"HELMDECK_WORKSPACE", "/demo/ws"}, {"WAYLOFT_REPO", "/addon"}}, "/demo/ws", "/addon"},
        {{{"HELMDECK_WORKSPACE", ""}, {"WAYLOFT_REPO", ""}}, "/checkout/build/workspace", "/checkout/build/demo/repo"},
        // APPDATA belongs to installed builds only.
        {{{"APPDATA", "/roaming"}}, "/checkout/build/workspace", "/checkout/build/demo/repo"},
    };
    for (const auto& c : cases) {
        const auto roots = resolve_roots(env_of(c.env), exe, src);
        EXPECT_EQ(roots.kind, BuildKind::SourceTree);
        EXPECT_EQ(roots.pkg_dir, src);
        EXPECT_EQ(roots.workspace, c.workspace);
        EXPECT_EQ(roots.repo_root, c.repo);
        // The install root follows the workspace in a source tree, so HELMDECK_WORKSPACE=/demo/ws
        // moves both.
        EXPECT_EQ(roots.install_root, c.workspace);
    }
}

TEST(PathRoots, InstalledBuildKeepsItsWorkspaceUnderAppData) {
    ScratchDir dir;
    const fs::path prefix = dir / "prefix";
    // This folder has to exist before the roots are resolved. The calls below also name a source
    // folder, /checkout, and the result must still be an installed build.
    fs::create_directories(prefix / "share/helmdeck/assets");
    const fs::path exe = prefix / "bin/helmdeck";
    // APPDATA is preferred, and HOME is only the fallback. With APPDATA empty or missing,
    // HOME=/home/me gives /home/me/AppData/Roaming, and the two product folders are added below
    // it.
    struct Case {
        std::map<std::string, std::string> env;
        fs::path workspace;
    } cases[] = {
        {{{"APPDATA", "/users/me/roaming"}, {"HOME", "/home/me"}}, "/users/me/roaming/Wayloft/Helmdeck"},
        {{{"APPDATA", ""}, {"HOME", "/home/me"}}, "/home/me/AppData/Roaming/Wayloft/Helmdeck"},
        {{{"HOME", "/home/me"}}, "/home/me/AppData/Roaming/Wayloft/Helmdeck"},
    };
    for (const auto& c : cases) {
        const auto roots = resolve_roots(env_of(c.env), exe, "/checkout");
        EXPECT_EQ(roots.kind, BuildKind::Installed);
        EXPECT_EQ(roots.pkg_dir, prefix / "share/helmdeck");
        EXPECT_EQ(roots.workspace, c.workspace);
        EXPECT_EQ(roots.install_root, prefix / "bin");
    }
    // A packaged repository wins over WAYLOFT_REPO.
    EXPECT_EQ(resolve_roots(env_of({{"WAYLOFT_REPO", "/addon"}}), exe, "/checkout").repo_root, "/addon");
    // Created only now, because the check above needs the folder to be absent. The same call then
    // changes its answer from /addon to the packaged folder.
    fs::create_directories(prefix / "share/helmdeck/repo");
    EXPECT_EQ(resolve_roots(env_of({{"WAYLOFT_REPO", "/addon"}}), exe, "/checkout").repo_root,
              prefix / "share/helmdeck/repo");
}

TEST(Paths, DerivesTheWorkspaceFoldersAndDefaults) {
    ScratchDir dir;
    helmdeck::PathRoots roots;
    roots.workspace = dir / "ws";
    roots.pkg_dir = dir / "pkg";
    roots.repo_root = dir / "repo";
    Paths p = Paths::from_roots(roots);
    EXPECT_EQ(p.hk_dir, dir / "ws/helmdeck");
    EXPECT_EQ(p.hk_reports_dir, dir / "ws/helmdeck/reports");
    EXPECT_EQ(p.hk_staging_dir, dir / "ws/helmdeck/staging");
    EXPECT_EQ(p.state_dir, dir / "ws/state");
    EXPECT_EQ(p.settings_path, dir / "ws/state/helmdeck_settings.json");
    EXPECT_EQ(p.v1_settings_path, dir / "ws/state/gui_settings.json");
    EXPECT_EQ(p.default_wl_db, dir / "ws/DB/zozezod/quest.lua");
    EXPECT_EQ(p.default_snapshot, dir / "ws/snapshot/questcache.wdb");
    EXPECT_EQ(p.default_output, dir / "ws/reports/diff.json");
    EXPECT_EQ(p.default_wow_cache, helmdeck::BUILTIN_WOW_CACHE);
    EXPECT_EQ(p.assets_dir, dir / "pkg/assets/theme");
    EXPECT_EQ(p.icon_path, dir / "pkg/assets/theme/Wayloft_Tarnvale.ico");
    EXPECT_EQ(p.app_version, "2.0.0-dev");
    EXPECT_FALSE(fs::exists(dir / "ws")) << "loading the paths creates no folder";

    // The workspace's theme folder wins when it exists; WAYLOFT_WOW_CACHE sets the cache default.
    fs::create_directories(dir / "ws2/tasks/05_PENDING_THEME_COMPASS/assets");
    // `with_workspace` has to derive everything again for ws2, whose theme folder already exists
    // at this point, while the cache path set in the roots must survive the switch.
    roots.wow_cache_env = "/games/WDB/questcache.wdb";
    p = Paths::from_roots(roots).with_workspace(dir / "ws2");
    EXPECT_EQ(p.assets_dir, dir / "ws2/tasks/05_PENDING_THEME_COMPASS/assets");
    EXPECT_EQ(p.textures_dir, p.assets_dir / "original_addon_textures");
    EXPECT_EQ(p.default_wow_cache, "/games/WDB/questcache.wdb");
    // The install root was never set in `roots`; it comes out as the new workspace.
    EXPECT_EQ(p.install_root, dir / "ws2");
    EXPECT_EQ(p.with_repo_root(dir / "other").repo_root, dir / "other");
}

// The same call is repeated as files appear. With neither catalogue present the workspace path is
// returned although nothing is there; with the packaged one alone, that one is; with both, the
// workspace's own wins.
TEST(Paths, InstalledBuildFallsBackToThePackagedCatalogue) {
    ScratchDir dir;
    helmdeck::PathRoots roots;
    roots.kind = BuildKind::Installed;
    roots.workspace = dir / "ws";
    roots.pkg_dir = dir / "pkg";
    roots.repo_root = dir / "pkg/repo";
    EXPECT_EQ(Paths::from_roots(roots).default_wl_db, dir / "ws/DB/zozezod/quest.lua");
    dir.write("pkg/repo/DB/zozezod/quest.lua", "-- catalogue");
    EXPECT_EQ(Paths::from_roots(roots).default_wl_db, dir / "pkg/repo/DB/zozezod/quest.lua");
    dir.write("ws/DB/zozezod/quest.lua", "-- own catalogue");
    EXPECT_EQ(Paths::from_roots(roots).default_wl_db, dir / "ws/DB/zozezod/quest.lua");
}

TEST(VersionStamp, ReadsTheTrimmedVersionOrFallsBack) {
    ScratchDir dir;
    // Surrounding white space is trimmed and a number becomes text, so 3 reads as "3". Blank text,
    // null, a missing key, a document that is not an object, cut-off JSON and an empty file all
    // give the fallback.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"version": "  2.3.1 \n"})", "2.3.1"},
        {R"({"version": "2.3.1-beta", "channel": "x"})", "2.3.1-beta"},
        {R"({"version": 3})", "3"},
        {R"({"version": ""})", "2.0.0-dev"},
        {R"({"version": "   "})", "2.0.0-dev"},
        {R"({"version": null})", "2.0.0-dev"},
        {R"({"other": "1.0"})", "2.0.0-dev"},
        {R"(["2.3.1"])", "2.0.0-dev"},
        {R"({"version": "2.3)", "2.0.0-dev"},
        {"", "2.0.0-dev"},
    };
    for (const auto& [text, expected] : cases) {
        const auto stamp = dir.write("assets/build_version.json", text);
        EXPECT_EQ(helmdeck::version_from_stamp(stamp), expected) << text;
    }
    EXPECT_EQ(helmdeck::version_from_stamp(dir / "missing.json"), "2.0.0-dev");
}

TEST(VersionStamp, ThePackagedStampGivesTheProgramVersion) {
    const auto stamp = helmdeck::build_stamp_path(helmdeck::running_package_dir());
    // An assertion rather than an expectation, since the next check has nothing to read without
    // the stamp.
    ASSERT_TRUE(fs::is_regular_file(stamp)) << stamp;
    EXPECT_FALSE(helmdeck::read_stamp_version(stamp).empty());
    EXPECT_EQ(helmdeck::pkg_version(), helmdeck::Paths::from_environment().app_version);
}
