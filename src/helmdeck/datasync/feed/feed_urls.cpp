#include "helmdeck/datasync/feed/feed_urls.hpp"

#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/text/url.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

std::string validate_manifest_url(std::string_view address) {
    const std::string trimmed(utf8::ascii_trim(address));
    const Url url = split_url(trimmed);
    if (!url.scheme || utf8::ascii_lower(*url.scheme) != "https") throw UpdateError("ERR_URL_SCHEME");
    if (!url.authority_well_formed()) throw UpdateError("ERR_URL_HOST");
    if (url.has_userinfo()) throw UpdateError("ERR_URL_USERINFO");
    return trimmed;
}

HostSet trusted_hosts(std::string_view manifest_url, const std::vector<std::string>& extra_hosts) {
    HostSet hosts;
    const std::string own = split_url(utf8::ascii_trim(manifest_url)).host_lower();
    if (!own.empty()) hosts.insert(own);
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
    const Url target = resolve_reference(split_url(utf8::ascii_trim(manifest_url)), split_url(ref));
    if (!target.scheme || utf8::ascii_lower(*target.scheme) != "https") throw UpdateError("ERR_FILE_SCHEME");
    if (!target.authority_well_formed() || !allowed_hosts.count(target.host_lower())) throw UpdateError("ERR_FILE_HOST");
    if (target.has_userinfo()) throw UpdateError("ERR_FILE_USERINFO");
    return target.text();
}

void check_fetch_target(std::string_view address, const std::optional<HostSet>& allowed_hosts) {
    if (allowed_hosts && !allowed_hosts->count(split_url(address).host_lower())) throw UpdateError("ERR_FILE_HOST");
    validate_manifest_url(address);
}

}  // namespace helmdeck
