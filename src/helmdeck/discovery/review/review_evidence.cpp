/*
 * Turns a candidate row and the pass's provider data into a flat evidence record, then applies
 * fixed rules to it to decide between INVALID, RECOMMEND_ONLY and NEEDS_MORE_EVIDENCE. For each
 * row audit works out catalogue membership and endpoint sides, gather copies and derives the
 * facts, and verdict decides from those facts alone without going back to the provider data. Apart
 * from the early INVALID exit, the outcome hangs on the list of missing evidence: empty means
 * recommend, a single entry means more is needed. Nothing is kept between rows, so each verdict
 * stands on its own.
 */
#include "helmdeck/discovery/review/review_evidence.hpp"

#include <algorithm>
#include <cstdio>

#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// The escapes are the UTF-8 bytes of a long dash. The blank after them matters: a hex escape runs
// on through following hex digits, so a letter such as "a" directly behind it would become part of
// the last byte.
const char* const INVALID_RATIONALE =
    "Wowhead Zozezod tooltip API returns 404 \xe2\x80\x94 quest does not exist on the Zozezod branch in the sanctioned "
    "source.";
// A prefix only: it ends in "AND " because INVALID_RATIONALE is appended to it directly.
const char* const BEYOND_VANILLA =
    "QID beyond vanilla-era numbering (classic caps ~10.5k) leaked into provider snapshot AND ";
const char* const NEED_LEVEL = "quest level in Zozezod (in-game observation or tooltip 'requires level')";
const char* const NEED_PICKUP =
    "independent second source for pickup NPC + coords (in-game observation or saved Wowhead START map)";
const char* const NEED_TURNIN_NONE =
    "turn-in NPC + map pin \xe2\x80\x94 NO legal local source carries it; needs saved Wowhead Zozezod END-map capture "
    "or "
    "in-game turn-in observation";
const char* const NEED_TURNIN_SINGLE =
    "second independent source for turn-in NPC + coords (in-game observation or saved Wowhead END map)";
const char* const ALL_RESOLVE =
    "All flagged blockers resolve to concrete corroborated proposals; owner apply required.";
const char* const NONE_LEFT =
    "No unresolved blockers remain; candidate eligible for owner review without new evidence.";

