#pragma once
// JSON numbers as checked 64-bit integers, through the checked conversions
// of support/text/checked_number.hpp.

#include <cstdint>
#include <optional>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

// Whether JSON numbers that are reals count at all.
enum class JsonReals {
    refused,    // integers only
    whole,      // whole reals count
    truncated,  // reals are cut toward zero
};

// A JSON number as a 64-bit integer: signed integers as they are, unsigned
// ones through int64_from_unsigned, reals as `reals` says. Anything that is
// not a number (booleans included) reads as none.
std::optional<std::int64_t> int64_from_json(const Json& value, JsonReals reals);

}  // namespace helmdeck
