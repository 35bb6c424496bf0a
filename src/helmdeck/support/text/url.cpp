/*
 * Splits addresses into their parts, puts them together again and resolves relative references.
 * split_url cuts from the end of the text forwards and keeps the authority as one string; the host
 * and port accessors split that string afresh on each call. resolve_reference works on two split
 * addresses, merging their paths and removing dot segments. Splitting accepts any text and neither
 * checks nor decodes it, so a caller that needs a proper host has to ask authority_well_formed.
 */
#include "helmdeck/support/text/url.hpp"

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_scheme(std::string_view text) {
    if (text.empty() || !is_alpha(text[0])) return false;
    for (char c : text)
        if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

// The host and port part of the authority (after the last "@").
std::string_view host_port(std::string_view authority) {
    const auto at = authority.rfind('@');
    return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// Splits host and port: an IP literal ends at "]", a port follows the last ":".
void split_host_port(std::string_view hp, std::string_view& host, std::optional<std::string_view>& port) {
    // The caller's port is cleared first, since the paths without a port return without touching
    // it.
    port.reset();
    // A bracketed literal has colons of its own, so the port is looked for only behind the
    // bracket: "[::1]:80" gives the host "[::1]" and the port "80".
    if (!hp.empty() && hp[0] == '[') {
        const auto close = hp.find(']');
        if (close == std::string_view::npos) {
            // Without a closing bracket the whole text becomes the host, which
            // authority_well_formed then refuses.
            host = hp;
            return;
        }
        host = hp.substr(0, close + 1);
        const std::string_view rest = hp.substr(close + 1);
        if (!rest.empty() && rest[0] == ':') port = rest.substr(1);
        else if (!rest.empty()) host = hp;  // junk after the literal: kept, and refused as malformed
        return;
    }
    const auto colon = hp.rfind(':');
    if (colon == std::string_view::npos) {
        host = hp;
        return;
    }
    // With several colons the earlier ones stay in the host, where the character check refuses
    // them. "host:" gives a port that is present but empty.
    host = hp.substr(0, colon);
    port = hp.substr(colon + 1);
}

// Replaces what follows the last slash of the base path: "/a/b" with "c" gives "/a/c". An empty
// path behind an authority needs the added slash, or the reference would run into the host name.
std::string merge_paths(const Url& base, const std::string& ref_path) {
    if (base.authority && base.path.empty()) return "/" + ref_path;
    const auto slash = base.path.rfind('/');
    if (slash == std::string::npos) return ref_path;
    return base.path.substr(0, slash + 1) + ref_path;
}

}  // namespace

bool Url::has_userinfo() const { return authority && authority->find('@') != std::string::npos; }

std::string Url::host() const {
    if (!authority) return "";
    std::string_view host;
    std::optional<std::string_view> port;
    split_host_port(host_port(*authority), host, port);
    return std::string(host);
}

std::string Url::host_lower() const {
    std::string h = utf8::ascii_lower(host());
    // The size test comes first because front and back must not be called on an empty string.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return h;
}

std::optional<std::string> Url::port() const {
    if (!authority) return std::nullopt;
    std::string_view host;
    std::optional<std::string_view> port;
    split_host_port(host_port(*authority), host, port);
    if (!port) return std::nullopt;
    return std::string(*port);
}

// Looks only at what follows the last "@"; userinfo is left to has_userinfo. An empty port passes,
// and so does any number of digits, as the value is not checked.
bool Url::authority_well_formed() const {
    if (!authority) return false;
    std::string_view host;
    std::optional<std::string_view> port;
    split_host_port(host_port(*authority), host, port);
    // Has to come before host.front() below, which needs at least one character.
    if (host.empty()) return false;
    if (port)
        for (char c : *port)
            if (!is_digit(c)) return false;
    if (host.front() == '[') {
        // Fewer than three characters means nothing stands between the brackets, as in "[]".
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!(is_hex(c) || c == ':' || c == '.')) return false;
        return true;
    }
    for (char c : host)
        if (!(is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~')) return false;
    return true;
}

// A part that is present but empty still writes its delimiter, so the text given to split_url
// comes back unchanged: "a?" keeps its "?".
std::string Url::text() const {
    std::string out;
    if (scheme) out += *scheme + ":";
    if (authority) out += "//" + *authority;
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

Url split_url(std::string_view text) {
    Url url;
    std::string_view rest = text;
    // The fragment goes first because a "?" behind the "#" belongs to it: "a#b?c" has the fragment
    // "b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    // Query and fragment are gone by now, so a colon inside them cannot be taken for a scheme's.
    // "localhost:80" splits into the scheme "localhost" and the path "80"; in "1a:b" the colon
    // stays in the path.
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        const std::string_view head = rest.substr(0, colon);
        if (head.find('/') == std::string_view::npos && is_scheme(head)) {
            url.scheme = std::string(head);
            rest = rest.substr(colon + 1);
        }
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        url.authority = std::string(rest.substr(0, slash));
        // Without a slash the path is empty. That case is chosen separately because substr throws
        // on npos as a start.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    url.path = std::string(rest);
    return url;
}

// Moves segments from input to output, with rfind(x, 0) == 0 as a prefix test. For "/a/b/../c" the
// output grows to "/a/b", the ".." cuts it back to "/a", and "/c" follows, giving "/a/c".
std::string remove_dot_segments(std::string_view path) {
    std::string input(path);
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) {
            input.erase(0, 3);
        } else if (input.rfind("./", 0) == 0) {
            input.erase(0, 2);
        } else if (input.rfind("/./", 0) == 0) {
            input.replace(0, 3, "/");
        } else if (input == "/.") {
            input = "/";
        } else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // Only "/.." itself is three characters long here; it leaves "/", so that "/a/.." ends
            // as "/".
            input = input.size() == 3 ? "/" : input.substr(3);
            const auto last = output.rfind('/');
            // An output without a slash is emptied, so surplus ".." segments at the root are
            // dropped: "/../a" gives "/a".
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search starts at 1 so that a leading slash moves with its segment. At least one
            // character is taken each time, which lets the loop end.
            const auto next = input.find('/', 1);
            const std::size_t len = next == std::string::npos ? input.size() : next;
            output.append(input, 0, len);
            input.erase(0, len);
        }
    }
    return output;
}

Url resolve_reference(const Url& base, const Url& ref) {
    Url target;
    // A reference with a scheme takes nothing from the base, even when both schemes are equal.
    if (ref.scheme) {
        target = ref;
        target.path = remove_dot_segments(ref.path);
        return target;
    }
    if (ref.authority) {
        target.authority = ref.authority;
        target.path = remove_dot_segments(ref.path);
        target.query = ref.query;
    } else {
        if (ref.path.empty()) {
            target.path = base.path;
            target.query = ref.query ? ref.query : base.query;
        } else {
            target.path = remove_dot_segments(ref.path[0] == '/' ? ref.path : merge_paths(base, ref.path));
            target.query = ref.query;
        }
        target.authority = base.authority;
    }
    target.scheme = base.scheme;
    // The base's fragment is never carried over.
    target.fragment = ref.fragment;
    return target;
}

// Makes a single pass, so "%2541" becomes "%41" and is not decoded again. The result is raw bytes
// and need not be valid UTF-8.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            // Setting bit 0x20 turns "A" to "F" into lower case, so one subtraction serves both:
            // "%4A" gives 4 and 10, the byte 0x4A.
            const auto value = [](char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
            out.push_back(static_cast<char>((value(text[i + 1]) << 4) | value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace helmdeck
