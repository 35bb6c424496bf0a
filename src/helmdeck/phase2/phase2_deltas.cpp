/*
 * Builds the Lua text of both deltas in memory and leaves writing it to the caller. Each builder
 * walks the accepted list once, in the order given, and marks its entries with a tag cut from the
 * source SHA. The quest delta merges into a table that may already exist, while the endpoint delta
 * assigns its table outright, with one row from packed_pickup_row per candidate that has a pickup.
 */
#include "helmdeck/phase2/phase2_deltas.hpp"

#include <cstdio>

#include "helmdeck/compilation/route_lua.hpp"

namespace helmdeck {

namespace {

// kUnit joins the fields of a row. kRecord is not written here, only blanked out of the entity and
// the name.
constexpr char kUnit = '\x1f';
constexpr char kRecord = '\x1e';

// A SHA shorter than eight characters is used whole; substr from position 0 does not throw even on
// an empty text.
std::string tag_suffix(const std::string& source_sha) { return source_sha.substr(0, 8); }

// A field of a packed row: the separators inside it become blanks, so a
// name can never split the row.
std::string packed_field(std::string text) {
    for (char& c : text)
        if (c == kUnit || c == kRecord) c = ' ';
    return text;
}

// snprintf cuts a text that does not fit the buffer instead of overrunning it.
std::string four_decimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    return buf;
}

}  // namespace

std::string quest_provenance_tag(const std::string& source_sha) { return "phase2_" + tag_suffix(source_sha); }
std::string endpoint_provenance_tag(const std::string& source_sha) { return "PHASE2_" + tag_suffix(source_sha); }

std::string build_quest_delta_lua(const std::vector<Phase2Candidate>& accepted, const std::string& source_sha,
                                  stamps::TimePoint generated) {
    const std::string tag = quest_provenance_tag(source_sha);
    std::string out;
    out += "-- WAYLOFT PHASE2 STAGED QUEST DELTA (sandbox candidate)\n";
    out += "-- provenance: " + tag + "; generated " + stamps::iso_utc_micro(generated) + "\n";
    out += "local _, addon = ...\n";
    out += "if addon.questCatalogPhase2 == nil then addon.questCatalogPhase2 = {} end\n";
    out += "local patch = {\n";
    for (const auto& c : accepted) {
        std::vector<std::string> fields;
        // The name is written even when unknown, as an empty string. The optional fields below are
        // left out instead, so they read as nil in Lua.
        fields.push_back("name = " + lua_quoted(c.name.value_or("")));
        if (c.questLevel) fields.push_back("questLevel = " + std::to_string(*c.questLevel));
        if (c.minLevel) fields.push_back("minLevel = " + std::to_string(*c.minLevel));
        // Any other faction text is dropped, and so is a race mask of 0 below.
        if (c.faction && (*c.faction == "Horde" || *c.faction == "Alliance"))
            fields.push_back("faction = " + lua_quoted(*c.faction));
        if (c.raceMask && *c.raceMask != 0) fields.push_back("raceMask = " + std::to_string(*c.raceMask));
        if (c.prereq) fields.push_back("prereqs = {" + std::to_string(*c.prereq) + "}");
        fields.push_back("eligSrc = " + lua_quoted(tag));
        // The tag already carries its own prefix, so this value reads
        // phase2_online_refresh_phase2_deadbeef when there is no marker.
        fields.push_back("source = " + lua_quoted("phase2_online_refresh_" + tag));
        std::string line = "    [" + std::to_string(c.qid) + "] = { ";
        for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? ", " : "") + fields[i];
        // The entry ends with its own separator: without one after the
        // brace, two entries in a row would not load.
        out += line + ",},\n";
    }
    out += "}\n";
    // Copies entry by entry, so quests already in the table stay unless the patch holds the same
    // id, in which case the patch wins.
    out += "for k, v in pairs(patch) do addon.questCatalogPhase2[k] = v end\n";
    return out;
}

// The candidate must have a pickup, since the optional is read unchecked;
// build_endpoints_delta_lua tests it first. A waypoint at 45.5 percent is written as 0.4550.
std::string packed_pickup_row(const Phase2Candidate& c, const std::string& endpoint_tag) {
    const Phase2Pickup& p = *c.pickup;
    const std::string fields[] = {"p",
                                  "E",
                                  std::to_string(p.mapID),
                                  four_decimals(p.x / 100.0),
                                  four_decimals(p.y / 100.0),
                                  packed_field(p.entity),
                                  packed_field(c.name.value_or("")),
                                  "C",
                                  endpoint_tag};
    std::string row;
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i) row.push_back(kUnit);
        row += fields[i];
    }
    return row;
}

std::string build_endpoints_delta_lua(const std::vector<Phase2Candidate>& accepted, const std::string& source_sha,
                                      stamps::TimePoint generated) {
    const std::string tag = endpoint_provenance_tag(source_sha);
    std::string out;
    out += "-- WAYLOFT PHASE2 STAGED ENDPOINTS (sandbox candidate)\n";
    out += "-- provenance: " + tag + "; generated " + stamps::iso_utc_micro(generated) + "\n";
    out += "local _, addon = ...\n";
    // For another game the Lua file returns here, before the assignment, and leaves the addon
    // table as it was.
    out += "if addon.game ~= \"ZOZEZOD\" then return end\n";
    out += "addon.endpointsPackedPhase2 = {\n";
    for (const auto& c : accepted)
        if (c.pickup) out += "    [" + std::to_string(c.qid) + "] = " + lua_quoted(packed_pickup_row(c, tag)) + ",\n";
    out += "}\n";
    return out;
}

}  // namespace helmdeck
