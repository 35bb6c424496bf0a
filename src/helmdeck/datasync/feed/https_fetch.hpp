#pragma once
// The network transport of the release feed over the program's one HTTPS
// client: one GET with the feed's User-Agent, the time-out for connecting
// and for each read, no content encoding, the byte limit, and redirects
// followed one hop at a time (at most 5), each target's scheme and host
// checked before it is requested.

#include <chrono>
#include <memory>
#include <string>

#include "helmdeck/datasync/feed/fetcher.hpp"
#include "helmdeck/platform/https_client.hpp"

namespace helmdeck {

inline constexpr int FEED_MAX_REDIRECTS = 5;
// The slowest transfer a fetch waits for: a body that could be this slow
// all the way up to its byte limit still ends within the deadline.
inline constexpr std::size_t FEED_MIN_BYTES_PER_SECOND = 64 * 1024;

// The whole time one fetch may take, the time-out plus what the byte limit
// needs at the slowest rate: a server that sends a byte now and then can no
// longer hold a check forever.
std::chrono::seconds feed_fetch_deadline(const FetchOptions& options);

// The body of the address. UpdateError: the target checks of every
// transport; "ERR_REDIRECT_SCHEME" or "ERR_REDIRECT_HOST" for a redirect
// (or final address) that is not https or leaves the allowed hosts;
// "ERR_FETCH:TooManyRedirects"; "ERR_TOO_LARGE" for a declared or received
// body past the limit; "ERR_FETCH:HTTP_<status>" for a status outside 2xx;
// "ERR_FETCH:TLS", "ERR_FETCH:Timeout" (the deadline included),
// "ERR_FETCH:NameResolution", "ERR_FETCH:ConnectionRefused" or
// "ERR_FETCH:Network" for other failures; "ERR_CANCELLED" when the
// options' should_stop asked for it.
std::string default_fetch(const HttpsClient& client, const std::string& user_agent, const std::string& address,
                          const FetchOptions& options);

// default_fetch as a fetcher over the given client.
Fetcher https_fetcher(std::shared_ptr<const HttpsClient> client, std::string user_agent);

}  // namespace helmdeck
