/*
 * Assembles a staged import from what the player pasted and what the tooltip fetch returned.
 * gather reads the page, then the pasted text, then the tooltip, each later source only filling
 * gaps, and passes the merged fields to build_import. That function files what it found under
 * supported or unsupported labels and records the provenance. promote_pins is a separate, later
 * step on the staged import: it turns the raw pin blocks into markers using the url, client and
 * hash set before, then has roles suggested and the markers validated.
 */
#include "helmdeck/questsite/import_build.hpp"

#include <algorithm>

#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/questsite/page/pasted_text.hpp"
#include "helmdeck/questsite/page/quest_page.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

constexpr std::size_t OBJECTIVE_CHARS = 160;

// A name or an id is enough for a slot. An entity with neither counts as absent, so build_import
// files its label as unsupported.
std::optional<StagedSlot> staged_slot(const std::optional<EndpointEntity>& entity) {
    if (!entity || (entity->name.empty() && !entity->entityId)) return std::nullopt;
    StagedSlot slot;
    slot.entityType = entity->entityType;
    slot.entityId = entity->entityId;
    slot.name = entity->name;
    return slot;
}

// Takes each member of `from` that `into` lacks; `only_missing` false
// takes every non-empty value of `from`.
void take_missing(ParsedFields& into, const ParsedFields& from) {
    // An optional that is set but holds empty text counts as present and would block later
    // sources. That is why non_empty and tooltip_parsed leave empty names and objectives unset
    // before merging. The plain lists are judged by being empty.
    if (!into.name && from.name) into.name = from.name;
    if (!into.level && from.level) into.level = from.level;
    if (!into.minLevel && from.minLevel) into.minLevel = from.minLevel;
    if (!into.pickup && from.pickup) into.pickup = from.pickup;
    if (!into.turnin && from.turnin) into.turnin = from.turnin;
    if (into.pickupEntities.empty()) into.pickupEntities = from.pickupEntities;
    if (into.turninEntities.empty()) into.turninEntities = from.turninEntities;
    if (!into.objectives && from.objectives) into.objectives = from.objectives;
    if (!into.description && from.description) into.description = from.description;
    if (!into.requirements && from.requirements) into.requirements = from.requirements;
    if (into.pin_blocks.empty()) into.pin_blocks = from.pin_blocks;
}

// The values of a parsed saved page that are not empty.
ParsedFields non_empty(ParsedFields fields) {
    if (fields.name && fields.name->empty()) fields.name.reset();
    if (fields.objectives && fields.objectives->empty()) fields.objectives.reset();
    return fields;
}

// Level, pickup, turn-in and pins stay unset here, so in gather they can come only from the page
// or the pasted text.
ParsedFields tooltip_parsed(const Json& payload) {
    const TooltipFields t = tooltip_fields(payload);
    ParsedFields fields;
    if (!t.name.empty()) fields.name = t.name;
    fields.minLevel = t.min_level;
    if (!t.description.empty()) fields.description = t.description;
    if (!t.objectives.empty()) fields.objectives = t.objectives;
    if (!t.requirements.empty()) fields.requirements = t.requirements;
    return fields;
}

std::string joined(const std::vector<std::string>& parts, const char* glue) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += glue;
        out += p;
    }
    return out;
}

}  // namespace

TooltipFetcher tooltip_fetcher(TooltipFetchOptions options) {
    // The options are moved into the closure, so the fetcher stays usable after the caller's copy
    // is gone. Each call runs a new fetch.
    return [options = std::move(options)](std::int64_t qid) { return fetch_tooltip(qid, options); };
}

TooltipFetcher failing_fetcher(std::string reason) {
    return [reason = std::move(reason)](std::int64_t) {
        TooltipFetch fetch;
        fetch.reason = reason;
        return fetch;
    };
}

