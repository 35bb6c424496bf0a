#pragma once
// A small event parser for one JSON object, made for the route objects of
// the official bundle: it checks the whole grammar but allocates nothing per
// value and decodes a string only when its handler asks. Bytes of strings
// are not checked as UTF-8 (invalid bytes are never structural). Accepts
// what the bundle's writer may emit besides plain JSON: NaN, Infinity and
// -Infinity as numbers.
//
// Handler:
//   void start_object(); void end_object(); void start_array(); void end_array();
//   void key(const JsonText&);            // object member name
//   void string(const JsonText&);         // string value
//   void integer(std::int64_t);           // integer that fits 64 bits
//   void other(std::string_view raw);     // null, true, false, reals, big integers

#include <cstdint>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck::coverage_json {

// A string token: its text between the quotes, still escaped.
struct JsonText {
    std::string_view raw;
    bool escaped = false;

    // The decoded text (escapes resolved; invalid UTF-8 left as it is).
    std::string decoded() const;
    // Equality with plain (unescaped) text.
    bool equals(std::string_view plain) const { return escaped ? decoded() == plain : raw == plain; }
};

namespace detail {

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }
inline bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Scans a string starting after its opening quote; false when malformed.
inline bool scan_string(std::string_view t, std::size_t& i, JsonText& out) {
    const std::size_t start = i;
    const std::size_t n = t.size();
    bool escaped = false;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '"') {
            out = JsonText{t.substr(start, i - start), escaped};
            ++i;
            return true;
        }
        if (c < 0x20) return false;
        if (c == '\\') {
            escaped = true;
            if (++i >= n) return false;
            const char e = t[i];
            if (e == 'u') {
                if (i + 4 >= n || !hex(t[i + 1]) || !hex(t[i + 2]) || !hex(t[i + 3]) || !hex(t[i + 4])) return false;
                i += 4;
            } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                       e != 't') {
                return false;
            }
        }
        ++i;
    }
    return false;
}

// Scans a number or NaN / Infinity / -Infinity; integer set when it is one
// that fits 64 bits.
inline bool scan_number(std::string_view t, std::size_t& i, bool& is_integer, std::int64_t& value) {
    const std::size_t start = i;
    const std::size_t n = t.size();
    is_integer = false;
    if (t.substr(i, 3) == "NaN") {
        i += 3;
        return true;
    }
    if (i < n && t[i] == '-') ++i;
    if (t.substr(i, 8) == "Infinity") {
        i += 8;
        return true;
    }
    if (i >= n || !digit(t[i])) return false;
    if (t[i] == '0') {
        ++i;
    } else {
        while (i < n && digit(t[i])) ++i;
    }
    bool plain = true;
    if (i < n && t[i] == '.') {
        plain = false;
        ++i;
        if (i >= n || !digit(t[i])) return false;
        while (i < n && digit(t[i])) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        plain = false;
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !digit(t[i])) return false;
        while (i < n && digit(t[i])) ++i;
    }
    if (plain) {
        const auto [ptr, ec] = std::from_chars(t.data() + start, t.data() + i, value);
        is_integer = ec == std::errc() && ptr == t.data() + i;
    }
    return true;
}

}  // namespace detail

// Parses exactly one JSON object (blanks around it allowed); false when the
// text is anything else.
template <class Handler>
bool parse_object(std::string_view t, Handler& h) {
    using namespace detail;
    const std::size_t n = t.size();
    std::size_t i = 0;
    std::vector<bool> in_object;  // the open containers: object or array
    auto skip = [&] {
        while (i < n && blank(t[i])) ++i;
    };
    skip();
    if (i >= n || t[i] != '{') return false;

    enum class Next { Value, Key, After } next = Next::Value;
    while (true) {
        if (next == Next::Value) {
            skip();
            if (i >= n) return false;
            const char c = t[i];
            if (c == '{') {
                ++i;
                h.start_object();
                in_object.push_back(true);
                skip();
                if (i < n && t[i] == '}') {
                    ++i;
                    in_object.pop_back();
                    h.end_object();
                    next = Next::After;
                } else {
                    next = Next::Key;
                }
                continue;
            }
            if (c == '[') {
                ++i;
                h.start_array();
                in_object.push_back(false);
                skip();
                if (i < n && t[i] == ']') {
                    ++i;
                    in_object.pop_back();
                    h.end_array();
                    next = Next::After;
                }
                continue;
            }
            if (c == '"') {
                ++i;
                JsonText text;
                if (!scan_string(t, i, text)) return false;
                h.string(text);
            } else if (c == 't' && t.substr(i, 4) == "true") {
                h.other(t.substr(i, 4));
                i += 4;
            } else if (c == 'f' && t.substr(i, 5) == "false") {
                h.other(t.substr(i, 5));
                i += 5;
            } else if (c == 'n' && t.substr(i, 4) == "null") {
                h.other(t.substr(i, 4));
                i += 4;
            } else {
                const std::size_t start = i;
                bool is_integer = false;
                std::int64_t value = 0;
                if (!scan_number(t, i, is_integer, value)) return false;
                if (is_integer) {
                    h.integer(value);
                } else {
                    h.other(t.substr(start, i - start));
                }
            }
            next = Next::After;
        } else if (next == Next::Key) {
            skip();
            if (i >= n || t[i] != '"') return false;
            ++i;
            JsonText name;
            if (!scan_string(t, i, name)) return false;
            skip();
            if (i >= n || t[i] != ':') return false;
            ++i;
            h.key(name);
            next = Next::Value;
        } else {
            if (in_object.empty()) {
                skip();
                return i == n;
            }
            skip();
            if (i >= n) return false;
            const char c = t[i++];
            if (c == ',') {
                next = in_object.back() ? Next::Key : Next::Value;
            } else if (c == (in_object.back() ? '}' : ']')) {
                const bool object = in_object.back();
                in_object.pop_back();
                if (object) {
                    h.end_object();
                } else {
                    h.end_array();
                }
            } else {
                return false;
            }
        }
    }
}

}  // namespace helmdeck::coverage_json
