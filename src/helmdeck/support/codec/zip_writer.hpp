#pragma once
// Writes ZIP archives with deflate compression. The archive is built under a
// unique temporary name beside the target and renamed over it only when it
// is complete, so the requested path never holds a half-written archive.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace helmdeck {

struct ZipEntry {
    std::string name;  // path inside the archive, "/"-separated
    std::string data;
    // When set, the entry's bytes are read from this file while the archive
    // is written (never held in memory whole) and `data` is ignored.
    std::filesystem::path file{};
};

// Creates the parent folder when missing. Throws IoError on failure, leaving
// the target untouched.
void write_zip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries);

// The entries of an archive in their order (for checks and tests).
std::vector<ZipEntry> read_zip(const std::filesystem::path& zip_path);

}  // namespace helmdeck
