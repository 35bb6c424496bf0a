/*
 * Turns JSON documents into text, as one string or in pieces handed to a sink. The document
 * functions settle a JsonFormat and end in write_any or stream_any, where a Writer walks the tree
 * and appends to a single buffer; strings and keys pass through append_escaped, reals through
 * format_real. When streaming, the buffer is emptied between array elements once it is large
 * enough, and a final flush must deliver the rest. The walk recurses once per nesting level, so
 * the depth of a document costs stack.
 */
#include "helmdeck/support/json/json_writer.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

// Takes the shortest digits from std::to_chars and lays them out anew, in plain or exponent form
// depending on where the decimal point falls. Zero is handled apart to keep its sign.
std::string format_real(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, e.g. "-1.2345e-05".
    char buf[64];
    // With no precision given, to_chars yields the fewest digits that read back as the same
    // double. The buffer is far larger than any such text, so the error code is not looked at.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = false;
    if (!sci.empty() && sci[0] == '-') {
        negative = true;
        sci.erase(0, 1);
    }
    const auto epos = sci.find('e');
    std::string mantissa = sci.substr(0, epos);
    const int exponent = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int ndigits = static_cast<int>(digits.size());
    // For 1234.5 the scientific form is 1.2345e+03: the digits are 12345 and decpt is 4, so the
    // point goes after the fourth digit.
    const int decpt = exponent + 1;  // position of the decimal point after the first digit

    std::string out = negative ? "-" : "";
    // The limits in numbers: 1e15 has decpt 16 and stays plain, 1e16 has 17 and becomes "1e+16";
    // 0.0001 has -3 and stays plain, 0.00001 has -4 and becomes "1e-05".
    if (decpt > 16 || decpt < -3) {
        out += digits.substr(0, 1);
        if (ndigits > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ebuf;
    } else if (decpt <= 0) {
        // 0.00123 has the digits 123 and decpt -2, so two zeros go between the point and the
        // digits.
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out += digits;
    } else if (decpt >= ndigits) {
        // 1500 has the digits 15 and decpt 4, so two zeros are added. The closing ".0" makes a
        // JSON reader take the number for a real again, not an integer.
        out += digits;
        out.append(static_cast<std::size_t>(decpt - ndigits), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(decpt));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(decpt));
    }
    return out;
}

namespace {

// Characters written as they stand (printable ASCII but the quote and the
// backslash), appended a run at a time.
constexpr auto kPlain = [] {
    std::array<bool, 256> table{};
    // The range includes 0x7F, which is therefore copied unchanged. Bytes from 0x80 up stay false
    // and take the UTF-8 path.
    for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}();

void append_escaped(std::string& out, const std::string& text, bool ensure_ascii) {
    out.push_back('"');
    std::size_t pos = 0;
    char hex[16];
    while (pos < text.size()) {
        if (kPlain[static_cast<unsigned char>(text[pos])]) {
            const std::size_t start = pos;
            while (pos < text.size() && kPlain[static_cast<unsigned char>(text[pos])]) ++pos;
            out.append(text, start, pos - start);
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < 0x80) {
            ++pos;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20) {
                        std::snprintf(hex, sizeof hex, "\\u%04x", c);
                        out += hex;
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            continue;
        }
        const std::size_t start = pos;
        // Moves `pos` past the bytes it read, so `pos - start` is the length of the sequence in
        // the input.
        const char32_t cp = utf8::decode_next(text, pos);
        if (!ensure_ascii) {
            // A genuine U+FFFD occupies three bytes and is copied like any other character; with
            // another length the replacement stands for damaged bytes.
            if (cp == utf8::REPLACEMENT && pos - start != 3)
                utf8::append(out, cp);  // invalid input is written repaired
            else
                out.append(text, start, pos - start);
            continue;
        }
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            std::snprintf(hex, sizeof hex, "\\u%04x\\u%04x", 0xD800 + (unsigned)(v >> 10), 0xDC00 + (unsigned)(v & 0x3FF));
        } else {
            std::snprintf(hex, sizeof hex, "\\u%04x", (unsigned)cp);
        }
        out += hex;
    }
    out.push_back('"');
}

// Writes one document of either JSON type. The format and the sink are held by reference and
// pointer, so both must outlive the writer.
template <class J>
class Writer {
public:
    // With a sink, the text goes to it in pieces of about `piece` bytes as
    // it is written (the rest at flush()); without one it stays in `out`.
    Writer(const JsonFormat& f, const JsonSink* sink = nullptr, std::size_t piece = 0) : f_(f), sink_(sink), piece_(piece) {
        // Separators named in the format win. Otherwise an indented document gets a bare comma,
        // because a line break follows it, but still a space after the colon.
        if (f.item_separator) item_sep_ = f.item_separator;
        else item_sep_ = (f.spaced && f.indent < 0) ? ", " : ",";
        if (f.key_separator) key_sep_ = f.key_separator;
        else key_sep_ = (f.indent >= 0 || f.spaced) ? ": " : ":";
    }

    void write(const J& v, int level) {
        switch (v.type()) {
            case nlohmann::json::value_t::null: out += "null"; break;
            case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
            case nlohmann::json::value_t::number_integer: append_integer(v.template get<std::int64_t>()); break;
            case nlohmann::json::value_t::number_unsigned: append_integer(v.template get<std::uint64_t>()); break;
            case nlohmann::json::value_t::number_float: out += format_real(v.template get<double>()); break;
            case nlohmann::json::value_t::string: append_escaped(out, v.template get_ref<const std::string&>(), f_.ensure_ascii); break;
            case nlohmann::json::value_t::array: write_array(v, level); break;
            case nlohmann::json::value_t::object: write_object(v, level); break;
            // JSON has no binary form; null keeps the document well formed.
            case nlohmann::json::value_t::binary: out += "null"; break;
            case nlohmann::json::value_t::discarded: out += "null"; break;
        }
    }

