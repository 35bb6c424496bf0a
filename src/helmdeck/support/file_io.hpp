#pragma once
// Whole-file reads and the atomic whole-file write that every store and
// generated file goes through.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace helmdeck {

// The whole file as bytes; throws IoError when it cannot be read.
std::string read_file(const std::filesystem::path& file);

// The whole file when it holds at most `max_bytes`; a larger file is refused
// with IoError ("<file> is larger than <max_bytes> bytes") before anything
// is read, so outside files never cost more memory than their kind allows.
std::string read_file(const std::filesystem::path& file, std::uint64_t max_bytes);

// At most the first `max_bytes` bytes of the file (fewer when it is
// shorter); throws IoError when it cannot be read.
std::string read_file_head(const std::filesystem::path& file, std::uint64_t max_bytes);

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> try_read_file(const std::filesystem::path& file);

// The sibling that a store is staged in: the extension replaced by ".tmp"
// ("queue.json" -> "queue.tmp").
std::filesystem::path temp_sibling(const std::filesystem::path& file);

// Renames `from` over `to`; returns 0 or an errno value. The default is the
// system rename; tests pass their own to simulate refusals.
using RenameFunction = std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;

struct AtomicWriteOptions {
    // Retry a rename refused for lack of permission (a reader holding the
    // file on Windows): up to 8 tries 50 ms apart, then once more, letting
    // that failure through.
    bool retry_on_permission = false;
    // Use a unique temporary name instead of the ".tmp" sibling, for files
    // that several writers may stage at once.
    bool unique_temp = false;
    // Stage in the file's name followed by this suffix instead
    // ("release.json" -> "release.json.part" for ".part").
    std::string temp_suffix;
    // Test seam; empty means the system rename.
    RenameFunction rename;
};

// Writes the bytes to the temporary sibling, flushes it and renames it over
// the file. Parent folders are created. Throws IoError on failure and leaves
// the old file untouched.
void write_file_atomic(const std::filesystem::path& file, std::string_view data,
                       const AtomicWriteOptions& options = {});

// A set of files that readers must only ever see together: every file is
// written to its temporary sibling first, and only when all are written are
// they renamed into place, in the given order. A failure while writing
// leaves every previous file whole and removes the temporary files; a
// refused rename removes the temporaries not yet renamed. Throws IoError.
struct StagedFile {
    std::filesystem::path file;
    std::string data;
};
struct StagedWriteOptions {
    // Test seams; empty means the system's own.
    std::function<void(const std::filesystem::path& tmp, std::string_view data)> write;
    RenameFunction rename;
};
void write_files_together(const std::vector<StagedFile>& files, const StagedWriteOptions& options = {});

// A large generated file written piece by piece into its ".tmp" sibling and
// renamed into place only by commit(), so that readers see the old file or
// the whole new one. finish() flushes and syncs without renaming (for files
// that must appear together: finish each, then commit each). A writer that
// is dropped before commit() removes its temporary file. Throws IoError.
class StagedFileWriter {
public:
    explicit StagedFileWriter(std::filesystem::path file);
    ~StagedFileWriter();
    StagedFileWriter(const StagedFileWriter&) = delete;
    StagedFileWriter& operator=(const StagedFileWriter&) = delete;

    void write(std::string_view data);
    void finish();
    void commit();
    std::uint64_t written() const { return written_; }

private:
    void flush_buffer();

    std::filesystem::path file_;
    std::filesystem::path tmp_;
    int fd_ = -1;
    std::string buffer_;
    std::uint64_t written_ = 0;
    bool finished_ = false;
    bool committed_ = false;
};

// A path beside `file` that does not exist yet: "<stem><suffix>", then
// "<stem><suffix>" with ".1", ".2"... before the suffix's extension.
std::filesystem::path unique_sibling(const std::filesystem::path& file, const std::string& suffix);

// Size in bytes and modification time in nanoseconds since the Unix epoch:
// what caches compare to tell whether a file changed since they read it.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
};
// Throws IoError ("cannot examine <file>: <reason>") when the file cannot be
// examined (missing, a folder, unreadable).
FileStamp file_stamp(const std::filesystem::path& file);
// The same without throwing: sets `ec` and gives a zero stamp on failure.
FileStamp file_stamp(const std::filesystem::path& file, std::error_code& ec);

}  // namespace helmdeck
