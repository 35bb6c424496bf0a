/*
 * Fetches an https address with libcurl and follows redirects itself, so that each new address can
 * be checked before it is contacted. HttpsClient::get loops over hops; perform_hop runs one
 * transfer, during which the callbacks fill a shared Hop with status, headers and body. A callback
 * that wants to end the transfer notes the reason in the Hop and returns a value that makes curl
 * stop, and perform_hop then turns that reason into a result or an exception. Only the hop that is
 * not a followed redirect becomes the response.
 */
#include "helmdeck/platform/https_client.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

using SteadyClock = std::chrono::steady_clock;

void global_init_once() {
    static std::once_flag flag;
    // Several clients may be built at the same time on different threads; the flag lets one of
    // them initialise the library while the others wait.
    std::call_once(flag, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool is_followed_redirect(long status) {
    // Other 3xx answers, such as 304, are handed to the caller as ordinary responses.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a callback ended the transfer.
enum class Abort { none, too_large, truncated, idle, stopped, sink_failed };

// The state of one hop's transfer, shared with curl's callbacks.
struct Hop {
    const HttpsRequest* request = nullptr;
    const ParsedUrl* target = nullptr;  // the address transferred
    std::string url;                    // its text, for messages
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> location;
    bool headers_done = false;
    bool redirecting = false;  // this answer is a redirect: its body is dropped
    std::string body;
    // Counts accepted bytes wherever they go: into body, to the sink, or dropped with a redirect.
    std::uint64_t body_bytes = 0;
    SteadyClock::time_point last_activity = SteadyClock::now();
    // Kept apart from curl's return code, which says only that some callback ended the transfer,
    // not why.
    Abort abort = Abort::none;
    bool truncated = false;
    // An exception must not unwind through curl's C code, so it is parked here and rethrown once
    // curl has returned.
    std::exception_ptr sink_error;
};

std::string lower_ascii(std::string_view text) { return utf8::ascii_lower(std::string(text)); }

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    // Curl treats any return value other than this byte count as a failure and ends the transfer.
    const size_t n = size * count;
    hop.last_activity = SteadyClock::now();
    const std::string_view line(data, n);
    const std::string_view trimmed = utf8::ascii_trim(line);
    if (line.substr(0, 5) == "HTTP/") {
        // A new answer begins (an informational 1xx answer may come first).
        hop.headers.clear();
        // What an informational answer brought must not leak into the real one, so everything read
        // from its header lines is cleared.
        hop.location.reset();
        hop.headers_done = false;
        hop.status = 0;
        const auto space = trimmed.find(' ');
        if (space != std::string_view::npos) {
            long status = 0;
            size_t i = space + 1;
            // Reads at most three digits after the first space: "HTTP/1.1 404 Not Found" gives 4,
            // 40, 404. A line without digits leaves the status at 0.
            for (int digits = 0; i < trimmed.size() && digits < 3 && trimmed[i] >= '0' && trimmed[i] <= '9'; ++i, ++digits)
                status = status * 10 + (trimmed[i] - '0');
            hop.status = status;
        }
        return n;
    }
    // An empty line closes the header block, so status and headers are complete here and can be
    // judged before body bytes arrive.
    if (trimmed.empty()) {
        if (hop.status >= 100 && hop.status < 200) return n;  // wait for the real answer
        hop.headers_done = true;
        // A redirect status without a Location has nowhere to go and is therefore treated as a
        // final answer, body included.
        hop.redirecting = is_followed_redirect(hop.status) && hop.location.has_value();
        // Refuses an oversized answer on its announced length, before its body is read. A missing
        // or non-numeric length simply skips this check, and on_body still counts the real bytes.
        // With truncate_at_cap a large announced length is acceptable, as the body will be cut
        // instead.
        if (auto length = [&]() -> std::optional<std::uint64_t> {
                for (const auto& [name, value] : hop.headers)
                    if (name == "content-length") {
                        std::uint64_t v = 0;
                        for (char c : value) {
                            if (c < '0' || c > '9') return std::nullopt;
                            // Stops before the next step could wrap: for v up to
                            // 1844674407370955160, v * 10 + 9 still fits in 64 bits. Larger
                            // numbers are reported as the greatest value, which exceeds any
                            // smaller cap.
                            if (v > (UINT64_MAX - 9) / 10) return UINT64_MAX;
                            v = v * 10 + static_cast<std::uint64_t>(c - '0');
                        }
                        return v;
                    }
                return std::nullopt;
            }();
            length && *length > hop.request->max_bytes && !hop.request->truncate_at_cap) {
            hop.abort = Abort::too_large;
            return 0;
        }
        return n;
    }
    const auto colon = trimmed.find(':');
    if (colon == std::string_view::npos) return n;
    std::string name = lower_ascii(utf8::ascii_trim(trimmed.substr(0, colon)));
    std::string value(utf8::ascii_trim(trimmed.substr(colon + 1)));
    // The first Location wins if the header is repeated.
    if (name == "location" && !hop.location) hop.location = value;
    // Names are stored in lower case, which HttpsResponse::header relies on; repeated headers stay
    // as separate entries in order of arrival.
    hop.headers.emplace_back(std::move(name), std::move(value));
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& hop = *static_cast<Hop*>(user);
    const size_t n = size * count;
    // Every piece of data restarts the idle clock, so a slow but steady transfer is not cut off by
    // idle_timeout.
    hop.last_activity = SteadyClock::now();
    // body_bytes never exceeds the cap, so the difference cannot wrap.
    if (n > hop.request->max_bytes - hop.body_bytes) {
        if (hop.request->truncate_at_cap && !hop.redirecting) {
            // Keeps just what still fits: with a cap of 10 and 8 bytes taken, a piece of 5 gives
            // 2. A body of exactly the cap's size never gets here, so it is not marked truncated;
            // if one more byte follows, kept is 0.
            const size_t kept = static_cast<size_t>(hop.request->max_bytes - hop.body_bytes);
            hop.body_bytes += kept;
            // Set before the sink runs, so that a sink that throws can replace it with
            // sink_failed.
            hop.abort = Abort::truncated;
            if (hop.request->body_sink) {
                try {
                    hop.request->body_sink(std::string_view(data, kept));
                } catch (...) {
                    hop.sink_error = std::current_exception();
                    hop.abort = Abort::sink_failed;
                }
            } else {
                hop.body.append(data, kept);
            }
            return 0;
        }
        // A redirect's body ends here too, even with truncate_at_cap, because a cut redirect body
        // is of no use as a result.
        hop.abort = Abort::too_large;
        return 0;
    }
    // Counted before the redirect test, so that dropped bodies are also held to the cap.
    hop.body_bytes += n;
    if (hop.redirecting) return n;
    if (hop.request->body_sink) {
        try {
            hop.request->body_sink(std::string_view(data, n));
        } catch (...) {
            hop.sink_error = std::current_exception();
            hop.abort = Abort::sink_failed;
            return 0;
        }
    } else {
        hop.body.append(data, n);
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& hop = *static_cast<Hop*>(user);
    // Curl calls this repeatedly even while no data flows, which is what lets a stop request or a
    // stalled server be noticed. A non-zero return ends the transfer.
    if (hop.request->should_stop && hop.request->should_stop()) {
        hop.abort = Abort::stopped;
        return 1;
    }
    if (SteadyClock::now() - hop.last_activity > hop.request->idle_timeout) {
        hop.abort = Abort::idle;
        return 1;
    }
    return 0;
}

std::string loopback_no_proxy() {
    std::string list = "127.0.0.1,localhost,::1";
    // Setting the option replaces curl's own reading of these variables, so the user's list is
    // appended here. The first non-empty variable is used and the other ignored.
    for (const char* name : {"no_proxy", "NO_PROXY"})
        if (const char* value = std::getenv(name); value && *value) return list + "," + value;
    return list;
}

std::string seconds_text(std::chrono::milliseconds ms) {
    const auto count = ms.count();
    // Whole seconds are shortened: 30000 gives "30 s", while 1500 stays "1500 ms".
    if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
    return std::to_string(count) + " ms";
}

// A failed transfer as the error kind its code belongs to.
[[noreturn]] void throw_transfer_error(CURLcode code, const std::string& message, int os_error) {
    // Groups the many curl codes into a few exception types, so that callers can tell a
    // certificate problem from a timeout, a failed lookup or a refused connection. Codes not
    // listed become the general HttpsError.
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_INITFAILED:
            throw HttpsTlsError(message, os_error);
        case CURLE_OPERATION_TIMEDOUT: throw HttpsTimeoutError(message, os_error);
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: throw HttpsNameLookupError(message, os_error);
        case CURLE_COULDNT_CONNECT: throw HttpsConnectError(message, os_error);
        default: throw HttpsError(message, os_error);
    }
}

// One GET without redirects; fills `hop` or throws.
void perform_hop(const HttpsRequest& request, const std::optional<std::filesystem::path>& trust_file, Hop& hop) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw HttpsError("cannot start a transfer for " + hop.url);
    CURL* h = easy.get();
    char error_text[CURL_ERROR_SIZE] = {0};

    std::unique_ptr<curl_slist, SlistDeleter> header_list;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(header_list.get(), line.c_str());
        if (!next) throw HttpsError("cannot prepare the request headers for " + hop.url);
        // Appending to a non-empty list returns the same head, so ownership is given up first;
        // reset alone would free the list it is about to hold. When the append fails, the old list
        // is still owned and gets freed.
        header_list.release();
        header_list.reset(next);
    }
    const std::string no_proxy = loopback_no_proxy();

    // The parsed handle itself, not its text: libcurl does not parse again.
    curl_easy_setopt(h, CURLOPT_CURLU, hop.target->handle());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects come back as plain answers, leaving get to check and follow them.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (trust_file) {
        curl_easy_setopt(h, CURLOPT_CAINFO, trust_file->c_str());
        // Switches off the default certificate directory, so that it adds no authorities to those
        // in the given file.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    // Zero leaves the option unset, which means no overall limit.
    if (request.total_timeout.count() > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &hop);
    // Curl calls the progress function only when this is 0; without it neither should_stop nor
    // idle_timeout would have an effect.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &hop);

    // The idle clock starts here, so waiting for the first header line also counts against
    // idle_timeout.
    hop.last_activity = SteadyClock::now();
    const CURLcode code = curl_easy_perform(h);
    // Looked at before the curl code, since a transfer ended by a callback also returns an error
    // code that would hide the real cause.
    switch (hop.abort) {
        case Abort::none: break;
        case Abort::too_large:
            throw HttpsTooLargeError("answer larger than " + std::to_string(request.max_bytes) + " bytes from " +
                                     hop.url);
        case Abort::idle:
            throw HttpsTimeoutError("no data for " + seconds_text(request.idle_timeout) + " from " + hop.url);
        // A cut body is a success for the caller, although curl reports a failed write. This path
        // leaves hop.url as it was passed in.
        case Abort::truncated: hop.truncated = true; return;
        case Abort::stopped: throw HttpsError("transfer stopped: " + hop.url);
        case Abort::sink_failed: std::rethrow_exception(hop.sink_error);
    }
    if (code != CURLE_OK) {
        // The buffer holds the detailed message when curl wrote one; otherwise the general text
        // for the code is used.
        std::string reason = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
        long os_error = 0;
        if (curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error) != CURLE_OK) os_error = 0;
        throw_transfer_error(code, reason + " (" + hop.url + ")", static_cast<int>(os_error));
    }
    char* effective = nullptr;
    // The text belongs to the curl handle, so it is copied before the handle is released on
    // return.
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) hop.url = effective;
}

}  // namespace

