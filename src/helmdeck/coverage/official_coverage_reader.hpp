#pragma once
// Streaming reader of the official route bundle: finds the array that is the
// value of the first "routes" key and hands on its objects one at a time,
// holding at most one object, the consumed text up to a limit and one chunk.
// Whitespace does not matter: pretty-printed and single-line bundles read
// alike. Sizes count bytes of the UTF-8 text.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace helmdeck {

struct BundleReaderLimits {
    std::size_t chunk_size = 1048576;       // bytes read at a time
    std::size_t search_tail = 64;           // kept after a failed search for the array
    std::size_t max_object = 67108864;      // an object longer than this is unparseable
    std::size_t drop_consumed = 8388608;    // consumed text kept before it is dropped
};

// Calls `on_object` with the complete text of every route object, from its
// "{" to its "}" (the end found by counting braces outside strings). Throws
// CoverageError with the reader's text on a malformed bundle and IoError
// when the file cannot be read. The text handed on may hold invalid UTF-8;
// it is valid only during the call.
void stream_route_objects(const std::filesystem::path& bundle,
                          const std::function<void(std::string_view)>& on_object,
                          const BundleReaderLimits& limits = {});

// The same walk for a reader that parses each object in place: `read_object`
// gets the text read so far from the object's "{" on and returns the length
// of the one whole, valid object it read at its start, or npos when it found
// none. On npos the reader reads on until the braces balance (the object
// over the size limit, or the file ending first, is "unparseable route
// object") and asks once more; a second npos is "unparseable route object".
// The text handed on is valid only during the call.
void scan_route_objects(const std::filesystem::path& bundle,
                        const std::function<std::size_t(std::string_view)>& read_object,
                        const BundleReaderLimits& limits = {});

}  // namespace helmdeck
