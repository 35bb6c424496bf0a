/*
 * Lists the staging folder, hashes each listed file and packs them all with a manifest.
 * staged_files decides what goes in, and export_staged_zip uses that one list for both the hashes
 * and the archive entries, so the two name the same files. The list is made before the new archive
 * is written.
 */
#include "helmdeck/phase2/phase2_export.hpp"

#include <algorithm>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

constexpr const char* kManifest = "manifest.json";

// Searching backwards from position 0 tests the start of the text only.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::vector<std::string> staged_files(const fs::path& folder, const fs::path& zip_path) {
    std::error_code ec;
    // Both paths are resolved the same way, so the parent comparison below holds even if one was
    // given as relative or through a link.
    const fs::path root = fs::weakly_canonical(folder, ec);
    const fs::path zip = fs::weakly_canonical(zip_path, ec);
    const bool zip_at_root = zip.parent_path() == root;
    const std::string zip_name = zip.filename().string();

    std::vector<std::string> out;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) throw IoError("cannot list " + folder.string() + ": " + ec.message());
    for (; it != end; it.increment(ec)) {
        if (ec) throw IoError("cannot list " + folder.string() + ": " + ec.message());
        // The entry's own type: a link is never followed, to a file or a folder.
        const fs::file_status status = it->symlink_status(ec);
        if (ec || !fs::is_regular_file(status)) continue;
        const std::string rel = fs::relative(it->path(), root, ec).generic_string();
        if (ec || rel.empty()) continue;
        // The whole relative path is compared, so a manifest.json in a subfolder is still packed.
        if (rel == kManifest) continue;
        // For candidate_addon.zip this also skips candidate_addon.zip.1.tmp, but not a file of the
        // archive's name in a subfolder.
        if (zip_at_root && (rel == zip_name || (starts_with(rel, zip_name + ".") && ends_with(rel, ".tmp")))) continue;
        out.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting makes the entry order repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string export_staged_zip(const fs::path& folder, const fs::path& zip_path, const OrderedJson& source_shas,
                              stamps::TimePoint generated) {
    const std::vector<std::string> files = staged_files(folder, zip_path);
    std::vector<ZipEntry> entries;
    entries.reserve(files.size() + 1);
    Json hashes = Json::object();
    for (const std::string& rel : files) {
        const fs::path file = folder / fs::path(rel);
        hashes[rel] = sha256_file_hex(file);
        ZipEntry entry;
        entry.name = rel;
        entry.file = file;
        entries.push_back(std::move(entry));
    }
    // Json sorts its keys, unlike OrderedJson, so the text starts with files whatever the order of
    // these assignments.
    Json manifest = Json::object();
    manifest["generatedAt"] = stamps::iso_utc_micro(generated);
    manifest["sourceShas"] = source_shas;
    manifest["files"] = std::move(hashes);
    // The manifest goes in as text, not as a file on disk, and does not list itself.
    entries.push_back(ZipEntry{kManifest, pretty_json(manifest, 2)});
    write_zip(zip_path, entries);
    return sha256_file_hex(zip_path);
}

}  // namespace helmdeck