    // The buffer is cleared even without a sink, which would lose the text, so this belongs to
    // streaming alone.
    void flush() {
        if (sink_ && !out.empty()) (*sink_)(out);
        out.clear();
    }

    std::string out;

private:
    template <class Integer>
    void append_integer(Integer value) {
        // The longest 64-bit values take 20 characters, sign included.
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, value);
        out.append(buf, res.ptr);
    }

    void maybe_flush() {
        // Asked after each array element, so a piece can exceed `piece_` by whatever was written
        // since the last check.
        if (sink_ && out.size() >= piece_) flush();
    }

    void newline(int level) {
        out.push_back('\n');
        // Call only with an indent of 0 or more: a negative count would turn into a huge size.
        out.append(static_cast<std::size_t>(f_.indent * level), ' ');
    }

    void write_array(const J& v, int level) {
        if (v.empty()) { out += "[]"; return; }
        out.push_back('[');
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += item_sep_;
            first = false;
            if (f_.indent >= 0) newline(level + 1);
            write(item, level + 1);
            maybe_flush();
        }
        if (f_.indent >= 0) newline(level);
        out.push_back(']');
    }

    void write_object(const J& v, int level) {
        if (v.empty()) { out += "{}"; return; }
        if constexpr (std::is_same_v<J, Json>) {
            // The sorted form's objects hold their keys in byte order, which
            // is code point order: written as they stand, sorted or not.
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += item_sep_;
                first = false;
                if (f_.indent >= 0) newline(level + 1);
                append_escaped(out, it.key(), f_.ensure_ascii);
                out += key_sep_;
                write(it.value(), level + 1);
            }
            if (f_.indent >= 0) newline(level);
            out.push_back('}');
            return;
        }
        // Sorting moves pointers, so no key or value is copied; they stay valid because the
        // document is not changed meanwhile.
        std::vector<std::pair<const std::string*, const J*>> items;
        items.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) items.emplace_back(&it.key(), &it.value());
        // Byte order of UTF-8 equals code point order.
        if (f_.sort_keys) {
            // Stable, so that members with equal keys, which an ordered object can hold after
            // plain appends, keep their order.
            std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, value] : items) {
            if (!first) out += item_sep_;
            first = false;
            if (f_.indent >= 0) newline(level + 1);
            append_escaped(out, *key, f_.ensure_ascii);
            out += key_sep_;
            write(*value, level + 1);
        }
        if (f_.indent >= 0) newline(level);
        out.push_back('}');
    }

    const JsonFormat& f_;
    const JsonSink* sink_;
    std::size_t piece_;
    std::string item_sep_;
    std::string key_sep_;
};

template <class J>
std::string write_any(const J& value, const JsonFormat& format) {
    Writer<J> w(format);
    w.write(value, 0);
    return std::move(w.out);
}

template <class J>
void stream_any(const J& value, const JsonFormat& format, const JsonSink& sink) {
    constexpr std::size_t kPiece = 64 * 1024;
    Writer<J> w(format, &sink, kPiece);
    // Room for twice the piece size lets the buffer run over the limit without growing each time.
    w.out.reserve(kPiece * 2);
    w.write(value, 0);
    w.flush();
}

}  // namespace

void write_json_to(const Json& value, const JsonFormat& format, const JsonSink& sink) { stream_any(value, format, sink); }
void write_json_to(const OrderedJson& value, const JsonFormat& format, const JsonSink& sink) {
    stream_any(value, format, sink);
}

// Objects of this type are already in key order and the writer does not consult `sort_keys` for
// them; the flag matters for OrderedJson.
void canonical_json_to(const Json& value, const JsonSink& sink) {
    JsonFormat f;
    f.sort_keys = true;
    write_json_to(value, f, sink);
}

std::string write_json(const Json& value, const JsonFormat& format) { return write_any(value, format); }
std::string write_json(const OrderedJson& value, const JsonFormat& format) { return write_any(value, format); }

std::string canonical_json(const Json& value) {
    JsonFormat f;
    f.sort_keys = true;
    return write_json(value, f);
}

// Sorting makes documents that differ only in the order of distinct keys produce the same text.
std::string canonical_json(const OrderedJson& value) {
    JsonFormat f;
    f.sort_keys = true;
    return write_json(value, f);
}

// An indent of 0 still puts every element on its own line; a negative one keeps the document on a
// single line.
std::string pretty_json(const OrderedJson& value, int indent, bool ensure_ascii) {
    JsonFormat f;
    f.indent = indent;
    f.ensure_ascii = ensure_ascii;
    return write_json(value, f);
}

std::string pretty_json(const Json& value, int indent, bool ensure_ascii) {
    JsonFormat f;
    f.indent = indent;
    f.ensure_ascii = ensure_ascii;
    return write_json(value, f);
}

// Escapes exactly as strings inside a document are escaped, with the surrounding quotes included.
std::string json_string_literal(const std::string& text, bool ensure_ascii) {
    std::string out;
    append_escaped(out, text, ensure_ascii);
    return out;
}

}  // namespace helmdeck
