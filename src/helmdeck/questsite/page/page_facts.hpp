#pragma once
// What a saved quest-site page says about itself: the client edition it
// serves, the single NPC, object or item it is about, the state of its map
// control (which role's pins it shows) and the client build it names.

#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/questsite/page/site_links.hpp"

namespace helmdeck {

// "zozezod", "classic" or "unknown".
std::string page_client(std::string_view doc);
// The entity of a single-entity page (`client` set), or none.
std::optional<EndpointEntity> page_entity(std::string_view doc);
// "PICKUP" or "TURNIN" when the page's selected map control names a role.
std::optional<std::string> page_map_state(std::string_view doc);
// The client build the page names, as text, or none.
std::optional<std::string> page_build(std::string_view doc);

// The text of the page's first <title> element (up to its closing tag),
// none without one.
std::optional<std::string_view> title_text(std::string_view doc);

}  // namespace helmdeck
