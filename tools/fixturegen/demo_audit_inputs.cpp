// The demo world's inputs of the catalogue audit and the playable export
// that come from outside the program: the addon repository's three audit
// files ("audit/") and a client QuestHelper import in the workspace's
// staging folder. All invented from the demo world; none of it is game data.

#include "demo_audit_inputs.hpp"

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fixturegen {

namespace {

using helmdeck::OrderedJson;

// The first quests of the catalogue that the audit files talk about.
std::vector<const Quest*> catalogue_quests(const QuestWorld& world, std::size_t n) {
    std::vector<const Quest*> out;
    for (const auto& q : world.quests)
        if (q.in_catalog && !q.name.empty() && out.size() < n) out.push_back(&q);
    return out;
}

void write_json(const std::filesystem::path& file, const OrderedJson& doc) {
    std::filesystem::create_directories(file.parent_path());
    helmdeck::write_file_atomic(file, helmdeck::pretty_json(doc, 1) + "\n");
}

}  // namespace

void write_demo_audit_inputs(const QuestWorld& world, const std::filesystem::path& repo,
                             const std::filesystem::path& workspace) {
    const auto quests = catalogue_quests(world, 12);
    OrderedJson evidence = OrderedJson::object(), worlddb = OrderedJson::object(), overlay = OrderedJson::object();
    for (std::size_t i = 0; i < quests.size(); ++i) {
        const Quest& q = *quests[i];
        const std::string id = std::to_string(q.id);
        OrderedJson ev{{"classification", {{"marker", {{"basis", "demo marker row"}}}}}};
        // Two quests the classifier derives as group content.
        if (i < 2) ev["classification"]["group"] = {{"tier", i == 0 ? "DUNGEON" : "RAID"}, {"basis", "demo"}};
        if (!q.prereqs.empty()) ev["chain"] = {{"prereqs", {{"demo", {std::to_string(q.prereqs.front())}}}}};
        evidence[id] = ev;
        worlddb[id] = {{"name", q.name},
                       {"directCacheEvidenceByBuild", {{"11507", true}}},
                       {"directCacheEvidenceBySnapshot", {"11508:demo"}}};
        overlay[id] = {{"name", q.name},
                       {"questLevel", q.quest_level},
                       {"requiredLevel", q.min_level},
                       {"requiredClasses", q.class_mask},
                       {"requiredRaces", q.race_mask},
                       {"zoneOrSort", q.area_id}};
    }
    // One overlay row the classifier reads as suspect.
    if (!quests.empty()) overlay[std::to_string(quests.back()->id)]["suspect"] = true;
    write_json(repo / "audit" / "evidence_new_sources.json", {{"demo", true}, {"quests", evidence}});
    write_json(repo / "audit" / "worlddb_full.json", {{"demo", true}, {"quests", worlddb}});
    write_json(repo / "audit" / "questiedb_zozezod_baked_overlay_20261004.json", {{"demo", true}, {"quests", overlay}});

    // The QuestHelper import: fractions, percentages and one entry beyond
    // the map, for three catalogue quests; one id the catalogue lacks.
    OrderedJson records = OrderedJson::object();
    if (quests.size() >= 3) {
        records[std::to_string(quests[0]->id)] = {{"waypoints", {{{"mapID", 1429}, {"x", 0.42}, {"y", 0.66}}}}};
        records[std::to_string(quests[1]->id)] = {
            {"waypoints", {{{"mapID", 1429}, {"x", 45.5}, {"y", 62.0}, {"positionKind", "START_NPC"}}}}};
        records[std::to_string(quests[2]->id)] = {{"waypoints", {{{"mapID", 1429}, {"x", 150}, {"y", 20}}}}};
    }
    records["99999"] = {{"waypoints", {{{"mapID", 1429}, {"x", 0.5}, {"y", 0.5}}}}};
    write_json(workspace / "staging" / "t119_questhelper.json",
               {{"formatVersion", "t119-import-v1"},
                {"build", "1.15.7.demo"},
                {"capturedAt", "2026-12-01T12:00:00+00:00"},
                {"records", records}});
}

}  // namespace fixturegen
