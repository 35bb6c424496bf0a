#pragma once
// Reading JSON from outside (downloads, feed files) with two limits that the
// rest of the program relies on: a nesting cap, because the JSON writer and
// the checks that walk a document recurse once per level, and a refusal of
// integer literals beyond 64 bits, because such a number would be read as a
// real and could not be written back byte for byte.

#include <cstddef>
#include <optional>
#include <string_view>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct JsonReadLimits {
    std::size_t max_depth = 64;  // arrays and objects nested at most this deep
};

// The parsed document, or nothing when the text is not one JSON value in
// UTF-8, nests deeper than the cap, holds an integer literal outside the
// 64-bit range or a real that overflows, or is followed by anything but
// white space (NUL bytes included). A leading UTF-8 byte order mark is
// skipped.
std::optional<Json> read_json_bounded(std::string_view text, const JsonReadLimits& limits = {});

}  // namespace helmdeck
