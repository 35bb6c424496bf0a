#pragma once
// The quest facts of a quest page of the site saved as HTML: name, levels,
// start and end entities, objectives and map pins. Scanners in one pass;
// what is not found stays absent.

#include <string_view>

#include "helmdeck/questsite/page/parsed_fields.hpp"

namespace helmdeck {

ParsedFields parse_html(std::string_view doc);

}  // namespace helmdeck
