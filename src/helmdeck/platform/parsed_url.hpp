#pragma once
// One absolute address as libcurl reads it. The value owns libcurl's URL
// handle; whatever judges the address (scheme, host, user info) reads its
// parts from that handle, and the HTTPS client hands the very same handle to
// the transfer, so the host that was checked is the host that is fetched.
// Copies share the handle, which nothing changes after parsing.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Curl_URL;  // libcurl's CURLU

namespace helmdeck {

class ParsedUrl {
public:
    // None when libcurl refuses the text as an absolute address: no scheme
    // is guessed or added, only schemes libcurl can fetch are taken, and a
    // blank or control byte is refused rather than encoded.
    static std::optional<ParsedUrl> parse(std::string_view text);

    // The reference resolved against this address (dot segments removed);
    // none when the result is no valid absolute address.
    std::optional<ParsedUrl> resolve(std::string_view reference) const;

    std::string scheme() const;  // lower case
    // The host in ASCII lower case, brackets of an IP literal removed, as
    // libcurl connects to it (percent-escapes decoded, numeric IPv4 forms
    // normalised).
    std::string host() const;
    std::optional<std::string> port() const;  // the port the address names, if any
    bool has_userinfo() const;  // a user name, password or login options, even empty ones
    bool has_zone_id() const;   // an IPv6 literal naming an interface ("%25eth0")
    std::string text() const;   // the whole address as libcurl writes it

    // The handle for CURLOPT_CURLU; libcurl only reads it.
    Curl_URL* handle() const { return handle_.get(); }

private:
    explicit ParsedUrl(std::shared_ptr<Curl_URL> handle) : handle_(std::move(handle)) {}
    std::optional<std::string> part(int which) const;
    std::shared_ptr<Curl_URL> handle_;
};

}  // namespace helmdeck
