#pragma once
// Where everything lives: the writable workspace and its folders, the
// read-only package folder with its assets, the addon repository that the
// program reads, the defaults of a few paths and the program version.
//
// A Paths value is computed once from the environment (from_environment) and
// handed to whoever needs it; nothing here is global. Tests build their own
// over temporary folders (from_roots). No folder is created here: every
// writer creates the folders it writes into.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/platform/environment.hpp"

namespace helmdeck {

enum class BuildKind {
    SourceTree,  // run from the build folder of a source checkout
    Installed,   // an installed build: <prefix>/bin/helmdeck beside <prefix>/share/helmdeck
};

// The roots everything else is derived from.
struct PathRoots {
    BuildKind kind = BuildKind::SourceTree;
    std::filesystem::path workspace;  // WORKSPACE
    std::filesystem::path pkg_dir;    // PKG_DIR: holds assets/
    std::filesystem::path repo_root;  // REPO_ROOT: the addon repository
    std::filesystem::path install_root;  // the installation folder (the workspace in a source tree)
    std::optional<std::string> wow_cache_env;  // WAYLOFT_WOW_CACHE
    // The packaged provider snapshots; empty: PKG_DIR/provider_seed.
    std::filesystem::path seed_dir;
};

// Works out the roots from the environment and the executable's location.
// Source tree: the executable lies in <build>/bin; PKG_DIR is `source_dir`;
// WORKSPACE is $HELMDECK_WORKSPACE, else <build>/workspace; REPO_ROOT is
// $WAYLOFT_REPO, else the generated demo repository <build>/demo/repo; the
// provider seed is the generated <build>/demo/provider_seed.
// Installed: <prefix>/bin/<exe> with the package folder <prefix>/share/helmdeck;
// WORKSPACE is $APPDATA/Wayloft/Helmdeck (or ~/AppData/Roaming/... when
// APPDATA is unset or empty); REPO_ROOT is PKG_DIR/repo when that folder
// exists, else as in a source tree; the provider seed is PKG_DIR/provider_seed.
PathRoots resolve_roots(const EnvLookup& env, const std::filesystem::path& executable,
                        const std::filesystem::path& source_dir);

// The running executable (from /proc/self/exe), links resolved.
std::filesystem::path current_executable();

// The package folder of the running program, found without the environment
// (the version stamp is read before any Paths exist).
std::filesystem::path running_package_dir();

struct Paths {
    BuildKind kind = BuildKind::SourceTree;

    std::filesystem::path workspace;       // WORKSPACE
    std::filesystem::path pkg_dir;         // PKG_DIR
    std::filesystem::path install_root;    // installation folder (stale package-file scan)

    // Workspace folders.
    std::filesystem::path hk_dir;          // "helmdeck"
    std::filesystem::path state_dir;       // "state"
    std::filesystem::path reports_dir;     // "reports"
    std::filesystem::path hk_reports_dir;  // "helmdeck/reports"
    std::filesystem::path staging_dir;     // "staging"
    std::filesystem::path hk_staging_dir;  // "helmdeck/staging"
    std::filesystem::path logs_dir;        // "logs"
    std::filesystem::path online_cache;    // "online_cache"
    std::filesystem::path snapshot_dir;    // "snapshot"
    std::filesystem::path db_dir;          // "DB"

    // The read-only provider snapshots the package carries (they need not exist).
    std::filesystem::path provider_seed_dir;

    // Theme assets.
    std::filesystem::path assets_dir;      // workspace's theme override folder, else PKG_DIR/assets/theme
    std::filesystem::path textures_dir;    // ASSETS_DIR/original_addon_textures
    std::filesystem::path icon_path;       // ASSETS_DIR/Wayloft_Tarnvale.ico
    std::filesystem::path compass_png;     // ASSETS_DIR/wayloft_compass_original.png
    std::filesystem::path asset_manifest;  // ASSETS_DIR/asset_manifest.json

    // The addon repository and the defaults.
    std::filesystem::path repo_root;        // REPO_ROOT
    std::string default_wow_cache;          // DEFAULT_WOW_CACHE (a text: a Windows path by default)
    std::filesystem::path default_wl_db;    // DEFAULT_WL_DB
    std::filesystem::path default_snapshot; // DEFAULT_SNAPSHOT
    std::filesystem::path default_output;   // DEFAULT_OUTPUT
    std::filesystem::path settings_path;    // SETTINGS_PATH: state/helmdeck_settings.json
    std::filesystem::path v1_settings_path; // V1_SETTINGS_PATH: state/gui_settings.json (read only)

    std::string app_version;  // APP_VERSION, from PKG_DIR/assets/build_version.json

    // Derives every path from the roots (reads the file system only to pick
    // the theme folder, DEFAULT_WL_DB of an installed build and the version).
    static Paths from_roots(const PathRoots& roots);

    // The running program's paths.
    static Paths from_environment(const EnvLookup& env = process_environment());

    // The same paths with another workspace or repository, everything derived again.
    Paths with_workspace(const std::filesystem::path& workspace) const;
    Paths with_repo_root(const std::filesystem::path& repo_root) const;

    PathRoots roots() const;

private:
    std::optional<std::string> wow_cache_env_;
};

// The quest cache path used when WAYLOFT_WOW_CACHE is not set.
inline constexpr const char* BUILTIN_WOW_CACHE = "H:/World of Warcraft/_classic_beta_/WDB/questcache.wdb";

}  // namespace helmdeck
