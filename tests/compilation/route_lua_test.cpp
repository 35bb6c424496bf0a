#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "helmdeck/compilation/route_compiler.hpp"
#include "helmdeck/compilation/route_lua.hpp"
#include "helmdeck/compilation/wire_rows.hpp"
#include "helpers/scratch_dir.hpp"
#include "route_test_world.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

// Runs the Lua 5.1 compiler over the text; true when it parses.
bool lua_parses(const std::string& text) {
    const ScratchDir dir;
    const fs::path file = dir / "route.lua";
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = "luac5.1 -p -o /dev/null '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// Runs the file under lua5.1 with a route addon that writes each registered
// route's name and payload to standard output.
std::string run_with_echoing_addon(const std::string& text) {
    const ScratchDir dir;
    const fs::path file = dir / "route.lua";
    std::ofstream(file, std::ios::binary)
        << "WayloftGuides = {RegisterGeneratedRoute = function(meta, payload) "
           "io.write(meta.name, string.char(31), payload, string.char(30)) return true end}\n"
        << text;
    const std::string command = "lua5.1 '" + file.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace

TEST(RouteLua, TitlesAndDisplayNames) {
    EXPECT_EQ(token_title("HUMAN"), "Human");
    EXPECT_EQ(token_title("NIGHTELF"), "Nightelf");
    EXPECT_EQ(token_title("HIGH_ORDER_SKYBORNE"), "High_Order_Skyborne");
    EXPECT_EQ(route_display_name("Westfall loop", 12, 20), "12-20 Westfall loop");
    EXPECT_EQ(route_display_name("10-15 Elwynn", 10, 15), "10-15 Elwynn");
    EXPECT_EQ(route_display_name("10 - 15", 1, 2), "10 - 15");
    EXPECT_EQ(route_display_name("  ", 3, 9), "3-9 Custom Route");
    EXPECT_EQ(route_display_name("10-x", 1, 5), "1-5 10-x");
}

TEST(RouteLua, MetaTableAndEmptyFileForm) {
    RouteMeta meta;
    meta.name = "10-15 \"Elwynn\" \\ run";
    meta.faction = "Alliance";
    meta.enabled_for = "Alliance Human Priest";
    meta.default_for = "Human Priest";
    meta.level_min = 10;
    meta.level_max = 15;
    meta.zone_map_ids = {1429, 1436};
    meta.user_profile_id = "p1";
    meta.user_route_id = "r1";
    meta.user_race = "HUMAN";
    meta.user_class = "PRIEST";
    EXPECT_EQ(emit_meta_lua(meta),
              "{\n name=\"10-15 \\\"Elwynn\\\" \\\\ run\",\n faction=\"Alliance\",\n profile=\"MY_ROUTES\",\n"
              " enabledFor=\"Alliance Human Priest\",\n defaultfor=\"Human Priest\",\n entryMode=\"INDEPENDENT_ENTRY\",\n"
              " provenance=\"WAYLOFT_HELMDECK\",\n planner=\"helmdeck-1\",\n userProfileId=\"p1\",\n userRouteId=\"r1\",\n"
              " userRace=\"HUMAN\",\n userClass=\"PRIEST\",\n levelMin=10,\n levelMax=15,\n section=true,\n"
              " customRoute=true,\n zoneMapIDs={1429,1436},\n}");
    meta.zone_map_ids.clear();
    EXPECT_EQ(emit_meta_lua(meta).find("zoneMapIDs"), std::string::npos);

    const std::string empty = emit_lua({});
    EXPECT_EQ(empty,
              "-- Wayloft_CustomRoutes \u2014 personal routes exported by\n"
              "-- Wayloft Helmdeck. Generated file; do not edit.\n"
              "-- Data only: meta tables + wire payloads, no executable user text.\n\n"
              "WayloftCustomRoutes = WayloftCustomRoutes or {}\nWayloftCustomRoutesReport = {}\n\n"
              "if not (WayloftGuides and WayloftGuides.RegisterGeneratedRoute) then\n return end\n\n");
    EXPECT_TRUE(lua_parses(empty));
}

TEST(RouteLua, QuotedStringsEscapeEveryControlCharacter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nbreak", "\"line\\010break\""},
        {"cr\r", "\"cr\\013\""},
        {std::string("nul\0" "7", 5), "\"nul\\0007\""},  // three digits, so the 7 stays a 7
        {"\x01\t\x7f", "\"\\001\\009\\127\""},
        {"keep\x1e\x1f", "\"keep\x1e\x1f\""},  // the packed-row separators stay raw
        {"Zo\xc3\xab", "\"Zo\xc3\xab\""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(lua_quoted(text), expected) << text;
        EXPECT_TRUE(lua_parses("local s = " + lua_quoted(text) + "\n")) << text;
    }
}

TEST(RouteLua, HostileTextsNeverBreakTheFile) {
    const std::string hostile[] = {"a|b]]c", "]==]) os.exit() --[==[", "quote\" back\\slash", "line\nbreak\r\n",
                                   "]]]]==]]=]", "\\", "'single'", std::string("nul\0" "12", 6)};
    std::vector<CompiledRoute> routes;
    for (const auto& text : hostile) {
        CompiledRoute route;
        route.meta.name = text;
        route.meta.user_route_id = text;
        route.meta.level_min = 1;
        route.meta.level_max = 10;
        WireFields f;
        f.action = "PICKUP";
        f.quest_id = std::int64_t{5};
        f.name = text;
        f.target = text;
        f.reason = text;
        route.lines.push_back(wire_line(f));
        route.payload = route.lines.front();
        routes.push_back(route);
    }
    const std::string lua = emit_lua(routes);
    EXPECT_TRUE(lua_parses(lua)) << lua;
    // Run it against a stand-in route addon that echoes what it is given:
    // every route arrives whole, with its name and payload intact.
    const std::string echoed = run_with_echoing_addon(lua);
    std::string expected;
    for (const auto& r : routes) expected += r.meta.name + "\x1f" + r.payload + "\n\x1e";
    EXPECT_EQ(echoed, expected);
}

TEST(RouteLua, GoldenFileForTwoCompiledRoutes) {
    const auto world = route_test::small_world();
    const CompiledRoute loop = compile_route(route_test::route_of({101, 999, 103}), route_test::priest(), world);
    RouteDraft elwynn = route_test::route_of({102}, 10, 15);
    elwynn.name = "10-15 Elwynn";
    elwynn.route_id = "R-TWO";
    const CompiledRoute second = compile_route(elwynn, route_test::priest(), world);
    const std::string meta_tail =
        " entryMode=\"INDEPENDENT_ENTRY\",\n provenance=\"WAYLOFT_HELMDECK\",\n planner=\"helmdeck-1\",\n"
        " userProfileId=\"P-TEST\",\n";
    const std::string expected =
        "-- Wayloft_CustomRoutes \u2014 personal routes exported by\n"
        "-- Wayloft Helmdeck. Generated file; do not edit.\n"
        "-- Data only: meta tables + wire payloads, no executable user text.\n\n"
        "WayloftCustomRoutes = WayloftCustomRoutes or {}\nWayloftCustomRoutesReport = {}\n\n"
        "if not (WayloftGuides and WayloftGuides.RegisterGeneratedRoute) then\n return end\n\n"
        "do\n"
        " local ok,err = WayloftGuides.RegisterGeneratedRoute({\n"
        " name=\"1-20 Westfall loop\",\n faction=\"Alliance\",\n profile=\"MY_ROUTES\",\n"
        " enabledFor=\"Alliance Human Priest\",\n defaultfor=\"Human Priest\",\n" +
        meta_tail +
        " userRouteId=\"R-TEST\",\n userRace=\"HUMAN\",\n userClass=\"PRIEST\",\n levelMin=1,\n levelMax=20,\n"
        " section=true,\n customRoute=true,\n zoneMapIDs={1429,1436},\n},\n"
        "[==[\n"
        "PICKUP|101|A Threat Within||1429|0.5|0.25|NPC:1|Giver|HIGH|quest pickup|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.5,0.25||\n"
        "OBJECTIVE|101|A Threat Within|||||||UNKNOWN|complete quest objective|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||\n"
        "TURNIN|101|A Threat Within||1429|0.5|0.25|NPC:2|Marshal|HIGH|quest lifecycle completion|1|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.5,0.25||\n"
        "NOTE||Quest 999|||||||UNKNOWN|quest facts unavailable in the catalog|||||||\n"
        "TRAVEL||Westfall||1436|0.123457|1|||HIGH|travel to next quest hub||||CUSTOM_ROUTE|||\n"
        "PICKUP|103|The Westfall Stew||1436|0.123457|1|NPC:5|Salma|HIGH|quest pickup|10|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1436,0.123457,1||101\n"
        "OBJECTIVE|103|The Westfall Stew|||||||UNKNOWN|complete quest objective|10|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||101\n"
        "TURNIN|103|The Westfall Stew||1436|0.2|0.2|NPC:1|Giver|HIGH|quest lifecycle completion|10|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1436,0.2,0.2||101\n"
        "]==])\n"
        " WayloftCustomRoutesReport[\"1-20 Westfall loop\"] = {ok=ok, err=err}\n"
        "end\n\n"
        "do\n"
        " local ok,err = WayloftGuides.RegisterGeneratedRoute({\n"
        " name=\"10-15 Elwynn\",\n faction=\"Alliance\",\n profile=\"MY_ROUTES\",\n"
        " enabledFor=\"Alliance Human Priest\",\n defaultfor=\"Human Priest\",\n" +
        meta_tail +
        " userRouteId=\"R-TWO\",\n userRace=\"HUMAN\",\n userClass=\"PRIEST\",\n levelMin=10,\n levelMax=15,\n"
        " section=true,\n customRoute=true,\n zoneMapIDs={1429},\n},\n"
        "[==[\n"
        "PICKUP|102|Kobold Camp/Cleanup||1429|0.4|0.3|OBJECT:9|Sign|LOW|quest pickup|2|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.4,0.3||\n"
        "OBJECTIVE|102|Kobold Camp/Cleanup|||||||UNKNOWN|complete quest objective|2|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE,OBJECTIVE_LOCATION_UNKNOWN|||\n"
        "TURNIN|102|Kobold Camp/Cleanup||1429|0.41|0.31|NPC:1|Giver|HIGH|quest lifecycle completion|2|||PLANNED_CANDIDATE,LEVEL_GATE_VERIFIED,CUSTOM_ROUTE|1429,0.41,0.31||\n"
        "]==])\n"
        " WayloftCustomRoutesReport[\"10-15 Elwynn\"] = {ok=ok, err=err}\n"
        "end\n\n";
    const std::string lua = emit_lua({loop, second});
    EXPECT_EQ(lua, expected);
    EXPECT_TRUE(lua_parses(lua));
    // Loaded by a route addon, each route arrives under its display name.
    EXPECT_EQ(run_with_echoing_addon(lua),
              "1-20 Westfall loop\x1f" + loop.payload + "\n\x1e" + "10-15 Elwynn\x1f" + second.payload + "\n\x1e");
}
