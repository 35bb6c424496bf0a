#pragma once
// The quest facts of a quest page's visible text as the player copied it:
// the name line, level lines, start and end lines and the objectives
// section. Line by line, in one pass.

#include <string_view>

#include "helmdeck/questsite/page/parsed_fields.hpp"

namespace helmdeck {

ParsedFields parse_text(std::string_view text);

}  // namespace helmdeck
