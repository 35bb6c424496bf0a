#pragma once
// Finding the game client's flavour folders (client folders holding "WTF")
// and the route addon's per-character saved-variables files below them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/coverage/character_progress.hpp"

namespace helmdeck {

// The largest saved-variables file any reader takes (character files and the
// account-wide evidence file): real ones stay below a few tens of megabytes,
// and each is read whole, so a larger one is refused before it is read.
inline constexpr std::uint64_t MAX_SAVED_VARIABLES_BYTES = 256u * 1024 * 1024;

// Where to look for flavour folders: the two settings (empty when unset) and
// the usual install folders tried after them.
struct FlavorSearch {
    std::string wow_dir;
    std::string wow_addons_path;
    std::vector<std::string> install_folders = default_install_folders();

    static std::vector<std::string> default_install_folders();
};

// The flavour folders in order of discovery, each met once. A setting may
// name an install folder, a flavour folder or its "Interface/AddOns"
// folder; an install folder (no "WTF", but a "Data" folder or a sub-folder
// beginning with "_") stands for its sub-folders that hold "WTF".
std::vector<std::filesystem::path> find_wow_flavors(const FlavorSearch& search);

// Every "<flavour>/WTF/Account/<account>/<realm>/<character>/SavedVariables/
// Wayloft.lua" that is a readable file, accounts, realms and characters in
// name order (the account-wide "SavedVariables" folder skipped). A folder
// that exists but cannot be listed throws IoError.
std::vector<CharacterScanRow> discover_characters(const std::vector<std::filesystem::path>& flavors);

}  // namespace helmdeck
