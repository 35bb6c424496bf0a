#pragma once
// The quest-database site as its pages name it: its domain, its edition
// folders and the entity links (NPC, object, item) of its pages.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace helmdeck {

// The site's domain; the host of correction::WOWHEAD_BASE, under which the
// quest pages live ("/zozezod/quest=<id>").
inline constexpr std::string_view SITE_DOMAIN = "wowhead.com";
// The edition folder of this game ("the forever folder").
inline constexpr std::string_view ZOZEZOD_FOLDER = "zozezod";
inline constexpr std::array<std::string_view, 8> EDITION_FOLDERS{"zozezod", "classic", "era",  "tbc",
                                                                 "wotlk",   "cata",    "mop", "retail"};

namespace client_build {
inline constexpr const char* ZOZEZOD = "zozezod";
inline constexpr const char* CLASSIC = "classic";
inline constexpr const char* UNKNOWN = "unknown";
}  // namespace client_build

// One endpoint entity as the parsers read it.
struct EndpointEntity {
    std::string entityType;                // "NPC", "OBJECT", "ITEM", or empty when unknown
    std::optional<std::int64_t> entityId;  // none when unknown
    std::string name;
    std::optional<std::string> client;     // "zozezod", "classic" or none (pins only)
    bool operator==(const EndpointEntity&) const = default;
};

// The edition folder (lower case) that ends just before `pos`, or none.
std::optional<std::string> folder_before(std::string_view text, std::size_t pos);
// "zozezod" for the forever folder, "classic" for any other.
std::string client_of_folder(std::string_view folder);

// An entity link inside `text`: the first "npc=", "object=" or "item="
// (any case) followed by digits that fit 64 bits; `folder_required` asks for
// "/<edition folder>/" right before the kind. Gives the upper-cased kind,
// the id, the client of the folder (none without one) and where the digits end.
struct EntityLink {
    std::string kind;
    std::int64_t id = 0;
    std::optional<std::string> client;
    std::size_t begin = 0;  // where the kind starts
    std::size_t end = 0;    // after the digits
};
// The entity link that starts at `at`, or none.
std::optional<EntityLink> entity_link_at(std::string_view text, std::size_t at, bool folder_required = false);
std::optional<EntityLink> find_entity_link(std::string_view text, std::size_t from = 0, bool folder_required = false);

}  // namespace helmdeck
