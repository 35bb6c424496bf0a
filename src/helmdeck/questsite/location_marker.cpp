/*
 * Builds map markers and decides how far each can be relied on. build_marker copies the source's
 * data, drops an unusable quest id or role, and ends with validate_marker, which sets status and
 * confidence together. status_may_land then turns that status into the yes or no that
 * markers_to_fields asks for. A marker whose position, build, map, source kind or role changes
 * later needs validate_marker again, because the status is stored and not derived on reading.
 */
#include "helmdeck/questsite/location_marker.hpp"

#include <algorithm>
#include <cmath>

#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

// Lowers ASCII letters alone and independently of the locale, so the keys stay the same on every
// system: "NEEDS_REVIEW" becomes "qe.whi.vs.needs_review".
std::string status_display_key(std::string_view status) {
    std::string key = "qe.whi.vs.";
    for (const char c : status) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return key;
}

bool status_may_land(std::string_view status) {
    return status == marker_status::MANUAL || status == marker_status::NEEDS_REVIEW ||
           status == marker_status::VERIFIED;
}

std::string disagreement_note(std::string_view entity_role, std::string_view hint) {
    return "entity says " + std::string(entity_role) + " but pin labelled " + std::string(hint) +
           " — assign manually";
}

std::string spawn_note(std::string_view entity_type, std::int64_t id) {
    return "spawn pin on " + std::string(entity_type) + " " + std::to_string(id) + " page";
}

namespace {

// Zero is excluded and 100 included. The finite test also turns away NaN and infinity, and an
// absent value counts as out of range.
bool in_range(const std::optional<double>& v) { return v && std::isfinite(*v) && *v > 0 && *v <= 100; }

}  // namespace

// The first match wins, so the order is the rule: a pasted point at x 120 is OUT_OF_RANGE, not
// MANUAL, and a classic marker stays CLASSIC_ONLY whatever its map or role.
void validate_marker(LocationMarker& marker, const MarkerMaps& known_maps) {
    const auto set = [&marker](const char* status, const char* confidence) {
        marker.verificationStatus = status;
        marker.confidence = confidence;
    };
    if (!in_range(marker.xPct) || !in_range(marker.yPct)) return set(marker_status::OUT_OF_RANGE, "low");
    if (marker.clientBuild == client_build::CLASSIC) return set(marker_status::CLASSIC_ONLY, "low");
    // The check needs both a map id and a known set. Without a set any map passes, but a set that
    // is present and empty rejects every map id.
    if (marker.uiMapId && known_maps && !known_maps->count(*marker.uiMapId))
        return set(marker_status::UNKNOWN_ZONE, "low");
    // The player's own points come before the role test, so they are MANUAL even while no role is
    // assigned.
    if (marker.sourceKind == "manual" || marker.sourceKind == "map-click" || marker.sourceKind == "paste")
        return set(marker_status::MANUAL, "medium");
    if (marker.role) return set(marker_status::NEEDS_REVIEW, "medium");
    set(marker_status::EVIDENCE, "low");
}

LocationMarker build_marker(std::optional<std::int64_t> qid, std::optional<std::string> role,
                            std::optional<double> x_pct, std::optional<double> y_pct, const MarkerSource& source) {
    LocationMarker m;
    if (qid && *qid != 0) m.qid = qid;
    // The comparison is exact, so "pickup" in lower case is dropped and the marker stays
    // unassigned.
    if (role && std::find(ROLES.begin(), ROLES.end(), *role) != ROLES.end()) m.role = std::move(role);
    if (source.entity) {
        m.entityType = source.entity->entityType;
        m.entityId = source.entity->entityId;
        m.entityName = source.entity->name;
    }
    m.zoneId = source.zone_id;
    m.uiMapId = source.ui_map;
    m.xPct = x_pct;
    m.yPct = y_pct;
    m.floor = source.floor;
    // The edition is taken from the source, not from the entity's own client; an empty text
    // becomes UNKNOWN.
    m.clientBuild = source.client.empty() ? client_build::UNKNOWN : source.client;
    m.sourceURL = source.source_url;
    m.sourceKind = source.source_kind;
    m.observedUTC = stamps::iso_utc(stamps::now());
    m.snapshotSHA256 = source.snapshot;
    m.notes = source.notes;
    // Has to come last, as it reads the position, build, map, source kind and role set above.
    validate_marker(m, source.known_maps);
    return m;
}

}  // namespace helmdeck
