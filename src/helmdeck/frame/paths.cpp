/*
 * Turns the environment and the executable's location into a few roots, then derives every other
 * path from them. resolve_roots decides between an installed build and a source tree, and
 * from_roots does the derivation. The with_ methods go back to the roots, change one and derive
 * again, so dependent paths cannot keep pointing into the old folder.
 */
#include "helmdeck/frame/paths.hpp"

#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "helmdeck/frame/version.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// An empty variable counts as unset, so it cannot produce an empty root.
std::optional<std::string> non_empty(const EnvLookup& env, const std::string& name) {
    auto value = env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

bool is_dir(const fs::path& p) {
    // With an error code, a missing or unreadable path gives false instead of an exception.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

fs::path home_folder(const EnvLookup& env) {
    if (auto home = non_empty(env, "HOME")) return *home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return fs::path("/");
}

// <prefix>/share/helmdeck when the executable lies in <prefix>/bin and that
// package folder carries its assets.
std::optional<fs::path> installed_package_dir(const fs::path& executable) {
    // For /opt/x/bin/helmdeck the prefix is /opt/x and the candidate is /opt/x/share/helmdeck.
    const fs::path prefix = executable.parent_path().parent_path();
    const fs::path pkg = prefix / "share" / "helmdeck";
    if (executable.parent_path().filename() == "bin" && is_dir(pkg / "assets")) return pkg;
    return std::nullopt;
}

// The build folder of a source tree: the parent of bin/, else the default
// build folder of the checkout.
fs::path build_folder(const fs::path& executable, const fs::path& source_dir) {
    if (executable.parent_path().filename() == "bin") return executable.parent_path().parent_path();
    return source_dir / "build";
}

}  // namespace

fs::path current_executable() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An empty path is no installed layout and has no bin parent, so the source-tree defaults
    // apply.
    if (ec) return {};
    return exe;
}

PathRoots resolve_roots(const EnvLookup& env, const fs::path& executable, const fs::path& source_dir) {
    PathRoots roots;
    // Read without the empty check, unlike the other variables: a value set to empty is kept and
    // replaces the built-in cache path.
    roots.wow_cache_env = env("WAYLOFT_WOW_CACHE");
    const fs::path build = build_folder(executable, source_dir);
    // Needed in both branches, since an installed build without a packaged repository falls back
    // to it too.
    const fs::path demo_repo = build / "demo" / "repo";
    const auto repo_env = non_empty(env, "WAYLOFT_REPO");

    if (auto pkg = installed_package_dir(executable)) {
        roots.kind = BuildKind::Installed;
        roots.pkg_dir = *pkg;
        const fs::path base = non_empty(env, "APPDATA").has_value()
                                  ? fs::path(*non_empty(env, "APPDATA"))
                                  : home_folder(env) / "AppData" / "Roaming";
        roots.workspace = base / "Wayloft" / "Helmdeck";
        // A packaged repository takes precedence over WAYLOFT_REPO, which matters here only when
        // that folder is missing.
        if (is_dir(*pkg / "repo")) roots.repo_root = *pkg / "repo";
        else roots.repo_root = repo_env ? fs::path(*repo_env) : demo_repo;
        roots.install_root = executable.parent_path();
        roots.seed_dir = *pkg / "provider_seed";
        return roots;
    }

    roots.kind = BuildKind::SourceTree;
    roots.pkg_dir = source_dir;
    const auto workspace_env = non_empty(env, "HELMDECK_WORKSPACE");
    roots.workspace = workspace_env ? fs::path(*workspace_env) : build / "workspace";
    roots.repo_root = repo_env ? fs::path(*repo_env) : demo_repo;
    roots.install_root = roots.workspace;
    roots.seed_dir = build / "demo" / "provider_seed";
    return roots;
}

fs::path running_package_dir() {
    const fs::path exe = current_executable();
    if (auto pkg = installed_package_dir(exe)) return *pkg;
    return fs::path(HELMDECK_SOURCE_DIR);
}

