#include "helmdeck/coverage/official_coverage_parser.hpp"

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::coverage_json {

namespace {
unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}
unsigned read_hex4(std::string_view t, std::size_t at) {
    return (hex_value(t[at]) << 12) | (hex_value(t[at + 1]) << 8) | (hex_value(t[at + 2]) << 4) |
           hex_value(t[at + 3]);
}
}  // namespace

std::string JsonText::decoded() const {
    if (!escaped) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        const char e = raw[++i];
        switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                char32_t cp = read_hex4(raw, i + 1);
                // This leaves i on the last hex digit; the loop's own increment then steps past
                // it.
                i += 4;
                // A surrogate pair makes one code point; a lone surrogate
                // becomes U+FFFD.
                if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < raw.size() && raw[i + 1] == '\\' &&
                    raw[i + 2] == 'u') {
                    const char32_t low = read_hex4(raw, i + 3);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                utf8::append(out, cp);
                break;
            }
            default: out.push_back(e); break;  // " \ /
        }
    }
    return out;
}

}  // namespace helmdeck::coverage_json
