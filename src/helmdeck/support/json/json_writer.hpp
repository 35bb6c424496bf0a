#pragma once
// The one JSON writer of the program. It writes documents byte for byte in
// the reference form: the canonical form for hashes and signatures (keys
// sorted by code point, no blanks, non-ASCII kept) and the pretty forms of
// the stored files (indent N, optional ASCII escaping, key order kept or
// sorted).
//
// Numbers: integers in decimal; reals in the shortest form that reads back
// to the same double, always showing a point or an exponent ("1.0", "0.1",
// "1e-05", "1e+16", "1000000000000000.0"); non-finite reals as "NaN",
// "Infinity", "-Infinity".

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace helmdeck {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

struct JsonFormat {
    int indent = -1;            // < 0: one line
    bool sort_keys = false;
    bool ensure_ascii = false;  // escape every non-ASCII code point as \uXXXX
    const char* item_separator = nullptr;  // default: "," when indented or compact, ", " when spaced
    const char* key_separator = nullptr;   // default ":" compact, ": " otherwise
    bool spaced = false;        // one-line form with ", " and ": " (the reference default)
};

std::string write_json(const Json& value, const JsonFormat& format);
std::string write_json(const OrderedJson& value, const JsonFormat& format);

// The same text handed to `sink` piece by piece as it is written (pieces of
// some tens of kilobytes), so a large document's text is never held whole.
using JsonSink = std::function<void(std::string_view piece)>;
void write_json_to(const Json& value, const JsonFormat& format, const JsonSink& sink);
void write_json_to(const OrderedJson& value, const JsonFormat& format, const JsonSink& sink);
void canonical_json_to(const Json& value, const JsonSink& sink);

// Canonical form: sorted keys, "," and ":", non-ASCII kept.
std::string canonical_json(const Json& value);
std::string canonical_json(const OrderedJson& value);

// Pretty form of the stored files: indent 2, non-ASCII kept, key order as
// given, no trailing line feed.
std::string pretty_json(const OrderedJson& value, int indent = 2, bool ensure_ascii = false);
std::string pretty_json(const Json& value, int indent = 2, bool ensure_ascii = false);

// The reference text of one real number.
std::string format_real(double value);

// A JSON string literal of the text (quotes included).
std::string json_string_literal(const std::string& text, bool ensure_ascii = false);

}  // namespace helmdeck
