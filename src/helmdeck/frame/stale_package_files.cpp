/*
 * Reads a list of obsolete paths and looks each one up under an installation folder. Entries are
 * held with backslashes, turned into system paths for the lookup, and turned back when a match is
 * reported. Exact entries need one existence test, while patterns list a single folder. File
 * system errors during the scan are not thrown: what cannot be examined is left out of the result.
 */
#include "helmdeck/frame/stale_package_files.hpp"

#include <algorithm>
#include <system_error>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Replacing single bytes is sound in UTF-8 text, since neither separator's byte occurs inside a
// multi-byte character.
std::string replace_all(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

// The entry as a path of this system: backslashes become separators.
fs::path entry_path(const std::string& entry) { return fs::path(replace_all(entry, '\\', '/')); }

// A path written the way the manifest writes paths.
std::string windows_form(const fs::path& p) { return replace_all(p.generic_string(), '/', '\\'); }

// With root "/opt/app", the match "/opt/app/lib/old.so" becomes "lib\old.so". A match at
// "/opt/other/x" would be "../other/x" relative to the root, so its full path is given instead.
std::string report(const fs::path& match, const fs::path& root) {
    const fs::path normal = match.lexically_normal();
    const fs::path rel = normal.lexically_relative(root.lexically_normal());
    if (!rel.empty() && *rel.begin() != ".." && !rel.is_absolute() && rel != ".") return windows_form(rel);
    return normal.string();
}

// Drops trailing separators so that "folder/" names "folder".
fs::path without_trailing_separator(fs::path p) {
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return fs::path(s);
}

}  // namespace

std::optional<fs::path> obsolete_manifest_path(const Paths& paths) {
    for (const fs::path& candidate : {paths.pkg_dir / "assets" / "obsolete_package_files.txt",
                                      paths.workspace / "packaging" / "obsolete_package_files.txt"}) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> load_obsolete_manifest(const fs::path& manifest) {
    std::vector<std::string> entries;
    auto text = try_read_file(manifest);
    // A single invalid UTF-8 sequence discards the whole list, not just its line.
    if (!text || !utf8::is_valid(*text)) return entries;
    // A byte order mark left in place would become part of the first line and hide a leading "#".
    if (text->rfind("\xEF\xBB\xBF", 0) == 0) text->erase(0, 3);
    std::size_t start = 0;
    // The last line needs no newline: for "a\nb" the starts are 0 and 2, and the next start, 4,
    // exceeds the size 3 and ends the loop.
    while (start <= text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string line = unicode::trim(std::string_view(*text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        entries.push_back(replace_all(line, '/', '\\'));
    }
    return entries;
}

std::vector<std::string> load_obsolete_manifest(const Paths& paths) {
    const auto manifest = obsolete_manifest_path(paths);
    return manifest ? load_obsolete_manifest(*manifest) : std::vector<std::string>{};
}

fs::path install_root(const Paths& paths) { return paths.install_root; }

std::vector<std::string> scan_install(const std::vector<std::string>& entries, const fs::path& root) {
    std::vector<std::string> found;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return found;
    for (const std::string& entry : entries) {
        const bool prefix = !entry.empty() && entry.back() == '*';
        std::string stem = entry;
        while (!stem.empty() && stem.back() == '*') stem.pop_back();
        const fs::path joined = without_trailing_separator(root / entry_path(stem));
        if (!prefix) {
            // Upper and lower case count here as the file system treats them, unlike in the
            // pattern branch.
            if (fs::exists(joined, ec)) found.push_back(report(joined, root));
            continue;
        }
        const fs::path folder = joined.parent_path();
        if (!fs::is_directory(folder, ec)) continue;
        // For "lib\old*" the folder is "lib" under the root and `wanted` is "old", so
        // "Old_tool.so" matches. Only this last component ignores case; the folders above it are
        // looked up as written.
        const std::string wanted = unicode::lower(joined.filename().string());
        // Lists one level only, in whatever order the system gives. An error ends the listing for
        // this entry, keeps the matches found so far and lets the next entry go on.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = unicode::lower(it->path().filename().string());
            if (name.rfind(wanted, 0) == 0) found.push_back(report(it->path(), root));
        }
    }
    return found;
}

std::vector<std::string> scan_install(const Paths& paths, const fs::path& root) {
    return scan_install(load_obsolete_manifest(paths), root);
}

std::vector<std::string> scan_self(const Paths& paths) {
    const fs::path root = install_root(paths);
    // An empty root ends the scan before the manifest is read.
    if (root.empty()) return {};
    return scan_install(paths, root);
}

}  // namespace helmdeck
