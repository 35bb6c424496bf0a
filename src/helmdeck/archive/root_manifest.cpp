/*
 * Turns the root manifest into an ordered map in one forward pass over its blocks. Each block is a
 * 17-byte head, then the id deltas, the content keys and, in some blocks, name hashes. The block's
 * length follows from its record count and is checked against the data before a record is read, so
 * a misread length ends in a desync error and not in a read past the end.
 */
#include "helmdeck/archive/root_manifest.hpp"

#include "helmdeck/archive/casc_bytes.hpp"

namespace helmdeck {
namespace {
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kBlockHead = 17;  // record count, locale flags, two content-flag words, one flag byte
constexpr std::uint32_t kNoNameHashes = 0x10000000;
constexpr std::uint64_t kCkey = 16, kNameHash = 8, kDelta = 4;

[[noreturn]] void desync(std::size_t at, std::size_t length) {
    throw CascError("root parse desync at " + std::to_string(at) + "/" + std::to_string(length));
}
}  // namespace

std::map<FileDataId, std::string> parse_root_manifest(std::string_view data, const std::set<FileDataId>* wanted) {
    if (data.size() < 4 || data.substr(0, 4) != "TSFM") throw CascError("root manifest missing TSFM magic");
    const std::uint32_t header_size = casc::le32(data, 4, "root header");
    const std::uint32_t version = casc::le32(data, 8, "root header");
    if (header_size != kHeaderSize || version != 2)
        throw CascError("unsupported root header size=" + std::to_string(header_size) + " v=" + std::to_string(version));
    const std::uint32_t total_files = casc::le32(data, 12, "root header");
    const std::uint32_t named_files = casc::le32(data, 16, "root header");
    if (data.size() < kHeaderSize) desync(kHeaderSize, data.size());

    std::map<FileDataId, std::string> out;
    std::size_t at = kHeaderSize;
    while (at < data.size()) {
        if (!casc::fits(at, kBlockHead, data.size())) desync(at + kBlockHead, data.size());
        const std::uint64_t count = casc::le32(data, at, "root block");
        const std::uint32_t flags = casc::le32(data, at + 8, "root block") | casc::le32(data, at + 12, "root block") |
                                    (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 16])) << 17);
        // Name hashes are absent only if the header's two file counts differ and the block also
        // carries the flag; with equal counts the flag has no effect.
        const bool named = !(total_files != named_files && (flags & kNoNameHashes));
        // Ten records take 10 * 28 = 280 bytes with name hashes and 200 without. The 64-bit count
        // keeps the product from overflowing.
        const std::uint64_t body = count * (kDelta + kCkey + (named ? kNameHash : 0));
        const std::size_t block_start = at + kBlockHead;
        // A block that would run past the end cannot be read.
        if (!casc::fits(block_start, body, data.size())) desync(block_start + body, data.size());
        const std::size_t keys_start = block_start + count * kDelta;
        FileDataId id = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto delta = static_cast<std::int32_t>(casc::le32(data, block_start + i * kDelta, "root block"));
            // A delta is the gap to the previous id less one: deltas 5, 0, 2 give the ids 5, 6, 9.
            id = i == 0 ? delta : id + 1 + delta;
            // The filter must come after the id is updated, because the next id builds on this one
            // even when it is skipped.
            if (wanted && !wanted->count(id)) continue;
            out[id] = std::string(data.substr(keys_start + i * kCkey, kCkey));
        }
        at = block_start + body;
    }
    if (at != data.size()) desync(at, data.size());
    return out;
}

}  // namespace helmdeck
