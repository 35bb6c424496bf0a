#pragma once
// Where the game's AddOns folder is, and whether a game client is running.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/platform/process_table.hpp"

namespace helmdeck {

// The folders a standard install of the game lives in on this platform
// (three fixed Windows folders; none elsewhere).
std::vector<std::filesystem::path> default_game_install_folders();

struct AddonsFolderHints {
    std::string wow_addons_path;  // setting; empty when unset
    std::string wow_dir;          // setting; empty when unset
    std::vector<std::filesystem::path> default_game_folders = default_game_install_folders();
};

// Candidates in order: the AddOns setting, the game folder setting (each
// taken as is when its last component is "AddOns" in any case, else with
// "Interface/AddOns" appended), then the default install folders with
// "Interface/AddOns". The first holding a "Wayloft" folder wins, else the
// first that exists, else none.
std::optional<std::filesystem::path> detect_addons_dir(const AddonsFolderHints& hints);
// The candidates above, in that order, whether they exist or not.
std::vector<std::filesystem::path> addons_dir_candidates(const AddonsFolderHints& hints);

// The process list as one text (the platform's listing; on Windows the CSV
// output of tasklist); none when it cannot be read.
using ProcessListSource = std::function<std::optional<std::string>()>;

// True when the listing, lower-cased, names "wow.exe", "wowclassic.exe",
// "wowt.exe" or "world of warcraft". A listing that cannot be read counts
// as not running.
bool wow_is_running(const ProcessListSource& source);

// The platform's process list as that text: one line per process, its
// program name and command line.
ProcessListSource process_list_source(const ProcessTable& table);
bool listing_names_game_client(const std::string& listing);

}  // namespace helmdeck
