#pragma once
// The pinned snapshots of the four quest-data providers that the field
// verification reads: for each provider the newest snapshot folder of its
// cache folder and the files that snapshot holds, each with the SHA-256 of
// its bytes and its text (invalid UTF-8 replaced, never refused).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace helmdeck::verification {

struct SnapshotFile {
    std::string path;
    std::string sha256;
    std::string text;
};

struct ProviderSnapshot {
    std::optional<std::string> revision;  // the snapshot folder's name; none without a snapshot
    std::map<std::string, SnapshotFile> files;  // file key -> file; only files the snapshot holds

    const SnapshotFile* file(const std::string& key) const;
    // The file's text; empty when the snapshot lacks it.
    const std::string& text(const std::string& key) const;
};

// Exactly the four providers "questiedb", "everythingquests", "markers" and
// "wowforever_builds".
using SourceSnapshots = std::map<std::string, ProviderSnapshot>;

// One provider's cache folder and files.
struct SnapshotLayout {
    std::string provider;
    std::string folder;
    std::vector<std::pair<std::string, std::string>> files;  // file key -> file name
};
const std::vector<SnapshotLayout>& snapshot_layouts();

// The most a snapshot file may hold; a larger one is passed over.
inline constexpr std::uint64_t MAX_SNAPSHOT_FILE_BYTES = 512ull << 20;

// The newest snapshot of each provider under the cache root (the folder
// whose name sorts last). A missing folder or file, and a file that cannot
// be read or is larger than the cap, contribute nothing.
SourceSnapshots load_source_snapshots(const std::filesystem::path& cache_root);

}  // namespace helmdeck::verification
