/*
 * Turns evidence records into ordered JSON and manages the gate facts of each family. The two gate
 * lookups search the small family list in order, and only the non-const one adds an entry. Missing
 * values are handled in two ways: most fields are left out, while the "questie" gate writes null.
 */
#include "helmdeck/verification/evidence/evidence_point.hpp"

namespace helmdeck::verification {

namespace {

// Leaves the key out when there is no value; or_null below writes null instead.
template <class T>
void put_if(OrderedJson& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

OrderedJson or_null(const std::optional<std::int64_t>& v) { return v ? OrderedJson(*v) : OrderedJson(); }

OrderedJson points_json(const std::vector<EvidencePoint>& points) {
    OrderedJson out = OrderedJson::array();
    for (const EvidencePoint& p : points) out.push_back(p.to_dict());
    return out;
}

// The set iterates in sorted order, so equal sets give the same array whatever order their values
// were added in.
OrderedJson set_json(const std::set<std::string>& values) {
    OrderedJson out = OrderedJson::array();
    for (const std::string& v : values) out.push_back(v);
    return out;
}

}  // namespace

OrderedJson EvidencePoint::to_dict() const {
    OrderedJson out = OrderedJson::object();
    out["provider"] = provider;
    out["family"] = family;
    out["revision"] = revision;
    out["fileSha"] = fileSha;
    put_if(out, "entityKind", entityKind);
    put_if(out, "entityId", entityId);
    put_if(out, "entityName", entityName);
    put_if(out, "mapID", mapID);
    put_if(out, "x", x);
    put_if(out, "y", y);
    if (approx) out["approx"] = true;
    if (mapUnresolved) out["mapUnresolved"] = true;
    return out;
}

// The reference points into a vector. Adding another family may move the elements, so finish with
// one gate before asking for a new one.
GateFacts& QuestEvidence::gate(const std::string& family) {
    for (auto& [f, facts] : gateFields)
        if (f == family) return facts;
    gateFields.emplace_back(family, GateFacts{});
    return gateFields.back().second;
}

const GateFacts* QuestEvidence::find_gate(const std::string& family) const {
    for (const auto& [f, facts] : gateFields)
        if (f == family) return &facts;
    return nullptr;
}

OrderedJson to_json(const GateFacts& facts, const std::string& family) {
    OrderedJson out = OrderedJson::object();
    // Keeps all six keys, with null for what is unknown, and ignores faction. The other families
    // below drop unset fields and do not write raceMask, classMask or uiMap even when set.
    if (family == "questie") {
        out["name"] = facts.name ? OrderedJson(*facts.name) : OrderedJson();
        out["questLevel"] = or_null(facts.questLevel);
        out["minLevel"] = or_null(facts.minLevel);
        out["raceMask"] = or_null(facts.raceMask);
        out["classMask"] = or_null(facts.classMask);
        out["uiMap"] = or_null(facts.uiMap);
        return out;
    }
    put_if(out, "name", facts.name);
    put_if(out, "questLevel", facts.questLevel);
    put_if(out, "minLevel", facts.minLevel);
    put_if(out, "faction", facts.faction);
    return out;
}

OrderedJson to_json(const QuestEvidence& evidence) {
    OrderedJson gates = OrderedJson::object();
    // Gates keep the order in which the families were recorded, since the vector is not sorted.
    for (const auto& [family, facts] : evidence.gateFields) gates[family] = to_json(facts, family);
    OrderedJson out = OrderedJson::object();
    out["qid"] = evidence.qid;
    out["existence"] = set_json(evidence.existence);
    out["gateFields"] = std::move(gates);
    out["start"] = points_json(evidence.start);
    out["end"] = points_json(evidence.end);
    out["objectives"] = points_json(evidence.objectives);
    out["nonSpatial"] = set_json(evidence.nonSpatial);
    out["providers"] = set_json(evidence.providers);
    return out;
}

}  // namespace helmdeck::verification
