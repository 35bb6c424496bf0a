#pragma once
// The HTML5 named character references, sorted by name (byte order). Names
// carry their closing ";" where the standard lists them so; the legacy
// names that may stand without it are listed a second time without it.

#include <cstddef>

namespace helmdeck::html {

struct NamedReference {
    const char* name;   // without the leading "&"
    const char* value;  // UTF-8
};

extern const NamedReference NAMED_REFERENCES[];
extern const std::size_t NAMED_REFERENCE_COUNT;

}  // namespace helmdeck::html
