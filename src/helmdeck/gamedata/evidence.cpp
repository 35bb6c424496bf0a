/*
 * Converts map pins to and from JSON and weighs pins of different families against each other to
 * settle on one location. cluster_consensus groups the located pins by family and uses pins_agree
 * to gather at most one pin per family around each candidate. If no two families agree,
 * pins_conflict decides whether the references contradict each other. Pins without coordinates
 * have no influence on the result.
 */
#include "helmdeck/gamedata/evidence.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {

std::string_view tier_name(EvidenceTier tier) {
    switch (tier) {
    case EvidenceTier::DIRECT_CLIENT: return "DIRECT_CLIENT";
    case EvidenceTier::SHIPPED: return "SHIPPED";
    case EvidenceTier::COMMUNITY_MULTI: return "COMMUNITY_MULTI";
    case EvidenceTier::COMMUNITY_SINGLE: return "COMMUNITY_SINGLE";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers that
    // check enum switches can report a tier that has no name here.
    return "";
}

namespace {

std::optional<std::string> type_part(const std::optional<std::string>& entity) {
    if (!entity) return std::nullopt;
    // Without a colon, find gives npos and substr keeps the whole text: "npc:12" gives "npc", and
    // "npc" stays "npc".
    return entity->substr(0, entity->find(':'));
}

std::optional<std::string> text_field(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    // A value of the wrong type throws instead of counting as absent, so pin_from_json refuses the
    // whole pin.
    if (!v->is_string()) throw ValueError(std::string("pin field ") + key + " is not a text");
    return v->get<std::string>();
}

std::optional<double> number_field(const Json& obj, const char* key) {
    const Json* v = json_present(obj, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) throw ValueError(std::string("pin field ") + key + " is not a number");
    return v->get<double>();
}

}  // namespace

std::optional<std::string> Pin::entity_type() const { return type_part(entity); }

OrderedJson pin_to_json(const Pin& pin) {
    OrderedJson out = OrderedJson::object();
    out["provider"] = pin.provider;
    out["family"] = pin.family;
    out["entity"] = optional_json(pin.entity);
    out["mapID"] = optional_json(pin.mapID);
    out["x"] = optional_json(pin.x);
    out["y"] = optional_json(pin.y);
    out["detail"] = pin.detail;
    out["entityName"] = optional_json(pin.entityName);
    return out;
}

Pin pin_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("pin is not an object");
    Pin pin;
    // provider, family and detail become empty texts when absent, while entity and entityName stay
    // unset, so an absent entity and an empty one remain distinct.
    pin.provider = text_field(value, "provider").value_or("");
    pin.family = text_field(value, "family").value_or("");
    pin.entity = text_field(value, "entity");
    if (const Json* m = json_present(value, "mapID")) {
        const auto map = int64_from_json(*m, JsonReals::refused);
        if (!map) throw ValueError("pin field mapID is not an integer");
        pin.mapID = *map;
    }
    pin.x = number_field(value, "x");
    pin.y = number_field(value, "y");
    pin.detail = text_field(value, "detail").value_or("");
    pin.entityName = text_field(value, "entityName");
    return pin;
}

// An unknown or empty entity fits every other; two known ones need only the same type, so "npc:1"
// fits "npc:2" but not "object:1".
bool entity_compat(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b || a->empty() || b->empty()) return true;
    if (*a == *b) return true;
    return type_part(a) == type_part(b);
}

bool pins_agree(const Pin& a, const Pin& b, double tol) {
    if (!a.has_coords() || !b.has_coords()) return false;
    if (*a.mapID != *b.mapID) return false;
    // Written as a negated <= so that a NaN difference counts as not agreeing.
    if (!(std::fabs(*a.x - *b.x) <= tol) || !(std::fabs(*a.y - *b.y) <= tol)) return false;
    return entity_compat(a.entity, b.entity);
}

