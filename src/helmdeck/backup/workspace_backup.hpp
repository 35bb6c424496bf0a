#pragma once
// Manual backups of the workspace's important files and folders into
// "backup_<stamp>_manual" folders at the top of the workspace, each with a
// manifest of SHA-256 digests, the list of backups, and the restore of one
// backup over the workspace after a safety copy of every file it replaces.
//
// Restore trusts nothing in the backup folder: every file must be listed in
// the manifest with its digest, be a regular file (no links) and name a
// place inside the workspace; all of that is checked before the first file
// is replaced, so a damaged or altered backup changes nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr const char* BACKUP_MANIFEST = "BACKUP_MANIFEST.json";
inline constexpr const char* BACKUP_PREFIX = "backup_";
inline constexpr const char* RESTORE_SAFETY_DIR = "state/restore_safety";

// A backup that cannot be restored; the message says why.
HELMDECK_ERROR_TYPE(BackupRefusedError, ValueError);

// What a backup takes, relative to the workspace, in order: the earlier
// tool's files, then whole folders. Missing items are skipped.
const std::vector<std::string>& backup_items();

// Called with the files done so far and the total (0 while unknown).
using BackupProgress = std::function<void(std::size_t done, std::size_t total)>;

struct BackupResult {
    std::filesystem::path folder;
    std::string name;
    std::size_t file_count = 0;  // files copied by this backup
};

// Copies the items into "backup_<stamp>_manual" (an existing folder of that
// name is reused and its files overwritten) and writes the manifest of
// every file then in the folder.
BackupResult create_backup(const std::filesystem::path& workspace, stamps::TimePoint now,
                           const BackupProgress& progress = {});

struct BackupRow {
    std::string name;
    std::int64_t files = 0;
    std::string date;  // the manifest's createdUtc, the folder's local time, or "—"
    std::string size;  // "<KB> KB"
};

// The backups at the top of the workspace, newest name first.
std::vector<BackupRow> list_backups(const std::filesystem::path& workspace);

struct RestoreResult {
    std::size_t restored = 0;          // files copied over the workspace
    std::filesystem::path safety;      // where replaced files were kept
    std::vector<std::string> failures; // "<path>: <reason>" for files that could not be restored
    bool ok() const { return failures.empty(); }
};

// Checks the whole backup (BackupRefusedError when anything is wrong), then
// copies every file over the workspace, keeping each replaced file under
// "state/restore_safety/<stamp>" first. A copy that fails is reported in
// `failures`; the files restored until then stay restored.
RestoreResult restore_backup(const std::filesystem::path& workspace, const std::string& backup_name,
                             stamps::TimePoint now, const BackupProgress& progress = {});

}  // namespace helmdeck
