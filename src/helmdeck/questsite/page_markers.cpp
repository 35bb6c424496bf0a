/*
 * Turns the map pins of a saved page into location markers and decides whether a pin marks the
 * start or the end of a quest. The start and end entities become two sets of keys in which a pin's
 * entity is looked up; the pin's label or the page's map state fills in or contradicts that
 * answer. quest_markers does this while reading a page, entity_markers leaves roles open, and
 * suggest_roles fills open roles from the staged fields. Both sides of a lookup must build their
 * keys through entity_key, or they will not match.
 */
#include "helmdeck/questsite/page_markers.hpp"

#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page/quest_page.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

void add_key(std::set<EntityKey>& set, const std::string& type, std::optional<std::int64_t> id) {
    if (auto key = entity_key(type, id)) set.insert(*key);
}

// The list wins over the single entity, which counts just when the list is empty. A list whose
// entities all lack ids therefore adds nothing, even if the single one has an id.
template <class Side>
void add_side(std::set<EntityKey>& set, const std::vector<EndpointEntity>& all, const std::optional<Side>& single) {
    if (!all.empty()) {
        for (const EndpointEntity& e : all) add_key(set, e.entityType, e.entityId);
    } else if (single) {
        add_key(set, single->entityType, single->entityId);
    }
}

std::string trimmed(std::string text) { return std::string(utf8::ascii_trim(text)); }

}  // namespace

// An entity without an id has no key, so it cannot match by name. An empty type becomes "NPC", so
// ("", 5) and ("npc", 5) give the same key.
std::optional<EntityKey> entity_key(const std::string& entity_type, std::optional<std::int64_t> id) {
    if (!id) return std::nullopt;
    std::string type = utf8::ascii_upper(entity_type);
    if (type.empty()) type = "NPC";
    return EntityKey{type, *id};
}

EntitySets entity_sets(const ParsedFields& fields) {
    EntitySets sets;
    add_side(sets.start, fields.pickupEntities, fields.pickup);
    add_side(sets.end, fields.turninEntities, fields.turnin);
    return sets;
}

EntitySets entity_sets(const StagedFields& fields) {
    EntitySets sets;
    add_side(sets.start, {}, fields.pickup);
    add_side(sets.end, {}, fields.turnin);
    return sets;
}

MapperPinRole resolve_pin_role(const MapperPin& pin, const EntitySets& sets, const std::optional<std::string>& state) {
    // The pin's own label hides the page state, so the state speaks for unlabelled pins alone.
    const std::optional<std::string> hint = pin.hint ? pin.hint : state;
    std::optional<std::string> entity_role;
    if (pin.entity) {
        if (const auto key = entity_key(pin.entity->entityType, pin.entity->entityId)) {
            const bool start = sets.start.count(*key) > 0;
            const bool end = sets.end.count(*key) > 0;
            // An entity on both sides cannot tell start from end. This returns before the hint is
            // used, so even a labelled pin stays without a role.
            if (start && end) return {std::nullopt, marker_note::BOTH};
            if (start) entity_role = "PICKUP";
            else if (end) entity_role = "TURNIN";
        }
    }
    // An entity from the start set with the hint "TURNIN" gets no role and a note built from both.
    // This must come before the returns below, which would pick one side.
    if (entity_role && hint && *entity_role != *hint) return {std::nullopt, disagreement_note(*entity_role, *hint)};
    if (entity_role) return {entity_role, marker_note::BY_ENTITY};
    if (hint) return {hint, marker_note::BY_LABEL};
    return {};
}

bool map_state_stale(std::string_view doc) {
    const std::optional<std::string> state = page_map_state(doc);
    if (!state) return false;
    const EntitySets sets = entity_sets(parse_html(doc));
    std::size_t start = 0;
    std::size_t end = 0;
    for (const PinBlock& block : extract_mapper_blocks(doc))
        for (const MapperPin& pin : block.pins) {
            if (!pin.entity) continue;
            const auto key = entity_key(pin.entity->entityType, pin.entity->entityId);
            if (!key) continue;
            start += sets.start.count(*key);
            end += sets.end.count(*key);
        }
    // A state other than "PICKUP" is read as the turn-in side. With "PICKUP", 0 start pins and 2
    // end pins give true; a single start pin makes it false. A pin whose entity is in both sets
    // counts for both sides, so it speaks against staleness.
    const std::size_t own = *state == "PICKUP" ? start : end;
    const std::size_t other = *state == "PICKUP" ? end : start;
    return own == 0 && other > 0;
}

