/*
 * Decoding is a mutual recursion over one output string: decode_into splits a block into chunks,
 * decode_chunk appends each chunk's bytes, and a nested block goes back to decode_into one level
 * deeper. Since all levels append to the same string, the output cap bounds the whole result, not
 * a single chunk. A failure throws, and the partial output is lost with decode_blte's local
 * string.
 */
#include "helmdeck/archive/blte.hpp"

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"

namespace helmdeck {
namespace {

constexpr std::size_t kTableStart = 12;
constexpr std::size_t kTableEntry = 24;

void decode_into(std::string_view block, const BlteLimits& limits, int depth, std::string& out);

void too_large(const BlteLimits& limits) {
    throw CascError("BLTE block decodes to more than " + std::to_string(limits.max_output) + " bytes");
}

void decode_chunk(std::string_view chunk, const BlteLimits& limits, int depth, std::string& out) {
    if (chunk.empty()) throw CascError("empty BLTE chunk");
    const unsigned char mode = static_cast<unsigned char>(chunk[0]);
    const std::string_view data = chunk.substr(1);
    switch (mode) {
    case 'N':
        // The space left is computed by subtraction because a sum of the two sizes could overflow;
        // it cannot wrap as long as both appending branches keep out within max_output.
        if (data.size() > limits.max_output - out.size()) too_large(limits);
        out.append(data);
        return;
    case 'Z': {
        // Straight into the output with the budget left, so the peak stays
        // near the cap however far the chunk would inflate.
        const std::size_t room = limits.max_output - out.size();
        const InflateStatus status = zlib_decompress_append(data, room, out);
        if (status == InflateStatus::too_large) too_large(limits);
        if (status != InflateStatus::ok) throw CascError("BLTE zlib chunk does not decompress");
        return;
    }
    case 'F':
        // The outermost block has depth 0, so with max_depth 8 an F chunk is accepted at depths 0
        // to 7 and refused at depth 8.
        if (depth >= limits.max_depth) throw CascError("BLTE blocks nested too deeply");
        decode_into(data, limits, depth + 1, out);
        return;
    default:
        throw CascError("unsupported BLTE chunk mode " + casc::byte_text(mode));
    }
}

void decode_into(std::string_view block, const BlteLimits& limits, int depth, std::string& out) {
    if (block.size() < 4 || block.substr(0, 4) != "BLTE") throw CascError("not a BLTE block");
    const std::uint32_t header_size = casc::be32(block, 4, "BLTE header");
    if (header_size == 0) {
        // Without a table the single chunk starts right after the 8 bytes of magic and size; a
        // block of exactly 8 bytes ends in the empty chunk error.
        decode_chunk(block.substr(8), limits, depth, out);
        return;
    }
    // The count has 3 bytes, so count * kTableEntry cannot overflow 64 bits; two chunks put the
    // table at bytes 12 to 59.
    const std::uint64_t count = casc::read_be(block, 9, 3, "BLTE chunk count");
    if (!casc::fits(kTableStart, count * kTableEntry, block.size())) throw CascError("BLTE chunk table runs past the end");
    if (header_size > block.size()) throw CascError("BLTE header runs past the end");
    std::uint64_t at = header_size;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t size = casc::be32(block, kTableStart + i * kTableEntry, "BLTE chunk table");
        decode_chunk(casc::slice(block, at, size, "BLTE chunk"), limits, depth, out);
        at += size;
    }
}

}  // namespace

std::string decode_blte(std::string_view block, const BlteLimits& limits) {
    std::string out;
    decode_into(block, limits, 0, out);
    return out;
}

}  // namespace helmdeck
