/*
 * Converts between the quest index and plain page values: filter texts become a QuestSearch, an
 * index row becomes a table row, and a row with the shipped endpoints becomes a block of detail
 * text. studio_search leans on chosen and level_bound to turn blank or unusable entries into
 * absent filters, which the index treats as no filter. The helpers in the unnamed namespace format
 * optionals, lists and coordinates for studio_detail. Nothing here keeps state between calls.
 */
#include "helmdeck/questindex/studio_view.hpp"

#include <cstdio>

#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

const char* ABSENT = "—";

template <class T>
std::string opt_text(const std::optional<T>& value) {
    if (!value) return ABSENT;
    // The choice must be made at compile time, because std::to_string has no overload for
    // std::string.
    if constexpr (std::is_same_v<T, std::string>) return *value;
    else return std::to_string(*value);
}

template <class T>
std::string list_text(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        if constexpr (std::is_same_v<T, std::string>) out += items[i];
        else out += std::to_string(items[i]);
    }
    return out + "]";
}

std::string groups_text(const std::vector<std::vector<QuestId>>& groups) {
    std::string out = "[";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i) out += ", ";
        out += list_text(groups[i]);
    }
    return out + "]";
}

// Fixed at three decimals, so 0.5 gives "0.500"; snprintf cuts an overlong number instead of
// running past the buffer.
std::string three(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

// The separator depends on the text so far, not on the index, so leading empty items add no plus:
// "", "a", "b" gives "a+b".
std::string joined_plus(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) {
        if (!out.empty()) out += '+';
        out += s;
    }
    return out;
}

std::optional<std::string> chosen(const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

// " 12 " gives 12, while "12a" gives none and so sets no bound.
std::optional<std::int64_t> level_bound(std::string_view entry) {
    return int64_from_digits(utf8::ascii_trim(entry));
}

QuestSearch studio_search(const StudioFilters& f) {
    // eligible_race and eligible_cls are not set here, so they stay absent and filter nothing.
    QuestSearch q;
    q.text = f.text;
    q.zone = chosen(f.zone);
    q.faction = chosen(f.faction);
    q.cls = chosen(f.cls);
    q.source = chosen(f.source);
    q.endpoint = chosen(f.endpoint);
    q.min_level = level_bound(f.min_level);
    q.max_level = level_bound(f.max_level);
    q.limit = STUDIO_LIMIT;
    return q;
}

TableRow studio_row(const QuestIndexRow& row) {
    // Both branches must have the same type, hence the explicit JSON null for an absent value.
    const auto opt = [](const auto& value) { return value ? OrderedJson(*value) : OrderedJson(nullptr); };
    TableRow out(OrderedJson{{"qid", row.qid},
                             {"name", row.name},
                             {"questLevel", opt(row.questLevel)},
                             {"minLevel", opt(row.minLevel)},
                             {"faction", opt(row.faction)},
                             {"zone", row.zone},
                             {"endpointStatus", row.endpointStatus},
                             {"source", row.source}});
    out.data = row.qid;
    return out;
}

std::string studio_detail(const QuestIndexRow& row, const EndpointMap& shipped) {
    std::string out = "QID " + std::to_string(row.qid) + " — " + (row.name.empty() ? std::string("?") : row.name);
    out += "\nminLevel=" + opt_text(row.minLevel) + " questLevel=" + opt_text(row.questLevel) +
           " faction=" + opt_text(row.faction) + " zone=" + (row.zone.empty() ? std::string(ABSENT) : row.zone);
    out += "\nraceMask=" + opt_text(row.raceMask) + " classMask=" + opt_text(row.classMask) +
           " inBaseline=" + (row.inBaseline ? "true" : "false");
    // A row with a candidate shows the candidate's own slots and returns early; the shipped
    // endpoints are looked up only for rows without one.
    if (row.candidate) {
        const CandidateRecord& c = *row.candidate;
        out += "\ndecision=" + c.decision + " reasons=" + list_text(c.reasons);
        out += "\nprereqs=" + list_text(c.prereqEdges) + " orGroups=" + groups_text(c.orGroups) +
               " excl=" + list_text(c.exclusions);
        out += "\npickup: " + c.pickup.status + " families=" + list_text(c.pickup.families);
        out += "\nturnin: " + c.turnin.status + " families=" + list_text(c.turnin.families);
        return out;
    }
    const auto it = shipped.find(row.qid);
    if (it == shipped.end()) return out;
    // Pickup comes first, and a side that is absent gets no line.
    for (const bool pickup : {true, false}) {
        const std::optional<CanonicalEndpoint>& side = pickup ? it->second.pickup : it->second.turnin;
        if (!side) continue;
        // With mapID 12, x 0.5 and no y, the place reads "@12(0.500,?)".
        out += std::string("\n") + (pickup ? "pickup" : "turnin") + ": " + side->entity + " @" + opt_text(side->mapID) +
               "(" + (side->x ? three(*side->x) : std::string("?")) + "," + (side->y ? three(*side->y) : std::string("?")) +
               ") " + side->confidence + " " + joined_plus(side->families);
    }
    return out;
}

}  // namespace helmdeck
