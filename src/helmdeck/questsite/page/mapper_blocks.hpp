#pragma once
// The map pins of a saved quest-site page: the literal "new Mapper({...})"
// calls of its scripts and its "g_mapperData" objects, merged so that each
// point of a map is kept once, with the richest identity any copy had.
// Positions are percentages of the zone map, as the page gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/questsite/page/site_links.hpp"

namespace helmdeck {

// One point read from a page script.
struct MapperPin {
    double x = 0;
    double y = 0;
    std::optional<EndpointEntity> entity;
    std::optional<std::string> hint;  // a role named by the pin's own label
    std::optional<std::int64_t> floor;
    std::optional<std::int64_t> zone;
};

// The points of one map.
struct PinBlock {
    std::int64_t zone = 0;  // the uiMap id
    std::vector<std::pair<double, double>> coords;
    std::optional<std::int64_t> floor;
    std::optional<std::string> name;  // literal blocks only
    std::vector<MapperPin> pins;
};

// The role a pin's label names ("start" -> "PICKUP", ...), or none.
std::optional<std::string> pin_hint(std::string_view label);

// The literal blocks of the page, in page order.
std::vector<PinBlock> extract_mapper_literals(std::string_view doc);
// The pins of the page's data objects, per zone id in the order the zones
// first appear.
std::vector<std::pair<std::int64_t, std::vector<MapperPin>>> extract_mapper_data(std::string_view doc);
// Literal blocks, then data blocks, each point of a zone kept once.
std::vector<PinBlock> extract_mapper_blocks(std::string_view doc);

}  // namespace helmdeck
