#pragma once
// The stand-alone quest cache scan command: checks the cache path, copies
// the cache files into the snapshot folder, runs the scan and prints its
// summary block or its error. The scan_cache program is a thin command-line
// front over this.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace helmdeck {

struct ScanCacheOptions {
    std::filesystem::path wow_cache;                 // used as given
    std::optional<std::filesystem::path> knowledge;  // accepted, not used
    std::filesystem::path wayloft_db = "DB/zozezod/quest.lua";
    std::filesystem::path out = "reports";
    std::filesystem::path snapshot = "snapshot";
};

// The three cache files copied into the snapshot folder, each with its file
// times: taken from the folder the scan decodes (the cache folder itself, or
// a client folder's Cache/WDB/enUS); a missing file is a warning. Never
// throws: failures become warnings on `err`.
void copy_cache_snapshot(const std::filesystem::path& wow_cache, const std::filesystem::path& snapshot_folder,
                         std::ostream& out, std::ostream& err);

// Runs the command; relative catalogue, output and snapshot paths are taken
// against `base_folder`. Returns the exit code (0 done, 1 failed).
int run_scan_cache(const ScanCacheOptions& options, const std::filesystem::path& base_folder, std::ostream& out,
                   std::ostream& err);

}  // namespace helmdeck
