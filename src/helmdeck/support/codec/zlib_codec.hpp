#pragma once
// zlib streams: whole-buffer compression and decompression with a hard cap
// on the output, so that a small crafted input cannot inflate without bound.

#include <cstddef>
#include <string>
#include <string_view>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(ZlibError, HelmdeckError);

// The zlib stream (header and Adler-32 trailer) of the data at the given
// level (0-9). Throws ZlibError when zlib refuses.
std::string zlib_compress(std::string_view data, int level = 9);

enum class InflateStatus {
    ok,         // one complete stream, at most max_output bytes, nothing after it
    too_large,  // the stream would give more than max_output bytes
    corrupt,    // not a valid zlib stream: bad header or data, truncated, or bytes after its end
};

struct InflateResult {
    InflateStatus status = InflateStatus::corrupt;
    // The inflated bytes when ok; never more than max_output + 1 bytes otherwise.
    std::string data;
};

// Inflates one zlib stream, never producing more than one byte beyond
// max_output.
InflateResult zlib_decompress_bounded(std::string_view data, std::size_t max_output);

// The same, inflating straight onto the end of `out` (no buffer of its own,
// so a caller filling one output from many streams never holds a stream's
// bytes twice). `out` grows by at most max_output + 1 bytes; on any status
// but ok what was appended is left for the caller to drop.
InflateStatus zlib_decompress_append(std::string_view data, std::size_t max_output, std::string& out);

}  // namespace helmdeck