// Not the opposite of pins_agree: two pins at the same spot with incompatible entities neither
// agree nor conflict, and neither does a pair in which one pin has no coordinates.
bool pins_conflict(const Pin& a, const Pin& b, double tol) {
    if (!a.has_coords() || !b.has_coords()) return false;
    if (*a.mapID != *b.mapID) return true;
    return std::fabs(*a.x - *b.x) > tol || std::fabs(*a.y - *b.y) > tol;
}

ConsensusResult cluster_consensus(const std::vector<Pin>& pins) {
    // Pins with coordinates grouped by family, families in order of first
    // appearance, pins in the given order.
    std::vector<std::string> order;
    // Parallel to order: groups[f] holds the pins of family order[f]. The pointers refer to the
    // caller's vector, which stays unchanged during the call.
    std::vector<std::vector<const Pin*>> groups;
    std::vector<Pin> located;
    for (const Pin& p : pins) {
        if (!p.has_coords()) continue;
        located.push_back(p);
        const auto it = std::find(order.begin(), order.end(), p.family);
        if (it == order.end()) {
            order.push_back(p.family);
            groups.push_back({&p});
        } else {
            groups[static_cast<std::size_t>(it - order.begin())].push_back(&p);
        }
    }

    // Best group: one pin plus the first agreeing pin of every other family;
    // a later group wins only when strictly larger.
    std::vector<const Pin*> best;
    std::vector<std::string> best_families;
    for (std::size_t f = 0; f < groups.size(); ++f) {
        for (const Pin* p : groups[f]) {
            std::vector<const Pin*> group{p};
            std::vector<std::string> fams{order[f]};
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (g == f) continue;
                for (const Pin* q : groups[g]) {
                    // Candidates are compared with p only, not with each other. With a tolerance
                    // of 0.015, pins at x 0.49 and 0.51 can both join a p at 0.50 although they
                    // are 0.02 apart.
                    if (pins_agree(*p, *q)) {
                        group.push_back(q);
                        fams.push_back(order[g]);
                        break;
                    }
                }
            }
            if (group.size() > best.size()) {
                best = std::move(group);
                best_families = std::move(fams);
            }
        }
    }

    // Takes the list by value, so sorting leaves order in step with groups.
    auto sorted_families = [&](std::vector<std::string> fams) {
        std::sort(fams.begin(), fams.end());
        return fams;
    };

    ConsensusResult result;
    if (best_families.size() >= 2) {
        result.status = "CONSENSUS";
        result.families = sorted_families(best_families);
        // The pin the others were compared with, taken as it is; no average is formed.
        result.pin = *best.front();
        for (const Pin* p : best) result.all.push_back(*p);
        return result;
    }

    // Only pins of different families are compared, so two distant pins of one family do not make
    // a conflict.
    bool conflict = false;
    for (std::size_t f = 0; f < groups.size() && !conflict; ++f) {
        for (std::size_t g = f + 1; g < groups.size() && !conflict; ++g) {
            bool agree = false, clash = false;
            for (const Pin* p : groups[f])
                for (const Pin* q : groups[g]) {
                    agree = agree || pins_agree(*p, *q);
                    clash = clash || pins_conflict(*p, *q);
                }
            // An agreeing pair of families would already have formed a group of two above, so here
            // one clashing pair is enough.
            conflict = !agree && clash;
        }
    }

    if (located.empty()) {
        result.status = "NONE";
        return result;
    }
    // SINGLE_REFERENCE can still list several families, when their pins share a spot but their
    // entities are incompatible.
    result.status = conflict ? "CONFLICT" : "SINGLE_REFERENCE";
    result.families = sorted_families(order);
    // The first located pin in the caller's order. It has to be copied before located is moved
    // away below; on a conflict no pin is chosen, but all of them are still handed back.
    if (!conflict) result.pin = located.front();
    result.all = std::move(located);
    return result;
}

}  // namespace helmdeck
