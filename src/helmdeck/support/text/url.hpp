#pragma once
// Web addresses: the generic syntax of RFC 3986 split into its parts,
// reference resolution against a base address (dot segments removed),
// recomposition and percent-decoding. Nothing here touches the network.

#include <optional>
#include <string>
#include <string_view>

namespace helmdeck {

struct Url {
    std::optional<std::string> scheme;     // as written; none for a relative reference
    std::optional<std::string> authority;  // the text after "//", none without one
    std::string path;
    std::optional<std::string> query;      // after "?", without it
    std::optional<std::string> fragment;   // after "#", without it

    // Parts of the authority.
    bool has_userinfo() const;        // any "@" in the authority
    std::string host() const;         // the host as written ("[...]" kept for IP literals); "" without one
    std::string host_lower() const;   // the host in ASCII lower case, brackets of IP literals removed
    std::optional<std::string> port() const;  // the digits after the host's ":", none without a port
    // The authority holds a well-formed host (registered name of letters,
    // digits, "-", ".", "_", "~", or a bracketed IP literal of hex digits,
    // ":" and ".") and a port of digits only, if any.
    bool authority_well_formed() const;

    std::string text() const;  // scheme ":" ["//" authority] path ["?" query] ["#" fragment]
};

// Splits any text by the generic syntax (every text splits; the scheme is
// taken only when it is a letter followed by letters, digits, "+", "-", ".").
Url split_url(std::string_view text);

// The reference resolved against the base (RFC 3986 section 5.2).
Url resolve_reference(const Url& base, const Url& reference);

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view path);

// "%XX" sequences decoded to their bytes; a "%" without two hex digits stays.
std::string percent_decode(std::string_view text);

}  // namespace helmdeck
