/*
 * Index files are flattened into one map from the leading EKEY_PREFIX bytes of an encoding key to
 * a place in an archive. load_dir reads a folder's files in name order and add_index_bytes adds
 * their entries, keeping the first one for a key, so the order of files and of load_dir calls
 * decides which copy is used. Lookups cut their key to the same prefix.
 */
#include "helmdeck/archive/casc_index.hpp"

#include <algorithm>

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

// Takes the first header length that leaves a whole number of entries; if none does, 4 is used and
// add_index_bytes leaves the incomplete tail unread.
std::size_t index_entries_start(std::size_t length) {
    for (std::size_t start : {4u, 0u, 8u, 16u})
        if (length >= start && (length - start) % INDEX_ENTRY == 0) return start;
    return 4;
}

std::size_t IndexMap::add_index_bytes(std::string_view bytes, const std::string& folder) {
    std::size_t added = 0;
    for (std::size_t at = index_entries_start(bytes.size()); at + INDEX_ENTRY <= bytes.size(); at += INDEX_ENTRY) {
        const std::uint64_t location = casc::read_be(bytes, at + EKEY_PREFIX, 5, "index entry");
        IndexEntry entry;
        entry.folder = folder;
        // The 40-bit location holds the archive in its top 10 bits and the offset in the low 30:
        // 0x80000010 is archive 2, offset 16.
        entry.archive = static_cast<std::uint32_t>(location >> 30);
        entry.offset = static_cast<std::uint32_t>(location & 0x3FFFFFFF);
        entry.size = casc::le32(bytes, at + EKEY_PREFIX + 5, "index entry");
        entries_.try_emplace(std::string(bytes.substr(at, EKEY_PREFIX)), std::move(entry));
        ++added;
    }
    return added;
}

std::size_t IndexMap::load_dir(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (item.path().extension() == ".idx" && item.is_regular_file(ec)) files.push_back(item.path());
    // Directory order is unspecified; sorting keeps the winner among duplicate keys the same from
    // run to run.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    const std::string name = folder.filename().string();
    folders_.push_back(name);
    std::size_t added = 0;
    for (const fs::path& file : files) added += add_index_bytes(read_file(file), name);
    return added;
}

const IndexEntry& IndexMap::lookup(std::string_view ekey) const {
    // A full key and its bare prefix find the same entry; a shorter key matches nothing.
    const auto it = entries_.find(std::string(ekey.substr(0, EKEY_PREFIX)));
    if (it == entries_.end()) throw CascError("ekey " + casc::to_hex(ekey) + " not in any index");
    return it->second;
}

bool IndexMap::contains(std::string_view ekey) const {
    return entries_.count(std::string(ekey.substr(0, EKEY_PREFIX))) > 0;
}

}  // namespace helmdeck
