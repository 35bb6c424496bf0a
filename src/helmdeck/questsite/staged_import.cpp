/*
 * Makes the blank import that markers can be added to, and writes imports and markers as JSON.
 * staged_to_json assembles the whole object, with slot_json for the two endpoints and
 * marker_to_json for the markers. Absence takes two forms in the output: a staged fact that was
 * not found has no key, while optional values inside slots, objectives and markers keep their key
 * and become null through opt.
 */
#include "helmdeck/questsite/staged_import.hpp"

#include "helmdeck/corrections/quest_correction.hpp"

namespace helmdeck {

// The number is a count here and an index in the next function: three objectives give
// "objectives[3]", while the position of the first is "objective[0].xy".
std::string objectives_label(std::size_t count) { return "objectives[" + std::to_string(count) + "]"; }
std::string objective_xy_label(std::size_t index) { return "objective[" + std::to_string(index) + "].xy"; }

bool StagedFields::empty() const {
    // Presence is tested, not value, so a level of 0 counts as a fact. The objectives list is the
    // exception: present but empty, it counts as nothing.
    return !name && !level && !minLevel && !pickup && !turnin && !(objectives && !objectives->empty());
}

std::string canonical_url(std::int64_t qid) { return wowhead_quest_url(qid); }

StagedImport empty_staged_import(std::optional<std::int64_t> qid) {
    StagedImport staged;
    // Zero is treated like no id, so neither gets an address.
    if (qid && *qid != 0) {
        staged.qid = qid;
        staged.url = canonical_url(*qid);
    }
    staged.provenance.kind = "none";
    // Copies the url set above, so it must come after that step; without a quest id it stays
    // absent.
    staged.provenance.url = staged.url;
    staged.client = client_build::ZOZEZOD;
    return staged;
}

namespace {

template <class T>
OrderedJson opt(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson slot_json(const StagedSlot& slot) {
    return OrderedJson{{"entityType", slot.entityType}, {"entityId", opt(slot.entityId)}, {"name", slot.name},
                       {"mapID", opt(slot.mapID)},         {"x", opt(slot.x)},               {"y", opt(slot.y)}};
}

}  // namespace

OrderedJson marker_to_json(const LocationMarker& m) {
    return OrderedJson{{"qid", opt(m.qid)},
                       {"role", opt(m.role)},
                       {"entityType", m.entityType},
                       {"entityId", opt(m.entityId)},
                       {"entityName", m.entityName},
                       {"zoneId", opt(m.zoneId)},
                       {"uiMapId", opt(m.uiMapId)},
                       {"xPct", opt(m.xPct)},
                       {"yPct", opt(m.yPct)},
                       {"floor", opt(m.floor)},
                       {"clientBuild", m.clientBuild},
                       {"sourceURL", opt(m.sourceURL)},
                       {"sourceKind", m.sourceKind},
                       {"observedUTC", m.observedUTC},
                       {"snapshotSHA256", opt(m.snapshotSHA256)},
                       {"confidence", opt(m.confidence)},
                       {"verificationStatus", opt(m.verificationStatus)},
                       {"selected", m.selected},
                       {"objectiveIndex", opt(m.objectiveIndex)},
                       {"notes", m.notes}};
}

OrderedJson staged_to_json(const StagedImport& s) {
    // Starting from an object gives an empty object, not null, when no fact is staged.
    OrderedJson fields = OrderedJson::object();
    if (s.fields.name) fields["name"] = *s.fields.name;
    if (s.fields.level) fields["level"] = *s.fields.level;
    if (s.fields.minLevel) fields["minLevel"] = *s.fields.minLevel;
    if (s.fields.pickup) fields["pickup"] = slot_json(*s.fields.pickup);
    if (s.fields.turnin) fields["turnin"] = slot_json(*s.fields.turnin);
    if (s.fields.objectives) {
        OrderedJson list = OrderedJson::array();
        for (const StagedObjective& o : *s.fields.objectives)
            list.push_back(OrderedJson{{"desc", o.desc}, {"mapID", opt(o.mapID)}, {"x", opt(o.x)}, {"y", opt(o.y)}});
        // A present but empty list is written as an empty array, which a reader can tell from a
        // missing key.
        fields["objectives"] = std::move(list);
    }
    // Just the number of blocks is written, so two waiting blocks give 2 however many pins they
    // hold.
    if (s.fields.pin_blocks) fields["pinBlocks"] = s.fields.pin_blocks->size();
    OrderedJson out{{"qid", opt(s.qid)},
                    {"url", opt(s.url)},
                    {"fields", std::move(fields)},
                    {"supported", s.supported},
                    {"unsupported", s.unsupported},
                    {"provenance",
                     {{"kind", s.provenance.kind},
                      {"sha256", s.provenance.sha256},
                      {"observedUtc", s.provenance.observedUtc},
                      {"url", opt(s.provenance.url)},
                      {"sources", s.provenance.sources}}},
                    {"client", s.client}};
    // As with objectives, the key is missing while there is no list, and an empty list gives an
    // empty array.
    if (s.markers) {
        OrderedJson list = OrderedJson::array();
        for (const LocationMarker& m : *s.markers) list.push_back(marker_to_json(m));
        out["markers"] = std::move(list);
    }
    return out;
}

}  // namespace helmdeck
