/*
 * Turns candidate records into their stored JSON form and back, and prepares the repository's
 * endpoints for the candidate pass. Writing goes from a run through its buckets and records down
 * to slots and pins; reading takes the same path, with small typed field readers that throw
 * ValueError on a value of the wrong type. Writer and reader share the key names and the rule that
 * a slot's status decides the shape of its pin, so a change on one side needs its match on the
 * other. No state is kept between calls.
 */
#include "helmdeck/discovery/candidate_record.hpp"

#include <type_traits>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

OrderedJson pins_json(const std::vector<Pin>& pins) {
    OrderedJson out = OrderedJson::array();
    for (const Pin& p : pins) out.push_back(pin_to_json(p));
    return out;
}

// Tells an absent field, which gives no value, from a wrong one, which throws; callers choose the
// default for the absent case. The key goes into the message so that a bad row can be traced to
// its field.
std::optional<std::int64_t> opt_int(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    if (auto whole = int64_from_json(*v, JsonReals::truncated)) return whole;
    throw ValueError(std::string("candidate field ") + key + " is not a number");
}

// Whole numbers count as numbers here too, so a stored 1 reads as 1.0; a number written as text is
// refused.
std::optional<double> opt_real(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw ValueError(std::string("endpoint field ") + key + " is not a number");
    return v->get<double>();
}

// An empty text is a value of its own and comes back as such; a caller that wants it treated like
// an absent one must test for it.
std::optional<std::string> opt_text(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw ValueError(std::string("candidate field ") + key + " is not a text");
    return v->get<std::string>();
}

// An absent mask becomes 0, the value that admits everyone. The sign is checked before the cast,
// so a negative number never turns into a set of mask bits.
Mask mask(const Json& obj, const char* key) {
    const auto value = opt_int(obj, key);
    if (value && *value < 0) throw ValueError(std::string("candidate field ") + key + " is negative");
    return value ? static_cast<Mask>(*value) : 0;
}

// Picks the item reader by the element type at compile time. One wrong item throws and the partly
// filled list is dropped, so a caller never gets a shortened list.
template <typename T>
std::vector<T> list_of(const Json& list, const char* key) {
    std::vector<T> out;
    if (!list.is_array()) throw ValueError(std::string("candidate field ") + key + " is not a list");
    for (const Json& item : list) {
        if constexpr (std::is_integral_v<T>) {
            const auto whole = int64_from_json(item, JsonReals::truncated);
            if (!whole) throw ValueError(std::string("candidate field ") + key + " holds a value of the wrong type");
            out.push_back(*whole);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!item.is_string())
                throw ValueError(std::string("candidate field ") + key + " holds a value of the wrong type");
            out.push_back(item.get<std::string>());
        } else {
            // A list of lists calls itself with the inner element type: for `orGroups`,
            // [[1,2],[3]] runs once for the outer list and once for each group, and the inner
            // calls take the integer branch. The same key is passed down for the messages.
            out.push_back(list_of<typename T::value_type>(item, key));
        }
    }
    return out;
}

template <typename T>
std::vector<T> member_list(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    return v ? list_of<T>(*v, key) : std::vector<T>{};
}

std::vector<Pin> pin_list(const Json& obj, const char* key) {
    std::vector<Pin> out;
    const Json* v = json_present(obj, key);
    if (!v) return out;
    if (!v->is_array()) throw ValueError(std::string("candidate field ") + key + " is not a list");
    for (const Json& item : *v) out.push_back(pin_from_json(item));
    return out;
}

// Absent coordinates and map stay without a value, while absent texts become empty ones, so only
// the former can still be told apart from stored values.
ShippedEndpoint shipped_from_json(const Json& row) {
    if (!row.is_object()) throw ValueError("a shipped endpoint row must be an object");
    ShippedEndpoint e;
    e.mapID = opt_int(row, "mapID");
    e.x = opt_real(row, "x");
    e.y = opt_real(row, "y");
    e.entity = opt_text(row, "entity").value_or("");
    e.name = opt_text(row, "name").value_or("");
    e.confidence = opt_text(row, "confidence").value_or("");
    e.families = member_list<std::string>(row, "families");
    return e;
}

