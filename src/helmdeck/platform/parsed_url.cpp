#include "helmdeck/platform/parsed_url.hpp"

#include <curl/curl.h>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// No CURLU_DEFAULT_SCHEME or CURLU_GUESS_SCHEME: an address names its
// scheme. No CURLU_NON_SUPPORT_SCHEME: only what libcurl can fetch. No
// CURLU_URLENCODE or CURLU_ALLOW_SPACE: a blank is an error, not something
// to repair. No CURLU_DISALLOW_USER: user info is read and refused by the
// caller with its own code. Dot segments are removed (no CURLU_PATH_AS_IS),
// as the request line will carry them.
constexpr unsigned int PARSE_FLAGS = 0;

std::shared_ptr<Curl_URL> own(CURLU* handle) { return std::shared_ptr<Curl_URL>(handle, &curl_url_cleanup); }

}  // namespace

std::optional<ParsedUrl> ParsedUrl::parse(std::string_view text) {
    const std::string owned(text);
    // A NUL would end the text libcurl reads early.
    if (owned.find('\0') != std::string::npos) return std::nullopt;
    auto handle = own(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), PARSE_FLAGS) != CURLUE_OK)
        return std::nullopt;
    ParsedUrl url(std::move(handle));
    if (!url.part(CURLUPART_SCHEME) || !url.part(CURLUPART_HOST)) return std::nullopt;
    return url;
}

std::optional<ParsedUrl> ParsedUrl::resolve(std::string_view reference) const {
    const std::string owned(reference);
    if (owned.find('\0') != std::string::npos) return std::nullopt;
    auto handle = own(curl_url_dup(handle_.get()));
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, owned.c_str(), PARSE_FLAGS) != CURLUE_OK)
        return std::nullopt;
    ParsedUrl url(std::move(handle));
    if (!url.part(CURLUPART_SCHEME) || !url.part(CURLUPART_HOST)) return std::nullopt;
    return url;
}

std::optional<std::string> ParsedUrl::part(int which) const {
    char* text = nullptr;
    if (curl_url_get(handle_.get(), static_cast<CURLUPart>(which), &text, 0) != CURLUE_OK || !text) {
        curl_free(text);
        return std::nullopt;
    }
    std::string out(text);
    curl_free(text);
    return out;
}

std::string ParsedUrl::scheme() const { return utf8::ascii_lower(part(CURLUPART_SCHEME).value_or("")); }

std::string ParsedUrl::host() const {
    std::string host = utf8::ascii_lower(part(CURLUPART_HOST).value_or(""));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

std::optional<std::string> ParsedUrl::port() const { return part(CURLUPART_PORT); }

bool ParsedUrl::has_userinfo() const {
    return part(CURLUPART_USER) || part(CURLUPART_PASSWORD) || part(CURLUPART_OPTIONS);
}

bool ParsedUrl::has_zone_id() const { return part(CURLUPART_ZONEID).has_value(); }

std::string ParsedUrl::text() const { return part(CURLUPART_URL).value_or(""); }

}  // namespace helmdeck
