#pragma once
// A small event parser for one JSON object, made for the route objects of
// the official bundle: it checks the whole grammar but allocates nothing per
// value and decodes a string only when its handler asks. Bytes of strings
// are not checked as UTF-8 (invalid bytes are never structural). Accepts
// what the bundle's writer may emit besides plain JSON: NaN, Infinity and
// -Infinity as numbers. Runs of blanks and the insides of strings are
// skipped sixteen bytes at a time where the processor allows.
//
// Handler:
//   void start_object(); void end_object(); void start_array(); void end_array();
//   void key(const JsonText&);            // object member name
//   void string(const JsonText&);         // string value
//   void integer(std::int64_t);           // integer that fits 64 bits
//   void other(std::string_view raw);     // null, true, false, reals, big integers

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The index of the first non-blank byte at or after i (or n). A single
// blank (after a colon) is taken at once; longer runs (a line feed and an
// indentation) sixteen bytes at a time where the processor allows.
inline std::size_t skip_blanks(const char* p, std::size_t i, std::size_t n) {
    if (i >= n || !blank(p[i])) return i;
    if (i + 1 < n && !blank(p[i + 1])) return i + 1;
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i blanks =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xffffu;
        if (other != 0) return i + static_cast<std::size_t>(__builtin_ctz(other));
        i += 16;
    }
#endif
    while (i < n && blank(p[i])) ++i;
    return i;
}

// The index of the first quote, backslash or control character at or after
// i (or n).
inline std::size_t find_string_stop(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1f);
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                          _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\' || c < 0x20) return i;
        ++i;
    }
    return n;
}

// Scans a string starting after its opening quote; false when malformed.
inline bool scan_string(std::string_view t, std::size_t& i, JsonText& out) {
    const std::size_t start = i;
    const std::size_t n = t.size();
    const char* p = t.data();
    bool escaped = false;
    while (true) {
        i = find_string_stop(p, i, n);
        if (i >= n) return false;
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '"') {
            out = JsonText{t.substr(start, i - start), escaped};
            ++i;
            return true;
        }
        if (c < 0x20) return false;
        // A backslash.
        escaped = true;
        if (++i >= n) return false;
        const char e = p[i];
        if (e == 'u') {
            if (i + 4 >= n || !hex(p[i + 1]) || !hex(p[i + 2]) || !hex(p[i + 3]) || !hex(p[i + 4])) return false;
            i += 4;
        } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') {
            return false;
        }
        ++i;
    }
}

// Scans a number or NaN / Infinity / -Infinity; integer set when it is one
// that fits 64 bits.
inline bool scan_number(std::string_view t, std::size_t& i, bool& is_integer, std::int64_t& value) {
    const std::size_t start = i;
    const std::size_t n = t.size();
    const char* p = t.data();
    is_integer = false;
    if (t.substr(i, 3) == "NaN") {
        i += 3;
        return true;
    }
    const bool negative = i < n && p[i] == '-';
    if (negative) ++i;
    if (t.substr(i, 8) == "Infinity") {
        i += 8;
        return true;
    }
    if (i >= n || !digit(p[i])) return false;
    const std::size_t first_digit = i;
    std::uint64_t magnitude = 0;
    if (p[i] == '0') {
        ++i;
    } else {
        while (i < n && digit(p[i])) magnitude = magnitude * 10 + static_cast<std::uint64_t>(p[i++] - '0');
    }
    const std::size_t digits = i - first_digit;
    bool plain = true;
    if (i < n && p[i] == '.') {
        plain = false;
        ++i;
        if (i >= n || !digit(p[i])) return false;
        while (i < n && digit(p[i])) ++i;
    }
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        plain = false;
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
        if (i >= n || !digit(p[i])) return false;
        while (i < n && digit(p[i])) ++i;
    }
    if (plain) {
        if (digits <= 18) {
            // No overflow in 18 digits.
            value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
            is_integer = true;
        } else {
            const auto [ptr, ec] = std::from_chars(p + start, p + i, value);
            is_integer = ec == std::errc() && ptr == p + i;
        }
    }
    return true;
}

}  // namespace detail

// Reads one JSON object from the "{" at t[from] (blanks before it allowed)
// and returns the index just after its closing "}"; npos when the text from
// there does not begin with one whole object. The handler has seen the
// events up to the point of failure. `open` is scratch space for the open
// containers, reused across calls.
template <class Handler>
std::size_t parse_object_prefix(std::string_view t, std::size_t from, Handler& h, std::vector<char>& open) {
    using namespace detail;
    constexpr std::size_t FAIL = std::string_view::npos;
    const char* p = t.data();
    const std::size_t n = t.size();
    std::size_t i = skip_blanks(p, from, n);
    if (i >= n || p[i] != '{') return FAIL;
    open.clear();  // the open containers: 1 object, 0 array

    enum class Next { Value, Key, After } next = Next::Value;
    while (true) {
        if (next == Next::Value) {
            i = skip_blanks(p, i, n);
            if (i >= n) return FAIL;
            const char c = p[i];
            if (c == '{') {
                ++i;
                h.start_object();
                open.push_back(1);
                i = skip_blanks(p, i, n);
                if (i < n && p[i] == '}') {
                    ++i;
                    open.pop_back();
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
                open.push_back(0);
                i = skip_blanks(p, i, n);
                if (i < n && p[i] == ']') {
                    ++i;
                    open.pop_back();
                    h.end_array();
                    next = Next::After;
                }
                continue;
            }
            if (c == '"') {
                ++i;
                JsonText text;
                if (!scan_string(t, i, text)) return FAIL;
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
                if (!scan_number(t, i, is_integer, value)) return FAIL;
                if (is_integer) {
                    h.integer(value);
                } else {
                    h.other(t.substr(start, i - start));
                }
            }
            next = Next::After;
        } else if (next == Next::Key) {
            i = skip_blanks(p, i, n);
            if (i >= n || p[i] != '"') return FAIL;
            ++i;
            JsonText name;
            if (!scan_string(t, i, name)) return FAIL;
            i = skip_blanks(p, i, n);
            if (i >= n || p[i] != ':') return FAIL;
            ++i;
            h.key(name);
            next = Next::Value;
        } else {
            if (open.empty()) return i;
            i = skip_blanks(p, i, n);
            if (i >= n) return FAIL;
            const char c = p[i++];
            const bool object = open.back() != 0;
            if (c == ',') {
                next = object ? Next::Key : Next::Value;
            } else if (c == (object ? '}' : ']')) {
                open.pop_back();
                if (object) {
                    h.end_object();
                } else {
                    h.end_array();
                }
            } else {
                return FAIL;
            }
        }
    }
}

// Parses exactly one JSON object (blanks around it allowed); false when the
// text is anything else.
template <class Handler>
bool parse_object(std::string_view t, Handler& h) {
    std::vector<char> open;
    const std::size_t end = parse_object_prefix(t, 0, h, open);
    return end != std::string_view::npos && detail::skip_blanks(t.data(), end, t.size()) == t.size();
}

}  // namespace helmdeck::coverage_json
