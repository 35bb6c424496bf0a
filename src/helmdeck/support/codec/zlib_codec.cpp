/*
 * Compresses a buffer into one zlib stream and inflates such a stream under a hard output cap.
 * Inflating happens in a single loop that feeds input and grows the output in steps of at most 16
 * KiB; the form that returns a result only runs it on an empty string. Bad input comes back as a
 * status, while a failure to start zlib or to compress throws ZlibError.
 */
#include "helmdeck/support/codec/zlib_codec.hpp"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace helmdeck {

std::string zlib_compress(std::string_view data, int level) {
    if (data.size() > std::numeric_limits<uLong>::max()) throw ZlibError("input too large to compress");
    // The worst-case size lets one compress2 call fit everything; that call then overwrites size
    // with the real length.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
    if (rc != Z_OK) throw ZlibError("compression failed (zlib code " + std::to_string(rc) + ")");
    out.resize(size);
    return out;
}

InflateResult zlib_decompress_bounded(std::string_view data, std::size_t max_output) {
    InflateResult result;
    result.status = zlib_decompress_append(data, max_output, result.data);
    return result;
}

InflateStatus zlib_decompress_append(std::string_view data, std::size_t max_output, std::string& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw ZlibError("cannot start decompression");

    // The output may take one byte more than allowed: filling it proves the
    // stream is too large without inflating any further.
    const std::size_t start = out.size();
    // With 20 bytes already in out and max_output 100 this is 121; reaching it means 101 new
    // bytes, so too_large.
    const std::size_t limit = start + max_output + 1;
    const std::size_t chunk = 16384;
    const auto* next_in = reinterpret_cast<const Bytef*>(data.data());
    std::size_t in_left = data.size();
    int rc = Z_OK;
    while (true) {
        if (stream.avail_in == 0 && in_left > 0) {
            // avail_in is a uInt, so longer input is handed over in pieces.
            const std::size_t take = std::min<std::size_t>(in_left, std::numeric_limits<uInt>::max());
            stream.next_in = const_cast<Bytef*>(next_in);
            stream.avail_in = static_cast<uInt>(take);
            next_in += take;
            in_left -= take;
        }
        const std::size_t room = std::min(chunk, limit - out.size());
        const std::size_t before = out.size();
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = static_cast<uInt>(room);
        rc = inflate(&stream, Z_NO_FLUSH);
        // Trim back to what inflate wrote, since out.size() drives both the cap and the next write
        // position.
        out.resize(before + (room - stream.avail_out));
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // data, header or memory error
        if (out.size() >= limit) break;
        // No progress possible: the input ended before the stream did.
        if (rc == Z_BUF_ERROR || (stream.avail_in == 0 && in_left == 0 && stream.avail_out != 0)) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    const bool trailing = stream.avail_in > 0 || in_left > 0;
    inflateEnd(&stream);

    // Tested before rc, because a stream may end exactly on the extra byte.
    if (out.size() - start > max_output) return InflateStatus::too_large;
    if (rc == Z_STREAM_END && !trailing) return InflateStatus::ok;
    return InflateStatus::corrupt;
}

}  // namespace helmdeck
