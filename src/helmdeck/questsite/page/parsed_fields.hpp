#pragma once
// What one parser of the quest site's sources found: every member optional,
// absent when the source did not show it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/questsite/page/mapper_blocks.hpp"
#include "helmdeck/questsite/page/site_links.hpp"

namespace helmdeck {

struct ParsedFields {
    std::optional<std::string> name;
    std::optional<std::int64_t> level;
    std::optional<std::int64_t> minLevel;
    std::optional<EndpointEntity> pickup;  // the first entity of the start row
    std::optional<EndpointEntity> turnin;
    std::vector<EndpointEntity> pickupEntities;  // every entity of that row (saved pages)
    std::vector<EndpointEntity> turninEntities;
    std::optional<std::vector<std::string>> objectives;
    std::optional<std::string> description;  // tooltip only; not staged
    std::optional<std::vector<std::string>> requirements;
    // Every pin block of a saved page; the first one is the page's pins.
    std::vector<PinBlock> pin_blocks;
};


}  // namespace helmdeck
