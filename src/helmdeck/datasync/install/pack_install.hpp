#pragma once
// Swapping a built overlay pack into the game's AddOns folder with a backup
// of the pack it replaces, restoring the latest backup, keeping the two
// release copies and journaling each step. The only code of the database
// update that writes into the game folder.
//
// Both operations stage a complete copy as ".Wayloft_DataSync.new-<stamp>"
// inside the AddOns folder (the shared staged folder swap), move the current
// pack to its backup name in "Wayloft_backups" beside the AddOns folder and
// rename the copy into place. A failed move puts the previous pack back and
// removes the copy, so a refused install or rollback leaves the folder as it
// was; a swap interrupted by a crash is finished or undone by the next
// install or rollback and at the program's start.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/platform/folder_swap.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr std::string_view BACKUP_ROOT_NAME = "Wayloft_backups";
inline constexpr std::string_view BASE_ADDON_NAME = "Wayloft";
inline constexpr std::string_view PACK_STAGE_PREFIX = ".Wayloft_DataSync.new-";

// Every file operation of the swap, so that a test can fail any step.
struct PackFileOps {
    // Folder moves (and their before_rename seam).
    FolderRenames renames;
    // Copies a folder whole to a new place; none: a recursive copy.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> copy_folder;
    // The atomic writer's options for the release copies (its rename seam).
    AtomicWriteOptions copy_writes;
    // Deletes a release copy; none: std::filesystem::remove.
    std::function<void(const std::filesystem::path& file)> remove_file;
};

struct PackSwapOptions {
    // Whether the game client runs; none: it does not.
    std::function<bool()> wow_running;
    std::filesystem::path installed_copy;  // INSTALLED_RELEASE_PATH
    std::filesystem::path backup_copy;     // BACKUP_RELEASE_PATH
    PackFileOps ops;
    // One stamp per operation: folder names and journal times.
    stamps::TimePoint now = stamps::now();
};

// "Wayloft_backups" beside the AddOns folder.
std::filesystem::path pack_backups_dir(const std::filesystem::path& addons_dir);

struct PackInstallResult {
    std::filesystem::path installed;              // the pack folder
    std::optional<std::filesystem::path> backup;  // where the replaced pack went
    std::string db_version;
    OrderedJson to_json() const;  // {installed, backup, dbVersion}
};

// Installs the built tree. UpdateError: "ERR_WOW_RUNNING",
// "ERR_NO_ADDONS_DIR", "ERR_NO_WAYLOFT", "ERR_BAD_TREE" (each with nothing
// changed), "ERR_INSTALL_SWAP" (the folder as before), "ERR_JOURNAL_WRITE"
// (the pack is in place, but a release copy or the journal could not be
// written; the journal in memory is up to date).
PackInstallResult install_tree(const std::filesystem::path& tree, const std::filesystem::path& addons_dir,
                               DataSyncState& state, const Json& release, std::string_view provenance,
                               const PackSwapOptions& options);

struct PackRollbackResult {
    std::optional<std::filesystem::path> restored;    // none: the pack was removed
    std::optional<std::string> db_version;            // of the restored pack
    std::optional<std::filesystem::path> new_backup;  // where the replaced pack went
    OrderedJson to_json() const;  // {restored, dbVersion, newBackup}
};

// Restores the journal's backup, or removes a pack that had no
// predecessor. UpdateError: "ERR_WOW_RUNNING", "ERR_NO_ADDONS_DIR",
// "ERR_NO_PACK", "ERR_NO_BACKUP" (the journal names no backup folder that
// lies directly in the "Wayloft_backups" beside this AddOns folder),
// "ERR_ROLLBACK_SWAP" (nothing changed), "ERR_JOURNAL_WRITE" (as above).
PackRollbackResult rollback(const std::filesystem::path& addons_dir, DataSyncState& state,
                            const PackSwapOptions& options);

// Finishes or undoes every swap of the pack interrupted in this AddOns
// folder and removes the staged copies left there; true when the pack
// folder was put back.
bool recover_interrupted_pack_swaps(const std::filesystem::path& addons_dir, const FolderRenames& renames = {});

}  // namespace helmdeck
