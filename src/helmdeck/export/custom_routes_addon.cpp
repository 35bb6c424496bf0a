#include "helmdeck/export/custom_routes_addon.hpp"

#include <algorithm>
#include <system_error>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

constexpr const char* TOC_FILE = "Wayloft_CustomRoutes.toc";
constexpr const char* LUA_FILE = "CustomRoutes.lua";
constexpr const char* MANIFEST_FILE = "manifest.json";

// The work area of one install inside "Wayloft_backups": the staged swap of
// the addon folder (see StagedFolderSwap) and
//   .install/backup.partial             a backup copy in progress
fs::path install_area(const fs::path& backups) { return backups / ".install"; }
fs::path partial_backup(const fs::path& area) { return area / "backup.partial"; }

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

namespace {

StagedFolderSwap addon_swap(const fs::path& addons_dir) {
    return StagedFolderSwap(addons_dir / CUSTOM_ROUTES_ADDON, install_area(backups_dir_for(addons_dir)));
}

// The AddOns folder must be a folder (or not exist yet), and the addon's
// place in it a folder or free, before anything is created.
void check_install_target(const fs::path& addons_dir) {
    std::error_code ec;
    const auto kind = fs::status(addons_dir, ec).type();
    if (kind != fs::file_type::not_found && kind != fs::file_type::directory)
        throw IoError("the AddOns folder is not a folder: " + addons_dir.string());
    const fs::path target = addons_dir / CUSTOM_ROUTES_ADDON;
    const auto target_kind = fs::symlink_status(target, ec).type();
    if (target_kind != fs::file_type::not_found && target_kind != fs::file_type::directory)
        throw IoError("the addon's place is not a folder: " + target.string());
}

}  // namespace

bool recover_interrupted_install(const fs::path& addons_dir, const FolderRenames& renames) {
    std::error_code ec;
    if (fs::exists(addons_dir, ec) && !fs::is_directory(addons_dir, ec)) return false;
    return addon_swap(addons_dir).recover(renames);
}

std::vector<fs::path> recover_interrupted_installs(const std::vector<fs::path>& addons_dirs) {
    std::vector<fs::path> repaired;
    for (const auto& dir : addons_dirs)
        if (recover_interrupted_install(dir)) repaired.push_back(dir);
    return repaired;
}

InstallResult install_custom_routes(const CustomRoutesExport& routes, const fs::path& addons_dir,
                                    const InstallOptions& options) {
    if (options.game_running && options.game_running()) throw GameRunningError(GAME_RUNNING_REFUSAL);
    check_install_target(addons_dir);

    const fs::path target = addons_dir / CUSTOM_ROUTES_ADDON;
    const fs::path backups = backups_dir_for(addons_dir);
    const StagedFolderSwap swap = addon_swap(addons_dir);
    const FolderRenames& renames = options.renames;
    swap.recover(renames);

    std::error_code ec;
    const bool had_target = fs::is_directory(target, ec);
    InstallResult result;
    result.installed = target;
    const AddonTree tree = build_tree(routes, options.now);
    try {
        // 1. A whole copy of the previous addon; it takes its final name
        //    only once the copy is complete.
        if (had_target) {
            const fs::path partial = partial_backup(swap.area());
            fs::create_directories(swap.area());
            remove_tree(partial);
            fs::copy(target, partial, fs::copy_options::recursive);
            const fs::path backup = free_backup_name(backups, stamps::compact_utc(options.now));
            renames.rename(partial, backup);
            result.backup = backup;
            step_done(options, "backup");
        }

        // 2. The new tree, staged complete beside the backups, with any
        //    extra files the previous addon folder held.
        const fs::path staged = swap.prepare_staging();
        if (had_target) fs::copy(target, staged, fs::copy_options::recursive);
        write_tree(tree, staged);
        swap.mark_staged();
        step_done(options, "staged");

        // 3. The swap: one exchange where the platform has it, else two
        //    renames that recovery can finish or undo.
        swap.commit(renames);
        step_done(options, "swapped");
    } catch (...) {
        // A refused install puts the old addon back and leaves no work area.
        try {
            swap.abandon(renames);
        } catch (const std::exception&) {
            // The first failure is the one to report; the next install repairs.
        }
        throw;
    }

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
