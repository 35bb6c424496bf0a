/*
 * Merges what the providers know about each quest into one record, judges it and sorts it into
 * accepted, review or blocked. Collecting only gathers names, levels, masks, links and pins;
 * verifying then resolves the pins of each side into a slot, and every shortcoming adds a reason
 * and may lower the decision. The run walks the quest ids in ascending order, so the buckets are
 * ascending too. The provider data is only read, and a separate helper extracts the quest ids that
 * a route bundle already uses.
 */
#include "helmdeck/discovery/candidate_engine.hpp"

#include <algorithm>

#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

template <class T>
void sort_unique(std::vector<T>& values) {
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

template <class Map>
const typename Map::mapped_type* find_in(const Map& map, typename Map::key_type key) {
    // The pointer leads into the map itself: null means no entry, and it holds only while the map
    // and that entry live.
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// The first value that is present and not 0; else the last source's value.
std::optional<std::int64_t> first_level(std::initializer_list<std::optional<std::int64_t>> sources) {
    for (const auto& v : sources)
        if (v && *v != 0) return v;
    // Sources {0, 12} give 12, {none, 0} give 0 and {0, none} give none. The list must not be
    // empty, as this reads its last element.
    return *(sources.end() - 1);
}

// Adds a pin for every recorded point of the quest, on the map it is filed under. The detail tells
// start points from turn-in points, which are otherwise built alike.
void add_eq_pins(std::vector<Pin>& out, const PinTable& table, QuestId qid, const char* detail) {
    const auto* maps = find_in(table, qid);
    if (!maps) return;
    for (const auto& [map, pins] : *maps)
        for (const EqPin& p : pins) {
            Pin pin;
            pin.provider = EQ_PROVIDER_ID;
            pin.family = FAMILY_EQ;
            pin.entity = p.entity;
            pin.mapID = map;
            pin.x = p.x;
            pin.y = p.y;
            pin.detail = detail;
            out.push_back(std::move(pin));
        }
}

// One pin per id of the groups; an NPC with spawn points gets coordinates:
// the first point of its zone's list, else of the first area listed, on the
// map of the area the point comes from.
void add_questie_pins(std::vector<Pin>& out, const std::optional<std::string>& raw, const ProviderData& data) {
    const EntityGroups groups = read_entity_groups(raw);
    const std::pair<const char*, const std::vector<std::int64_t>*> typed[] = {
        {"NPC", &groups.npcs}, {"OBJECT", &groups.objects}, {"ITEM", &groups.items}};
    for (const auto& [type, ids] : typed)
        for (std::int64_t id : *ids) {
            Pin pin;
            pin.provider = QUESTIE_PROVIDER_ID;
            pin.family = FAMILY_QUESTIE;
            pin.entity = std::string(type) + ":" + std::to_string(id);
            pin.detail = DETAIL_QUESTIE_ENTITY;
            // Compared as a string_view, because == on two char pointers would compare addresses.
            // Objects and items keep a pin without coordinates.
            const QuestieNpcRecord* npc = std::string_view(type) == "NPC" ? find_in(data.npcs, id) : nullptr;
            if (npc && !npc->spawns.empty()) {
                // Area and points must change together, or the point would be placed on another
                // area's map. Example: with areas 10 and 20 listed and zone 20, the first point of
                // 20 is used; with zone 30, which is not listed, area 10 stays.
                std::int64_t area = npc->spawns.front().first;
                const std::vector<std::pair<double, double>>* points = &npc->spawns.front().second;
                if (npc->zoneID)
                    if (const auto* zone_points = npc->spawns_of(*npc->zoneID)) {
                        area = *npc->zoneID;
                        points = zone_points;
                    }
                // From percent to a fraction of the map: 41.24 becomes 0.4124.
                pin.x = points->front().first / 100.0;
                pin.y = points->front().second / 100.0;
                // An area without a known map leaves mapID unset, although the coordinates are
                // kept.
                if (const auto* map = find_in(data.area2uimap, area)) pin.mapID = *map;
                pin.detail = DETAIL_QUESTIE_SPAWN;
                pin.entityName = npc->name;
            }
            out.push_back(std::move(pin));
        }
}

// Settles one side of a quest. What the slot carries depends on the status: a consensus has a pin
// and families, a conflict only families, a single reference only its pin, and otherwise the
// status stands alone.
EndpointSlot resolve_slot(const std::vector<Pin>& pins, const std::optional<ShippedEndpoint>& shipped) {
    EndpointSlot slot;
    // A shipped endpoint settles the side at once; the providers' pins are not even compared.
    if (shipped) {
        slot.status = slot_status::SHIPPED;
        slot.shipped = shipped;
        slot.confidence = shipped->confidence;
        return slot;
    }
    ConsensusResult verdict = cluster_consensus(pins);
    slot.status = verdict.status;
    if (verdict.status == slot_status::CONSENSUS) {
        slot.pin = std::move(verdict.pin);
        slot.families = std::move(verdict.families);
        slot.confidence = "CANDIDATE";
    } else if (verdict.status == slot_status::CONFLICT) {
        slot.families = std::move(verdict.families);
    } else if (verdict.status == slot_status::SINGLE_REFERENCE) {
        slot.pin = std::move(verdict.pin);
    }
    return slot;
}

// Holds the verdict while the checks run. It starts at ACCEPT and can only sink, so the order of
// the checks does not change the outcome.
class Decision {
public:
    void lower_to(const char* to) {
        if (value_ == decision::BLOCK) return;
        // BLOCK replaces anything, REVIEW only ACCEPT: REVIEW then BLOCK ends at BLOCK, and so
        // does BLOCK then REVIEW.
        if (std::string_view(to) == decision::BLOCK || value_ == decision::ACCEPT) value_ = to;
    }
    const std::string& value() const { return value_; }

private:
    std::string value_ = decision::ACCEPT;
};

// Shipped and consensus slots pass without a reason. A conflict blocks the quest, whereas a single
// reference or no pin at all only sends it to review.
void slot_reasons(const EndpointSlot& slot, bool pickup, std::vector<std::string>& reasons, Decision& d) {
    if (slot.status == slot_status::CONFLICT) {
        reasons.push_back(pickup ? reason::PICKUP_COORDINATE_CONFLICT : reason::TURNIN_COORDINATE_CONFLICT);
        d.lower_to(decision::BLOCK);
    } else if (slot.status == slot_status::SINGLE_REFERENCE) {
        reasons.push_back(pickup ? reason::PICKUP_SINGLE_REFERENCE : reason::TURNIN_SINGLE_REFERENCE);
        d.lower_to(decision::REVIEW);
    } else if (slot.status == slot_status::NONE) {
        reasons.push_back(pickup ? reason::MISSING_PICKUP_ENDPOINT : reason::MISSING_TURNIN_ENDPOINT);
        d.lower_to(decision::REVIEW);
    }
}

}  // namespace

std::optional<int> band_index_for_gate(std::optional<std::int64_t> gate) {
    if (!gate || *gate > 60) return std::nullopt;
    for (std::size_t i = 0; i < CANONICAL_BANDS.size(); ++i)
        if (CANONICAL_BANDS[i].high >= *gate) return static_cast<int>(i);
    return std::nullopt;
}

// Gathers one quest from all providers without judging it. Where they overlap, scalar fields take
// the first usable source in a fixed order, while prerequisites, exclusions and pins are pooled.
CandidateRecord collect_candidate(QuestId qid, const ProviderData& data) {
    const EqSnapshot& eq = data.eq;
    const QuestMarkerRow* mk = find_in(data.markers, qid);
    const QuestieQuestRecord* qi = find_in(data.questie, qid);
    const std::string* eq_name = find_in(eq.names, qid);
    const EqGate* gate = find_in(eq.gates, qid);

    CandidateRecord c;
    c.qid = qid;
    if (eq_name) c.name = *eq_name;
    else if (mk && mk->attTitle && !mk->attTitle->empty()) c.name = mk->attTitle;
    else if (qi && qi->name && !qi->name->empty()) c.name = qi->name;

    if (eq_name) c.providers.push_back(EQ_PROVIDER_ID);
    if (mk) c.providers.push_back(MARKERS_PROVIDER_ID);
    if (qi) c.providers.push_back(QUESTIE_PROVIDER_ID);
    sort_unique(c.providers);

    // Arguments are evaluated before the call, so the callers below test gate once more instead of
    // reading through a null pointer.
    const auto opt = [](bool has, std::int64_t v) { return has ? std::optional<std::int64_t>(v) : std::nullopt; };
    c.questLevel = first_level({opt(gate, gate ? gate->questLevel : 0), qi ? qi->questLevel : std::nullopt});
    c.minLevel = first_level({opt(gate, gate ? gate->requiredLevel : 0), qi ? qi->requiredLevel : std::nullopt,
                              mk ? mk->minLevel : std::nullopt});
    // Without a gate row the masks keep the record's defaults and no mask source is named.
    if (gate) {
        c.specialFlags = gate->specialFlags;
        c.raceMask = eq_race_mask_to_planner(static_cast<Mask>(gate->requiredRaces));
        c.classMask = eq_class_mask_to_planner(static_cast<Mask>(gate->requiredClasses));
        c.maskSource = EQ_PROVIDER_ID;
    }
    // Needs the race mask set above. The marker's faction counts only when the mask does not
    // settle on one.
    if (const auto faction = faction_from_race_mask(c.raceMask)) c.faction = std::string(*faction);
    else if (mk && mk->faction) c.faction = mk->faction;

    std::vector<QuestId> edges;
    if (const auto* all = find_in(eq.preAll, qid)) edges.insert(edges.end(), all->begin(), all->end());
    if (const auto* parent = find_in(eq.parent, qid)) edges.push_back(*parent);
    if (const auto* any = find_in(eq.preOr, qid)) {
        // A choice with a single alternative is no choice and becomes a plain prerequisite: {7}
        // adds edge 7, while {9,7} is kept as the group {7,9}.
        if (any->size() == 1) edges.push_back(any->front());
        else if (any->size() >= 2) {
            std::vector<QuestId> group = *any;
            std::sort(group.begin(), group.end());
            c.orGroups.push_back(std::move(group));
        }
    }
    if (mk) edges.insert(edges.end(), mk->sourceQuests.begin(), mk->sourceQuests.end());
    // The test must precede the removal, which would wipe out the evidence for the reason.
    if (std::find(edges.begin(), edges.end(), qid) != edges.end()) c.reasons.push_back(reason::SELF_PREREQ_REMOVED);
    edges.erase(std::remove(edges.begin(), edges.end(), qid), edges.end());
    sort_unique(edges);
    c.prereqEdges = std::move(edges);

    if (const auto* excl = find_in(eq.excl, qid)) c.exclusions = *excl;
    if (const auto* chain = find_in(eq.chain, qid)) c.exclusions.insert(c.exclusions.end(), chain->begin(), chain->end());
    std::sort(c.exclusions.begin(), c.exclusions.end());

    add_eq_pins(c.pickupPins, eq.starts, qid, DETAIL_EQ_START);
    // A marker row describes the pickup only, so the turn-in pins below come from just two
    // sources. Without a map it offers no pin.
    if (mk && mk->mapID) {
        Pin pin;
        pin.provider = MARKERS_PROVIDER_ID;
        pin.family = FAMILY_ATT;
        if (mk->qg && *mk->qg != 0) pin.entity = "NPC:" + std::to_string(*mk->qg);
        pin.mapID = mk->mapID;
        pin.x = mk->x;
        pin.y = mk->y;
        pin.detail = DETAIL_ATT_PIN;
        c.pickupPins.push_back(std::move(pin));
    }
    if (qi) add_questie_pins(c.pickupPins, qi->startedByRaw, data);
    add_eq_pins(c.turninPins, eq.turnins, qid, DETAIL_EQ_TURNIN);
    if (qi) add_questie_pins(c.turninPins, qi->finishedByRaw, data);
    return c;
}

// Works on its own copy of the record and fills in slots, legal profiles, band, reasons and
// decision. The pins and masks must already be collected, since all of these are derived from
// them.
CandidateRecord verify_candidate(CandidateRecord c, const std::set<QuestId>& baseline,
                                 const ShippedEndpoints& shipped, const std::vector<Profile>& profiles) {
    Decision d;
    // Starts from the reasons found while collecting, so they survive when the list is written
    // back at the end.
    std::vector<std::string> reasons = c.reasons;
    if (!c.name || c.name->empty()) {
        reasons.push_back(reason::MISSING_NAME);
        d.lower_to(decision::BLOCK);
    }
    // One known level is enough. A level present as 0 also counts here, although the gate below
    // passes over a minimum level of 0.
    if (!c.questLevel && !c.minLevel) {
        reasons.push_back(reason::MISSING_LEVEL_INFO);
        d.lower_to(decision::REVIEW);
    }
    const EndpointPair* sides = find_in(shipped, c.qid);
    c.pickup = resolve_slot(c.pickupPins, sides ? sides->pickup : std::nullopt);
    c.turnin = resolve_slot(c.turninPins, sides ? sides->turnin : std::nullopt);
    slot_reasons(c.pickup, true, reasons, d);
    slot_reasons(c.turnin, false, reasons, d);

    // Cleared so that verifying a record again does not list its profiles twice.
    c.legalProfiles.clear();
    // A profile must fit both masks and, if the quest has a faction, share it; a quest without one
    // is open to both sides.
    for (const Profile& p : profiles)
        if (quest_legal_for(p.race, p.cls, c.raceMask, c.classMask) && (!c.faction || *c.faction == p.faction))
            c.legalProfiles.push_back(p.key());
    if (c.legalProfiles.empty()) {
        reasons.push_back(reason::NO_LEGAL_PROFILE);
        d.lower_to(decision::REVIEW);
    }

    // The minimum level decides the band, and the quest level steps in when it is missing or 0:
    // minimum 0 with quest level 24 gives gate 24.
    const auto gate = c.minLevel && *c.minLevel != 0 ? c.minLevel : c.questLevel;
    c.targetBandIndex = band_index_for_gate(gate);
    // Recorded for information: unlike the checks above, it does not lower the decision.
    if (!c.targetBandIndex) reasons.push_back(reason::GATE_BEYOND_60);

    // Membership in the baseline overrides even BLOCK. build_candidates skips such quests
    // beforehand, so KNOWN appears only when this is called directly.
    c.decision = baseline.count(c.qid) ? decision::KNOWN : d.value();
    sort_unique(reasons);
    c.reasons = std::move(reasons);
    sort_unique(c.providers);
    return c;
}

CandidateRun build_candidates(const ProviderData& data, const std::set<QuestId>& baseline,
                              const ShippedEndpoints& shipped, const std::set<QuestId>& routed) {
    // The set merges ids that several sources share and fixes the ascending order of the buckets.
    std::set<QuestId> scanned;
    for (const auto& [qid, _] : data.eq.names) scanned.insert(qid);
    for (const auto& [qid, _] : data.eq.gates) scanned.insert(qid);
    for (const auto& [qid, _] : data.eq.starts) scanned.insert(qid);
    for (const auto& [qid, _] : data.markers) scanned.insert(qid);
    for (const auto& [qid, _] : data.questie) scanned.insert(qid);

    // Worked out once, as the same profiles apply to each quest.
    const std::vector<Profile> profiles = legal_profiles();
    CandidateRun run;
    run.totalScanned = static_cast<std::int64_t>(scanned.size());
    for (QuestId qid : scanned) {
        // Known quests count as scanned but not as new: with 100 scanned and 90 in the baseline,
        // totalNew is 10 and the three buckets hold 10 rows together.
        if (baseline.count(qid)) continue;
        ++run.totalNew;
        CandidateRecord c = verify_candidate(collect_candidate(qid, data), baseline, shipped, profiles);
        c.alreadyRouted = routed.count(qid) > 0;
        // The flag is set on every record, but the reason is added only to accepted ones, and the
        // list is sorted again to keep its order.
        if (c.alreadyRouted && c.decision == decision::ACCEPT) {
            c.reasons.push_back(reason::ALREADY_ROUTED);
            sort_unique(c.reasons);
        }
        if (c.decision == decision::ACCEPT) run.accepted.push_back(std::move(c));
        else if (c.decision == decision::REVIEW) run.review.push_back(std::move(c));
        else run.blocked.push_back(std::move(c));
    }
    return run;
}

std::set<QuestId> routed_qid_set(const Json& bundle) {
    std::set<QuestId> out;
    const auto routes = bundle.find("routes");
    // Anything but an object with a routes array yields an empty set; malformed routes and actions
    // further in are passed over one by one.
    if (!bundle.is_object() || routes == bundle.end() || !routes->is_array()) return out;
    for (const Json& route : *routes) {
        if (!route.is_object()) continue;
        const auto actions = route.find("actions");
        if (actions == route.end() || !actions->is_array()) continue;
        for (const Json& action : *actions) {
            if (!action.is_object()) continue;
            const Json* id = nullptr;
            // The action's own questId comes first. A null one counts as missing, so the
            // completion condition is tried next.
            if (const auto q = action.find("questId"); q != action.end() && !q->is_null()) id = &*q;
            else if (const auto cc = action.find("completionCondition"); cc != action.end() && cc->is_object())
                if (const auto q2 = cc->find("questId"); q2 != cc->end()) id = &*q2;
            if (!id) continue;
            // An id that does not convert is skipped, and the set absorbs quests that several
            // actions mention.
            if (const auto qid = int64_from_json(*id, JsonReals::whole)) out.insert(*qid);
        }
    }
    return out;
}

}  // namespace helmdeck
