/*
 * Runs the cache scan from a command line's options and turns its outcome into text and an exit
 * code. The cache path is checked first, then the cache files are copied to the snapshot folder,
 * and after that the decoding, comparison and report writing run. The snapshot step turns its
 * failures into warnings and lets the scan go on, while an exception from the scan ends in exit
 * code 1.
 */
#include "helmdeck/questcache/scan_cache_command.hpp"

#include <sys/stat.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/questcache/quest_cache_errors.hpp"
#include "helmdeck/questcache/quest_cache_scan.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/stamps.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

fs::path against(const fs::path& base, const fs::path& p) { return p.is_absolute() ? p : base / p; }

// Copies one file beside its destination, gives it the source's access and
// modification times and renames it into place.
void copy_with_times(const fs::path& source, const fs::path& dest) {
    struct stat st {};
    // Taken before the copy, because reading the source can move its access time.
    if (::stat(source.c_str(), &st) != 0)
        throw IoError("cannot read " + source.string() + ": " + std::strerror(errno));
    const fs::path tmp = unique_sibling(dest, ".copying");
    try {
        fs::copy_file(source, tmp, fs::copy_options::overwrite_existing);
        // The copy does not promise to carry file times over, so they are set by hand. This comes
        // before the rename, so the new file appears under its final name with its times already
        // in place.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, tmp.c_str(), times, 0) != 0)
            throw IoError("cannot set the times of " + tmp.string() + ": " + std::strerror(errno));
        fs::rename(tmp, dest);
    } catch (...) {
        // The error_code overload keeps a failed removal from replacing the exception that is
        // rethrown below.
        std::error_code ec;
        fs::remove(tmp, ec);
        throw;
    }
}

void print_summary(const CacheComparison& c, const fs::path& out_folder, const fs::path& snapshot, std::ostream& out) {
    const std::string rule(60, '=');
    const CompareSummary& s = c.summary;
    out << "\n" << rule << "\nSCAN COMPLETE\n" << rule << "\n";
    out << "WDB Build: " << c.wdb_build << " (" << c.wdb_locale << ")\n";
    out << "Snapshot ID: " << c.snapshot_id << "\n";
    out << "WDB quest records: " << c.total_wdb_records << " (parsed: " << c.total_wdb_quests << ")\n";
    out << "Parse failures: " << c.wdb_parse_failures << "\n";
    out << "Conditional fallbacks: " << c.wdb_conditional_fallbacks << "\n";
    out << "WL catalog entries: " << c.wl_catalog_entries << "\n";
    out << "Observed overlap: " << s.observed_overlap << "\n";
    out << "Truly new IDs: " << s.truly_new << "\n";
    out << "Name disagreements: " << s.name_disagreements << "\n";
    out << "Changed fields: " << s.changed_fields << "\n";
    out << "WDB-only quests: " << s.wdb_only << "\n";
    out << "WL-only quests: " << s.wl_only << "\n";
    out << rule << "\n";
    out << "Reports written to: " << out_folder.string() << "\n";
    out << "  - diff.json  (machine-readable)\n";
    out << "  - diff.md    (human-readable markdown)\n";
    out << "  - file_hashes.json  (WDB file hashes)\n";
    out << "  - staging_candidate.json  (TASK 03 export for safe promotion)\n";
    out << "  - semantic_delta.json  (TASK 03 delta export)\n";
    std::error_code ec;
    if (fs::exists(snapshot, ec)) out << "  - snapshot/  (immutable WDB copies)\n";
}

// The folder the snapshot is copied from: the one the scan decodes (the
// first of the given folder, its locale folder, its WDB/locale folder and a
// client folder's cache folder that holds all three files); else the first
// of those that holds any of them; else the client folder's cache folder.
fs::path snapshot_source(const fs::path& wow_cache) {
    const fs::path folder = cache_folder_of(wow_cache);
    try {
        // Just WdbNotFoundError leads to the looser search below; another exception goes up to
        // copy_cache_snapshot, which turns it into a warning.
        return find_cache_files(folder);
    } catch (const WdbNotFoundError&) {
    }
    const fs::path client = folder / "Cache" / "WDB" / "enUS";
    // One file is enough here, and the order decides: if the folder itself holds one of the files
    // and its enUS folder holds two, the folder itself is returned.
    for (const fs::path& candidate : {folder, folder / "enUS", folder / "WDB" / "enUS", client})
        for (const WdbKind& kind : WDB_MAGICS) {
            std::error_code ec;
            if (fs::is_regular_file(candidate / kind.file_name, ec)) return candidate;
        }
    // Reached when no candidate holds a file; the warnings about missing files then name paths in
    // this folder.
    return client;
}

}  // namespace

void copy_cache_snapshot(const fs::path& wow_cache, const fs::path& snapshot_folder, std::ostream& out,
                         std::ostream& err) {
    try {
        fs::create_directories(snapshot_folder);
        const fs::path source_folder = snapshot_source(wow_cache);
        // All three files: a later decode of the snapshot folder needs them together.
        for (const WdbKind& kind : WDB_MAGICS) {
            const fs::path source = source_folder / kind.file_name;
            std::error_code ec;
            // A missing file skips just itself, whereas an exception from the copy leaves the
            // loop, so the files after it are not tried.
            if (!fs::exists(source, ec)) {
                err << "WARNING: " << source.string() << " not found, skipping snapshot copy\n";
                continue;
            }
            const fs::path dest = snapshot_folder / kind.file_name;
            copy_with_times(source, dest);
            out << "Copied " << source.string() << " -> " << dest.string() << "\n";
        }
    } catch (const std::exception& e) {
        err << "WARNING: Snapshot copy failed: " << e.what() << "\n";
    }
}

int run_scan_cache(const ScanCacheOptions& options, const fs::path& base_folder, std::ostream& out, std::ostream& err) {
    const fs::path& cache = options.wow_cache;
    const fs::path db = against(base_folder, options.wayloft_db);
    const fs::path out_folder = against(base_folder, options.out);
    const fs::path snapshot = against(base_folder, options.snapshot);

    std::error_code ec;
    // The cache path is not joined to base_folder, so a relative one is resolved against the
    // process's working directory.
    if (!fs::exists(cache, ec)) {
        err << "ERROR: WDB cache not found: " << cache.string() << "\n";
        err << "Please provide path to WoW Zozezod _classic_beta_ Cache\\\\WDB\\\\enUS folder.\n";
        return 1;
    }
    // Done ahead of the scan, so copies made here stay even when decoding or a gate then refuses
    // the content.
    copy_cache_snapshot(cache, snapshot, out, err);
    try {
        // The reports are already on disk when this returns, so the summary is printed only for a
        // finished set.
        const CacheComparison c = compare_caches(cache, db, out_folder);
        print_summary(c, out_folder, snapshot, out);
        out.flush();
        return 0;
    } catch (const ValueError& e) {
        err << "ERROR: " << e.what() << "\n";
        // A scan refused with a ValueError leaves a time-stamped folder; the error code is
        // ignored, so failing to create it does not change the outcome.
        fs::create_directories(out_folder / ("error_" + stamps::compact_utc(stamps::now())), ec);
        return 1;
    } catch (const std::exception& e) {
        err << "ERROR: Unexpected error: " << e.what() << "\n";
        err << describe_exception(e) << "\n";
        return 1;
    }
}

}  // namespace helmdeck
