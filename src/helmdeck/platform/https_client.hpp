#pragma once
// The one HTTPS client of the program (libcurl underneath). Every download
// of the program goes through it, so its rules hold everywhere:
//
// - https only, TLS certificate and host name always verified against the
//   system's trust store; a test may name its own trust anchor through the
//   test-only constructor argument, never through a setting;
// - a connect time-out and an idle time-out (the longest stretch without a
//   received byte), and an optional overall time-out;
// - no compression asked for: the body arrives as the server stores it;
// - the body is counted as it streams in and refused at the first byte past
//   the caller's cap (an announced Content-Length past the cap is refused
//   before the body is read);
// - redirects are never followed by the library: each Location is resolved
//   against the address that gave it, must be https, is put to the caller's
//   rule and only then requested, at most `max_redirects` hops;
// - the answer names the address that finally answered.
//
// A status outside 2xx is not an error of the client: the caller gets the
// status, headers and body and decides. Failures of the transfer itself
// (name lookup, connection, TLS, time-outs, the cap, a refused redirect,
// cancellation) throw an HttpsError or one of its kinds below.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/platform/parsed_url.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// A transfer that did not complete: network, TLS, time-out, protocol or
// cancellation. The message says what failed, with the address; a failure
// that the operating system reported carries its error number.
class HttpsError : public HelmdeckError {
public:
    explicit HttpsError(const std::string& message, int os_error = 0) : HelmdeckError(message), os_error_(os_error) {}
    const char* type_name() const noexcept override { return "HttpsError"; }
    // The operating system's error number (ECONNREFUSED...), 0 when none.
    int os_error() const noexcept { return os_error_; }

private:
    int os_error_ = 0;
};
// The answer's body (announced or received) is larger than the cap.
HELMDECK_ERROR_TYPE(HttpsTooLargeError, HttpsError);
// A redirect that is not https, that the caller's rule refused, or one hop
// past the limit.
HELMDECK_ERROR_TYPE(HttpsRedirectError, HttpsError);
// The TLS handshake failed: an untrusted or mismatched certificate, a
// protocol or cipher failure.
HELMDECK_ERROR_TYPE(HttpsTlsError, HttpsError);
// The connect, idle or overall time-out passed.
HELMDECK_ERROR_TYPE(HttpsTimeoutError, HttpsError);
// The host name could not be resolved.
HELMDECK_ERROR_TYPE(HttpsNameLookupError, HttpsError);
// The connection was refused or could not be made.
HELMDECK_ERROR_TYPE(HttpsConnectError, HttpsError);

// Decides whether a redirect may be followed: `from` is the address that
// answered with the redirect, `to` the resolved absolute https address of
// its Location, parsed once: a followed `to` is the handle the next hop
// transfers. Return an empty text to follow it, else the reason for the
// refusal (it becomes part of the HttpsRedirectError's message).
using RedirectRule = std::function<std::string(const ParsedUrl& from, const ParsedUrl& to)>;

// Follows every https redirect (the client refuses other schemes itself).
std::string allow_any_https_redirect(const ParsedUrl& from, const ParsedUrl& to);
// Follows redirects whose host (and port) stays that of `from`.
std::string allow_same_host_redirect(const ParsedUrl& from, const ParsedUrl& to);

struct HttpsRequest {
    std::string url;  // an absolute "https://" address
    // When set, the address transferred, as the caller judged it; `url`
    // then only names it in messages. Unset: `url` is parsed once.
    std::optional<ParsedUrl> target;
    // Request headers as name and value, sent as given (for example
    // {"User-Agent", "..."}).
    std::vector<std::pair<std::string, std::string>> headers;

    std::chrono::milliseconds connect_timeout{15000};
    // Refuses the transfer when no byte arrived for this long (time to the
    // first byte counts too).
    std::chrono::milliseconds idle_timeout{15000};
    // Refuses the whole transfer after this long; 0: no overall limit.
    std::chrono::milliseconds total_timeout{0};

    // The largest body accepted, in bytes; exactly this many pass.
    std::uint64_t max_bytes = 16ull * 1024 * 1024;
    // When set, a larger body is not refused: the first `max_bytes` bytes
    // are kept, the transfer ends there and the answer says `truncated`.
    bool truncate_at_cap = false;

    // Redirect hops followed at most; one more is refused.
    int max_redirects = 5;
    // The caller's rule for each hop; empty: allow_any_https_redirect.
    RedirectRule redirect_rule;

    // When set, the final answer's body is handed over piece by piece as it
    // arrives instead of being collected in HttpsResponse::body (bodies of
    // followed redirects are never passed). An exception thrown by the sink
    // ends the transfer and reaches the caller unchanged.
    std::function<void(std::string_view piece)> body_sink;

    // Polled during the transfer; true stops it with an HttpsError.
    std::function<bool()> should_stop;
};

struct HttpsResponse {
    std::string final_url;   // the address that gave this answer
    long status = 0;         // the HTTP status of the final answer
    // The final answer's headers in arrival order, names lower-cased, values
    // trimmed.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;        // empty when a body_sink took it
    std::uint64_t body_bytes = 0;       // bytes of the final body received
    bool truncated = false;             // the body was cut at the cap (truncate_at_cap)
    std::vector<std::string> redirects;  // the addresses followed, in order

    bool ok() const { return status >= 200 && status < 300; }
    // The first header of that name (any case), or none.
    std::optional<std::string> header(std::string_view name) const;
};

// Trust anchor of a test: a PEM file of certificates that are trusted
// instead of the system's store. Only tests build one.
struct TestTrustAnchor {
    std::filesystem::path pem_file;
};

class HttpsClient {
public:
    // Verifies against the system's trust store.
    HttpsClient();
    // Test-only: verifies against the certificates of the given file only.
    explicit HttpsClient(TestTrustAnchor anchor);
    virtual ~HttpsClient() = default;

    // Performs a GET with the rules above. Throws HttpsError (or a kind of
    // it) when the transfer fails; a refused URL (not https, unparseable)
    // throws HttpsError before anything is sent.
    virtual HttpsResponse get(const HttpsRequest& request) const;

private:
    std::optional<std::filesystem::path> trust_file_;
};

// Resolves a Location value against the address that gave it; none when the
// result is not a valid absolute address.
std::optional<std::string> resolve_url(const std::string& base, const std::string& reference);

// Scheme and host part of an absolute address, lower-cased ("https",
// "example.org:8443"); empty texts when unparseable.
struct UrlOrigin {
    std::string scheme;
    std::string host;  // host, with ":port" when the address names a port
};
UrlOrigin url_origin(const std::string& url);

}  // namespace helmdeck