StagedImport build_import(std::optional<std::int64_t> qid, const std::string& kind, std::string_view raw,
                          const ParsedFields& fields, const std::optional<std::string>& url) {
    StagedImport s;
    // The hash covers the raw source exactly as passed in, not the parsed or trimmed fields.
    s.provenance.sha256 = text_sha256(raw);
    const std::string name = fields.name ? std::string(utf8::ascii_trim(*fields.name)) : std::string();
    if (!name.empty()) {
        s.fields.name = name;
        s.supported.push_back(import_label::NAME);
    } else {
        s.unsupported.push_back(import_label::NAME);
    }
    // A missing level or minimum level is simply left out, whereas a missing name, pickup, turn-in
    // or objective list is filed as unsupported.
    if (fields.level) {
        s.fields.level = fields.level;
        s.supported.push_back(import_label::LEVEL);
    }
    if (fields.minLevel) {
        s.fields.minLevel = fields.minLevel;
        s.supported.push_back(import_label::MIN_LEVEL);
    }
    for (const bool pickup : {true, false}) {
        std::optional<StagedSlot> slot = staged_slot(pickup ? fields.pickup : fields.turnin);
        const char* label = pickup ? import_label::PICKUP : import_label::TURNIN;
        (slot ? s.supported : s.unsupported).push_back(label);
        (pickup ? s.fields.pickup : s.fields.turnin) = std::move(slot);
    }
    if (fields.objectives && !fields.objectives->empty()) {
        std::vector<StagedObjective> objectives;
        for (const std::string& text : *fields.objectives)
            objectives.push_back(StagedObjective{std::string(page_scan::head_code_points(text, OBJECTIVE_CHARS)),
                                                 std::nullopt, std::nullopt, std::nullopt});
        // The count must be read before the vector is moved away on the next line, or the label
        // would no longer give the real number of objectives.
        s.supported.push_back(objectives_label(objectives.size()));
        s.fields.objectives = std::move(objectives);
    } else {
        s.unsupported.push_back(import_label::OBJECTIVES);
    }
    // The blocks are only carried along at this stage. The label marks them as not yet turned into
    // markers, and promote_pins replaces it once it has handled a pin.
    if (!fields.pin_blocks.empty()) {
        s.fields.pin_blocks = fields.pin_blocks;
        s.unsupported.push_back(import_label::PINS_UNMAPPED);
    }
    // An id of 0 counts as no id. A url given by the caller wins; otherwise it is derived from the
    // id, and with neither it stays unset.
    if (qid && *qid != 0) s.qid = qid;
    if (url) s.url = url;
    else if (s.qid) s.url = canonical_url(*s.qid);
    s.provenance.url = s.url;
    s.provenance.kind = kind;
    s.provenance.observedUtc = stamps::iso_utc_micro(stamps::now());
    return s;
}

