#include "helmdeck/export/custom_routes_addon.hpp"

#include <algorithm>
#include <system_error>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json_writer.hpp"
#include "helmdeck/support/zip_writer.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

constexpr const char* TOC_FILE = "Wayloft_CustomRoutes.toc";
constexpr const char* LUA_FILE = "CustomRoutes.lua";
constexpr const char* MANIFEST_FILE = "manifest.json";

// The work area of one install inside "Wayloft_backups":
//   .install/new/Wayloft_CustomRoutes   the staged new tree
//   .install/staged.ok                  written once the staged tree is complete
//   .install/old                        the previous addon while it is swapped out
//   .install/backup.partial             a backup copy in progress
struct InstallArea {
    explicit InstallArea(const fs::path& backups) : root(backups / ".install") {}
    fs::path root;
    fs::path new_parent() const { return root / "new"; }
    fs::path staged() const { return new_parent() / CUSTOM_ROUTES_ADDON; }
    fs::path staged_marker() const { return root / "staged.ok"; }
    fs::path old() const { return root / "old"; }
    fs::path partial_backup() const { return root / "backup.partial"; }
};

fs::path backups_dir_for(const fs::path& addons_dir) {
    fs::path addons = addons_dir;
    if (!addons.has_filename()) addons = addons.parent_path();
    return addons.parent_path() / ADDON_BACKUPS_FOLDER;
}

std::string toc_text(const std::string& version) {
    return "## Interface: 16001\n"
           "## Title: Wayloft Custom Routes\n"
           "## Notes: Personal routes created in Wayloft Helmdeck\n"
           "## Author: You (via Wayloft Helmdeck)\n"
           "## Version: hk-" + version + "\n"
           "## Dependencies: Wayloft\n"
           "## DefaultState: Enabled\n"
           "CustomRoutes.lua\n";
}

std::string manifest_text(const CustomRoutesExport& routes, stamps::TimePoint now) {
    OrderedJson manifest;
    manifest["kind"] = "WAYLOFT_CUSTOM_ROUTES";
    manifest["schemaVersion"] = 1;
    manifest["generatedBy"] = "Wayloft Helmdeck " + routes.app_version;
    manifest["generatedUtc"] = stamps::iso_utc_micro(now);
    OrderedJson list = OrderedJson::array();
    for (const auto& r : routes.routes) {
        OrderedJson item;
        item["name"] = r.name;
        item["routeId"] = r.route_id;
        item["profileId"] = r.profile_id;
        item["levelMin"] = r.level_min;
        item["levelMax"] = r.level_max;
        item["zoneMapIDs"] = r.zone_map_ids;
        item["steps"] = r.steps;
        list.push_back(std::move(item));
    }
    manifest["routes"] = std::move(list);
    return pretty_json(manifest, 2, false);
}

void remove_tree(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) throw IoError("cannot remove " + p.string() + ": " + ec.message());
}

// A backup name that is not taken yet: the stamped name, then "_2", "_3"...
// so that two installs in one second keep both earlier versions.
fs::path free_backup_name(const fs::path& backups, const std::string& stamp) {
    const std::string base = std::string(CUSTOM_ROUTES_ADDON) + "_" + stamp;
    fs::path candidate = backups / base;
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n) candidate = backups / (base + "_" + std::to_string(n));
    return candidate;
}

void step_done(const InstallOptions& options, std::string_view step) {
    if (options.after_step) options.after_step(step);
}

}  // namespace

AddonTree build_tree(const CustomRoutesExport& routes, stamps::TimePoint now) {
    return {
        {TOC_FILE, toc_text(routes.app_version)},
        {LUA_FILE, routes.lua_text},
        {MANIFEST_FILE, manifest_text(routes, now)},
    };
}

void write_tree(const AddonTree& tree, const fs::path& dest_dir) {
    fs::create_directories(dest_dir);
    for (const auto& [name, text] : tree) write_file_atomic(dest_dir / name, text);
}

bool recover_interrupted_install(const fs::path& addons_dir) {
    const InstallArea area(backups_dir_for(addons_dir));
    std::error_code ec;
    if (!fs::exists(area.root, ec)) return false;
    const fs::path target = addons_dir / CUSTOM_ROUTES_ADDON;
    bool repaired = false;
    if (!fs::exists(target, ec)) {
        if (fs::exists(area.staged_marker(), ec) && fs::is_directory(area.staged(), ec)) {
            fs::rename(area.staged(), target);  // finish the swap
            repaired = true;
        } else if (fs::is_directory(area.old(), ec)) {
            fs::rename(area.old(), target);  // undo it
            repaired = true;
        }
    }
    remove_tree(area.root);
    return repaired;
}

InstallResult install_custom_routes(const CustomRoutesExport& routes, const fs::path& addons_dir,
                                    const InstallOptions& options) {
    if (options.game_running && options.game_running()) throw GameRunningError(GAME_RUNNING_REFUSAL);

    const fs::path target = addons_dir / CUSTOM_ROUTES_ADDON;
    const fs::path backups = backups_dir_for(addons_dir);
    const InstallArea area(backups);
    recover_interrupted_install(addons_dir);

    std::error_code ec;
    const bool had_target = fs::is_directory(target, ec);
    InstallResult result;
    result.installed = target;

    // 1. A whole copy of the previous addon; it takes its final name only
    //    once the copy is complete.
    if (had_target) {
        fs::create_directories(area.root);
        remove_tree(area.partial_backup());
        fs::copy(target, area.partial_backup(), fs::copy_options::recursive);
        const fs::path backup = free_backup_name(backups, stamps::compact_utc(options.now));
        fs::rename(area.partial_backup(), backup);
        result.backup = backup;
        step_done(options, "backup");
    }

    // 2. The new tree, staged complete beside the backups, with any extra
    //    files the previous addon folder held.
    const AddonTree tree = build_tree(routes, options.now);
    fs::create_directories(area.new_parent());
    remove_tree(area.staged());
    if (had_target) fs::copy(target, area.staged(), fs::copy_options::recursive);
    write_tree(tree, area.staged());
    write_file_atomic(area.staged_marker(), "staged\n");
    step_done(options, "staged");

    // 3. Swap by renames.
    if (had_target) {
        fs::rename(target, area.old());
        step_done(options, "old_moved");
    }
    fs::create_directories(addons_dir);
    fs::rename(area.staged(), target);
    step_done(options, "new_moved");
    remove_tree(area.root);

    for (const auto& [name, _] : tree) result.files.push_back(name);
    std::sort(result.files.begin(), result.files.end());
    result.routes = routes.routes.size();
    return result;
}

fs::path zip_export(const CustomRoutesExport& routes, const fs::path& zip_path, stamps::TimePoint now) {
    std::vector<ZipEntry> entries;
    for (auto& [name, text] : build_tree(routes, now))
        entries.push_back({std::string(CUSTOM_ROUTES_ADDON) + "/" + name, text});
    write_zip(zip_path, entries);
    return zip_path;
}

}  // namespace helmdeck
