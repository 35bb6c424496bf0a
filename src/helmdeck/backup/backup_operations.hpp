#pragma once
// The backup page's two background operations: "backup" makes a manual
// backup of the workspace and "restore" puts one back, both on the
// operation runner with progress so that hashing and copying a large
// workspace never holds up the window. A restore replaces files that the
// running program may hold in memory (the settings, the personal stores,
// the correction overlay, the job queue), so after a restore that replaced
// anything the hub reads its workspace state again (`reload`) before any
// store can write its old state over a restored file.

#include <filesystem>
#include <functional>
#include <string>

#include "helmdeck/backup/workspace_backup.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

inline constexpr const char* BACKUP_OPERATION = "backup";
inline constexpr const char* RESTORE_OPERATION = "restore";

// What a finished restore hands to the page: the backup's name and the result.
struct RestoreOutcome {
    std::string backup;
    RestoreResult result;
};

// The work of one backup of `workspace`, stamped `now`; its value is a BackupResult.
OperationRunner::Work backup_work(std::filesystem::path workspace, stamps::TimePoint now);
// The work of one restore of `backup` over `workspace`; its value is a RestoreOutcome.
OperationRunner::Work restore_work(std::filesystem::path workspace, std::string backup, stamps::TimePoint now);

// The run-log line of a finished restore: "Restore: <n> files from <name> (safety copy: <path>)".
std::string restore_log_line(const RestoreOutcome& outcome);

// "backup": started by its name; logs "Backup created: …" and hands the
// result to the backup page.
OperationDescriptor backup_operation(std::function<stamps::TimePoint()> clock);
// What "restore" asks of the program around the work.
struct RestoreHooks {
    std::function<stamps::TimePoint()> clock;
    // Nothing may write into the workspace while its files are replaced:
    // called before the work starts.
    std::function<void()> hold;
    // After a restore that replaced a file: read the workspace again.
    std::function<void()> reload;
    // Otherwise (nothing replaced, a failure, or a start the runner refused): let go.
    std::function<void()> release;
};

// "restore": started with the chosen backup's name as `item`; logs the
// restore and every file that failed, calls `reload` when a file was
// replaced, else `release`, and hands the outcome to the backup page.
OperationDescriptor restore_operation(RestoreHooks hooks);
// What the status bar and the run log show when a restore starts.
OperationStartText restore_start_text(const std::string& backup);

}  // namespace helmdeck
