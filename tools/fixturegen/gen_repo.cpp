// fixturegen repo OUT [--seed N] [--catalog N] [--new N] [--tools DIR]
// [--provider-endpoints N]: the demo addon
// repository, built on the demo quest world. It holds, in the forms the
// program's readers expect:
//   DB/zozezod/quest.lua             the quest catalogue
//   DB/zozezod/endpoints.lua         packed endpoint rows per quest
//   DB/zozezod/zoneMap.lua           area to uiMap table and zone names
//   Generated/Wayloft_SoloPolicy.lua the solo-policy exclusions
//   reports/v3_route_sections.json   a small frozen route bundle
//   audit/v3_mandatory_progression.json  the mandatory class-chain groups
//   audit/_questiedb_release_preview/.../areaIdToUiMapId.lua
//                                    the QuestieDB area to uiMap table (the
//                                    zones, and area 9415 of the provider
//                                    demo NPCs on map 1415)
// With --provider-endpoints N the endpoint file also ships a turn-in (and,
// for every second one, a pickup) on map 1415 for the first N quests that
// `fixturegen providers` adds beside the catalogue.
// Every file says it is demo data. The same options give the same bytes.

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "generators.hpp"
#include "option_numbers.hpp"
#include "helmdeck/discovery/provider_files.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "demo_endpoints.hpp"
#include "quest_world.hpp"

