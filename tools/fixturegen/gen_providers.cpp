// fixturegen providers OUT --repo R [--new N] [--layout snapshots|seed|raw]:
// demo files of the four built-in quest-data providers over the quests of
// the demo repository R ("DB/zozezod/quest.lua") plus N quests new to it
// (default 40), in each provider's own file form:
//   - known quests with changed levels, names differing only in case,
//   - new quests whose names agree or conflict between providers, and new
//     quests that only one provider lists,
//   - names with escaped quotes, a row spread over two lines, a duplicate
//     id (the later row wins), CRLF line ends (the QuestieDB quest file),
//   - a builds row without its own needsId, -1,-1 spawn points, quests
//     started by an item,
//   - marker pins 0.02, 0.04 and 0.06 (of the map) away from the
//     EverythingQuests turn-in of the same quest,
//   - EverythingQuests start pins per map (the `start` table) at the
//     place of each new quest's turn-in on map 1415, source names, and the
//     QuestieDB NPC 4100 that starts new quests, spawning in area 9415
//     (map 1415 in the demo repository's area table).
// Layouts: "snapshots" writes OUT/online_cache/<provider>/<snapshot>/...;
// "seed" writes OUT/<provider>/<snapshot>/..., a package's provider seed;
// "raw" writes what the loopback server serves for the metadata service
// (OUT/repos/<owner>/<name>/commits) and the raw-file host
// (OUT/<owner>/<name>/<sha>/<path>).
// Standard output: {"providers": {id: {"repo", "sha", "snapshot",
// "files": {key: stored name}}}, "newIds": [...]}. Demo data throughout.

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "generators.hpp"
#include "option_numbers.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/online/provider_snapshots.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fixturegen {