std::string text_sha256(std::string_view text) {
    return utf8::is_valid(text) ? sha256_hex(text) : sha256_hex(utf8::repaired(text));
}

std::vector<LocationMarker> entity_markers(std::string_view doc, std::optional<std::int64_t> qid,
                                           std::optional<std::string> source_url, const std::string& source_kind,
                                           const MarkerMaps& known_maps) {
    const std::optional<EndpointEntity> entity = page_entity(doc);
    if (!entity) return {};
    MarkerSource source;
    source.entity = entity;
    source.source_url = std::move(source_url);
    source.source_kind = source_kind;
    source.snapshot = text_sha256(doc);
    source.client = entity->client ? *entity->client : page_client(doc);
    source.known_maps = known_maps;
    source.notes = entity->entityId ? spawn_note(entity->entityType, *entity->entityId) : std::string();
    std::vector<LocationMarker> markers;
    for (const PinBlock& block : extract_mapper_blocks(doc))
        for (const MapperPin& pin : block.pins) {
            // The source is shared by the whole loop, so map and floor must be set again for each
            // pin. The pin's own floor goes before the block's.
            source.ui_map = block.zone;
            source.floor = pin.floor ? pin.floor : block.floor;
            markers.push_back(build_marker(qid, std::nullopt, pin.x, pin.y, source));
        }
    return markers;
}

std::vector<LocationMarker> quest_markers(std::string_view doc, std::optional<std::int64_t> qid,
                                          std::optional<std::string> source_url, const std::string& source_kind,
                                          const MarkerMaps& known_maps) {
    const ParsedFields fields = parse_html(doc);
    const EntitySets sets = entity_sets(fields);
    std::optional<std::string> state = page_map_state(doc);
    const bool stale = state && map_state_stale(doc);
    // A stale state must be dropped before the pins are resolved, or it would hand its role to
    // unlabelled pins.
    if (stale) state.reset();
    const std::string client = page_client(doc);
    const std::string snapshot = text_sha256(doc);
    std::vector<LocationMarker> markers;
    for (const PinBlock& block : fields.pin_blocks)
        for (const MapperPin& pin : block.pins) {
            MapperPinRole resolved = resolve_pin_role(pin, sets, state);
            // The stale note goes to pins left with neither role nor note; a pin with a
            // disagreement keeps that note.
            if (stale && !resolved.role && resolved.note.empty()) resolved.note = marker_note::STALE;
            MarkerSource source;
            source.ui_map = block.zone;
            source.floor = pin.floor ? pin.floor : block.floor;
            source.entity = pin.entity;
            source.source_url = source_url;
            source.source_kind = source_kind;
            source.snapshot = snapshot;
            source.client = pin.entity && pin.entity->client ? *pin.entity->client : client;
            source.known_maps = known_maps;
            source.notes = resolved.note.empty() ? std::string(marker_note::GENERIC) : resolved.note;
            markers.push_back(build_marker(qid, resolved.role, pin.x, pin.y, source));
        }
    return markers;
}

void add_marker(StagedImport& staged, LocationMarker marker) {
    // The list is created on first use, as staged_to_json tells an absent list from an empty one.
    if (!staged.markers) staged.markers.emplace();
    staged.markers->push_back(std::move(marker));
}

void validate_markers(StagedImport& staged, const MarkerMaps& known_maps) {
    if (!staged.markers) return;
    for (LocationMarker& m : *staged.markers) validate_marker(m, known_maps);
}

// The entity alone decides here, without label or map state, and it is looked up in the staged
// fields, not the page. Markers that have a role or lack an entity id stay untouched.
void suggest_roles(StagedImport& staged) {
    if (!staged.markers) return;
    const EntitySets sets = entity_sets(staged.fields);
    for (LocationMarker& m : *staged.markers) {
        if (m.role) continue;
        const auto key = entity_key(m.entityType, m.entityId);
        if (!key) continue;
        const bool start = sets.start.count(*key) > 0;
        const bool end = sets.end.count(*key) > 0;
        if (start && end) {
            m.notes = trimmed(m.notes + marker_note::SUGGESTED_BOTH);
        } else if (start || end) {
            m.role = start ? "PICKUP" : "TURNIN";
            m.notes = trimmed(m.notes + marker_note::SUGGESTED);
            // The role is a suggestion, so evidence goes back to needing review; other statuses
            // stay.
            if (m.verificationStatus == marker_status::EVIDENCE) m.verificationStatus = marker_status::NEEDS_REVIEW;
        }
    }
}

}  // namespace helmdeck