namespace fixturegen {

namespace {

using helmdeck::CanonicalEndpoint;
using helmdeck::EndpointPair;
using helmdeck::OrderedJson;

std::string demo_header(const QuestWorld& world, const char* what) {
    return std::string("-- Wayloft DEMO DATA: ") + what + " written by fixturegen\n-- (seed " +
           std::to_string(world.options.seed) + "). Not game data.\n";
}

std::string endpoints_lua(const QuestWorld& world, DemoRandom& rng) {
    std::string out = demo_header(world, "quest endpoints (packed rows)");
    out += "WayloftEndpoints = {\n";
    for (const auto& [id, pair] : demo_endpoint_rows(world, rng))
        out += "  [" + std::to_string(id) + "] = " + lua_string(helmdeck::encode_packed_endpoints(pair)) + ",\n";
    return out + "}\n";
}

std::string zone_map_lua(const QuestWorld& world) {
    std::string out = demo_header(world, "zone table");
    out += "areaToUiMap = {\n";
    for (const Zone& z : world.zones) out += "  [" + std::to_string(z.area_id) + "] = " + std::to_string(z.ui_map_id) + ",\n";
    out += "}\n\nuiMapNames = {\n";
    for (const Zone& z : world.zones) out += "  [" + lua_string(z.name) + "] = " + std::to_string(z.ui_map_id) + ",\n";
    return out + "}\n";
}

// The area table in QuestieDB's own form.
std::string questie_area_table_lua(const QuestWorld& world) {
    std::string out = demo_header(world, "QuestieDB area to uiMap table");
    out += "local areaIdToUiMapId = {\n";
    for (const Zone& z : world.zones) out += "    [" + std::to_string(z.area_id) + "] = " + std::to_string(z.ui_map_id) + ",\n";
    out += "    [9415] = 1415,\n";
    return out + "}\nreturn areaIdToUiMapId\n";
}

std::string solo_policy_lua(const QuestWorld& world, DemoRandom& rng) {
    const char* const reasons[] = {"elite group quest", "dungeon quest", "escort needs a group", "raid attunement"};
    std::string out = demo_header(world, "solo policy");
    out += "WayloftSoloPolicy = {\n  version = 1,\n  source = \"demo\",\n  excluded = {\n";
    for (const Quest& q : world.quests) {
        if (!q.in_catalog || q.quest_level < 10 || !rng.chance(0.025)) continue;
        out += "    [" + std::to_string(q.id) + "] = " + lua_string(reasons[rng.uniform(0, 3)]) + ",\n";
    }
    return out + "  },\n  tiers = {\n    solo = 1,\n    group = 2,\n  },\n}\n";
}

// The route sections of a few profiles (ORC:WARRIOR among them) for all 13
// bands, each with pickups and turn-ins of quests that the profile may take
// and that fall into the band, in the planner's action form (the quest as
// `questId`, or inside a `completionCondition`). Two cells carry patch
// tags (T65, T104) and one section starts at a level that is no band's.
OrderedJson route_bundle(const QuestWorld& world) {
    const std::pair<const char*, const char*> profiles[] = {
        {"HUMAN", "WARRIOR"}, {"NIGHTELF", "DRUID"}, {"HIGH_ORDER_SKYBORNE", "MAGE"}, {"ORC", "WARRIOR"},
        {"ORC", "SHAMAN"},    {"UNDEAD", "PRIEST"},  {"WINDSHAPER_SKYBORNE", "HUNTER"},
    };
    const auto section = [&](const std::string& race, const std::string& cls, int low, int high, const std::string& notes) {
        const std::string faction(*helmdeck::faction_of_race(race));
        OrderedJson actions = OrderedJson::array();
        for (const Quest& q : world.quests) {
            if (!q.in_catalog || q.quest_level < low || q.quest_level > high) continue;
            if (!q.faction.empty() && q.faction != faction) continue;
            if (!helmdeck::quest_legal_for(race, cls, q.race_mask, q.class_mask)) continue;
            actions.push_back({{"actionType", "PICKUP"}, {"questId", q.id}});
            actions.push_back({{"actionType", "TURNIN"}, {"completionCondition", {{"questId", q.id}}}});
            if (actions.size() >= 24) break;
        }
        const std::string key = race + ":" + cls;
        return OrderedJson{{"sectionId", key + ":" + std::to_string(low) + "-" + std::to_string(high)},
                           {"profile", {{"key", key}, {"race", race}, {"class", cls}, {"faction", faction}}},
                           {"levelRange", {{"start", low}, {"end", high}}},
                           {"actions", std::move(actions)},
                           {"notes", notes}};
    };
    OrderedJson routes = OrderedJson::array();
    for (const auto& [race, cls] : profiles) {
        const std::string key = std::string(race) + ":" + cls;
        for (const auto& band : helmdeck::CANONICAL_BANDS) {
            std::string notes = "demo data";
            if (key == "HUMAN:WARRIOR" && band.low == 30) notes += "; frozen patch T65";
            if (key == "ORC:SHAMAN" && band.low == 40) notes += "; frozen patch T104";
            routes.push_back(section(race, cls, band.low, band.high, notes));
        }
        if (key == "ORC:WARRIOR") routes.push_back(section(race, cls, 23, 25, "demo data; a variant between bands"));
    }
    return {{"kind", "WAYLOFT_V3_ROUTE_SECTIONS"},
            {"demo", true},
            {"note", "Wayloft DEMO DATA written by fixturegen. Not game data."},
            {"routes", std::move(routes)}};
}

// The mandatory class-chain groups: the first few warrior quests of the
// Horde's early bands form one chain.
OrderedJson mandatory_progression(const QuestWorld& world) {
    OrderedJson members = OrderedJson::array();
    for (const Quest& q : world.quests) {
        if (!q.in_catalog || q.quest_level > 12 || q.faction == "Alliance") continue;
        if (!helmdeck::quest_legal_for("ORC", "WARRIOR", q.race_mask, q.class_mask)) continue;
        members.push_back(q.id);
        if (members.size() >= 3) break;
    }
    OrderedJson group = {{"id", "WARRIOR_HORDE_CHAIN"}, {"class", "WARRIOR"}, {"races", {"ORC", "TROLL", "TAUREN"}},
                         {"members", std::move(members)}};
    return {{"note", "Wayloft DEMO DATA written by fixturegen. Not game data."}, {"groups", OrderedJson::array({group})}};
}

// Ships our stand-ins for the repository's tools (route-section normalizer
// and the like) in the repository's "tools" folder, as a real repository
// provides its own.
// A repository without them refuses every export, so their absence is an
// error rather than a quietly tool-less repository.
void ship_tools(const std::filesystem::path& from, const std::filesystem::path& repo) {
    std::error_code ec;
    if (!std::filesystem::is_directory(from, ec) || std::filesystem::is_empty(from, ec))
        throw std::runtime_error("the stand-ins for the repository's tools are not built (no programs in " +
                                 from.string() + "); build the target demo_world or fixturegen first");
    std::filesystem::create_directories(repo / "tools");
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (!entry.is_regular_file()) continue;
        const auto target = repo / "tools" / entry.path().filename();
        std::filesystem::copy_file(entry.path(), target, std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace

std::filesystem::path default_standins() { return helmdeck::current_executable().parent_path() / "standins"; }

int gen_repo(const Command& cmd) {
    write_repo(cmd.get("OUT"), world_options(cmd), cmd.find("--tools").value_or(default_standins().string()),
               cmd.find<int>("--provider-endpoints").value_or(0));
    return 0;
}

void write_repo(const std::filesystem::path& out, const QuestWorldOptions& options,
                const std::filesystem::path& tools_from, int provider_endpoints) {
    const helmdeck::RepoLayout layout{out};
    const QuestWorld world = build_quest_world(options);
    // The repository's files draw from their own random stream so that the
    // world itself stays the one the other generators build.
    DemoRandom rng(repo_random_seed(options.seed));
    write_quest_catalog(world, layout.root);
    std::string endpoints = endpoints_lua(world, rng);
    if (provider_endpoints > 0) {
        const helmdeck::Baseline catalog = helmdeck::load_wayloft_quest_db(layout.quest_catalog());
        const long long top = catalog.empty() ? 1000 : catalog.rbegin()->first;
        std::string rows;
        for (int i = 0; i < provider_endpoints; ++i) {
            CanonicalEndpoint side;
            side.mapID = 1415;
            side.x = (20.0 + i % 50) / 100.0;
            side.y = (30.0 + i % 40) / 100.0;
            side.entity = "NPC:" + std::to_string(5000 + i);
            side.name = "Demo Provider Giver";
            side.confidence = "B";
            side.families = {"questie", "everythingquests"};
            EndpointPair pair;
            pair.turnin = side;
            if (i % 2 == 0) pair.pickup = side;
            rows += "  [" + std::to_string(provider_new_quest_id(top, i)) + "] = " +
                    lua_string(helmdeck::encode_packed_endpoints(pair)) + ",\n";
        }
        endpoints.insert(endpoints.rfind("}\n"), rows);
    }
    helmdeck::write_file_atomic(layout.endpoints(), endpoints);
    helmdeck::write_file_atomic(layout.zone_map(), zone_map_lua(world));
    helmdeck::write_file_atomic(layout.solo_policy(), solo_policy_lua(world, rng));
    helmdeck::write_file_atomic(layout.root / helmdeck::AREA_UIMAP_FILE, questie_area_table_lua(world));
    helmdeck::write_file_atomic(layout.frozen_bundle(), helmdeck::pretty_json(route_bundle(world)) + "\n");
    helmdeck::write_file_atomic(layout.audit() / "v3_mandatory_progression.json",
                                helmdeck::pretty_json(mandatory_progression(world)) + "\n");
    ship_tools(tools_from, layout.root);
    helmdeck::write_file_atomic(layout.root / "WAYLOFT_DEMO_DATA.txt",
                                "This folder is Wayloft demo data written by fixturegen: an invented addon\n"
                                "repository (quest catalogue, endpoints, zone table, solo policy and a small\n"
                                "route bundle). It is not the real addon's repository.\n");

    OrderedJson summary;
    summary["repo"] = layout.root.string();
    summary["catalogQuests"] = world.catalog_count();
    summary["zones"] = world.zones.size();
    std::printf("%s\n", helmdeck::pretty_json(summary).c_str());
}

}  // namespace fixturegen
