/*
 * Decides which addresses the feed may use and resolves a manifest's file references to absolute
 * ones. Addresses are judged both as written, through split_url, and as parsed, through ParsedUrl,
 * because the two readings of one text can differ. The manifest rules also serve as the second
 * half of the check that transports make before fetching, after the host has been compared with
 * the allowed set.
 */
#include "helmdeck/datasync/feed/feed_urls.hpp"

#include <algorithm>

#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/text/url.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

bool is_https(const Url& url) { return url.scheme && utf8::ascii_lower(*url.scheme) == "https"; }

// A host as libcurl reads it that is a plain name or address: letters,
// digits, "-", ".", "_", "~", or an IPv6 literal of hex digits, ":" and ".".
bool plain_host(std::string_view host) {
    if (host.empty()) return false;
    // The host comes without port or brackets, so a colon can only belong to an IPv6 literal.
    // Upper-case letters fail in both branches, which relies on the host being in lower case
    // already.
    const bool literal = host.find(':') != std::string_view::npos;
    return std::all_of(host.begin(), host.end(), [&](char c) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (literal) return hex || c == ':' || c == '.';
        return hex || (c >= 'g' && c <= 'z') || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

}  // namespace

// An absent set means no restriction, whereas an empty set refuses every host.
bool host_allowed(const ParsedUrl& url, const std::optional<HostSet>& allowed_hosts) {
    return !url.has_zone_id() && plain_host(url.host()) && (!allowed_hosts || allowed_hosts->count(url.host()));
}

ParsedUrl parse_manifest_url(std::string_view address) {
    const std::string trimmed(utf8::ascii_trim(address));
    // The text itself must spell "https://" and a well-formed authority:
    // libcurl would also read "https:///m.json" (host "m") or "https:/h".
    const Url written = split_url(trimmed);
    if (!is_https(written)) throw UpdateError("ERR_URL_SCHEME");
    if (!written.authority_well_formed()) throw UpdateError("ERR_URL_HOST");
    const auto url = ParsedUrl::parse(trimmed);
    if (!url) throw UpdateError("ERR_URL_HOST");
    if (url->scheme() != "https") throw UpdateError("ERR_URL_SCHEME");
    if (url->has_zone_id() || !plain_host(url->host())) throw UpdateError("ERR_URL_HOST");
    // Either reading is enough to refuse, so user data seen by only one of the parsers does not
    // pass.
    if (url->has_userinfo() || written.has_userinfo()) throw UpdateError("ERR_URL_USERINFO");
    return *url;
}

std::string validate_manifest_url(std::string_view address) {
    // Called for its exceptions; the caller gets the trimmed text, not the parser's spelling of
    // it.
    parse_manifest_url(address);
    return std::string(utf8::ascii_trim(address));
}

HostSet trusted_hosts(std::string_view manifest_url, const std::vector<std::string>& extra_hosts) {
    HostSet hosts;
    // An address that does not parse adds no host, but the extra hosts are still collected.
    if (const auto url = ParsedUrl::parse(utf8::ascii_trim(manifest_url)); url && !url->host().empty())
        hosts.insert(url->host());
    for (const auto& extra : extra_hosts) {
        const std::string host = utf8::ascii_lower(std::string(utf8::ascii_trim(extra)));
        if (!host.empty()) hosts.insert(host);
    }
    return hosts;
}

std::string resolve_file_url(std::string_view manifest_url, std::string_view reference, const HostSet& allowed_hosts) {
    const std::string_view ref = utf8::ascii_trim(reference);
    if (ref.empty() || ref[0] == '/' || ref[0] == '\\') throw UpdateError("ERR_FILE_URL");
    if (ref.find('\\') != std::string_view::npos) throw UpdateError("ERR_FILE_URL");
    // A blank or control byte is no part of an address: refused here, as
    // the reference's own fault, before any transport reads it otherwise.
    for (const char c : ref)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '\x7f') throw UpdateError("ERR_FILE_URL");
    const Url written = split_url(ref);
    // A relative reference takes scheme and host from the manifest address, so only one with its
    // own scheme is tested as written.
    if (written.scheme) {
        if (!is_https(written)) throw UpdateError("ERR_FILE_SCHEME");
        if (!written.authority_well_formed()) throw UpdateError("ERR_FILE_HOST");
    }
    const auto base = ParsedUrl::parse(utf8::ascii_trim(manifest_url));
    if (!base) throw UpdateError("ERR_FILE_URL");
    const auto target = base->resolve(ref);
    if (!target) throw UpdateError("ERR_FILE_URL");
    if (target->scheme() != "https") throw UpdateError("ERR_FILE_SCHEME");
    // Judged on the resolved address, since an absolute reference can name a host other than the
    // manifest's.
    if (!host_allowed(*target, allowed_hosts)) throw UpdateError("ERR_FILE_HOST");
    if (target->has_userinfo() || written.has_userinfo()) throw UpdateError("ERR_FILE_USERINFO");
    return target->text();
}

ParsedUrl parse_fetch_target(std::string_view address, const std::optional<HostSet>& allowed_hosts) {
    // An http address on a foreign host is thus "ERR_FILE_HOST"; on an allowed host it passes here
    // and gets "ERR_URL_SCHEME" from the manifest rules.
    if (allowed_hosts) {
        const auto url = ParsedUrl::parse(address);
        if (!url || !host_allowed(*url, *allowed_hosts)) throw UpdateError("ERR_FILE_HOST");
    }
    return parse_manifest_url(address);
}

void check_fetch_target(std::string_view address, const std::optional<HostSet>& allowed_hosts) {
    parse_fetch_target(address, allowed_hosts);
}

}  // namespace helmdeck
