/*
 * Fetches the tooltip of one quest in three steps: build the address, make a single GET, then
 * accept the body only if it parses as a JSON object with a non-empty name. Each step that fails
 * ends the work and hands its reason text up, so a caller finds either a payload or a reason in
 * the result.
 */
#include "helmdeck/discovery/review/tooltip_fetch.hpp"

#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

std::string tooltip_url(std::int64_t qid, const std::string& base) {
    // Trailing slashes go because the path brings its own leading one, and so that the default
    // host written with a slash still compares equal to TOOLTIP_HOST.
    std::string host = base;
    while (!host.empty() && host.back() == '/') host.pop_back();
    std::string url = host == TOOLTIP_HOST ? std::string(TOOLTIP_URL) : host + TOOLTIP_PATH;
    // The 5 is the length of "{qid}". Both templates must contain that mark, since a failed find
    // would make replace throw.
    url.replace(url.find("{qid}"), 5, std::to_string(qid));
    return url;
}

PageFetch fetch_page(const std::string& url, const TooltipFetchOptions& options) {
    HttpsRequest request;
    request.url = url;
    request.headers = {{"User-Agent", UA}};
    request.connect_timeout = options.timeout;
    request.idle_timeout = options.timeout;
    request.max_bytes = TOOLTIP_READ_CAP;
    request.truncate_at_cap = true;
    request.max_redirects = 5;
    request.should_stop = options.should_stop;
    PageFetch out;
    try {
        // Constructed inside the try, so a failure to set up the client is also reported as
        // "net_err".
        const HttpsClient system_client;
        const HttpsClient& client = options.client ? *options.client : system_client;
        HttpsResponse response = client.get(request);
        // An empty body with status 200 therefore gives "http_200".
        if (response.status != 200 || response.body.empty()) {
            out.reason = "http_" + std::to_string(response.status);
            return out;
        }
        out.body = std::move(response.body);
    } catch (const HttpsError& e) {
        out.reason = e.os_error() != 0 ? "net_" + std::to_string(e.os_error()) : std::string("net_err");
    } catch (const std::exception&) {
        out.reason = "net_err";
    }
    return out;
}

TooltipFetch fetch_tooltip(std::int64_t qid, const TooltipFetchOptions& options) {
    TooltipFetch out;
    PageFetch page = fetch_page(tooltip_url(qid, options.base), options);
    if (!page.body) {
        out.reason = std::move(page.reason);
        return out;
    }
    const auto payload = read_json_bounded(utf8::repaired(*page.body));
    if (!payload) {
        out.reason = "bad_json";
        return out;
    }
    // The lookup runs only on an object; for any other payload the first test of the next
    // condition already rejects it before the iterator is used.
    const auto name = payload->is_object() ? payload->find("name") : payload->end();
    if (!payload->is_object() || name == payload->end() || !name->is_string() || name->get<std::string>().empty()) {
        out.reason = "empty_tooltip";
        return out;
    }
    out.payload = *payload;
    return out;
}

}  // namespace helmdeck
