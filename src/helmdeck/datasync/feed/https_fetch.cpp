#include "helmdeck/datasync/feed/https_fetch.hpp"

#include <algorithm>

#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/text/url.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// The host of an address in lower case, when it is well formed, carries no
// user name and reads the same to this program and to the HTTPS client
// (libcurl), so no odd spelling can make the two see different hosts.
std::optional<std::string> agreed_host(const std::string& address) {
    const Url url = split_url(address);
    if (!url.authority_well_formed() || url.has_userinfo()) return std::nullopt;
    std::string expected = utf8::ascii_lower(url.host());
    if (const auto port = url.port(); port && !port->empty()) expected += ":" + *port;
    if (url_origin(address).host != expected) return std::nullopt;
    return url.host_lower();
}

bool host_allowed(const std::string& address, const std::optional<HostSet>& allowed) {
    const auto host = agreed_host(address);
    return host && (!allowed || allowed->count(*host));
}

bool is_https(const std::string& address) {
    const Url url = split_url(address);
    return url.scheme && utf8::ascii_lower(*url.scheme) == "https";
}

bool stopped(const FetchOptions& options) { return options.should_stop && options.should_stop(); }

// Called inside a catch of the client's failure: its code.
[[noreturn]] void translate_failure(const std::string& refusal, int hops) {
    try {
        throw;
    } catch (const HttpsTooLargeError&) {
        throw UpdateError("ERR_TOO_LARGE");
    } catch (const HttpsRedirectError&) {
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

std::chrono::seconds feed_fetch_deadline(const FetchOptions& options) {
    const auto timeout = static_cast<std::chrono::seconds::rep>(std::max(options.timeout, 1));
    return std::chrono::seconds(timeout + static_cast<std::chrono::seconds::rep>(options.max_bytes / FEED_MIN_BYTES_PER_SECOND));
}

std::string default_fetch(const HttpsClient& client, const std::string& user_agent, const std::string& address,
                          const FetchOptions& options) {
    check_fetch_target(address, options.allowed_hosts);
    if (!host_allowed(address, options.allowed_hosts)) throw UpdateError("ERR_FILE_HOST");
    if (stopped(options)) throw UpdateError("ERR_CANCELLED");

    HttpsRequest request;
    request.url = address;
    request.headers = {{"User-Agent", user_agent}, {"Accept-Encoding", "identity"}};
    request.connect_timeout = std::chrono::seconds(options.timeout);
    request.idle_timeout = std::chrono::seconds(options.timeout);
    request.total_timeout = feed_fetch_deadline(options);
    request.should_stop = options.should_stop;
    request.max_bytes = options.max_bytes;
    request.max_redirects = FEED_MAX_REDIRECTS;
    std::string refusal;
    int hops = 0;
    request.redirect_rule = [&](const std::string&, const std::string& to) -> std::string {
        ++hops;
        if (!is_https(to)) refusal = "ERR_REDIRECT_SCHEME";
        else if (!host_allowed(to, options.allowed_hosts)) refusal = "ERR_REDIRECT_HOST";
        return refusal.empty() ? std::string() : "leaves the release feed";
    };

    HttpsResponse response;
    try {
        response = client.get(request);
    } catch (const HttpsError&) {
        if (stopped(options)) throw UpdateError("ERR_CANCELLED");
        translate_failure(refusal, hops);
    }
    if (!is_https(response.final_url)) throw UpdateError("ERR_REDIRECT_SCHEME");
    if (!host_allowed(response.final_url, options.allowed_hosts)) throw UpdateError("ERR_REDIRECT_HOST");
    if (!response.ok()) throw UpdateError("ERR_FETCH:HTTP_" + std::to_string(response.status));
    if (response.body.size() > options.max_bytes) throw UpdateError("ERR_TOO_LARGE");
    return std::move(response.body);
}

Fetcher https_fetcher(std::shared_ptr<const HttpsClient> client, std::string user_agent) {
    return [client = std::move(client), user_agent = std::move(user_agent)](const std::string& address,
                                                                             const FetchOptions& options) {
        return default_fetch(*client, user_agent, address, options);
    };
}

}  // namespace helmdeck
