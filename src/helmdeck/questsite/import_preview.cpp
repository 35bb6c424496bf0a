/*
 * Turns staged import data into display text and leaves that data unchanged. Endpoints and points
 * are first put into the JSON shape of a correction, so that endpoint_label and point_text can
 * word them. Many absent values show as "?" or a dash, which keeps the gap visible to the player.
 * Some texts come from the Translator, while row labels such as "name" and "sources" are fixed.
 * The functions share no state and need no order of calls.
 */
#include "helmdeck/questsite/import_preview.hpp"

#include <cstdio>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/questsite/page/page_scan.hpp"

namespace helmdeck {

namespace {

// The glue goes in only once `out` holds text, so an empty first part leaves no leading separator,
// while an empty part further on still gets one: "a", "", "b" with ", " gives "a, , b".
std::string joined(const std::vector<std::string>& parts, const char* glue) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += glue;
        out += p;
    }
    return out;
}

// snprintf never writes past the 64 bytes; a huge value would be cut short. Markers out of range
// are listed too, so the input isn't bound to 0 to 100. 61.62 gives "61.6".
std::string one_decimal(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

Json slot_json(const StagedSlot& slot) {
    return make_endpoint(slot.entityType, slot.entityId, slot.name, slot.mapID, slot.x, slot.y);
}

}  // namespace

// The description stays empty because callers want just the point for point_text; endpoints and
// objectives can therefore share this one shape.
Json slot_point(const std::optional<std::int64_t>& map, const std::optional<double>& x, const std::optional<double>& y) {
    return make_objective("", map, x, y);
}

std::vector<std::string> import_preview_lines(const StagedImport& s, const Translator& tr) {
    std::vector<std::string> lines;
    lines.push_back(tr.tr("qe.whi.summary", {{"n", s.supported.size()}, {"m", s.unsupported.size()}}));
    // substr takes at most the asked length, so a shorter or empty hash or time passes through
    // whole. Nineteen characters hold an ISO time down to the second, as in 2001-02-03T04:05:06.
    lines.push_back(tr.tr("qe.whi.prov", {{"kind", s.provenance.kind},
                                          {"sha", s.provenance.sha256.substr(0, 12)},
                                          {"utc", s.provenance.observedUtc.substr(0, 19)}}));
    if (!s.provenance.sources.empty()) lines.push_back("sources: " + joined(s.provenance.sources, ", "));
    lines.emplace_back();
    if (s.fields.name) lines.push_back("name        : " + *s.fields.name);
    // One known level is enough for the row; the other then shows as "?", so a staged level 12
    // alone reads "12   minLevel: ?".
    if (s.fields.level || s.fields.minLevel)
        lines.push_back("level       : " + (s.fields.level ? std::to_string(*s.fields.level) : "?") +
                        "   minLevel: " + (s.fields.minLevel ? std::to_string(*s.fields.minLevel) : "?"));
    // Pickup comes first, and both sides get a row even when unstaged, where a dash and the
    // translated word for unsupported stand in.
    for (const bool pickup : {true, false}) {
        const std::optional<StagedSlot>& side = pickup ? s.fields.pickup : s.fields.turnin;
        std::string line = pickup ? "pickup     : " : "turnin     : ";
        line += side ? endpoint_label(slot_json(*side)) : "— (" + tr.tr("qe.whi.unsupported") + ")";
        lines.push_back(std::move(line));
    }
    // The index shown here counts from 0, like the "objective[0].xy" labels, whereas
    // objective_choices counts from 1.
    if (s.fields.objectives)
        for (std::size_t i = 0; i < s.fields.objectives->size(); ++i) {
            const StagedObjective& o = (*s.fields.objectives)[i];
            lines.push_back("objective[" + std::to_string(i) + "]: " + (o.desc.empty() ? "?" : o.desc) + " — " +
                            point_text(slot_point(o.mapID, o.x, o.y)));
        }
    if (!s.unsupported.empty()) {
        lines.emplace_back();
        lines.push_back(tr.tr("qe.whi.unsupported_list") + ": " + joined(s.unsupported, ", "));
    }
    lines.emplace_back();
    lines.push_back(tr.tr("qe.whi.apply_hint"));
    return lines;
}

std::string marker_line(const LocationMarker& m, const Translator& tr) {
    std::string line = m.selected ? "★ " : "";
    // Appended piece by piece: GCC 12 takes a chained "+" of a literal and a
    // made text at -O3 for an overlapping copy (a false -Wrestrict).
    line += '[';
    // A marker without a status asks for the bare key "qe.whi.vs.", since the empty text adds
    // nothing to the prefix.
    line += tr.tr(status_display_key(m.verificationStatus.value_or("")));
    line += "] z";
    line += m.uiMapId ? std::to_string(*m.uiMapId) : std::string("?");
    line += " ";
    // Half a position is of no use to the reader, so a single absent coordinate turns both into
    // "?,?".
    line += m.xPct && m.yPct ? one_decimal(*m.xPct) + "," + one_decimal(*m.yPct) : "?,?";
    // The entity part hangs on the id alone: a type or name without an id is left out, while an id
    // without a type shows "?" before it.
    if (m.entityId) {
        line += " · " + (m.entityType.empty() ? std::string("?") : m.entityType) + " " + std::to_string(*m.entityId);
        if (!m.entityName.empty()) line += " " + m.entityName;
    }
    line += " · " + (m.sourceKind.empty() ? std::string("?") : m.sourceKind);
    return line;
}

std::string side_entity_line(const std::optional<StagedSlot>& side, const Translator& tr) {
    std::string line = "—";
    if (side)
        line = (side->entityType.empty() ? std::string("?") : side->entityType) + " " +
               (side->entityId ? std::to_string(*side->entityId) : "?") + " · " +
               (side->name.empty() ? std::string("—") : side->name);
    // An absent side passes an empty object, not a point with empty members, and point_text words
    // that as an unknown place.
    const Json point = side ? slot_point(side->mapID, side->x, side->y) : Json::object();
    return line + "    " + tr.tr("qe.whi.loc.cur") + ": " + point_text(point);
}

std::vector<std::string> objective_choices(const StagedImport& staged) {
    std::vector<std::string> out;
    if (!staged.fields.objectives) return out;
    // One entry is made per objective, even one without text, so entry i of the result belongs to
    // objective i although its label reads i + 1.
    for (std::size_t i = 0; i < staged.fields.objectives->size(); ++i) {
        const std::string& desc = (*staged.fields.objectives)[i].desc;
        std::string entry = "#";
        entry += std::to_string(i + 1);
        entry += ' ';
        // The limit counts code points; a cut by bytes could split a multi-byte character.
        entry += desc.empty() ? std::string("?") : std::string(page_scan::head_code_points(desc, 30));
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace helmdeck