StagedImport gather(std::int64_t qid, const TooltipFetcher& fetcher, const std::optional<std::string>& extra_html,
                    const std::optional<std::string>& extra_text) {
    ParsedFields fields;
    std::vector<std::string> sources;
    std::optional<EndpointEntity> entity_page;
    if (extra_html) {
        entity_page = page_entity(*extra_html);
        // A page that page_entity recognises describes one entity and not the quest, so its
        // content is kept out of the quest fields. It contributes markers further down, once the
        // staged import exists.
        if (entity_page) {
            sources.push_back("html-entity");
        } else {
            fields = non_empty(parse_html(*extra_html));
            sources.push_back("html");
        }
    }
    if (extra_text) {
        take_missing(fields, parse_text(*extra_text));
        sources.push_back("text");
    }
    std::optional<std::string> payload_text;
    // An empty fetcher is allowed and acts as a failed fetch with reason "off". Failures are
    // listed among the sources too, so a page without a tooltip gives the kind
    // "html+tooltip-api:off".
    const TooltipFetch tooltip = fetcher ? fetcher(qid) : TooltipFetch{std::nullopt, std::string("off")};
    if (tooltip.payload) {
        take_missing(fields, tooltip_parsed(*tooltip.payload));
        sources.push_back("tooltip-api");
        // This text is what gets hashed when the player brought neither page nor text. Changing
        // the format would change the hash of an identical payload.
        JsonFormat format;
        format.spaced = true;
        format.ensure_ascii = true;
        payload_text = write_json(*tooltip.payload, format);
    } else {
        sources.push_back("tooltip-api:" + tooltip.reason.value_or("error"));
    }
    const std::string kind = sources.empty() ? "none" : joined(sources, "+");
    // Only one source is hashed: the page if given, else the pasted text, else the tooltip, else
    // "{}". With both page and text present, the hash says nothing about the text.
    const std::string raw = extra_html ? *extra_html : extra_text ? *extra_text : payload_text.value_or("{}");
    StagedImport staged = build_import(qid, kind, raw, fields);
    staged.provenance.sources = sources;
    if (entity_page) {
        staged.client = page_client(*extra_html);
        for (LocationMarker& m : entity_markers(*extra_html, qid, std::nullopt)) add_marker(staged, std::move(m));
    } else if (extra_html) {
        // The client is read from the page whenever there is one; without a page the fixed build
        // below is used.
        staged.client = page_client(*extra_html);
    } else {
        staged.client = client_build::ZOZEZOD;
    }
    return staged;
}

void promote_pins(StagedImport& staged, const MarkerMaps& known_maps) {
    // A moved-from optional still counts as set, so the reset is what really empties the field. A
    // second call then finds no blocks and does not add the same markers again.
    std::optional<std::vector<PinBlock>> blocks = std::move(staged.fields.pin_blocks);
    staged.fields.pin_blocks.reset();
    bool any_pin = false;
    if (blocks) {
        const EntitySets sets = entity_sets(staged.fields);
        for (const PinBlock& block : *blocks) {
            // Detailed pins take precedence: bare coordinates are used only when a block has no
            // pins, so a block holding both does not yield its points twice.
            std::vector<MapperPin> pins = block.pins;
            if (pins.empty())
                for (const auto& [x, y] : block.coords) {
                    MapperPin pin;
                    pin.x = x;
                    pin.y = y;
                    pin.floor = block.floor;
                    pins.push_back(pin);
                }
            for (const MapperPin& pin : pins) {
                any_pin = true;
                const MapperPinRole resolved = resolve_pin_role(pin, sets, std::nullopt);
                MarkerSource source;
                source.ui_map = block.zone;
                // The pin's own floor goes before the block's. The client follows the same idea:
                // first the pin's entity, then the staged import, then the fixed build.
                source.floor = pin.floor ? pin.floor : block.floor;
                source.entity = pin.entity;
                source.source_url = staged.url;
                source.source_kind = staged.provenance.kind;
                source.snapshot = staged.provenance.sha256;
                source.client = pin.entity && pin.entity->client ? *pin.entity->client
                                : !staged.client.empty()           ? staged.client
                                                                   : std::string(client_build::ZOZEZOD);
                source.known_maps = known_maps;
                source.notes = resolved.note.empty() ? std::string(marker_note::GENERIC) : resolved.note;
                add_marker(staged, build_marker(staged.qid, resolved.role, pin.x, pin.y, source));
            }
        }
    }
    // Blocks that held no pin or coordinate leave the unmapped label in place. Otherwise it is
    // swapped for the ambiguous one, so the two do not stand side by side.
    if (any_pin) {
        auto& u = staged.unsupported;
        u.erase(std::remove(u.begin(), u.end(), std::string(import_label::PINS_UNMAPPED)), u.end());
        u.push_back(import_label::PINS_AMBIGUOUS);
    }
    // These two run even when there were no blocks, because gather may already have added markers
    // from an entity page. Roles come first, so validation sees the markers as suggest_roles left
    // them.
    suggest_roles(staged);
    validate_markers(staged, known_maps);
}

}  // namespace helmdeck
