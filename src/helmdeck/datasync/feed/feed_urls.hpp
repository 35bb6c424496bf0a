#pragma once
// The address rules of the release feed: the manifest address, the set of
// hosts downloads may come from, and the resolution of a manifest entry's
// file reference. Each refusal raises UpdateError with its code.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/platform/parsed_url.hpp"

namespace helmdeck {

using HostSet = std::set<std::string, std::less<>>;

// Every host below is the one libcurl reads from the address (lower case,
// without the brackets of an IP literal): the host judged is the host a
// transfer of that parsed address connects to.

// The host is a plain name or IP literal (no zone) and, with allowed hosts,
// one of them.
bool host_allowed(const ParsedUrl& url, const std::optional<HostSet>& allowed_hosts);

// The address without surrounding blanks, parsed. "ERR_URL_SCHEME" unless
// the scheme is https (any case), "ERR_URL_HOST" without a well-formed host
// (as written and as read: letters, digits, "-", ".", "_", "~" or an IP
// literal without a zone), "ERR_URL_USERINFO" with a user name, password or
// login options.
ParsedUrl parse_manifest_url(std::string_view address);
// The same rules; the address without surrounding blanks.
std::string validate_manifest_url(std::string_view address);

// The manifest address's host in lower case with every extra host that is
// non-empty after trimming blanks, in lower case. Hosts carry no port.
HostSet trusted_hosts(std::string_view manifest_url, const std::vector<std::string>& extra_hosts = {});

// The absolute address of an entry's reference, resolved against the
// manifest address. "ERR_FILE_URL" for an empty, root-relative or
// scheme-relative reference or one holding a backslash, a blank or a control
// byte (NUL included) inside it;
// "ERR_FILE_SCHEME" unless the result is https; "ERR_FILE_HOST" when its
// host is not allowed; "ERR_FILE_USERINFO" with a user name or password.
// The result is the address as libcurl writes it.
std::string resolve_file_url(std::string_view manifest_url, std::string_view reference, const HostSet& allowed_hosts);

// What every transport checks before it touches an address: with allowed
// hosts, the address's host must be one of them ("ERR_FILE_HOST", first);
// then the manifest address rules. The parsed address is the one to fetch.
ParsedUrl parse_fetch_target(std::string_view address, const std::optional<HostSet>& allowed_hosts);
// The same checks, for a transport that does not use the parsed address.
void check_fetch_target(std::string_view address, const std::optional<HostSet>& allowed_hosts);

}  // namespace helmdeck
