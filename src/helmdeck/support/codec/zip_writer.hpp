#pragma once
// Writes ZIP archives with deflate compression. The archive is built under a
// unique temporary name beside the target and renamed over it only when it
// is complete, so the requested path never holds a half-written archive.

#include <cstdint>
#include <filesystem>
#include <optional>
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

// How the entries are stamped. The defaults keep libzip's own choices (the
// source's modification time, its default deflate level, no attributes).
struct ZipWriteOptions {
    // The deflate level 1..9; none: libzip's default.
    std::optional<int> deflate_level;
    // Every entry dated 1980-01-01 00:00:00 (the first DOS date), written as
    // the DOS fields themselves so the local time zone plays no part.
    bool first_dos_date = false;
    // The Unix mode of every entry (external attributes mode << 16, the
    // maker's system Unix); none: no attributes.
    std::optional<std::uint32_t> unix_mode;
};

// The stamps of an archive whose bytes depend only on its entries' names and
// bytes: fixed deflate level, the first DOS date, mode 0644, no extra fields.
ZipWriteOptions reproducible_zip();

// Creates the parent folder when missing. Throws IoError on failure, leaving
// the target untouched (an entry's file that cannot be read ends it too).
void write_zip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries,
               const ZipWriteOptions& options = {});

// One entry's name and the SHA-256 hex of its bytes as read back, streamed;
// none when the bytes cannot be read whole (a corrupt entry fails its CRC).
struct ZipEntryDigest {
    std::string name;
    std::optional<std::string> sha256;
};

// The digests of an archive's entries in their order. Throws IoError when
// the archive cannot be opened.
std::vector<ZipEntryDigest> zip_entry_digests(const std::filesystem::path& zip_path);

// The entries of an archive in their order (for checks and tests).
std::vector<ZipEntry> read_zip(const std::filesystem::path& zip_path);

}  // namespace helmdeck
