/*
 * Fetches one feed address over HTTPS and turns the client's failures into UpdateError codes. The
 * address is judged before the request, each redirect during it, and the final address, status and
 * body size after it. The redirect rule leaves its verdict and hop count in local variables, from
 * which the failure translation picks the code.
 */
#include "helmdeck/datasync/feed/https_fetch.hpp"

#include <algorithm>

#include "helmdeck/datasync/update_error.hpp"

namespace helmdeck {

namespace {

// The scheme and host checks of a redirect target or final address, on the
// parsed address itself.
std::string redirect_refusal(const std::optional<ParsedUrl>& url, const std::optional<HostSet>& allowed) {
    if (!url || url->scheme() != "https") return "ERR_REDIRECT_SCHEME";
    if (url->has_userinfo() || !host_allowed(*url, allowed)) return "ERR_REDIRECT_HOST";
    return {};
}

bool stopped(const FetchOptions& options) { return options.should_stop && options.should_stop(); }

// Called inside a catch of the client's failure: its code.
[[noreturn]] void translate_failure(const std::string& refusal, int hops) {
    try {
        // Rethrows the exception being handled to sort it by type, so this works only inside an
        // active handler. The general HttpsError stands last, or it would catch the specific kinds
        // first.
        throw;
    } catch (const HttpsTooLargeError&) {
        throw UpdateError("ERR_TOO_LARGE");
    } catch (const HttpsRedirectError&) {
        // A recorded refusal came from the feed's own redirect rule and is more exact than the
        // client's error.
        if (!refusal.empty()) throw UpdateError(refusal);
        // The client refuses a target that is no https address itself, and
        // the hop after the last allowed one.
        if (hops >= FEED_MAX_REDIRECTS) throw UpdateError("ERR_FETCH:TooManyRedirects");
        throw UpdateError("ERR_REDIRECT_SCHEME");
    } catch (const HttpsTlsError&) {
        throw UpdateError("ERR_FETCH:TLS");
    } catch (const HttpsTimeoutError&) {
        throw UpdateError("ERR_FETCH:Timeout");
    } catch (const HttpsNameLookupError&) {
        throw UpdateError("ERR_FETCH:NameResolution");
    } catch (const HttpsConnectError&) {
        throw UpdateError("ERR_FETCH:ConnectionRefused");
    } catch (const HttpsError&) {
        throw UpdateError("ERR_FETCH:Network");
    }
}

}  // namespace

// Allows the timeout plus the time the largest permitted body takes at the slowest accepted rate.
// If that rate were 65536 bytes per second, a limit of 67108864 would add 1024 seconds to a
// timeout of 30, giving 1054. A timeout below 1 counts as 1.
std::chrono::seconds feed_fetch_deadline(const FetchOptions& options) {
    const auto timeout = static_cast<std::chrono::seconds::rep>(std::max(options.timeout, 1));
    return std::chrono::seconds(timeout + static_cast<std::chrono::seconds::rep>(options.max_bytes / FEED_MIN_BYTES_PER_SECOND));
}

std::string default_fetch(const HttpsClient& client, const std::string& user_agent, const std::string& address,
                          const FetchOptions& options) {
    const ParsedUrl target = parse_fetch_target(address, options.allowed_hosts);
    if (stopped(options)) throw UpdateError("ERR_CANCELLED");

    HttpsRequest request;
    request.url = address;
    request.target = target;  // the handle just judged is the one transferred
    // "identity" asks for an uncompressed body, so the size limit applies to the file's own bytes.
    request.headers = {{"User-Agent", user_agent}, {"Accept-Encoding", "identity"}};
    request.connect_timeout = std::chrono::seconds(options.timeout);
    request.idle_timeout = std::chrono::seconds(options.timeout);
    request.total_timeout = feed_fetch_deadline(options);
    request.should_stop = options.should_stop;
    request.max_bytes = options.max_bytes;
    request.max_redirects = FEED_MAX_REDIRECTS;
    std::string refusal;
    int hops = 0;
    // The captured locals outlive the call to get(). The client receives only a general text, so
    // the exact code is kept in refusal; a refused hop is counted too.
    request.redirect_rule = [&](const ParsedUrl&, const ParsedUrl& to) -> std::string {
        ++hops;
        refusal = redirect_refusal(to, options.allowed_hosts);
        return refusal.empty() ? std::string() : "leaves the release feed";
    };

    HttpsResponse response;
    try {
        response = client.get(request);
    } catch (const HttpsError&) {
        // Asked first because a cancelled transfer also surfaces as a client error and would
        // otherwise be reported as a network failure.
        if (stopped(options)) throw UpdateError("ERR_CANCELLED");
        translate_failure(refusal, hops);
    }
    // The same rule is applied to the address that actually answered, whether or not a redirect
    // took place.
    if (std::string refused = redirect_refusal(ParsedUrl::parse(response.final_url), options.allowed_hosts);
        !refused.empty())
        throw UpdateError(refused);
    if (!response.ok()) throw UpdateError("ERR_FETCH:HTTP_" + std::to_string(response.status));
    if (response.body.size() > options.max_bytes) throw UpdateError("ERR_TOO_LARGE");
    // A member of a local is not moved implicitly; without std::move the whole body would be
    // copied.
    return std::move(response.body);
}

// The fetcher shares ownership of the client, which therefore lives as long as any copy of the
// fetcher.
Fetcher https_fetcher(std::shared_ptr<const HttpsClient> client, std::string user_agent) {
    return [client = std::move(client), user_agent = std::move(user_agent)](const std::string& address,
                                                                             const FetchOptions& options) {
        return default_fetch(*client, user_agent, address, options);
    };
}

}  // namespace helmdeck
