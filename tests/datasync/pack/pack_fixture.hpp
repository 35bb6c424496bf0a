#pragma once
// Releases built in code for the pack tests.

#include <string>

#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/support/json/json_writer.hpp"

inline constexpr const char* PACK_APP_VERSION = "9.8.7-test";

// Names that would end, bend or break a Lua string if written carelessly.
inline const std::string TRICKY_NAMES[] = {
    "Say \"hi\" to the back\\slash",
    std::string("Line\nBreak\tand \x01") + "2 bell",
    "]] os.exit(1) --[[",
    std::string("Del\x7f and Žluťoučký kůň — Grüße"),
};

inline helmdeck::Json pack_record(std::uint64_t qid) {
    helmdeck::Json r = helmdeck::blank_record(qid);
    r["source"] = "TEST";
    return r;
}

// Three records: a full one with a tricky name, one whose pickup has only a
// map id, one with a whole-number coordinate and an empty objective node.
inline helmdeck::Json small_release() {
    using helmdeck::Json;
    Json full = pack_record(101);
    full["name"] = TRICKY_NAMES[0];
    full["faction"] = "Alliance";
    full["raceMask"] = 77;
    full["minLevel"] = 4;
    full["questLevel"] = 6;
    full["prereqs"] = Json::array({100});
    full["pickup"] = {{"entityType", "NPC"}, {"entityId", 3001}, {"name", "Giver"}, {"mapID", 1412},
                      {"x", 0.4523}, {"y", 0.25}};
    full["turnin"] = {{"entityType", "OBJECT"}, {"entityId", 9}, {"name", "Board"}, {"mapID", 1412},
                      {"x", 0.5}, {"y", 1e-05}};
    full["objectives"] = Json::array({{{"desc", "Gather"}, {"mapID", 1412}, {"x", 0.125}, {"y", 0.75}}});
    full["sourceUrl"] = "https://example.invalid/q/101";
    full["evidenceUtc"] = "2026-10-18T09:30:00Z";
    full["confidence"] = "HIGH";
    full["revision"] = 3;

    Json map_only = pack_record(7);
    map_only["pickup"]["mapID"] = 1413;
    map_only["revision"] = 0;

    Json whole = pack_record(55);
    whole["name"] = TRICKY_NAMES[1];
    whole["turnin"]["mapID"] = 1412;
    whole["turnin"]["x"] = 1;
    whole["turnin"]["y"] = 0.5;
    whole["objectives"] = Json::array({helmdeck::empty_objective(), {{"desc", ""}, {"mapID", 1412}}});

    return Json{{"kind", helmdeck::RELEASE_KIND},
                {"schemaVersion", 1},
                {"dbVersion", "2026.10.19-1"},
                {"generatedUtc", "2026-10-19T08:00:00+00:00"},
                {"records", Json::array({full, map_only, whole})}};
}
