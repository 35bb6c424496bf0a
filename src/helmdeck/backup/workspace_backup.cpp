/*
 * Makes, lists and restores backups, which are folders inside the workspace with a manifest of
 * SHA-256 digests. create_backup fills a building folder through fill_backup and renames it into
 * place. restore_backup first checks the backup against its manifest and the target paths for
 * links, and only then copies, saving each file it is about to replace. Both copy through
 * copy_with_times. A failed backup throws and a refused restore throws BackupRefusedError, while
 * files that fail during the copying are collected in the result.
 */
#include "helmdeck/backup/workspace_backup.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <system_error>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Paths compared part by part without regard to case, as the manifest lists them.
bool path_less(const fs::path& a, const fs::path& b) {
    // Comparing parts, not whole strings, keeps a folder's files together: "a/b" sorts before
    // "a.txt" because the part "a" is less than "a.txt", although '.' comes before '/' as text.
    auto ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        const std::string pa = unicode::casefold(ia->string()), pb = unicode::casefold(ib->string());
        if (pa != pb) return pa < pb;
    }
    // With all shared parts equal, the shorter path comes first; equal paths give false, as
    // std::sort requires.
    return ia == a.end() && ib != b.end();
}

// Every regular file below `root` (links are never followed), relative to it.
std::vector<fs::path> files_below(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_symlink(ec)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) out.push_back(it->path().lexically_relative(root));
    }
    // A listing that stopped early must not pass for a complete one, or a backup would lack files
    // without a word.
    if (ec) throw IoError("cannot list " + root.string() + ": " + ec.message());
    return out;
}

