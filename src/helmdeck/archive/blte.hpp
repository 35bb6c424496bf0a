#pragma once
// BLTE, the block encoding of the archive storage: a "BLTE" magic, a header
// size and, when the header is not empty, a chunk table; each chunk is a mode
// byte and its data ("N" plain, "Z" zlib stream, "F" a nested BLTE block).
// Encrypted and other modes are refused. The chunk checksums and
// decompressed sizes of the table are not read.

#include <cstddef>
#include <string>
#include <string_view>

namespace helmdeck {

struct BlteLimits {
    // Refuse a block that decodes to more than this many bytes (a small
    // crafted zlib chunk can otherwise inflate without bound).
    std::size_t max_output = std::size_t{512} << 20;
    // Refuse "F" chunks nested deeper than this.
    int max_depth = 8;
};

// The decoded bytes of a BLTE block; throws CascError ("not a BLTE block",
// "unsupported BLTE chunk mode b'E'", truncations, zlib failures, the
// output cap).
std::string decode_blte(std::string_view block, const BlteLimits& limits = {});

}  // namespace helmdeck
