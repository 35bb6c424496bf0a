#pragma once
// Markers from the map pins of saved pages, and the roles they get: only
// from identity (the pin's entity named in the page's start or end row, the
// pin's own label, the page's selected map control), never from order or
// position. Where these disagree the pin stays unassigned with a note.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/questsite/page/parsed_fields.hpp"
#include "helmdeck/questsite/staged_import.hpp"

namespace helmdeck {

// An entity as the sets key it: the upper-cased type ("NPC" when empty) and the id.
using EntityKey = std::pair<std::string, std::int64_t>;
std::optional<EntityKey> entity_key(const std::string& entity_type, std::optional<std::int64_t> id);

struct EntitySets {
    std::set<EntityKey> start;
    std::set<EntityKey> end;
};
EntitySets entity_sets(const ParsedFields& fields);
EntitySets entity_sets(const StagedFields& fields);

struct MapperPinRole {
    std::optional<std::string> role;
    std::string note;  // empty when none
};
// The role of one pin from its entity and label and the map-control state.
MapperPinRole resolve_pin_role(const MapperPin& pin, const EntitySets& sets, const std::optional<std::string>& state);

// Whether the page's selected map control contradicts its pins.
bool map_state_stale(std::string_view doc);

// One unassigned marker per spawn pin of a single-entity page; empty when
// the page is no such page.
std::vector<LocationMarker> entity_markers(std::string_view doc, std::optional<std::int64_t> qid,
                                           std::optional<std::string> source_url,
                                           const std::string& source_kind = "html-entity",
                                           const MarkerMaps& known_maps = std::nullopt);
// One marker per pin of a quest page, roles resolved.
std::vector<LocationMarker> quest_markers(std::string_view doc, std::optional<std::int64_t> qid,
                                          std::optional<std::string> source_url,
                                          const std::string& source_kind = "html-quest",
                                          const MarkerMaps& known_maps = std::nullopt);

void add_marker(StagedImport& staged, LocationMarker marker);
void validate_markers(StagedImport& staged, const MarkerMaps& known_maps);
// Gives unassigned markers the role their entity has in the staged pickup
// or turn-in, in place.
void suggest_roles(StagedImport& staged);

// The SHA-256 of a text as UTF-8 (invalid sequences replaced).
std::string text_sha256(std::string_view text);

}  // namespace helmdeck
