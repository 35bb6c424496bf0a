#pragma once
// One map point of a quest-site import: where it came from, which client
// edition and map it belongs to, the role the player or the source's
// identity gave it, and an honest status that says whether it may land in
// the staged fields. Positions are percentages of the zone map (0 to 100).

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "helmdeck/questsite/page/site_links.hpp"

namespace helmdeck {

inline constexpr std::array<std::string_view, 3> ROLES{"PICKUP", "OBJECTIVE", "TURNIN"};

namespace marker_status {
inline constexpr const char* OUT_OF_RANGE = "OUT_OF_RANGE";
inline constexpr const char* CLASSIC_ONLY = "CLASSIC_ONLY";
inline constexpr const char* UNKNOWN_ZONE = "UNKNOWN_ZONE";
inline constexpr const char* MANUAL = "MANUAL";
inline constexpr const char* NEEDS_REVIEW = "NEEDS_REVIEW";
inline constexpr const char* EVIDENCE = "EVIDENCE";
inline constexpr const char* VERIFIED = "VERIFIED";
}  // namespace marker_status

// The translation key of a status's display text ("qe.whi.vs.manual"), and
// whether a marker of that status may land in the fields.
std::string status_display_key(std::string_view status);
bool status_may_land(std::string_view status);

// The exact notes written into markers.
namespace marker_note {
inline constexpr const char* GENERIC = "generic quest-page pin — role unassigned";
inline constexpr const char* BY_ENTITY = "role by entity match";
inline constexpr const char* BY_LABEL = "role from mapper pin label/selected map control";
inline constexpr const char* BOTH = "entity matches both START and END — assign manually";
inline constexpr const char* STALE =
    "map control's selected state looks stale (pin set matches the other role) — assign manually";
inline constexpr const char* SUGGESTED = " [role suggested by entity match]";
inline constexpr const char* SUGGESTED_BOTH = " [entity matches both START and END — assign manually]";
inline constexpr const char* PASTED = "user-pasted coordinates";
inline constexpr const char* CLICKED = "captured by user click on Helmdeck map";
}  // namespace marker_note
// "entity says {er} but pin labelled {hint} — assign manually".
std::string disagreement_note(std::string_view entity_role, std::string_view hint);
// "spawn pin on NPC 3412 page".
std::string spawn_note(std::string_view entity_type, std::int64_t id);

struct LocationMarker {
    std::optional<std::int64_t> qid;
    std::optional<std::string> role;  // one of ROLES, or none (unassigned evidence)
    std::string entityType;
    std::optional<std::int64_t> entityId;
    std::string entityName;
    std::optional<std::int64_t> zoneId;
    std::optional<std::int64_t> uiMapId;
    std::optional<double> xPct;
    std::optional<double> yPct;
    std::optional<std::int64_t> floor;
    std::string clientBuild = client_build::ZOZEZOD;
    std::optional<std::string> sourceURL;
    std::string sourceKind = "manual";
    std::string observedUTC;
    std::optional<std::string> snapshotSHA256;
    std::optional<std::string> confidence;          // "low" or "medium"
    std::optional<std::string> verificationStatus;  // a marker_status
    bool selected = false;
    std::optional<std::int64_t> objectiveIndex;
    std::string notes;
};

using MarkerMaps = std::optional<std::set<std::int64_t>>;

// What build_marker takes beyond the quest, role and position.
struct MarkerSource {
    std::optional<std::int64_t> ui_map;
    std::optional<std::int64_t> zone_id;
    std::optional<EndpointEntity> entity;
    std::optional<std::int64_t> floor;
    std::optional<std::string> source_url;
    std::string source_kind = "manual";
    std::optional<std::string> snapshot;
    std::string client = client_build::ZOZEZOD;
    MarkerMaps known_maps;
    std::string notes;
};

// A validated marker; `qid` 0 counts as none, a role outside ROLES as none.
LocationMarker build_marker(std::optional<std::int64_t> qid, std::optional<std::string> role,
                            std::optional<double> x_pct, std::optional<double> y_pct, const MarkerSource& source);
// Sets status and confidence by the first matching row of the status table.
void validate_marker(LocationMarker& marker, const MarkerMaps& known_maps);

}  // namespace helmdeck