// Copies content and modification time; the target is replaced whole
// (written beside it, then renamed), so a failed copy leaves it as it was.
void copy_with_times(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    const fs::path temp = temp_sibling(to);
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    // The time is set before the rename, so the target never appears under its name with the wrong
    // time.
    if (!ec) fs::last_write_time(temp, fs::last_write_time(from, ec), ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) {
        // A separate error code keeps the first failure in `ec` for the message.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw IoError("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    }
}

// 1536 bytes are 1.5 and give "2 KB"; 2560 bytes are 2.5 and also give "2 KB".
std::string kb_text(std::uintmax_t bytes) {
    // Whole kilobytes, halves to the even neighbour.
    return std::to_string(clamped_int64(static_cast<double>(bytes) / 1024.0, Rounding::nearest_even, 0, INT64_MAX)) +
           " KB";
}

std::string local_minute(fs::file_time_type time) {
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it becomes a time_t.
    const auto system = std::chrono::file_clock::to_sys(time);
    const std::time_t t = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// Has three outcomes: nullopt for no manifest text, a null Json for text that does not parse or is
// not an object, and otherwise the object. Callers tell the first two apart: the list shows
// measured values or placeholders, and a restore gives different refusals.
std::optional<Json> read_manifest(const fs::path& folder) {
    const auto text = try_read_file(folder / BACKUP_MANIFEST);
    if (!text) return std::nullopt;
    try {
        Json j = Json::parse(*text);
        if (j.is_object()) return j;
    } catch (const Json::exception&) {
    }
    return Json();  // present but not an object
}

// The name is appended to the workspace path, so it has to be a single path part; any slash or
// backslash is refused, which rules out climbing up with "..".
bool is_backup_name(const std::string& name) {
    return name.rfind(BACKUP_PREFIX, 0) == 0 && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

}  // namespace

// Names relative to the workspace that a backup takes in. A restore goes by the backup's own
// manifest and does not consult this list.
const std::vector<std::string>& backup_items() {
    static const std::vector<std::string> items = {
        "Wayloft_Tarnvale.py", "scan_cache.py", "online_sources.py", "online_stats.py", "phase2_pipeline.py",
        "test_scan_cache.py",  "test_online_sources.py", "test_gui_and_stats.py", "Wayloft-Tarnvale.bat",
        "pytest.ini",          "DB", "state", "reports", "logs", "snapshot", "helmdeck", "tools", "tasks",
    };
    return items;
}

namespace {

// Copies the workspace's items into `folder` and writes their manifest.
void fill_backup(const fs::path& workspace, const fs::path& folder, BackupResult& result,
                 const BackupProgress& progress, const std::string& stamp) {
    fs::create_directories(folder);

    // What to copy: each item that is a file, or every file below an item
    // that is a folder. Links are left out: a backup holds files only.
    std::vector<fs::path> sources;
    std::error_code ec;
    for (const std::string& item : backup_items()) {
        const fs::path at = workspace / item;
        // The status of the item itself, not of a link's target. A missing item matches neither
        // test below and is skipped without an error.
        const fs::file_status status = fs::symlink_status(at, ec);
        if (fs::is_regular_file(status))
            sources.emplace_back(item);
        else if (fs::is_directory(status))
            for (const fs::path& rel : files_below(at)) sources.push_back(fs::path(item) / rel);
    }
    for (const fs::path& rel : sources) {
        copy_with_times(workspace / rel, folder / rel);
        ++result.file_count;
        if (progress) progress(result.file_count, sources.size());
    }

    // Lists the folder and not `sources`, because a second backup in the same second also holds
    // files carried over from the first.
    std::vector<fs::path> present = files_below(folder);
    std::sort(present.begin(), present.end(), path_less);
    OrderedJson files = OrderedJson::object();
    for (const fs::path& rel : present) files[rel.string()] = sha256_file_hex(folder / rel);
    OrderedJson manifest = OrderedJson::object();
    manifest["createdUtc"] = stamp;
    manifest["purpose"] = "Manual Helmdeck backup";
    manifest["fileCount"] = result.file_count;
    manifest["files"] = std::move(files);
    // Written last, once every digest is known. In a fresh backup folder the manifest therefore
    // does not list itself.
    write_file_atomic(folder / BACKUP_MANIFEST, pretty_json(manifest, 2, true));
}

}  // namespace

BackupResult create_backup(const fs::path& workspace, stamps::TimePoint now, const BackupProgress& progress) {
    BackupResult result;
    const std::string stamp = stamps::compact_utc(now);
    result.name = std::string(BACKUP_PREFIX) + stamp + "_manual";
    result.folder = workspace / result.name;
    // The backup is built under a name the list does not show and renamed
    // when whole: a failure part-way leaves no backup without its manifest.
    // A second backup in the same second starts from the first one's files.
    const fs::path building = workspace / (".building_" + result.name);
    const fs::path replaced = workspace / (".replaced_" + result.name);
    std::error_code ec;
    // Leftovers of an interrupted run under the same name would otherwise be mixed into this
    // backup.
    fs::remove_all(building, ec);
    fs::remove_all(replaced, ec);
    try {
        // The earlier files go in first, so that fill_backup then overwrites those the workspace
        // still has.
        if (fs::is_directory(result.folder, ec))
            for (const fs::path& rel : files_below(result.folder)) copy_with_times(result.folder / rel, building / rel);
        fill_backup(workspace, building, result, progress, stamp);
        const bool again = fs::exists(result.folder, ec);
        if (again) {
            // A folder cannot be renamed onto one that has files in it, so the earlier backup is
            // moved aside first.
            fs::rename(result.folder, replaced, ec);
            if (ec) throw IoError("cannot move " + result.folder.string() + " aside: " + ec.message());
        }
        fs::rename(building, result.folder, ec);
        if (ec) {
            std::error_code ignored;
            // Puts the earlier backup back under its name; its own error code leaves the cause of
            // the failure in `ec`.
            if (again) fs::rename(replaced, result.folder, ignored);
            throw IoError("cannot rename " + building.string() + " to " + result.folder.string() + ": " + ec.message());
        }
        // An error here is ignored, as the new backup is already in place.
        fs::remove_all(replaced, ec);
    } catch (...) {
        std::error_code ignored;
        fs::remove_all(building, ignored);
        throw;
    }
    return result;
}

std::vector<BackupRow> list_backups(const fs::path& workspace) {
    std::vector<BackupRow> rows;
    std::error_code ec;
    for (fs::directory_iterator it(workspace, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!is_backup_name(name) || it->is_symlink(ec) || !it->is_directory(ec)) continue;
        BackupRow row;
        row.name = name;
        const std::vector<fs::path> files = files_below(it->path());
        // The size covers every file in the folder, the manifest included, whatever file count the
        // manifest states.
        std::uintmax_t bytes = 0;
        for (const fs::path& rel : files) bytes += fs::file_size(it->path() / rel, ec);
        row.size = kb_text(bytes);
        // With a manifest present its own count and date are shown, not measured ones; a field
        // that is missing or of the wrong type leaves 0 or a dash.
        if (const std::optional<Json> manifest = read_manifest(it->path())) {
            row.files = 0;
            row.date = "—";
            if (manifest->is_object()) {
                if (auto c = manifest->find("fileCount"); c != manifest->end() && c->is_number_integer())
                    row.files = c->get<std::int64_t>();
                if (auto d = manifest->find("createdUtc"); d != manifest->end() && d->is_string())
                    row.date = d->get<std::string>();
            }
        } else {
            row.files = static_cast<std::int64_t>(files.size());
            // Without a manifest the date is the folder's own modification time, in local time.
            row.date = local_minute(fs::last_write_time(it->path(), ec));
        }
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end(), [](const BackupRow& a, const BackupRow& b) { return a.name > b.name; });
    return rows;
}

// Works in two phases. Every check runs before the first copy, so a refused restore has changed
// nothing in the workspace. Once copying has begun, a file that fails is noted and the rest go on,
// so the result can be partial.
RestoreResult restore_backup(const fs::path& workspace, const std::string& backup_name, stamps::TimePoint now,
                             const BackupProgress& progress) {
    if (!is_backup_name(backup_name)) throw BackupRefusedError("not a backup: " + backup_name);
    const fs::path folder = workspace / backup_name;
    std::error_code ec;
    if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec))
        throw BackupRefusedError("backup not found: " + backup_name);
    const std::optional<Json> manifest = read_manifest(folder);
    if (!manifest) throw BackupRefusedError("the backup has no manifest, so its files cannot be checked");
    // Stays null both for a manifest that is no object and for one without "files"; one refusal
    // covers the two.
    const Json* listed = manifest->is_object() && manifest->contains("files") ? &(*manifest)["files"] : nullptr;
    if (!listed || !listed->is_object()) throw BackupRefusedError("the backup's manifest cannot be read");

    // Check everything before anything is replaced, in the manifest's order.
    std::vector<fs::path> entries;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(folder);
        // Links have to be tested first, because the directory and regular-file tests follow them
        // to their target.
        if (it->is_symlink(ec)) throw BackupRefusedError("the backup holds a link: " + rel.string());
        if (it->is_directory(ec)) continue;
        if (!it->is_regular_file(ec)) throw BackupRefusedError("the backup holds a special file: " + rel.string());
        if (rel.filename() != BACKUP_MANIFEST) entries.push_back(rel);
    }
    if (ec) throw IoError("cannot list " + folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), path_less);
    std::vector<fs::path> files;
    for (const fs::path& rel : entries) {
        const auto entry = listed->find(rel.string());
        if (entry == listed->end() || !entry->is_string())
            throw BackupRefusedError("file not in the backup's manifest: " + rel.string());
        if (sha256_file_hex(folder / rel) != entry->get<std::string>())
            throw BackupRefusedError("file changed since the backup was made: " + rel.string());
        files.push_back(rel);
    }
    // The opposite direction to the loop above: that one finds files the manifest does not list,
    // this one finds listed files that are gone. Without it an incomplete backup would be restored
    // as if it were whole.
    for (const auto& [key, digest] : listed->items()) {
        const fs::path rel(key);
        // A backup that started from an earlier one also lists the manifest copied from it, whose
        // digest was taken before the file was rewritten.
        if (rel.filename() == BACKUP_MANIFEST) continue;
        if (std::find(files.begin(), files.end(), rel) == files.end())
            throw BackupRefusedError("file missing from the backup: " + key);
    }
    for (const fs::path& rel : files) {
        // Every folder on the way and the file itself must be plain: a link
        // there would send the copy outside the workspace.
        fs::path at = workspace;
        // For "state/a/b.json" this looks at "state", "state/a" and "state/a/b.json" in turn.
        for (const fs::path& part : rel) {
            at /= part;
            const fs::file_status status = fs::symlink_status(at, ec);
            if (fs::is_symlink(status)) throw BackupRefusedError("the workspace holds a link at " + rel.string());
            // Nothing below a missing part can exist, so there is no link left to find; the copy
            // creates the missing folders.
            if (!fs::exists(status)) break;
        }
        // A folder standing where a file should go is refused now, before anything has been
        // replaced.
        const fs::file_status status = fs::symlink_status(workspace / rel, ec);
        if (fs::exists(status) && !fs::is_regular_file(status))
            throw BackupRefusedError("not a file in the workspace: " + rel.string());
    }

    RestoreResult result;
    result.safety = workspace / RESTORE_SAFETY_DIR / stamps::compact_utc(now);
    std::size_t done = 0;
    for (const fs::path& rel : files) {
        const fs::path target = workspace / rel;
        try {
            // The safety copy comes first: if it fails, the exception skips the replacement and
            // the current file stays. A file the workspace does not have leaves nothing in the
            // safety folder.
            if (fs::exists(fs::symlink_status(target, ec))) copy_with_times(target, result.safety / rel);
            copy_with_times(folder / rel, target);
            ++result.restored;
        } catch (const std::exception& e) {
            result.failures.push_back(rel.string() + ": " + e.what());
        }
        // Failed files count as done too, so the progress reaches its total.
        if (progress) progress(++done, files.size());
    }
    return result;
}

}  // namespace helmdeck