Paths Paths::from_roots(const PathRoots& roots) {
    Paths p;
    p.kind = roots.kind;
    p.workspace = roots.workspace;
    p.pkg_dir = roots.pkg_dir;
    // Roots built by hand may leave the installation folder empty; the workspace then stands in.
    p.install_root = roots.install_root.empty() ? roots.workspace : roots.install_root;
    p.wow_cache_env_ = roots.wow_cache_env;

    const fs::path& w = p.workspace;
    p.hk_dir = w / "helmdeck";
    p.state_dir = w / "state";
    p.reports_dir = w / "reports";
    p.hk_reports_dir = p.hk_dir / "reports";
    p.staging_dir = w / "staging";
    p.hk_staging_dir = p.hk_dir / "staging";
    p.logs_dir = w / "logs";
    p.online_cache = w / "online_cache";
    p.snapshot_dir = w / "snapshot";
    p.db_dir = w / "DB";
    p.provider_seed_dir = roots.seed_dir.empty() ? p.pkg_dir / "provider_seed" : roots.seed_dir;

    const fs::path theme_override = w / "tasks" / "05_PENDING_THEME_COMPASS" / "assets";
    // Chosen once, when the paths are derived: an override folder created later has no effect on
    // this value. The folder replaces the packaged theme as a whole, with no fallback for single
    // files.
    p.assets_dir = is_dir(theme_override) ? theme_override : p.pkg_dir / "assets" / "theme";
    p.textures_dir = p.assets_dir / "original_addon_textures";
    p.icon_path = p.assets_dir / "Wayloft_Tarnvale.ico";
    p.compass_png = p.assets_dir / "wayloft_compass_original.png";
    p.asset_manifest = p.assets_dir / "asset_manifest.json";

    p.repo_root = roots.repo_root;
    p.default_wow_cache = roots.wow_cache_env ? *roots.wow_cache_env : std::string(BUILTIN_WOW_CACHE);
    p.default_wl_db = w / "DB" / "zozezod" / "quest.lua";
    // The workspace's copy wins when it exists. If the packaged file is missing as well, the
    // default stays on the workspace path, so it may name a file that does not exist.
    if (p.kind == BuildKind::Installed && !is_file(p.default_wl_db)) {
        const fs::path packaged = p.repo_root / "DB" / "zozezod" / "quest.lua";
        if (is_file(packaged)) p.default_wl_db = packaged;
    }
    p.default_snapshot = p.snapshot_dir / "questcache.wdb";
    p.default_output = p.reports_dir / "diff.json";
    p.settings_path = p.state_dir / "helmdeck_settings.json";
    p.v1_settings_path = p.state_dir / "gui_settings.json";

    p.app_version = version_from_stamp(build_stamp_path(p.pkg_dir));
    return p;
}

Paths Paths::from_environment(const EnvLookup& env) {
    return from_roots(resolve_roots(env, current_executable(), fs::path(HELMDECK_SOURCE_DIR)));
}

PathRoots Paths::roots() const {
    PathRoots r;
    r.kind = kind;
    r.workspace = workspace;
    r.pkg_dir = pkg_dir;
    r.repo_root = repo_root;
    r.install_root = install_root;
    // Kept apart because default_wow_cache alone cannot tell an environment value from the
    // built-in one.
    r.wow_cache_env = wow_cache_env_;
    r.seed_dir = provider_seed_dir;
    return r;
}

Paths Paths::with_workspace(const fs::path& new_workspace) const {
    PathRoots r = roots();
    // In a source tree the installation folder is the workspace, so both move together; an
    // installed build keeps its own.
    if (r.kind == BuildKind::SourceTree) r.install_root = new_workspace;
    r.workspace = new_workspace;
    return from_roots(r);
}

Paths Paths::with_repo_root(const fs::path& new_repo_root) const {
    PathRoots r = roots();
    r.repo_root = new_repo_root;
    // For an installed build this may also change default_wl_db, which can come from the
    // repository.
    return from_roots(r);
}

}  // namespace helmdeck