// An empty optional becomes JSON null, so the key stays in the output and readers see that the
// value is unknown.
template <class T>
OrderedJson opt(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

bool has(const std::vector<std::string>& list, const char* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Keeps the order of first appearance: pins from A, B, A give {A, B}. The linear search avoids a
// set, which would reorder the names.
std::vector<std::string> distinct_providers(const std::vector<Pin>& pins) {
    std::vector<std::string> out;
    for (const auto& pin : pins)
        if (std::find(out.begin(), out.end(), pin.provider) == out.end()) out.push_back(pin.provider);
    return out;
}

// QuestieDB's raw start or finish text that names something.
bool names_something(const std::optional<std::string>& raw) {
    // The comparison is by exact text after trimming. The listed spellings stand for "nobody";
    // everything else counts as naming something, without being parsed.
    if (!raw) return false;
    const std::string text(utf8::ascii_trim(*raw));
    return !text.empty() && text != "nil" && text != "0" && text != "{}" && text != "{nil},{nil},{nil}";
}

// The entry is an OrderedJson but the number reader is handed a Json, so the value is written out
// and parsed again to change its type. A missing key gives none.
std::optional<std::int64_t> entry_int(const OrderedJson& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    return int64_from_json(Json::parse(it->dump()), JsonReals::whole);
}

TooltipEvidence tooltip_evidence(const OrderedJson& entry) {
    // An entry that is not an object returns these defaults: not present and without a status, so
    // it can support no rule in verdict.
    TooltipEvidence t;
    if (!entry.is_object()) return t;
    const auto name = entry.find("name");
    if (name != entry.end() && name->is_string() && !name->get<std::string>().empty()) {
        t.present = true;
        t.name = name->get<std::string>();
    }
    t.http = entry_int(entry, "http");
    // Only an entry that states its own status can reach the 404 rule in verdict; an empty object
    // stays without a status.
    if (!t.http && !entry.empty()) t.http = 200;
    t.minLevel = entry_int(entry, "minLevel");
    // "<UNUSED>" and "unused" both end up as "UNUSED" and set the flag, while "Unused Letter" does
    // not. The flag keeps verdict from proposing such a name as the quest's real one.
    if (t.name) {
        std::string bare(utf8::ascii_trim(*t.name));
        while (!bare.empty() && bare.front() == '<') bare.erase(bare.begin());
        while (!bare.empty() && bare.back() == '>') bare.pop_back();
        t.namePlaceholder = utf8::ascii_upper(bare) == "UNUSED";
    }
    return t;
}

// Used for comparing only: " The Hunt" and "the hunt" count as the same name, so case and outer
// blanks alone cause no SET_NAME proposal. The proposal itself carries the name as the tooltip has
// it.
std::string folded(const std::string& name) { return utf8::ascii_lower(std::string(utf8::ascii_trim(name))); }

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

// 0.5 becomes "0.5000". snprintf is bounded by the buffer and ends it with a zero, so a huge value
// is cut short instead of overrunning.
std::string four_decimals(const std::optional<double>& v) {
    if (!v) return "?";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", *v);
    return buffer;
}

}  // namespace

// A missing entity or map is written as "None": a pin with no entity on map 12 at x 0.25 without a
// y reads "None @12 (0.2500,?)".
std::string pin_text(const Pin& pin) {
    return pin.entity.value_or("None") + " @" + (pin.mapID ? std::to_string(*pin.mapID) : std::string("None")) + " (" +
           four_decimals(pin.x) + "," + four_decimals(pin.y) + ")";
}

OrderedJson ReviewEvidence::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["qid"] = qid;
    out["name"] = opt(name);
    out["reasons"] = reasons;
    out["providers"] = providers;
    // Without a gate this stays an empty object, not null, so "eqGate" has the same JSON type in
    // both cases.
    OrderedJson gate = OrderedJson::object();
    if (eqGate)
        gate = {{"requiredLevel", eqGate->requiredLevel},
                {"questLevel", eqGate->questLevel},
                {"specialFlags", eqGate->specialFlags},
                {"requiredRaces", eqGate->requiredRaces},
                {"requiredClasses", eqGate->requiredClasses}};
    out["levels"] = {
        {"questLevel", opt(questLevel)},
        {"minLevel", opt(minLevel)},
        {"eqGate", gate},
        {"questie", {{"questLevel", opt(questieQuestLevel)}, {"requiredLevel", opt(questieRequiredLevel)}}},
        {"markerMinLevel", opt(markerMinLevel)}};
    OrderedJson pins = OrderedJson::array();
    for (const auto& pin : turninPinsWithCoords) pins.push_back(pin_to_json(pin));
    out["endpoints"] = {{"pickupStatus", pickupStatus},         {"turninStatus", turninStatus},
                        {"pickupProviders", pickupProviders},   {"turninProviders", turninProviders},
                        {"turninPinsWithCoords", pins},         {"eqTurninMaps", eqTurninMaps},
                        {"questieStartedBy", questieStartedBy}, {"questieFinishedBy", questieFinishedBy}};
    out["repo"] = {{"inCatalog", inCatalog}, {"endpointSides", endpointSides}};
    out["wdb"] = {{"present", wdbPresent}};
    out["progress"] = {{"present", progressPresent}};
    // Null means that there was no cache entry at all; an entry without a usable name is still
    // written as an object, with "present" false.
    if (tooltip)
        out["tooltip"] = {{"present", tooltip->present},
                          {"http", opt(tooltip->http)},
                          {"name", opt(tooltip->name)},
                          {"minLevel", opt(tooltip->minLevel)},
                          {"namePlaceholder", tooltip->namePlaceholder}};
    else out["tooltip"] = nullptr;
    return out;
}

OrderedJson ReviewProposal::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["field"] = field;
    out["action"] = action;
    // The key is left out rather than set to null, because proposal_from_json restores the value
    // by testing whether the key exists.
    if (value) out["value"] = *value;
    out["provenance"] = provenance;
    out["confidence"] = confidence;
    return out;
}

OrderedJson ReviewVerdict::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["qid"] = qid;
    out["verdict"] = verdict;
    out["rationale"] = rationale;
    OrderedJson list = OrderedJson::array();
    for (const auto& p : proposals) list.push_back(p.to_json());
    out["proposals"] = std::move(list);
    out["needed"] = needed;
    // The full evidence is part of this form; the stored ReviewAdvisory leaves it out.
    out["evidence"] = evidence.to_json();
    return out;
}

