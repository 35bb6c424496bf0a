#include "helmdeck/questindex/quest_index_candidates.hpp"

#include <type_traits>

#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {
namespace {

std::optional<std::int64_t> opt_int(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    if (auto whole = int64_from_json(*v, JsonReals::truncated)) return whole;
    throw ValueError(std::string("candidate field ") + key + " is not a number");
}

std::optional<double> opt_real(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw ValueError(std::string("endpoint field ") + key + " is not a number");
    return v->get<double>();
}

std::string text(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return {};
    if (!v->is_string()) throw ValueError(std::string("candidate field ") + key + " is not a text");
    return v->get<std::string>();
}

template <typename T>
std::vector<T> list_of(const Json& obj, const char* key) {
    std::vector<T> out;
    const Json* v = json_present(obj, key);
    if (!v) return out;
    if (!v->is_array()) throw ValueError(std::string("candidate field ") + key + " is not a list");
    try {
        for (const Json& item : *v) {
            if constexpr (std::is_integral_v<T>) {
                const auto whole = int64_from_json(item, JsonReals::truncated);
                if (!whole) throw ValueError(std::string("candidate field ") + key + " holds a value of the wrong type");
                out.push_back(*whole);
            } else {
                out.push_back(item.get<T>());
            }
        }
    } catch (const Json::exception&) {
        throw ValueError(std::string("candidate field ") + key + " holds a value of the wrong type");
    }
    return out;
}

CanonicalEndpoint shipped_row(const Json& row) {
    if (!row.is_object()) throw ValueError("a shipped endpoint row must be an object");
    CanonicalEndpoint e;
    e.mapID = opt_int(row, "mapID");
    e.x = opt_real(row, "x");
    e.y = opt_real(row, "y");
    e.entity = text(row, "entity");
    e.name = text(row, "name");
    e.confidence = text(row, "confidence");
    e.families = list_of<std::string>(row, "families");
    return e;
}

std::vector<CandidateRecord> bucket(const Json& candidates, const char* key) {
    std::vector<CandidateRecord> out;
    const Json* list = json_present(candidates, key);
    if (!list) return out;
    if (!list->is_array()) throw ValueError(std::string("candidate list ") + key + " is not a list");
    for (const Json& item : *list) out.push_back(candidate_from_json(item));
    return out;
}

}  // namespace

EndpointSlot endpoint_slot_from_json(const Json& value) {
    EndpointSlot slot;
    if (value.is_null()) return slot;
    if (!value.is_object()) throw ValueError("an endpoint slot must be an object");
    const std::string status = text(value, "status");
    if (!status.empty()) slot.status = status;
    const Json* pin = json_present(value, "pin");
    if (pin) {
        if (slot.status == slot_status::SHIPPED)
            slot.shipped = shipped_row(*pin);
        else
            slot.pin = pin_from_json(*pin);
    }
    return slot;
}

CandidateRecord candidate_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("a candidate record must be an object");
    CandidateRecord c;
    const std::optional<std::int64_t> qid = opt_int(value, "qid");
    if (!qid) throw ValueError("a candidate record needs its qid");
    c.qid = *qid;
    c.name = text(value, "name");
    c.minLevel = opt_int(value, "minLevel");
    c.questLevel = opt_int(value, "questLevel");
    if (const Json* f = json_present(value, "faction"); f && f->is_string()) c.faction = f->get<std::string>();
    if (const auto m = opt_int(value, "raceMask")) c.raceMask = static_cast<Mask>(*m);
    if (const auto m = opt_int(value, "classMask")) c.classMask = static_cast<Mask>(*m);
    c.prereqEdges = list_of<QuestId>(value, "prereqEdges");
    c.providers = list_of<std::string>(value, "providers");
    c.reasons = list_of<std::string>(value, "reasons");
    if (const Json* p = json_present(value, "pickup")) c.pickup = endpoint_slot_from_json(*p);
    if (const Json* t = json_present(value, "turnin")) c.turnin = endpoint_slot_from_json(*t);
    c.fields = value;
    return c;
}

PrepareResult prepare_result_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("a candidate pass result must be an object");
    PrepareResult r;
    if (const Json* s = json_present(value, "summary")) r.summary = *s;
    const Json* candidates = json_present(value, "candidates");
    if (!candidates) return r;
    if (!candidates->is_object()) throw ValueError("the candidates of a pass must be an object");
    r.candidates.accepted = bucket(*candidates, "accepted");
    r.candidates.review = bucket(*candidates, "review");
    r.candidates.blocked = bucket(*candidates, "blocked");
    r.candidates.totalNew = opt_int(*candidates, "totalNew").value_or(0);
    r.candidates.totalScanned = opt_int(*candidates, "totalScanned").value_or(0);
    return r;
}

}  // namespace helmdeck
