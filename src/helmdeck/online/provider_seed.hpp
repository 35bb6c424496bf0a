#pragma once
// The local provider snapshots beside the online check: seeding the
// workspace's "online_cache" from the read-only snapshots the package
// carries, importing a folder the user picks as a local snapshot, and the
// state of every provider's local data.
//
// Seeding only fills a provider that has no snapshot at all; nothing ever
// replaces or deletes a snapshot. Both seeding and importing copy into a
// work folder whose name begins with "." beside the snapshots and rename it
// into place once the copy is complete, so a failed copy leaves nothing the
// newest-snapshot rule sees; a later try removes that leftover and copies
// afresh. Imported files are data: nothing in them is run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct Paths;

// The largest total size of the files of an imported folder (200 MiB).
inline constexpr std::uint64_t MAX_SNAPSHOT_BYTES = 209715200;

// Provider id -> the file names that identify its snapshots, in the order
// in which ties are decided.
using SignatureTable = std::vector<std::pair<std::string, std::vector<std::string>>>;
const SignatureTable& provider_signatures();

// The provider whose signature files the folder holds most of (an earlier
// provider wins a tie); none when it holds none or cannot be read.
std::optional<std::string> detect_provider(const std::filesystem::path& folder);

struct SnapshotImportResult {
    bool ok = false;
    std::optional<std::string> provider;
    std::optional<std::string> snapshot;
    std::size_t files = 0;
    std::optional<std::string> path;
    bool reused = false;
    // Only on failure: "not a directory", "unrecognised provider files" or
    // "snapshot too large".
    std::optional<std::string> error;

    OrderedJson to_json() const;
};

struct ProviderStatus {
    std::string id;
    std::string title;
    std::string state;  // "installed", "bundled" or "missing"
    std::optional<std::string> snapshot;
    std::vector<std::string> files;
    std::vector<std::string> missing_files;
    std::optional<std::string> fetched;  // local "YYYY-MM-DD HH:MM"
    bool custom = false;                 // a provider the user added

    OrderedJson to_json() const;
};

// The folders the store works in.
struct SeedFolders {
    std::filesystem::path online_cache;
    std::filesystem::path state_dir;    // the provider registry's folder
    std::filesystem::path seed_folder;  // the package's seed (it need not exist)

    static SeedFolders of(const Paths& paths);
};

// Copies one file, keeping its modification time; throws on failure. Tests
// pass their own to make a copy fail part-way.
using FileCopier = std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
void copy_file_keeping_time(const std::filesystem::path& from, const std::filesystem::path& to);

class ProviderSeed {
public:
    explicit ProviderSeed(SeedFolders folders, FileCopier copier = copy_file_keeping_time);

    // The seed folder, or none when the package carries none.
    std::optional<std::filesystem::path> seed_dir() const;

    // Copies the seed of every provider that has no snapshot yet; returns
    // the ids seeded by this call, in name order. A copy failure is thrown.
    std::vector<std::string> seed_online_cache() const;

    // Imports the plain files directly in `folder` as a snapshot
    // "local_<12 hex digits>" of the provider they belong to. Refusals are
    // returned; a copy failure is thrown.
    SnapshotImportResult import_snapshot_dir(const std::filesystem::path& folder,
                                             std::uint64_t max_bytes = MAX_SNAPSHOT_BYTES) const;

    // One row per provider of the registry and of the signature table, by id.
    std::vector<ProviderStatus> provider_status() const;

    const SeedFolders& folders() const { return folders_; }

private:
    // Copies the listed files (paths relative to `from`) into the work
    // folder beside `final_folder`, then renames it into place.
    void copy_into_place(const std::filesystem::path& from, const std::vector<std::filesystem::path>& files,
                         const std::filesystem::path& final_folder) const;

    SeedFolders folders_;
    FileCopier copier_;
};

// The work folder name of a snapshot being copied.
std::string snapshot_work_name(std::string_view snapshot_id);

}  // namespace helmdeck
