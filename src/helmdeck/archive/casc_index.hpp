#pragma once
// The local index files of the archive storage: which archive holds the
// block of an encoding key, at which offset and how large. Keys are looked
// up by their first 9 bytes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace helmdeck {

inline constexpr std::size_t EKEY_PREFIX = 9;
inline constexpr std::size_t INDEX_ENTRY = 18;

struct IndexEntry {
    std::string folder;  // the index file's folder name inside "Data"
    std::uint32_t archive = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  // block size including the block header
};

// The start offset of the entries of an index file of `length` bytes: the
// first of 4, 0, 8 and 16 that leaves a whole number of entries, else 4.
std::size_t index_entries_start(std::size_t length);

class IndexMap {
public:
    // Adds the entries of every "*.idx" file of `folder`, in ascending name
    // order; a prefix already present keeps its first entry. A missing folder
    // adds nothing. Returns the number of entries read.
    std::size_t load_dir(const std::filesystem::path& folder);

    // Adds the entries of one index file's bytes, as load_dir does.
    std::size_t add_index_bytes(std::string_view bytes, const std::string& folder);

    // The entry of the key's first 9 bytes; throws CascError
    // ("ekey <hex> not in any index") when there is none.
    const IndexEntry& lookup(std::string_view ekey) const;
    bool contains(std::string_view ekey) const;

    std::size_t size() const { return entries_.size(); }
    // The folders loaded, in load order.
    const std::vector<std::string>& folders() const { return folders_; }

private:
    std::unordered_map<std::string, IndexEntry> entries_;
    std::vector<std::string> folders_;
};

}  // namespace helmdeck