// Keeps the stored order and does not sort. A single unreadable record throws and with it the
// whole run fails to load.
std::vector<CandidateRecord> bucket(const Json& run, const char* key) {
    std::vector<CandidateRecord> out;
    const Json* list = json_present(run, key);
    if (!list) return out;
    if (!list->is_array()) throw ValueError(std::string("candidate list ") + key + " is not a list");
    out.reserve(list->size());
    for (const Json& item : *list) out.push_back(candidate_from_json(item));
    return out;
}

}  // namespace

ShippedEndpoints shipped_endpoints(const EndpointMap& repository) {
    ShippedEndpoints out;
    for (const auto& [qid, pair] : repository) {
        // Works on a copy, so the repository keeps its plain grades. The prefix is added without
        // looking for an earlier one: passing a result in again would give "SHIPPED_SHIPPED_".
        EndpointPair sides = pair;
        // The loop holds pointers to the two optionals, so `*side` asks whether that side exists,
        // and a quest with neither side still gets its entry.
        for (auto* side : {&sides.pickup, &sides.turnin})
            if (*side) (*side)->confidence = "SHIPPED_" + (*side)->confidence;
        out.emplace_hint(out.end(), qid, std::move(sides));
    }
    return out;
}

OrderedJson to_json(const EndpointSlot& slot) {
    OrderedJson out = OrderedJson::object();
    out["status"] = slot.status;
    // Each status writes just the fields that have a meaning for it; values left in other fields
    // of the slot are lost in the stored form. A status outside these four, such as NONE, writes
    // `status` alone.
    if (slot.status == slot_status::SHIPPED) {
        // A slot that claims a shipped endpoint but holds none writes a null pin instead of
        // reading an empty optional.
        out["pin"] = slot.shipped ? endpoint_to_json(*slot.shipped) : OrderedJson();
        out["confidence"] = optional_json(slot.confidence);
    } else if (slot.status == slot_status::CONSENSUS) {
        out["pin"] = slot.pin ? pin_to_json(*slot.pin) : OrderedJson();
        out["families"] = slot.families;
        out["confidence"] = optional_json(slot.confidence);
    } else if (slot.status == slot_status::CONFLICT) {
        out["families"] = slot.families;
    } else if (slot.status == slot_status::SINGLE_REFERENCE) {
        out["pin"] = slot.pin ? pin_to_json(*slot.pin) : OrderedJson();
    }
    return out;
}

OrderedJson to_json(const CandidateRecord& c) {
    // The object keeps the order of insertion, so the order of these statements is the order of
    // the stored keys.
    OrderedJson out = OrderedJson::object();
    out["qid"] = c.qid;
    out["providers"] = c.providers;
    out["reasons"] = c.reasons;
    out["pickupPins"] = pins_json(c.pickupPins);
    out["turninPins"] = pins_json(c.turninPins);
    if (c.name) out["name"] = *c.name;
    out["questLevel"] = optional_json(c.questLevel);
    out["minLevel"] = optional_json(c.minLevel);
    out["specialFlags"] = optional_json(c.specialFlags);
    out["raceMask"] = c.raceMask;
    out["classMask"] = c.classMask;
    out["maskSource"] = optional_json(c.maskSource);
    out["faction"] = optional_json(c.faction);
    out["prereqEdges"] = c.prereqEdges;
    out["orGroups"] = c.orGroups;
    out["exclusions"] = c.exclusions;
    out["decision"] = c.decision;
    out["pickup"] = to_json(c.pickup);
    out["turnin"] = to_json(c.turnin);
    out["legalProfiles"] = c.legalProfiles;
    out["targetBandIndex"] = optional_json(c.targetBandIndex);
    out["alreadyRouted"] = c.alreadyRouted;
    return out;
}