// An empty string means that the redirect is allowed; any other text is the reason for refusing
// it.
std::string allow_any_https_redirect(const ParsedUrl&, const ParsedUrl&) { return {}; }

std::string allow_same_host_redirect(const ParsedUrl& from, const ParsedUrl& to) {
    if (from.host() == to.host() && from.port() == to.port()) return {};
    return "leaves the host " + from.host();
}

std::optional<std::string> HttpsResponse::header(std::string_view name) const {
    // Stored names are already lower case, so lowering the wanted one makes the search ignore
    // case. The first match is returned.
    const std::string wanted = lower_ascii(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return std::nullopt;
}

std::optional<std::string> resolve_url(const std::string& base, const std::string& reference) {
    const auto parsed = ParsedUrl::parse(base);
    if (!parsed) return std::nullopt;
    const auto target = parsed->resolve(reference);
    if (!target) return std::nullopt;
    return target->text();
}

UrlOrigin url_origin(const std::string& address) {
    UrlOrigin origin;
    const auto parsed = ParsedUrl::parse(address);
    if (!parsed) return origin;
    origin.scheme = parsed->scheme();
    const std::string host = parsed->host();
    // A colon inside the host marks an IPv6 address, which needs brackets to keep it apart from
    // the port: host "::1" with port "8443" becomes "[::1]:8443".
    if (host.find(':') != std::string::npos) origin.host.append(1, '[').append(host).append(1, ']');
    else origin.host = host;
    if (const auto port = parsed->port()) origin.host += ":" + *port;
    return origin;
}

HttpsClient::HttpsClient() { global_init_once(); }

HttpsClient::HttpsClient(TestTrustAnchor anchor) : trust_file_(std::move(anchor.pem_file)) { global_init_once(); }

HttpsResponse HttpsClient::get(const HttpsRequest& request) const {
    // An already parsed target takes precedence over the url text, which is parsed only when there
    // is none.
    std::optional<ParsedUrl> first = request.target ? request.target : ParsedUrl::parse(request.url);
    if (!first || first->scheme() != "https" || first->host().empty())
        throw HttpsError("not an https address: " + request.url);
    const RedirectRule& rule = request.redirect_rule ? request.redirect_rule : RedirectRule(allow_any_https_redirect);
    const auto started = SteadyClock::now();

    HttpsResponse response;
    ParsedUrl target = std::move(*first);
    std::string url = request.target ? target.text() : request.url;
    for (;;) {
        // A copy for each hop, so that its time limit can shrink while the caller's request keeps
        // the full one.
        HttpsRequest hop_request = request;
        if (request.total_timeout.count() > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started);
            // Besides reporting the timeout, this keeps the remainder above zero, which
            // perform_hop would take as no limit at all. With 10000 ms allowed and 4000 spent, the
            // next hop gets 6000.
            if (spent >= request.total_timeout)
                throw HttpsTimeoutError("no answer within " + seconds_text(request.total_timeout) + " from " + url);
            hop_request.total_timeout = request.total_timeout - spent;
        }
        Hop hop;
        hop.request = &hop_request;
        // The hop only points at target, so target may be replaced only after the transfer has
        // ended, as happens at the bottom of the loop.
        hop.target = &target;
        hop.url = url;
        perform_hop(hop_request, trust_file_, hop);

        if (!hop.redirecting) {
            response.final_url = hop.url;
            response.status = hop.status;
            response.headers = std::move(hop.headers);
            response.body = std::move(hop.body);
            response.body_bytes = hop.body_bytes;
            response.truncated = hop.truncated;
            return response;
        }
        // The Location may be relative, so it is resolved against the address of this hop, not the
        // first one.
        auto next = target.resolve(*hop.location);
        if (!next) throw HttpsRedirectError("redirect to an invalid address from " + hop.url + ": " + *hop.location);
        const std::string next_text = next->text();
        if (next->scheme() != "https") throw HttpsRedirectError("redirect to " + next_text + " refused: not https");
        // Counts the redirects already followed: with a maximum of 5 the sixth is refused, and
        // with 0 the first.
        if (static_cast<int>(response.redirects.size()) >= request.max_redirects)
            throw HttpsRedirectError("more than " + std::to_string(request.max_redirects) + " redirects from " +
                                     request.url);
        // The rule runs after the scheme check, so no rule can permit a redirect away from https.
        // It compares neighbouring hops, not the new address with the first.
        if (std::string reason = rule(target, *next); !reason.empty())
            throw HttpsRedirectError("redirect to " + next_text + " refused: " + reason);
        response.redirects.push_back(next_text);
        target = std::move(*next);
        url = next_text;
    }
}

}  // namespace helmdeck
