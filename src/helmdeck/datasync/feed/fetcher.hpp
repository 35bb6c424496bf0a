#pragma once
// The contract every transport of the release feed keeps (the HTTPS fetch,
// the local feed folder, a fetcher a test hands in): the body of one
// address as bytes, every refusal an UpdateError with its code.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/datasync/feed/feed_urls.hpp"

namespace helmdeck {

struct FetchOptions {
    int timeout = HTTP_TIMEOUT;               // seconds
    std::size_t max_bytes = FILE_MAX_BYTES;   // a longer body is "ERR_TOO_LARGE"
    std::optional<HostSet> allowed_hosts;     // none: no host check
    // Polled before and during the transfer; true ends it with "ERR_CANCELLED".
    std::function<bool()> should_stop;
};

using Fetcher = std::function<std::string(const std::string& address, const FetchOptions& options)>;

}  // namespace helmdeck