OrderedJson to_json(const CandidateRun& run) {
    OrderedJson out = OrderedJson::object();
    // The pairs carry pointers to the lists, so no bucket is copied just to be walked.
    for (const auto& [key, list] : {std::pair{"accepted", &run.accepted}, std::pair{"review", &run.review},
                                    std::pair{"blocked", &run.blocked}}) {
        OrderedJson rows = OrderedJson::array();
        for (const CandidateRecord& c : *list) rows.push_back(to_json(c));
        out[key] = std::move(rows);
    }
    out["totalNew"] = run.totalNew;
    out["totalScanned"] = run.totalScanned;
    return out;
}

EndpointSlot endpoint_slot_from_json(const Json& value) {
    EndpointSlot slot;
    if (value.is_null()) return slot;
    if (!value.is_object()) throw ValueError("an endpoint slot must be an object");
    // The status must be known before the pin is read, because it selects the pin's reader. An
    // absent or empty status leaves the default NONE.
    if (const auto status = opt_text(value, "status"); status && !status->empty()) slot.status = *status;
    if (const Json* pin = json_present(value, "pin")) {
        // A shipped pin is an endpoint object and goes to `shipped`; under any other status the
        // pin is read as an evidence pin. Swapping the two would look for the wrong keys.
        if (slot.status == slot_status::SHIPPED) slot.shipped = shipped_from_json(*pin);
        else slot.pin = pin_from_json(*pin);
    }
    slot.families = member_list<std::string>(value, "families");
    slot.confidence = opt_text(value, "confidence");
    return slot;
}

CandidateRecord candidate_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("a candidate record must be an object");
    CandidateRecord c;
    const auto qid = opt_int(value, "qid");
    // The id is the one field without a default: a record that names no quest could not be matched
    // to anything.
    if (!qid) throw ValueError("a candidate record needs its qid");
    c.qid = *qid;
    // Lists are taken over as stored; the sorted and distinct order that the record type promises
    // rests on whoever wrote them.
    c.providers = member_list<std::string>(value, "providers");
    c.reasons = member_list<std::string>(value, "reasons");
    c.pickupPins = pin_list(value, "pickupPins");
    c.turninPins = pin_list(value, "turninPins");
    c.name = opt_text(value, "name");
    c.questLevel = opt_int(value, "questLevel");
    c.minLevel = opt_int(value, "minLevel");
    c.specialFlags = opt_int(value, "specialFlags");
    c.raceMask = mask(value, "raceMask");
    c.classMask = mask(value, "classMask");
    c.maskSource = opt_text(value, "maskSource");
    c.faction = opt_text(value, "faction");
    c.prereqEdges = member_list<QuestId>(value, "prereqEdges");
    c.orGroups = member_list<std::vector<QuestId>>(value, "orGroups");
    c.exclusions = member_list<QuestId>(value, "exclusions");
    // A record without a decision counts as accepted. The text itself is not compared with the
    // known decisions.
    c.decision = opt_text(value, "decision").value_or(decision::ACCEPT);
    if (const Json* p = json_present(value, "pickup")) c.pickup = endpoint_slot_from_json(*p);
    if (const Json* t = json_present(value, "turnin")) c.turnin = endpoint_slot_from_json(*t);
    c.legalProfiles = member_list<std::string>(value, "legalProfiles");
    if (const auto band = opt_int(value, "targetBandIndex")) {
        // The reader yields 64 bits while the field is an int, so a number that does not fit
        // throws instead of being cut to another band.
        const auto index = narrow_int<int>(*band);
        if (!index) throw ValueError("candidate field targetBandIndex is out of range");
        c.targetBandIndex = *index;
    }
    if (const Json* routed = json_present(value, "alreadyRouted")) {
        if (!routed->is_boolean()) throw ValueError("candidate field alreadyRouted is not a truth value");
        c.alreadyRouted = routed->get<bool>();
    }
    return c;
}

CandidateRun candidate_run_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("a candidate run must be an object");
    CandidateRun run;
    run.accepted = bucket(value, "accepted");
    run.review = bucket(value, "review");
    run.blocked = bucket(value, "blocked");
    // The totals are read as stored and not recounted from the buckets; without a stored value
    // they are 0 even when the buckets hold records.
    run.totalNew = opt_int(value, "totalNew").value_or(0);
    run.totalScanned = opt_int(value, "totalScanned").value_or(0);
    return run;
}

}  // namespace helmdeck
