/*
 * Turns the candidates and the summary of a pass into values a page can show. evidence_candidates
 * fixes the order, evidence_row and evidence_detail_lines each render one of the records it points
 * to, and evidence_slot_line renders a pickup or turn-in for the details. The functions keep no
 * state and can be called in any order.
 */
#include "helmdeck/discovery/pass/evidence_view.hpp"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

constexpr const char* DASH = "—";

template <typename T>
std::string text_of(const std::optional<T>& value) {
    // An absent value goes through value_text as a JSON null, so it reads "None" and not as an
    // empty text.
    return value ? value_text(Json(*value)) : value_text(Json(nullptr));
}

template <typename T>
std::string list_text(const std::vector<T>& values) {
    return value_text(Json(values));
}

std::string coordinate(const std::optional<double>& v) {
    if (!v) return "?";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.3f", *v);
    return buffer;
}

// Appends the pieces in order (one growing text, no temporaries).
std::string concat(std::initializer_list<std::string_view> pieces) {
    // The pieces may view temporaries of the calling expression, which live until that expression
    // ends, so they are copied here and must not be kept.
    std::string out;
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

std::string pin_text(const std::optional<std::string>& entity, const std::optional<long long>& map,
                     const std::optional<double>& x, const std::optional<double>& y) {
    return concat({text_of(entity), " @", text_of(map), " (", coordinate(x), ",", coordinate(y), ")"});
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

}  // namespace

// The pointers refer to elements inside the run's three vectors: the run must outlive them, and
// adding or removing records can leave them dangling.
std::vector<const CandidateRecord*> evidence_candidates(const CandidateRun& run) {
    std::vector<const CandidateRecord*> out;
    out.reserve(run.accepted.size() + run.review.size() + run.blocked.size());
    for (const auto* bucket : {&run.accepted, &run.review, &run.blocked})
        for (const CandidateRecord& c : *bucket) out.push_back(&c);
    return out;
}

// The row mixes types: band is a number when the candidate has a target band and a dash otherwise,
// and profiles is the number of legal profiles, not their names.
OrderedJson evidence_row(const CandidateRecord& c) {
    return {{"qid", c.qid},
            {"name", c.name && !c.name->empty() ? *c.name : std::string(DASH)},
            {"decision", c.decision},
            {"pickup", c.pickup.status.empty() ? std::string("?") : c.pickup.status},
            {"turnin", c.turnin.status.empty() ? std::string("?") : c.turnin.status},
            {"band", c.targetBandIndex ? OrderedJson(*c.targetBandIndex) : OrderedJson(DASH)},
            {"profiles", c.legalProfiles.size()},
            {"reasons", joined(c.reasons, ", ")}};
}

std::string evidence_slot_line(const std::string& side, const EndpointSlot& slot) {
    std::string line = concat({side, ": ", slot.status});
    // A slot marked SHIPPED that has no shipped endpoint falls through to its pin, if there is
    // one. CONFLICT and NONE show the status alone, even when a pin is present.
    if (slot.status == slot_status::SHIPPED && slot.shipped) {
        const ShippedEndpoint& e = *slot.shipped;
        // An empty entity becomes none, so the line reads "None" instead of leaving a gap before
        // the "@".
        const std::optional<std::string> entity = e.entity.empty() ? std::nullopt : std::optional(e.entity);
        const std::optional<long long> map = e.mapID ? std::optional<long long>(*e.mapID) : std::nullopt;
        line.append(" ").append(pin_text(entity, map, e.x, e.y));
    } else if (slot.pin && slot.status != slot_status::CONFLICT && slot.status != slot_status::NONE) {
        line.append(" ").append(pin_text(slot.pin->entity, slot.pin->mapID, slot.pin->x, slot.pin->y));
    }
    return line;
}

std::vector<std::string> evidence_detail_lines(const CandidateRecord& c) {
    const std::string title = c.name && !c.name->empty() ? *c.name : "?";
    return {
        concat({"QID ", std::to_string(c.qid), " — ", title}),
        concat({"decision=", c.decision, " reasons=", list_text(c.reasons)}),
        concat({"minLevel=", text_of(c.minLevel), " questLevel=", text_of(c.questLevel), " faction=",
                text_of(c.faction)}),
        concat({"raceMask=", std::to_string(c.raceMask), " classMask=", std::to_string(c.classMask)}),
        concat({"prereqs=", list_text(c.prereqEdges), " orGroups=", value_text(Json(c.orGroups))}),
        concat({"exclusions=", list_text(c.exclusions)}),
        concat({"providers=", list_text(c.providers), " sha=", text_of(c.maskSource)}),
        evidence_slot_line("pickup", c.pickup),
        evidence_slot_line("turnin", c.turnin),
    };
}

TrArgs evidence_stats_args(const OrderedJson& summary) {
    // A missing key, a null and a summary that is not an object all give the dash, so a partial
    // summary can still be shown; a count of 0 stays 0.
    const auto count = [&](const char* key) -> Json {
        if (!summary.is_object() || !summary.contains(key) || summary.at(key).is_null()) return Json(DASH);
        return Json(summary.at(key));
    };
    // The keys looked up are those PrepareSummary::to_json writes; renaming one there turns its
    // value here into a dash without an error.
    return {{"baseline", count("baselineQuests")}, {"shipped", count("shippedEndpoints")},
            {"new", count("totalNewToBaseline")},  {"acc", count("accepted")},
            {"rev", count("review")},              {"blk", count("blocked")},
            {"staging", count("staging")}};
}

}  // namespace helmdeck
