#pragma once
// The custom-routes addon "Wayloft_CustomRoutes": its file tree built from
// compiled routes, the install into the game's AddOns folder with a stamped
// backup of the previous version, and the same tree as a ZIP.
//
// The install never leaves the addon half-written: the new tree is staged
// complete inside "Wayloft_backups" and swapped in (StagedFolderSwap): in one
// atomic exchange where the platform has it, so the AddOns folder holds the
// old or the new addon at every instant; else by two renames, and a swap
// interrupted between them is finished or undone by the next install and at
// the program's start.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/platform/folder_swap.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr const char* CUSTOM_ROUTES_ADDON = "Wayloft_CustomRoutes";
inline constexpr const char* ADDON_BACKUPS_FOLDER = "Wayloft_backups";
inline constexpr const char* GAME_RUNNING_REFUSAL = "WoW is running \u2014 close the game before installing routes.";

// Refusal of an install while the game runs; the message is the sentence above.
HELMDECK_ERROR_TYPE(GameRunningError, HelmdeckError);

// What the addon's manifest records of one exported route.
struct ExportedRoute {
    std::string name;        // display name
    std::string route_id;    // userRouteId
    std::string profile_id;  // userProfileId
    int level_min = 0;
    int level_max = 0;
    std::vector<int> zone_map_ids;
    std::size_t steps = 0;   // number of wire rows
};

struct CustomRoutesExport {
    std::string lua_text;  // CustomRoutes.lua, as the route compiler emits it
    std::vector<ExportedRoute> routes;
    std::string app_version;
};

// File name -> text, in the tree's order (toc, lua, manifest).
using AddonTree = std::vector<std::pair<std::string, std::string>>;

AddonTree build_tree(const CustomRoutesExport& routes, stamps::TimePoint now = stamps::now());

// Creates the folder and writes every file, replacing files of the same
// name; other files in the folder stay.
void write_tree(const AddonTree& tree, const std::filesystem::path& dest_dir);

struct InstallResult {
    std::filesystem::path installed;
    std::optional<std::filesystem::path> backup;
    std::vector<std::string> files;  // sorted
    std::size_t routes = 0;
};

struct InstallOptions {
    // Whether a game client runs; checked before anything is written.
    std::function<bool()> game_running;
    stamps::TimePoint now = stamps::now();
    // Called after each step ("backup", "staged", "swapped"); a seam for
    // fault-injection tests.
    std::function<void(std::string_view step)> after_step;
    // The renames of the backup and the swap, with their seams.
    FolderRenames renames;
};

// IoError before anything is written when `addons_dir` exists and is not a
// folder (or the addon's place in it is not a folder); a refused install
// leaves the previous addon in place and no work area.
InstallResult install_custom_routes(const CustomRoutesExport& routes, const std::filesystem::path& addons_dir,
                                    const InstallOptions& options);

// Finishes or undoes an install that was interrupted mid-swap (install does
// this first on its own). Returns true when the addon was put back.
bool recover_interrupted_install(const std::filesystem::path& addons_dir, const FolderRenames& renames = {});

// The same for every AddOns folder the program may install into, at start
// before anything reads them; returns the folders that were repaired.
std::vector<std::filesystem::path> recover_interrupted_installs(const std::vector<std::filesystem::path>& addons_dirs);

// Writes the tree as a ZIP with entries "Wayloft_CustomRoutes/<file>";
// returns the path.
std::filesystem::path zip_export(const CustomRoutesExport& routes, const std::filesystem::path& zip_path,
                                 stamps::TimePoint now = stamps::now());

}  // namespace helmdeck
