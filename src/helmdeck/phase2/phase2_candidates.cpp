/*
 * Merges what several sources say about a quest, judges whether it may be added, and checks a list
 * of accepted quests. gates_for() collects the facts of one quest; verify_candidates() turns a map
 * of such facts into typed candidates, each with a decision and its reasons. From accepted
 * candidates select_route_impact() derives the level bands and factions touched. check_accepted()
 * works on the JSON form and reads members under the names that to_json() writes. No state is kept
 * between calls.
 */
#include "helmdeck/phase2/phase2_candidates.hpp"

#include <algorithm>
#include <set>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

// Both totals are constants that select_route_impact() copies into its result; nothing here counts
// profiles or bands.
constexpr std::int64_t kProfilesTotal = 56;
constexpr std::int64_t kBandsTotal = 13;

// Set, and neither empty nor zero nor false.
bool has_value(const OrderedJson& value) {
    switch (value.type()) {
        case OrderedJson::value_t::null: return false;
        case OrderedJson::value_t::boolean: return value.get<bool>();
        case OrderedJson::value_t::number_integer:
        case OrderedJson::value_t::number_unsigned: return value.get<std::int64_t>() != 0;
        case OrderedJson::value_t::number_float: return value.get<double>() != 0.0;
        case OrderedJson::value_t::string: return !value.get_ref<const std::string&>().empty();
        case OrderedJson::value_t::array:
        case OrderedJson::value_t::object: return !value.empty();
        default: return true;
    }
}

