#pragma once
// The text rules of the quest site's pages: tag stripping, the first whole
// number of a text, and the fields of a quest tooltip.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Line-break tags (br, any case, with or without "/") become newlines, every
// other tag from "<" to the next ">" goes, character references are
// decoded and the result is trimmed.
std::string strip_tags(std::string_view html);

// The first run of decimal digits as a number; none without digits or when
// the run does not fit 64 bits.
std::optional<std::int64_t> first_int(std::string_view text);

struct TooltipFields {
    std::string name;
    std::optional<std::int64_t> min_level;
    std::string description;
    std::vector<std::string> objectives;
    std::vector<std::string> requirements;

    // {name, minLevel, description, objectives?, requirements?}: the lists
    // only when they hold items.
    OrderedJson to_json() const;
};

// The fields of a tooltip payload (its "name" and its HTML "tooltip").
TooltipFields tooltip_fields(const Json& payload);

}  // namespace helmdeck
