/*
 * Indexes the content-key pages of a decoded encoding file once, in the constructor, and answers
 * lookups from that map. The constructor steps through fixed-size pages and the variable-length
 * entries inside them. Both lookups try the map first and fall back to raw_search, which scans the
 * retained file bytes, so the whole file stays in memory as long as the table does.
 */
#include "helmdeck/archive/encoding_table.hpp"

#include "helmdeck/archive/casc_bytes.hpp"

namespace helmdeck {
namespace {
constexpr std::size_t kHeader = 22;
constexpr std::size_t kPageIndexEntry = 32;
constexpr std::size_t kRawKeySize = 16;
}  // namespace

EncodingTable::EncodingTable(std::string bytes) : bytes_(std::move(bytes)) {
    const std::string_view data = bytes_;
    if (data.size() < 2 || data.substr(0, 2) != "EN") throw CascError("encoding file missing 'EN' magic");
    const std::size_t ckey_size = static_cast<unsigned char>(casc::read_be(data, 3, 1, "encoding header"));
    ekey_size_ = static_cast<unsigned char>(casc::read_be(data, 4, 1, "encoding header"));
    const std::uint64_t page_size = casc::read_be(data, 5, 2, "encoding header") * 1024;
    const std::uint64_t page_count = casc::read_be(data, 9, 4, "encoding header");
    // The encoding profile block (its texts) lies between the header and the page index.
    const std::uint64_t profile_block_size = casc::read_be(data, 18, 4, "encoding header");
    const std::uint64_t pages_start = kHeader + profile_block_size + kPageIndexEntry * page_count;
    const std::uint64_t entry_head = 1 + 5 + ckey_size;
    if (page_size == 0) return;
    for (std::uint64_t k = 0; k < page_count; ++k) {
        const std::uint64_t page_start = pages_start + k * page_size;
        if (page_start >= data.size()) break;  // the remaining pages are not in the file
        const std::uint64_t page_end = std::min<std::uint64_t>(page_start + page_size, data.size());
        std::uint64_t at = page_start;
        while (at < page_end) {
            const std::uint64_t count = static_cast<unsigned char>(data[at]);
            // A zero count ends the entries of this page; the outer loop goes on with the next
            // page.
            if (count == 0) break;
            // With 16-byte keys, an entry holding two encoding keys takes 1 + 5 + 16 + 2 * 16 = 54
            // bytes.
            const std::uint64_t entry_size = entry_head + count * ekey_size_;
            // An entry that would cross the page end is dropped with the rest of its page. As
            // page_end is capped at the file size, this also keeps the reads below inside the
            // data.
            if (entry_size > page_end - at) break;
            std::vector<std::string> keys;
            keys.reserve(count);
            for (std::uint64_t i = 0; i < count; ++i)
                keys.emplace_back(data.substr(at + entry_head + i * ekey_size_, ekey_size_));
            map_[std::string(data.substr(at + 6, ckey_size))] = std::move(keys);
            at += entry_size;
        }
    }
}

std::string EncodingTable::raw_search(std::string_view ckey) const {
    const std::string_view data = bytes_;
    std::size_t from = 0;
    while (true) {
        const std::size_t p = data.find(ckey, from);
        if (p == std::string_view::npos) break;
        // In an entry the count byte and five more bytes precede the content key. A hit closer
        // than six bytes to the start has no count byte and is treated as count 0.
        const unsigned count = p < 6 ? 0 : static_cast<unsigned char>(data[p - 6]);
        if (count >= 1 && count <= 8 && casc::fits(p + 16, kRawKeySize, data.size()))
            return std::string(data.substr(p + 16, kRawKeySize));
        // Moves on by one byte, not by the key's length, so that an overlapping match is still
        // found.
        from = p + 1;
    }
    throw CascError("ckey " + casc::to_hex(ckey) + " not resolvable");
}

std::vector<std::string> EncodingTable::ekeys(std::string_view ckey) const {
    const auto it = map_.find(std::string(ckey));
    if (it != map_.end()) return it->second;
    return {raw_search(ckey)};
}

std::string EncodingTable::first_ekey(std::string_view ckey) const {
    const auto it = map_.find(std::string(ckey));
    // front() needs a non-empty list; the constructor stores only entries with a count of at least
    // 1.
    if (it != map_.end()) return it->second.front();
    return raw_search(ckey);
}

}  // namespace helmdeck