// Takes JSON integers only: the text "12" or the real 12.0 gives nothing, the same as a missing
// value.
std::optional<std::int64_t> whole(const OrderedJson& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> text(const OrderedJson& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

template <class T>
OrderedJson optional_value(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// floor(a / b) for b > 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // Division rounds toward zero, so a negative value with a remainder needs one step down: -3 /
    // 5 is 0 and becomes -1.
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

GateFacts gates_for(QuestId qid, const Phase2Sources& sources) {
    GateFacts facts;
    facts.qid = qid;
    std::vector<const OrderedJson*> records;
    for (const auto& [key, by_id] : sources.records) {
        const auto it = by_id.find(qid);
        if (it == by_id.end()) continue;
        ++facts.providers_with_record;
        if (!has_value(it->second)) continue;
        facts.provenance.push_back(key);
        records.push_back(&it->second);
    }
    // Goes record by record and tries all the names in one before the next: when the first source
    // has only a title and the second a name, the title wins. Zero, false and empty values are
    // passed over, and null is the answer when nothing is left.
    const auto first = [&](std::initializer_list<const char*> fields) -> OrderedJson {
        for (const OrderedJson* record : records)
            for (const char* field : fields) {
                const auto it = record->find(field);
                if (it != record->end() && has_value(*it)) return *it;
            }
        return nullptr;
    };
    facts.name = first({"name", "attTitle", "title"});
    facts.questLevel = first({"questLevel", "level"});
    facts.minLevel = first({"minLevel", "requiredLevel"});
    facts.faction = first({"faction", "side"});
    facts.waypoint = first({"waypoint"});
    facts.startAt = first({"startAt"});
    facts.turnInAt = first({"turnInAt"});
    facts.pickupNpc = first({"pickupNpc"});
    facts.prereq = first({"prereq"});
    facts.next = first({"next"});
    return facts;
}

std::optional<Mask> faction_racemask(std::string_view faction) {
    for (const auto& [name, mask] : FACTION_RACEMASK)
        if (name == faction) return mask;
    return std::nullopt;
}

OrderedJson Phase2Candidate::to_json() const {
    // Absent values are written as null instead of being left out, so every candidate has the same
    // keys, in the order of the assignments.
    OrderedJson out = OrderedJson::object();
    out["qid"] = qid;
    out["name"] = optional_value(name);
    out["questLevel"] = optional_value(questLevel);
    out["minLevel"] = optional_value(minLevel);
    out["faction"] = optional_value(faction);
    out["raceMask"] = optional_value(raceMask);
    out["prereq"] = optional_value(prereq);
    out["next"] = optional_value(next);
    out["newToCanonical"] = newToCanonical;
    out["waypointConfidence"] = optional_value(waypointConfidence);
    out["decision"] = decision;
    out["reasons"] = reasons;
    out["provenance"] = provenance;
    if (pickup) {
        out["pickup"] = OrderedJson{{"entity", pickup->entity},
                                    {"mapID", pickup->mapID},
                                    {"x", pickup->x},
                                    {"y", pickup->y},
                                    {"family", pickup->family}};
    } else {
        out["pickup"] = nullptr;
    }
    out["turnin"] = nullptr;
    return out;
}

// Candidates come out by rising quest id, the map's order. The decision can only get worse along
// the way: a missing name sets BLOCK, which the later steps keep, and they turn ACCEPT into
// REVIEW. To stay at ACCEPT a quest needs a name, one of the two levels, a giver with a map, and
// records from at least two providers.
std::vector<Phase2Candidate> verify_candidates(const std::map<QuestId, GateFacts>& facts, const Baseline& baseline) {
    std::vector<Phase2Candidate> out;
    for (const auto& entry : facts) {
        const QuestId qid = entry.first;
        const GateFacts& f = entry.second;  // a plain reference: lambdas below capture it
        if (baseline.count(qid)) continue;
        Phase2Candidate c;
        c.qid = qid;
        c.name = text(f.name);
        c.questLevel = whole(f.questLevel);
        c.minLevel = whole(f.minLevel);
        c.faction = text(f.faction);
        if (c.faction) c.raceMask = faction_racemask(*c.faction);
        c.prereq = whole(f.prereq);
        c.next = whole(f.next);
        c.provenance = f.provenance;
        std::sort(c.provenance.begin(), c.provenance.end());

        const auto demote = [&c]() {
            if (c.decision == "ACCEPT") c.decision = "REVIEW";
        };
        if (!c.name || c.name->empty()) {
            c.reasons.push_back("MISSING_NAME");
            c.decision = "BLOCK";
        }
        if (!c.questLevel && !c.minLevel) {
            c.reasons.push_back("MISSING_LEVEL_INFO");
            demote();
        }
        std::optional<std::int64_t> map_id;
        if (f.waypoint.is_object()) {
            const auto m = whole(f.waypoint.value("mapID", OrderedJson()));
            // Map 0 counts as no map, which also leaves the pickup and the waypoint confidence
            // unset.
            if (m && *m != 0) map_id = m;
        }
        const auto giver = whole(f.pickupNpc);
        if (giver && map_id) {
            const auto coordinate = [&](const char* key) {
                const OrderedJson v = f.waypoint.value(key, OrderedJson());
                return v.is_number() ? v.get<double>() : 0.0;
            };
            c.pickup = Phase2Pickup{"NPC:" + std::to_string(*giver), *map_id, coordinate("x"), coordinate("y")};
        } else {
            c.reasons.push_back("MISSING_TYPED_PICKUP_ENDPOINT");
            if (c.decision != "BLOCK") c.decision = "REVIEW";
        }
        if (map_id) {
            if (f.providers_with_record >= 2) {
                c.waypointConfidence = "CONSENSUS_CANDIDATE";
            } else {
                c.waypointConfidence = "SINGLE_REFERENCE";
                if (c.decision == "ACCEPT") {
                    c.reasons.push_back("SINGLE_REFERENCE_WAYPOINT");
                    c.decision = "REVIEW";
                }
            }
        }
        // Goes on each candidate and leaves the decision alone, so an accepted quest carries this
        // reason too.
        c.reasons.push_back("TURNIN_UNVERIFIED");
        out.push_back(std::move(c));
    }
    return out;
}

OrderedJson select_route_impact(const std::vector<Phase2Candidate>& accepted) {
    std::set<std::int64_t> bands;
    std::set<std::string> factions;
    for (const auto& c : accepted) {
        // The first level of a band of five: 12 gives 2 * 5 + 1 = 11, and a missing level counts
        // as 0 and gives 1. The sets drop repeats and sort.
        bands.insert(floor_div(c.minLevel.value_or(0), 5) * 5 + 1);
        factions.insert(c.faction.value_or("both"));
    }
    OrderedJson out = OrderedJson::object();
    out["impactedBands"] = OrderedJson(std::vector<std::int64_t>(bands.begin(), bands.end()));
    out["impactedFactions"] = OrderedJson(std::vector<std::string>(factions.begin(), factions.end()));
    out["profilesTotal"] = kProfilesTotal;
    out["bandsTotal"] = kBandsTotal;
    return out;
}

std::string normalize_title(std::string_view title) {
    // Case folding has to come first, because the loop keeps only lower-case ASCII letters and
    // digits: "Part 2: Go!" becomes "part2go". The bytes of non-ASCII letters fall out too, so a
    // title can end up empty.
    const std::string folded = unicode::casefold(unicode::trim(title));
    std::string out;
    out.reserve(folded.size());
    for (char c : folded)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    return out;
}

AcceptedCheck check_accepted(const OrderedJson& accepted) {
    AcceptedCheck out;
    if (!accepted.is_array()) throw ValueError("accepted.json does not hold a list of candidates");
    for (const auto& c : accepted) {
        const OrderedJson qid = c.is_object() ? c.value("qid", OrderedJson()) : OrderedJson();
        // Gives null for an absent member and for an element that is not an object. Such an
        // element is therefore reported with MISSING_NAME and DECISION_DOWNGRADED under a null
        // qid.
        const auto member = [&c](const char* key) {
            return c.is_object() && c.contains(key) ? c.at(key) : OrderedJson();
        };
        const auto add = [&](const char* issue) {
            out.issues.push_back(OrderedJson{{"qid", qid}, {"issue", issue}});
            // A waypoint that needs review is listed but does not block; the other issues do.
            if (std::string_view(issue) != "NEEDS_WAYPOINT_REVIEW") out.verdict = "BLOCK";
        };
        const OrderedJson name = member("name");
        if (!name.is_string() || name.get<std::string>().empty()) add("MISSING_NAME");
        if (member("decision") != "ACCEPT") add("DECISION_DOWNGRADED");
        const OrderedJson pickup = member("pickup");
        // A null pickup is let through; one that is there must have a non-empty entity and a mapID
        // other than zero.
        if (!pickup.is_null()) {
            const OrderedJson entity = pickup.is_object() ? pickup.value("entity", OrderedJson()) : OrderedJson();
            const OrderedJson map_id = pickup.is_object() ? pickup.value("mapID", OrderedJson()) : OrderedJson();
            if (!has_value(entity) || !has_value(map_id)) add("BAD_PICKUP");
        }
        if (member("waypointConfidence") == "SINGLE_REFERENCE") add("NEEDS_WAYPOINT_REVIEW");
    }
    return out;
}

}  // namespace helmdeck