namespace {

namespace fs = std::filesystem;
using helmdeck::OrderedJson;

const char* const kHeader = "-- Wayloft DEMO DATA written by fixturegen providers. Not game data.\n";

struct NewQuest {
    int id = 0;
    std::string name;
    int level = 1;
    int min_level = 1;
};

struct World {
    std::vector<std::pair<std::int64_t, helmdeck::BaselineRow>> known;  // ascending id
    std::vector<NewQuest> fresh;
    // The repository's canonical endpoints and an area id of each uiMap, so
    // that the QuestieDB rows name the canonical NPCs where they stand.
    helmdeck::EndpointMap endpoints;
    std::map<std::int64_t, std::int64_t> area_of_map;
};

// The NPC id of a canonical side ("NPC:<id>"), or none.
std::optional<std::int64_t> npc_of(const std::optional<helmdeck::CanonicalEndpoint>& side) {
    if (!side || side->entity.rfind("NPC:", 0) != 0) return std::nullopt;
    return helmdeck::int64_from_digits(std::string_view(side->entity).substr(4));
}

// One QuestieDB NPC row: where the NPC stands, in percent of its zone.
struct NpcSpawn {
    std::int64_t area = 0;
    double x = 0, y = 0;
    std::string name;
};

std::string lua_quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::int64_t level_of(const helmdeck::BaselineRow& row) { return row.questLevel.value_or(1); }
std::int64_t min_of(const helmdeck::BaselineRow& row) { return row.minLevel.value_or(1); }
std::string name_of(const helmdeck::BaselineRow& row) { return row.name.value_or("Demo quest"); }

// A packed EverythingQuests turn-in value: source, kind, x and y in percent.
std::uint64_t packed_turnin(std::uint64_t source, int kind, double x, double y) {
    const auto px = static_cast<std::uint64_t>(x * 100 + 0.5), py = static_cast<std::uint64_t>(y * 100 + 0.5);
    return source * 1000000000ull + static_cast<std::uint64_t>(kind) * 100000000ull + px * 10000 + py;
}

// The turn-in position of a new quest, and the marker pin beside it.
std::pair<double, double> turnin_spot(int i) { return {20.0 + (i % 50), 30.0 + (i % 40)}; }

std::string questie_quest_file(const World& w) {
    std::string out = kHeader;
    out += "QuestieDB.questKeys = {\n  ['name'] = 1, -- string\n  ['startedBy'] = 2,\n  ['finishedBy'] = 3,\n"
           "  ['requiredLevel'] = 4,\n  ['questLevel'] = 5,\n  ['requiredRaces'] = 6,\n  ['preQuestSingle'] = 7,\n"
           "  ['objectives'] = 8,\n  ['zoneOrSort'] = 9,\n}\n"
           "QuestieDB.questData = [[return {\n";
    const auto row = [&](std::int64_t id, const std::string& name, std::int64_t required, std::int64_t level,
                         const std::string& started, const std::string& pre) {
        const auto it = w.endpoints.find(id);
        const auto taker = it == w.endpoints.end() ? std::nullopt : npc_of(it->second.turnin);
        std::string objectives = "nil", zone = "0";
        if (it != w.endpoints.end() && it->second.pickup && it->second.pickup->mapID) {
            if (const auto area = w.area_of_map.find(*it->second.pickup->mapID); area != w.area_of_map.end())
                zone = std::to_string(area->second);
            // Every third quest asks to speak to its giver again: a located objective.
            if (id % 3 == 0)
                if (const auto giver = npc_of(it->second.pickup)) objectives = "{{{" + std::to_string(*giver) + "}}}";
        }
        out += "[" + std::to_string(id) + "] = {" + lua_quoted(name) + "," + started + ",{{" +
               std::to_string(taker.value_or(2000 + id % 500)) + "}}," + std::to_string(required) + "," +
               std::to_string(level) + ",0," + pre + "," + objectives + "," + zone + "},\n";
    };
    for (std::size_t i = 0; i < w.known.size(); ++i) {
        if (i % 3 == 2) continue;
        const auto& [id, r] = w.known[i];
        std::string name = name_of(r);
        if (i % 13 == 0) name = upper_ascii(name);  // case only: no change
        const std::int64_t level = level_of(r) + (i % 17 == 0 ? 1 : 0);
        const std::int64_t required = min_of(r) + (i % 19 == 0 ? 2 : 0);
        const auto it = w.endpoints.find(id);
        const auto giver = it == w.endpoints.end() ? std::nullopt : npc_of(it->second.pickup);
        row(id, name, required, level, "{{" + std::to_string(giver.value_or(3000 + id % 700)) + "}}", "nil");
    }
    // A duplicate id: the later row wins.
    if (!w.known.empty()) {
        const auto& [id, r] = w.known.front();
        row(id, name_of(r) + " (old row)", min_of(r), level_of(r), "nil", "nil");
        row(id, name_of(r), min_of(r), level_of(r), "nil", "nil");
    }
    for (std::size_t i = 0; i < w.fresh.size(); ++i) {
        const auto& q = w.fresh[i];
        if (i % 4 == 3) continue;
        const std::string started = i % 6 == 1 ? "{nil,nil,{" + std::to_string(9000 + i) + "}}" : "{{4100}}";
        row(q.id, q.name, q.min_level, q.level, started, i > 0 ? std::to_string(w.fresh[i - 1].id) : "nil");
    }
    // A row spread over two lines is not a row of the line-based reader.
    out += "[999999] = {\"Demo Split Row\",\n nil,nil,1,1,0,nil},\n";
    out += "}]]\n";
    std::string crlf;
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The NPCs of the quest rows at their canonical places: now and then a
// second spawn of -1,-1 (no known position), and now and then one 0.06 of
// the map away from the canonical point (a position conflict).
std::string questie_npc_file(const World& w) {
    std::map<std::int64_t, NpcSpawn> npcs;
    for (const auto& [id, pair] : w.endpoints)
        for (const auto* side : {&pair.pickup, &pair.turnin}) {
            const auto npc = npc_of(*side);
            if (!npc || !(*side)->mapID || !(*side)->x || !(*side)->y || npcs.count(*npc)) continue;
            const auto area = w.area_of_map.find(*(*side)->mapID);
            if (area == w.area_of_map.end()) continue;
            npcs[*npc] = {area->second, *(*side)->x * 100.0, *(*side)->y * 100.0, (*side)->name};
        }
    std::string out = std::string(kHeader) +
                      "QuestieDB.npcKeys = {\n  ['name'] = 1,\n  ['minLevelHealth'] = 2,\n  ['maxLevelHealth'] = 3,\n"
                      "  ['minLevel'] = 4,\n  ['maxLevel'] = 5,\n  ['rank'] = 6,\n  ['spawns'] = 7,\n"
                      "  ['waypoints'] = 8,\n  ['zoneID'] = 9,\n}\n"
                      "QuestieDB.npcData = [[return {\n"
                      "[4100] = {'Demo Herald',nil,nil,1,1,0,{[9415]={{30.5,40.25}}},nil,9415,nil,nil,85,\"\",0},\n";
    const auto number = [](double v) { return helmdeck::format_real(std::round(v * 100.0) / 100.0); };
    for (const auto& [id, spawn] : npcs) {
        double x = spawn.x;
        if (id % 13 == 0) x = std::min(99.0, x + 6.0);
        std::string spawns = "{" + number(x) + "," + number(spawn.y) + "}";
        if (id % 11 == 0) spawns += ",{-1,-1}";
        out += "[" + std::to_string(id) + "] = {" + lua_quoted(spawn.name) + ",nil,nil,1,1,0,{[" +
               std::to_string(spawn.area) + "]={" + spawns + "}},nil," + std::to_string(spawn.area) + "},\n";
    }
    return out + "}]]\n";
}

// The items that start the new quests of the item kind, sold by the demo herald.
std::string questie_item_file(const World& w) {
    std::string out = std::string(kHeader) +
                      "QuestieDB.itemKeys = {\n  ['name'] = 1,\n  ['npcDrops'] = 2,\n  ['objectDrops'] = 3,\n"
                      "  ['vendors'] = 4,\n}\n"
                      "QuestieDB.itemData = [[return {\n";
    for (std::size_t i = 0; i < w.fresh.size(); ++i)
        if (i % 4 != 3 && i % 6 == 1)
            out += "[" + std::to_string(9000 + i) + "] = {\"Demo Letter " + std::to_string(i + 1) + "\",{},{},{4100}},\n";
    return out + "}]]\n";
}

std::string eq_available_file(const World& w) {
    std::string names = "EQ.names = {\n", gates = "EQ.gates = {\n";
    const auto add = [&](std::int64_t id, const std::string& name, std::int64_t min_level, std::int64_t level) {
        names += "  [" + std::to_string(id) + "] = " + lua_quoted(name) + ",\n";
        gates += "  [" + std::to_string(id) + "] = " +
                 std::to_string(static_cast<std::uint64_t>(min_level) * 100000000000ull +
                                static_cast<std::uint64_t>(level) * 1000000000ull + 7) + ",\n";
    };
    for (std::size_t i = 0; i < w.known.size(); ++i) {
        if (i % 2 != 0) continue;
        const auto& [id, r] = w.known[i];
        add(id, name_of(r), min_of(r) + (i % 22 == 0 ? 1 : 0), level_of(r));
    }
    for (std::size_t i = 0; i < w.fresh.size(); ++i) {
        const auto& q = w.fresh[i];
        if (i % 4 == 2) continue;
        add(q.id, i % 4 == 1 ? q.name + " (variant)" : q.name, q.min_level, q.level);
    }
    std::string start = "EQ.start = {\n";
    for (std::size_t i = 0; i < w.fresh.size(); ++i) {
        if (i % 4 == 2) continue;
        const auto [x, y] = turnin_spot(static_cast<int>(i));
        start += "  [" + std::to_string(w.fresh[i].id) + "] = { [1415] = { " +
                 std::to_string(packed_turnin(5000 + i, 1, x, y)) + " } },\n";
    }
    return std::string(kHeader) + "local EQ = {}\n" + names + "}\n" + gates + "}\n" + start + "}\n";
}

std::string eq_turnin_file(const World& w) {
    std::string out = std::string(kHeader) + "EQ.turnin = {\n";
    for (std::size_t i = 0; i < w.fresh.size(); ++i) {
        const auto& q = w.fresh[i];
        if (i % 4 == 2) continue;
        const auto [x, y] = turnin_spot(static_cast<int>(i));
        const std::uint64_t npc = packed_turnin(5000 + i, 1, x, y);
        if (i % 3 == 0) {
            out += "  [" + std::to_string(q.id) + "] = {" + std::to_string(npc) + "},\n";
        } else {
            // Per map: a second map with an object, a dungeon entrance now and then.
            const std::uint64_t other = packed_turnin(6000 + i, i % 5 == 0 ? 6 : 2, y, x);
            out += "  [" + std::to_string(q.id) + "] = { [1415] = {" + std::to_string(npc) + "}, [1416] = {" +
                   std::to_string(other) + "} },\n";
        }
    }
    return out + "}\n";
}

std::string markers_file(const World& w) {
    std::string out = std::string(kHeader) + "ZozezodQuests = {\n";
    const auto number = [](double v) { return helmdeck::format_real(v); };
    for (std::size_t i = 0; i < w.known.size(); i += 5) {
        const auto& [id, r] = w.known[i];
        out += "  [" + std::to_string(id) + "] = {mapID=1415,x=" + number(10 + i % 80) + ",y=" + number(15 + i % 70) +
               ",qg=" + std::to_string(3000 + id % 700) + ",minLevel=" + std::to_string(min_of(r)) + ",attTitle=" +
               lua_quoted(name_of(r)) + "},\n";
    }
    const double offsets[] = {2.0, 4.0, 6.0};  // percent: 0.02, 0.04 and 0.06 of the map
    int pin = 0;
    for (std::size_t i = 0; i < w.fresh.size(); ++i) {
        if (i % 4 != 3 && i % 4 != 0) continue;
        const auto& q = w.fresh[i];
        auto [x, y] = turnin_spot(static_cast<int>(i));
        x += offsets[pin++ % 3];
        out += "  [" + std::to_string(q.id) + "] = {\n    mapID=1415,x=" + number(x) + ",y=" + number(y) +
               ",\n    faction=\"Alliance\",minLevel=" + std::to_string(q.min_level) + ",attTitle=" +
               lua_quoted(q.name) + "\n  },\n";
    }
    return out + "}\n";
}

std::string builds_file(const World& w) {
    std::string out = std::string(kHeader) + "QuestData = {\n";
    const auto row = [&](std::int64_t id, const std::string& name, std::int64_t level, std::int64_t req,
                         const std::string& side, const std::string& extra) {
        out += "  { id = " + std::to_string(id) + ", title = " + lua_quoted(name) + ", slug = \"demo-" +
               std::to_string(id) + "\", level = " + std::to_string(level) + ", req = " + std::to_string(req) +
               ", side = \"" + side + "\"" + extra + " },\n";
    };
    for (std::size_t i = 0; i < w.known.size(); i += 4) {
        const auto& [id, r] = w.known[i];
        const std::string side = r.faction.value_or("Both");
        std::string extra = ", xp = " + std::to_string(100 + level_of(r) * 10);
        if (i % 8 == 0) extra += ", needsId = " + std::to_string(w.known[i > 0 ? i - 1 : 0].first);
        if (i % 12 == 0) extra += ", startItem = " + std::to_string(7000 + i);  // started by an item: no startAt
        else if (i % 16 == 4) extra += ", startAt = { zone = \"Demo Vale\", x = -1, y = -1 }";  // unknown spawn
        else extra += ", startAt = { zone = \"Demo Vale\", x = 41.5, y = 62.25 }";
        extra += ", turnInAt = { zone = \"Demo Vale\", x = 44.0, y = 60.5 }";
        row(id, name_of(r), level_of(r), min_of(r), side.empty() ? "Both" : side, extra);
    }
    for (std::size_t i = 0; i < w.fresh.size(); i += 5) {
        const auto& q = w.fresh[i];
        row(q.id, q.name, q.level, q.min_level, "Alliance", ", nextId = " + std::to_string(q.id + 7));
    }
    return out + "}\n";
}

struct ProviderOut {
    std::string id;
    std::vector<std::pair<std::string, std::string>> files;  // repo path -> content, description order
};

}  // namespace

int gen_providers(const Command& cmd) {
    write_providers(cmd.get("OUT"), cmd.get("--repo"), cmd.find<int>("--new").value_or(40),
                    cmd.find("--layout").value_or("snapshots"));
    return 0;
}

void write_providers(const fs::path& out, const fs::path& repo, int fresh_count, const std::string& layout) {
    if (repo.empty()) throw std::invalid_argument("--repo is required");
    if (layout != "snapshots" && layout != "seed" && layout != "raw")
        throw std::invalid_argument("--layout is snapshots, seed or raw");

    World world;
    const helmdeck::Baseline baseline = helmdeck::load_wayloft_quest_db(repo / "DB" / "zozezod" / "quest.lua");
    world.known.assign(baseline.begin(), baseline.end());
    try {
        helmdeck::GameData game(repo);
        const auto snapshot = game.refresh();
        world.endpoints = snapshot->endpoints;
        for (const auto& [area, map] : snapshot->zones.a2u) world.area_of_map.emplace(map, area);
    } catch (const std::exception&) {
        // A repository without endpoints or zone table: the rows keep their demo ids.
    }
    const std::int64_t top = baseline.empty() ? 1000 : baseline.rbegin()->first;
    for (int i = 0; i < fresh_count; ++i) {
        NewQuest q;
        q.id = static_cast<int>(provider_new_quest_id(top, i));
        q.name = "Demo Discovery " + std::to_string(i + 1);
        if (i % 10 == 5) q.name = "The \"Quoted\" Demo Discovery " + std::to_string(i + 1);
        q.level = 5 + i % 50;
        q.min_level = std::max(1, q.level - 3);
        world.fresh.push_back(q);
    }

    const auto& table = helmdeck::builtin_providers();
    std::map<std::string, std::string> content = {
        {"data/Zozezod/zozezodQuestDB.lua", questie_quest_file(world)},
        {"data/Zozezod/zozezodNpcDB.lua", questie_npc_file(world)},
        {"data/Zozezod/zozezodItemDB.lua", questie_item_file(world)},
        {"data/Zozezod/zozezodObjectDB.lua", std::string(kHeader) +
                                             "QuestieDB.objectKeys = {\n  ['name'] = 1,\n  ['spawns'] = 4,\n}\n"
                                             "QuestieDB.objectData = [[return {}]]\n"},
        {"Data/QuestAvailable_Zozezod.lua", eq_available_file(world)},
        {"Data/QuestTurnIn_Zozezod.lua", eq_turnin_file(world)},
        {"Data/QuestSources_Zozezod.lua",
         std::string(kHeader) + "EQ.sources = {\n  npc = {\n    [5000] = \"Demo \\\"First\\\" Giver\",\n  },\n  obj = {\n  },\n}\n"},
        {"Database/ZozezodQuests.lua", markers_file(world)},
        {"QuestData.lua", builds_file(world)},
    };

    OrderedJson manifest = {{"providers", OrderedJson::object()}, {"newIds", OrderedJson::array()}};
    for (const auto& q : world.fresh) manifest["newIds"].push_back(q.id);
    for (const helmdeck::Provider& p : table) {
        std::string all;
        for (const auto& [key, path] : p.files) all += content.at(path);
        const std::string sha = helmdeck::sha256_hex(all).substr(0, 40);
        const std::string snapshot = sha.substr(0, 12);
        OrderedJson files = OrderedJson::object();
        for (const auto& [key, path] : p.files) {
            const std::string name = helmdeck::repo_file_name(key, path);
            files[key] = name;
            if (layout == "snapshots")
                helmdeck::write_file_atomic(out / "online_cache" / p.id / snapshot / name, content.at(path));
            else if (layout == "seed")
                helmdeck::write_file_atomic(out / p.id / snapshot / name, content.at(path));
            else
                helmdeck::write_file_atomic(out / *p.repo / sha / path, content.at(path));
        }
        if (layout == "raw") {
            const OrderedJson commits = OrderedJson::array(
                {{{"sha", sha}, {"commit", {{"committer", {{"date", "2026-12-01T10:00:00Z"}}}}}}});
            helmdeck::write_file_atomic(out / "repos" / *p.repo / "commits", commits.dump());
        }
        manifest["providers"][p.id] = {{"repo", *p.repo}, {"sha", sha}, {"snapshot", snapshot}, {"files", files}};
    }
    std::printf("%s\n", helmdeck::pretty_json(manifest).c_str());
}

}  // namespace fixturegen