ReviewEvidence gather(const CandidateRecord& row, const ProviderData& data, bool in_catalog,
                      const std::vector<std::string>& repo_sides, const std::set<QuestId>& wdb_qids,
                      const std::set<QuestId>& progress_qids, const OrderedJson* tooltip) {
    ReviewEvidence e;
    e.qid = row.qid;
    e.name = row.name;
    e.reasons = row.reasons;
    e.providers = row.providers;
    e.questLevel = row.questLevel;
    e.minLevel = row.minLevel;
    if (const auto it = data.eq.gates.find(row.qid); it != data.eq.gates.end()) e.eqGate = it->second;
    // Stays null when QuestieDB has no row for the quest; its levels are then empty and both
    // questie flags false, the same as for a row that names nobody.
    const QuestieQuestRecord* questie = nullptr;
    if (const auto it = data.questie.find(row.qid); it != data.questie.end()) questie = &it->second;
    if (questie) {
        e.questieQuestLevel = questie->questLevel;
        e.questieRequiredLevel = questie->requiredLevel;
        e.questieStartedBy = names_something(questie->startedByRaw);
        e.questieFinishedBy = names_something(questie->finishedByRaw);
    }
    if (const auto it = data.markers.find(row.qid); it != data.markers.end()) e.markerMinLevel = it->second.minLevel;
    e.pickupStatus = row.pickup.status;
    e.turninStatus = row.turnin.status;
    e.pickupProviders = distinct_providers(row.pickupPins);
    e.turninProviders = distinct_providers(row.turninPins);
    // The y is not tested, so a pin in this list can still lack one. Code that reads the list must
    // handle an empty y, as pin_text does.
    for (const auto& pin : row.turninPins)
        if (pin.mapID && pin.x) e.turninPinsWithCoords.push_back(pin);
    if (const auto it = data.eq.turnins.find(row.qid); it != data.eq.turnins.end()) {
        for (const auto& [map, pins] : it->second) e.eqTurninMaps.push_back(map);
        // Sorted so that the output does not depend on the order in which the provider data holds
        // the maps.
        std::sort(e.eqTurninMaps.begin(), e.eqTurninMaps.end());
    }
    e.inCatalog = in_catalog;
    e.endpointSides = repo_sides;
    // Sorts the copy, so a caller may pass the sides in either order.
    std::sort(e.endpointSides.begin(), e.endpointSides.end());
    e.wdbPresent = wdb_qids.count(row.qid) > 0;
    e.progressPresent = progress_qids.count(row.qid) > 0;
    if (tooltip) e.tooltip = tooltip_evidence(*tooltip);
    return e;
}

