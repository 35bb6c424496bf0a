/*
 * Writes ZIP archives through a temporary file that replaces the target only once complete, and
 * reads archives back either as full contents or as one SHA-256 per entry. While writing, each
 * entry is first registered as a source and stamped with the options; its data is read and
 * compressed only when the archive is closed. Entry data and source files must therefore stay
 * unchanged until write_zip returns.
 */
#include "helmdeck/support/codec/zip_writer.hpp"

#include <random>
#include <system_error>

#include <unistd.h>
#include <zip.h>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

std::string zip_error_text(zip_t* archive) {
    const char* text = archive ? zip_strerror(archive) : nullptr;
    return text ? text : "unknown ZIP error";
}

// DOS date of 1980-01-01: year 0 since 1980, month 1, day 1; time 00:00:00.
constexpr zip_uint16_t FIRST_DOS_DATE = (0u << 9) | (1u << 5) | 1u;
constexpr zip_uint16_t FIRST_DOS_TIME = 0;
constexpr int REPRODUCIBLE_LEVEL = 6;
constexpr std::uint32_t PLAIN_FILE_MODE = 0644;

// Applies the options to the entry at `index`; false on a libzip failure.
bool stamp_entry(zip_t* archive, zip_uint64_t index, const ZipWriteOptions& options) {
    // Level 0 leaves the choice to libzip's default; it does not mean storing without compression.
    const zip_uint32_t level = options.deflate_level ? static_cast<zip_uint32_t>(*options.deflate_level) : 0;
    if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, level) != 0) return false;
    if (options.first_dos_date && zip_file_set_dostime(archive, index, FIRST_DOS_TIME, FIRST_DOS_DATE, 0) != 0)
        return false;
    // The upper 16 bits of the external attributes hold the Unix mode: 0644 becomes 0x01A40000.
    if (options.unix_mode &&
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *options.unix_mode << 16) != 0)
        return false;
    if (options.first_dos_date || options.unix_mode) {
        // No extra field may carry a time or an owner of the source file.
        if (zip_file_extra_field_delete(archive, index, ZIP_EXTRA_FIELD_ALL, ZIP_FL_CENTRAL | ZIP_FL_LOCAL) != 0)
            return false;
    }
    return true;
}

}  // namespace

// Fixes the level, date and file mode, so that they do not vary with the time or the source files.
// The order of entries still follows the caller's list.
ZipWriteOptions reproducible_zip() {
    ZipWriteOptions options;
    options.deflate_level = REPRODUCIBLE_LEVEL;
    options.first_dos_date = true;
    options.unix_mode = PLAIN_FILE_MODE;
    return options;
}

void write_zip(const fs::path& zip_path, const std::vector<ZipEntry>& entries, const ZipWriteOptions& options) {
    std::error_code ec;
    if (zip_path.has_parent_path()) fs::create_directories(zip_path.parent_path(), ec);
    std::random_device rd;
    // The temporary file sits beside the target because a rename cannot cross file systems;
    // process id and random number keep concurrent writers apart.
    const fs::path tmp = zip_path.parent_path() /
                         (zip_path.filename().string() + "." + std::to_string(::getpid()) + "-" + std::to_string(rd()) + ".tmp");
    int err = 0;
    zip_t* archive = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive) throw IoError("cannot create " + tmp.string());
    for (const auto& entry : entries) {
        // A non-empty file path wins over `data`. The final 0 of the buffer source means libzip
        // neither copies nor frees the bytes, which stay owned by `entries`; -1 takes the file to
        // its end.
        zip_source_t* source = entry.file.empty()
                                   ? zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0)
                                   : zip_source_file(archive, entry.file.c_str(), 0, -1);
        if (!source) {
            // The message is copied before the discard, which frees the archive it is read from.
            const std::string why = zip_error_text(archive);
            zip_discard(archive);
            fs::remove(tmp, ec);
            throw IoError("cannot add " + entry.name + " to " + zip_path.string() + ": " + why);
        }
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0 || !stamp_entry(archive, static_cast<zip_uint64_t>(index), options)) {
            const std::string why = zip_error_text(archive);
            // A successful add hands the source over to the archive, which then frees it. Only
            // after a failed add does it still belong to this function.
            if (index < 0) zip_source_free(source);
            zip_discard(archive);
            fs::remove(tmp, ec);
            throw IoError("cannot add " + entry.name + " to " + zip_path.string() + ": " + why);
        }
    }
    // The actual writing happens here, so an unreadable source file or a full disk can show up
    // only now. A failed close leaves the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        const std::string why = zip_error_text(archive);
        zip_discard(archive);
        fs::remove(tmp, ec);
        throw IoError("cannot write " + zip_path.string() + ": " + why);
    }
    // On POSIX this replaces an existing target in one step, so readers see either the old archive
    // or the complete new one.
    fs::rename(tmp, zip_path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw IoError("cannot replace " + zip_path.string());
    }
}

std::vector<ZipEntry> read_zip(const fs::path& zip_path) {
    int err = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
    if (!archive) throw IoError("cannot open " + zip_path.string());
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        ZipEntry entry{st.name ? st.name : "", std::string(static_cast<std::size_t>(st.size), '\0')};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (file) {
            zip_fread(file, entry.data.data(), st.size);
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

// Hashes entries in archive order while holding one chunk at a time, so memory use does not grow
// with entry size. An entry that cannot be read whole keeps its place with an empty digest.
std::vector<ZipEntryDigest> zip_entry_digests(const fs::path& zip_path) {
    int err = 0;
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
    if (!archive) throw IoError("cannot open " + zip_path.string());
    std::vector<ZipEntryDigest> digests;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::string chunk(1 << 20, '\0');
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, 0);
        ZipEntryDigest digest{name ? name : "", std::nullopt};
        if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
            // A fresh object per entry, since hex() spends it. An entry of no bytes gets the
            // digest of empty input, which differs from no digest.
            Sha256 sha;
            bool whole = true;
            for (;;) {
                const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
                if (n < 0) {
                    whole = false;
                    break;
                }
                if (n == 0) break;
                sha.update(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            }
            // Closing can report an error too, so the digest is kept only after it succeeds.
            if (zip_fclose(file) != 0) whole = false;
            if (whole) digest.sha256 = sha.hex();
        }
        digests.push_back(std::move(digest));
    }
    zip_discard(archive);
    return digests;
}

}  // namespace helmdeck
