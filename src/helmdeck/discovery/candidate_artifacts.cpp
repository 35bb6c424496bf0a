/*
 * Builds the staged files of a candidate pass, writes them as a group and reads the candidate rows
 * back. Each emitter turns the accepted records into one complete text or JSON document in memory,
 * and only finished documents reach the file writer. The Lua emitters share one frame of header,
 * sources line and table; the overlay emitter gathers NPC ids while it writes the quests and then
 * describes those NPCs. Loading answers a document it cannot use with an empty result instead of
 * an exception.
 */
#include "helmdeck/discovery/candidate_artifacts.hpp"

#include <set>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/json_members.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// A level of 0 means unknown here, just as a missing one does, so both become nil.
std::string lua_level(const std::optional<std::int64_t>& level) {
    return level && *level != 0 ? std::to_string(*level) : "nil";
}

std::string joined(const std::vector<QuestId>& ids) {
    std::string out;
    for (QuestId id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

std::string quest_line(const CandidateRecord& c) {
    std::string groups;
    for (const auto& g : c.orGroups) {
        // Groups {1,2} and {3} come out as {1,2},{3}; the comma belongs to the opening of the
        // second and later groups.
        groups += groups.empty() ? "{" : ",{";
        groups += joined(g);
        groups += '}';
    }
    std::string line = "  [" + std::to_string(c.qid) + "]={";
    // A missing name is written as an empty string, whereas a missing level or faction becomes
    // nil.
    line += "name=" + lua_quoted(c.name.value_or(""));
    line += ",level=" + lua_level(c.questLevel);
    line += ",minLevel=" + lua_level(c.minLevel);
    line += ",faction=" + (c.faction && !c.faction->empty() ? lua_quoted(*c.faction) : std::string("nil"));
    line += ",raceMask=" + std::to_string(c.raceMask);
    line += ",classMask=" + std::to_string(c.classMask);
    line += ",requiredQuests={" + joined(c.prereqEdges) + "}";
    line += ",orGroups={" + groups + "}";
    line += ",excluded={" + joined(c.exclusions) + "}";
    // The comma after the last row is harmless, since Lua allows a trailing separator in a table.
    return line + "},";
}

// Assembles a whole Lua file: head lines, the sources comment, then the rows inside one global
// table. The platform's break is added line by line, so the result must not go through
// platform_lines as well, which on Windows would turn CR LF into CR CR LF.
std::string lua_file(std::initializer_list<std::string> head, const SourceHashes& hashes, const char* table,
                     const std::vector<std::string>& lines) {
    std::string out;
    const auto line = [&](std::string_view text) {
        out += text;
        out += LINE_BREAK;
    };
    for (const std::string& h : head) line(h);
    out += "-- Sources: ";
    line(source_hashes_comment(hashes));
    // No break after the table's name: the next call finishes the same line with " = {".
    out += table;
    line(" = {");
    for (const std::string& l : lines) line(l);
    line("}");
    return out;
}

// The pin of a slot as (type, id) when its entity names a whole id of an
// NPC, object or item.
std::optional<std::pair<std::string, std::int64_t>> slot_entity(const EndpointSlot& slot) {
    std::string entity;
    // The slot's status is not consulted: a shipped endpoint comes first, then the entity of a pin
    // if it has one.
    if (slot.shipped) entity = slot.shipped->entity;
    else if (slot.pin && slot.pin->entity) entity = *slot.pin->entity;
    else return std::nullopt;
    const std::size_t colon = entity.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const std::string type = entity.substr(0, colon);
    if (type != "NPC" && type != "OBJECT" && type != "ITEM") return std::nullopt;
    const std::string_view digits = std::string_view(entity).substr(colon + 1);
    // The digits must reach the end of the text: "NPC:12" passes, while "NPC:12a" has a run of two
    // in three characters and is refused.
    if (luascan::digit_run(digits, 0).size() != digits.size()) return std::nullopt;
    // The conversion can still fail after the digit test, so its result is checked before use.
    const auto id = luascan::to_int64(digits);
    if (!id) return std::nullopt;
    return std::make_pair(type, *id);
}

OrderedJson entity_lists(const EndpointSlot& slot, std::set<std::int64_t>& npcs) {
    // The three lists stay in place even when empty, because their position carries the type: NPC
    // 55 gives [[55],[],[]] and object 55 gives [[],[55],[]].
    OrderedJson lists = OrderedJson::array({OrderedJson::array(), OrderedJson::array(), OrderedJson::array()});
    if (const auto e = slot_entity(slot)) {
        const std::size_t index = e->first == "NPC" ? 0 : e->first == "OBJECT" ? 1 : 2;
        lists[index].push_back(e->second);
        // Remembered for the npcs table of the overlay; the set merges an NPC that serves several
        // quests and keeps the ids ascending.
        if (index == 0) npcs.insert(e->second);
    }
    return lists;
}

// Null stands for an NPC the provider data does not know; its entry then has a null name and zone
// and no spawns.
OrderedJson npc_entry(const QuestieNpcRecord* npc) {
    OrderedJson out = OrderedJson::object();
    out["name"] = npc ? optional_json(npc->name) : OrderedJson();
    out["zoneID"] = npc ? optional_json(npc->zoneID) : OrderedJson();
    OrderedJson spawns = OrderedJson::object();
    if (npc)
        for (const auto& [area, points] : npc->spawns) {
            // With a known zone only that area counts; without one, the first point of every area
            // is listed.
            if (npc->zoneID && *npc->zoneID != area) continue;
            // front() requires each listed area to have at least one point. The coordinates keep
            // the record's own scale here, while add_questie_pins divides the same values by 100.
            const auto& [x, y] = points.front();
            std::string key = "[";
            key += format_real(x);
            key += ',';
            key += format_real(y);
            key += ']';
            spawns[key] = area;  // the same first point in two areas: the later area
        }
    out["spawns"] = std::move(spawns);
    return out;
}

// The JSON is laid out with plain LF first and converted once at the end, unlike the Lua files,
// whose breaks are right from the start.
std::string json_file(const OrderedJson& document) { return platform_lines(pretty_json(document)); }

}  // namespace

std::string emit_quest_delta_lua(const std::vector<CandidateRecord>& accepted, const SourceHashes& hashes) {
    std::vector<std::string> lines;
    lines.reserve(accepted.size());
    for (const CandidateRecord& c : accepted) lines.push_back(quest_line(c));
    return lua_file({"-- Phase 2 staged quest catalogue delta, generated from provider snapshots.",
                     "-- The canonical quest.lua is never edited."},
                    hashes, "WL_QDB_QuestDeltaPhase2", lines);
}

std::string emit_endpoints_delta_lua(const std::vector<CandidateRecord>& accepted, const SourceHashes& hashes) {
    std::vector<std::string> lines;
    for (const CandidateRecord& c : accepted) {
        const std::string row = packed_endpoint_row(c);
        // A quest without a usable side gets no entry, so this table can be shorter than the quest
        // table.
        if (row.empty()) continue;
        // The quotes are added here because escape_packed_row returns only what goes between them.
        lines.push_back("  [" + std::to_string(c.qid) + "]=\"" + escape_packed_row(row) + "\",");
    }
    return lua_file({"-- Phase 2 staged endpoint delta. Wire format identical to",
                     "-- DB/zozezod/endpoints.lua (endpoint_codec packed rows)."},
                    hashes, "WL_QDB_EndpointsPackedDeltaPhase2", lines);
}

OrderedJson emit_overlay_json(const std::vector<CandidateRecord>& accepted, const ProviderData& data,
                              const SourceHashes& hashes) {
    std::set<std::int64_t> npc_ids;
    OrderedJson quests = OrderedJson::object();
    for (const CandidateRecord& c : accepted) {
        OrderedJson q = OrderedJson::object();
        q["name"] = optional_json(c.name);
        q["questLevel"] = optional_json(c.questLevel);
        q["requiredLevel"] = optional_json(c.minLevel);
        q["requiredRaces"] = c.raceMask;
        q["requiredClasses"] = c.classMask;
        // Both calls also add to npc_ids, so the quests must be complete before the npcs loop
        // below starts.
        q["startedBy"] = entity_lists(c.pickup, npc_ids);
        q["finishedBy"] = entity_lists(c.turnin, npc_ids);
        q["preQuestSingle"] = c.prereqEdges;
        q["exclusiveQuestGroup"] = c.exclusions;
        append_member(quests, std::to_string(c.qid), std::move(q));
    }
    OrderedJson npcs = OrderedJson::object();
    for (std::int64_t id : npc_ids) {
        // An NPC missing from the data still gets an entry, so each NPC id used in a quest can be
        // looked up in npcs.
        const auto it = data.npcs.find(id);
        append_member(npcs, std::to_string(id), npc_entry(it == data.npcs.end() ? nullptr : &it->second));
    }
    OrderedJson out = OrderedJson::object();
    out["kind"] = OVERLAY_KIND;
    out["tier"] = "CANDIDATE";
    const auto phase2 = hashes.find("phase2");
    // Null when the hashes hold no baseline digest, so the key itself is still there.
    out["generatedSha"] = phase2 == hashes.end() ? OrderedJson() : OrderedJson(phase2->second);
    out["sources"] = source_hashes_json(hashes);
    // Both counts have to be read before the tables are moved from, which would leave nothing to
    // count.
    out["questCount"] = quests.size();
    out["npcCount"] = npcs.size();
    out["quests"] = std::move(quests);
    out["npcs"] = std::move(npcs);
    // Keys in their documented order: counts after the tables.
    OrderedJson ordered = OrderedJson::object();
    // The ordered document keeps members as they are inserted, so moving them across in this
    // sequence sets the order in the file.
    for (const char* key : {"kind", "tier", "generatedSha", "sources", "quests", "npcs", "questCount", "npcCount"})
        append_member(ordered, key, std::move(out[key]));
    return ordered;
}

OrderedJson candidates_document(const CandidateRun& run, const SourceHashes& hashes, stamps::TimePoint generated) {
    OrderedJson rows = to_json(run);
    OrderedJson out = OrderedJson::object();
    out["kind"] = CANDIDATES_KIND;
    out["schemaVersion"] = 1;
    out["generatedAt"] = stamps::iso_utc_z(generated);
    out["sourceShas"] = source_hashes_json(hashes);
    // Only the three buckets and the two totals are taken over from the run's own JSON form.
    for (const char* key : {"accepted", "review", "blocked", "totalNew", "totalScanned"})
        append_member(out, key, std::move(rows[key]));
    return out;
}

WrittenArtifacts write_artifacts(const fs::path& staging, const std::vector<CandidateRecord>& accepted,
                                 const ProviderData& data, const SourceHashes& hashes, const OrderedJson& summary,
                                 const CandidateRun* result, const ArtifactWriteOptions& options) {
    // The overlay is built first because its file is rendered from it below, and the caller
    // receives the same document back.
    WrittenArtifacts out{staging, emit_overlay_json(accepted, data, hashes)};
    // All contents are rendered before anything is written, so an exception while building them
    // leaves the staging folder untouched.
    std::vector<StagedFile> files{
        {staging / QUEST_DELTA_FILE, emit_quest_delta_lua(accepted, hashes)},
        {staging / ENDPOINTS_DELTA_FILE, emit_endpoints_delta_lua(accepted, hashes)},
        {staging / OVERLAY_FILE, json_file(out.overlay)},
        {staging / SUMMARY_FILE, json_file(summary)},
    };
    // Without a run there are no bucket rows to record, and the candidates file is left out of the
    // group.
    if (result) files.push_back({staging / CANDIDATES_FILE, json_file(candidates_document(*result, hashes, options.generated))});
    write_files_together(files, options.io);
    return out;
}

fs::path write_candidates(const fs::path& staging, const CandidateRun& result, const SourceHashes& hashes,
                          const ArtifactWriteOptions& options) {
    const fs::path file = staging / CANDIDATES_FILE;
    write_files_together({{file, json_file(candidates_document(result, hashes, options.generated))}}, options.io);
    return file;
}

std::optional<CandidateRun> load_candidates(const fs::path& staging) {
    const auto text = try_read_file(staging / CANDIDATES_FILE);
    if (!text) return std::nullopt;
    // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
    // line tests.
    const Json doc = Json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    if (json_text(doc, "kind") != CANDIDATES_KIND) return std::nullopt;
    const auto version = doc.find("schemaVersion");
    // Any integer is accepted; the number itself is not compared with the version written above.
    if (version == doc.end() || !version->is_number_integer()) return std::nullopt;
    try {
        return candidate_run_from_json(doc);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

}  // namespace helmdeck