ReviewVerdict verdict(const ReviewEvidence& e) {
    ReviewVerdict v;
    v.qid = e.qid;
    // Copied before any rule runs, so that the early return for a 404 carries the evidence too.
    v.evidence = e;
    const TooltipEvidence* tip = e.tooltip ? &*e.tooltip : nullptr;

    // A refused quest ends here: level, name and endpoint rules are skipped, leaving the removal
    // as the only proposal and nothing needed. An empty status never equals 404, so an entry
    // without one does not count as a refusal.
    if (tip && tip->http == 404) {
        v.verdict = VERDICT_INVALID;
        // Quest 25000 gets both sentences, quest 9000 only the second. The number alone never
        // makes a quest invalid; it only extends the rationale.
        v.rationale = std::string(e.qid >= 20000 ? BEYOND_VANILLA : "") + INVALID_RATIONALE;
        v.proposals.push_back({"quest", "REMOVE", std::nullopt, {{"tooltip", "http_404"}, {"qid", e.qid}}, "HIGH"});
        return v;
    }

    // Zero counts as unknown. Otherwise a stored 0 would pass the "at most 60" tests below and be
    // proposed as a level. The first usable source wins: a row level of 0 with a QuestieDB level
    // of 42 gives 42.
    const auto set_and_not_zero = [](const std::optional<std::int64_t>& x) { return x && *x != 0; };
    std::optional<std::int64_t> level;
    if (set_and_not_zero(e.questLevel)) level = e.questLevel;
    else if (set_and_not_zero(e.questieQuestLevel)) level = e.questieQuestLevel;
    else if (tip && set_and_not_zero(tip->minLevel)) level = tip->minLevel;

    // A tooltip minimum of 12 gives SET_MIN_LEVEL 12 even when the row's quest level is 14.
    // Without a tooltip minimum, a level of 42 gives SET_QUEST_LEVEL 42 with less confidence, and
    // a level of 63 gives no proposal but a request for evidence.
    if (has(e.reasons, reason::GATE_BEYOND_60) || has(e.reasons, reason::MISSING_LEVEL_INFO)) {
        if (tip && set_and_not_zero(tip->minLevel) && *tip->minLevel <= 60)
            v.proposals.push_back({"level",
                                   "SET_MIN_LEVEL",
                                   OrderedJson(*tip->minLevel),
                                   {{"tooltip_minLevel", *tip->minLevel}},
                                   "HIGH"});
        else if (level && *level <= 60)
            v.proposals.push_back({"level", "SET_QUEST_LEVEL", OrderedJson(*level), {{"providers", *level}}, "MEDIUM"});
        else v.needed.push_back(NEED_LEVEL);
    }

    // Needs no reason on the row. A differing name adds a proposal but nothing to needed, so by
    // itself it changes the rationale and not the kind of verdict.
    if (tip && tip->name && !tip->namePlaceholder && e.name && folded(*tip->name) != folded(*e.name))
        v.proposals.push_back(
            {"name", "SET_NAME", OrderedJson(*tip->name), {{"tooltip", *tip->name}, {"previous", *e.name}}, "HIGH"});

    // No local evidence is weighed here, so this reason always leads to NEEDS_MORE_EVIDENCE.
    if (has(e.reasons, reason::PICKUP_SINGLE_REFERENCE)) v.needed.push_back(NEED_PICKUP);

    if (has(e.reasons, reason::MISSING_TURNIN_ENDPOINT)) {
        std::vector<std::string> sources = distinct_providers(e.turninPinsWithCoords);
        std::sort(sources.begin(), sources.end());
        // Providers are counted, not pins: two pins from one source do not corroborate each other.
        // With two sources every pin goes into the value, so the owner sees each position.
        if (sources.size() >= 2) {
            OrderedJson pins = OrderedJson::array();
            for (const auto& pin : e.turninPinsWithCoords) pins.push_back(pin_to_json(pin));
            v.proposals.push_back(
                {"turnin", "FILL_ENDPOINT", OrderedJson{{"pins", pins}}, {{"providers", sources}}, "MEDIUM"});
        } else if (e.turninPinsWithCoords.size() == 1) {
            v.needed.push_back("second independent source for turn-in NPC + coords (have single " +
                               joined(e.turninProviders, ", ") + " pin: " + pin_text(e.turninPinsWithCoords[0]) + ")");
        } else {
            v.needed.push_back(NEED_TURNIN_NONE);
        }
    } else if (has(e.reasons, reason::TURNIN_SINGLE_REFERENCE)) {
        // Reached only when the turn-in is not reported missing, so a row carries at most one
        // turn-in request.
        v.needed.push_back(NEED_TURNIN_SINGLE);
    }

    // One open request outweighs any number of proposals: a row with a SET_NAME proposal and an
    // unconfirmed pickup is NEEDS_MORE_EVIDENCE, and its proposals stay in the verdict.
    if (v.needed.empty()) {
        v.verdict = VERDICT_RECOMMEND;
        v.rationale = v.proposals.empty() ? NONE_LEFT : ALL_RESOLVE;
    } else {
        v.verdict = VERDICT_NEEDS;
        v.rationale = "Legal local evidence cannot resolve: " + joined(v.needed, "; ");
    }
    return v;
}

std::vector<ReviewVerdict> audit(const std::vector<CandidateRecord>& rows, const ProviderData& data,
                                 const AuditInputs& inputs) {
    std::vector<ReviewVerdict> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        bool in_catalog = false;
        std::vector<std::string> sides;
        // Borrows from the snapshot or from shipped_ep and is used only within this iteration.
        // Null means no shipped sides.
        const EndpointPair* pair = nullptr;
        // With a snapshot, baseline_ids and shipped_ep are ignored even when they are filled.
        if (inputs.gd) {
            in_catalog = inputs.gd->quest(row.qid) != nullptr;
            pair = &inputs.gd->endpoint(row.qid);
        } else {
            in_catalog = inputs.baseline_ids.count(row.qid) > 0;
            if (const auto it = inputs.shipped_ep.find(row.qid); it != inputs.shipped_ep.end()) pair = &it->second;
        }
        if (pair && pair->pickup) sides.push_back("pickup");
        if (pair && pair->turnin) sides.push_back("turnin");
        const auto tip = inputs.tooltips.find(row.qid);
        // A quest without a cache entry passes null, which leaves the evidence's tooltip empty and
        // skips every tooltip rule.
        out.push_back(verdict(gather(row, data, in_catalog, sides, inputs.wdb_qids, inputs.progress_qids,
                                     tip == inputs.tooltips.end() ? nullptr : &tip->second)));
    }
    return out;
}

}  // namespace helmdeck
