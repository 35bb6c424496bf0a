// The two staged Lua deltas: their exact lines, that Lua 5.1 compiles them
// and, run as the addon runs them, gives back every name byte for byte,
// whatever it holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/phase2/phase2_deltas.hpp"
#include "helmdeck/support/file_io.hpp"
#include "phase2_test_world.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;
using ::testing::HasSubstr;

namespace {

// Candidates with fixed values, a fixed time and this hash go through the two delta builders, and
// the resulting text is checked in two ways: against literal lines, and by handing it to the real
// Lua 5.1 tools. The first eight digits of the hash, c110c60b, become the tag in both files, after
// "phase2_" in the quest delta and "PHASE2_" in the endpoints. luac_accepts and run_deltas write
// into a scratch directory and start programs from /usr/bin, so both luac5.1 and lua5.1 must be
// installed there.
const std::string SHA = "c110c60bbf41516112571dfaec0fe8414209f74fa0e0b25e1db600931dba6525";

// Fills the optional facts too, so that each key of a quest line and each field of a packed row
// has something to show. Tests that need a gap remove it afterwards.
Phase2Candidate accepted(QuestId qid, const std::string& name) {
    Phase2Candidate c;
    c.qid = qid;
    c.name = name;
    c.questLevel = 14;
    c.minLevel = 12;
    c.faction = "Horde";
    // This is 2^33 + 178, too large for 32 bits, so a narrowed mask would show up in the expected
    // line.
    c.raceMask = 8589934770;
    c.prereq = 4999;
    c.pickup = Phase2Pickup{"NPC:321", 1429, 45.5, 62.25};
    return c;
}

// The -p option makes luac parse without writing a compiled file. Error output is reported under
// the given name, while the exit code decides the result.
bool luac_accepts(const ScratchDir& dir, const std::string& name, const std::string& text) {
    const fs::path file = dir.write(name, text);
    const auto result = phase2test::run_system("luac5.1", {"-p", file.string()});
    EXPECT_EQ(result.err, "") << name;
    return result.exit_code == 0;
}

// Runs both deltas under lua5.1 as the addon loads them ("local _, addon =
// ...") and writes each quest's name, then each packed row, separated by
// NUL bytes.
std::string run_deltas(const ScratchDir& dir, const std::string& quest_lua, const std::string& endpoints_lua) {
    const fs::path quest = dir.write("quest_delta.lua", quest_lua);
    const fs::path endpoints = dir.write("endpoints_delta.lua", endpoints_lua);
    // The game field has to be set before the endpoints file runs, because that file returns early
    // for any other value and would leave its table undefined. Lua's pairs has no fixed order, so
    // the ids are sorted before writing. A quest without a packed row is written as "-", which
    // keeps names and rows in step.
    const fs::path driver = dir.write("driver.lua",
                                      "local addon = {game = \"ZOZEZOD\"}\n"
                                      "assert(loadfile(arg[1]))(nil, addon)\n"
                                      "assert(loadfile(arg[2]))(nil, addon)\n"
                                      "local ids = {}\n"
                                      "for k in pairs(addon.questCatalogPhase2) do ids[#ids + 1] = k end\n"
                                      "table.sort(ids)\n"
                                      "for _, k in ipairs(ids) do io.write(addon.questCatalogPhase2[k].name, '\\0') end\n"
                                      "for _, k in ipairs(ids) do io.write(addon.endpointsPackedPhase2[k] or '-', '\\0') end\n");
    const auto result = phase2test::run_system("lua5.1", {driver.string(), quest.string(), endpoints.string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

}  // namespace

TEST(Phase2Deltas, ExactLines) {
    const auto t = phase2test::fixed_time();
    const std::string when = stamps::iso_utc_micro(t);
    // This candidate has no pickup, levels or prerequisite: it still gets a quest line, but no
    // line in the endpoints table.
    Phase2Candidate bare;
    bare.qid = 10006;
    bare.name = "Shared Path";
    bare.faction = "Neutral";  // neither faction: left out, as is a mask of 0
    bare.raceMask = 0;
    const std::vector<Phase2Candidate> list = {accepted(5002, "Kill \"Ten\" Boars"), bare};
    EXPECT_EQ(build_quest_delta_lua(list, SHA, t),
              "-- WAYLOFT PHASE2 STAGED QUEST DELTA (sandbox candidate)\n"
              "-- provenance: phase2_c110c60b; generated " + when + "\n"
              "local _, addon = ...\n"
              "if addon.questCatalogPhase2 == nil then addon.questCatalogPhase2 = {} end\n"
              "local patch = {\n"
              "    [5002] = { name = \"Kill \\\"Ten\\\" Boars\", questLevel = 14, minLevel = 12, faction = \"Horde\", "
              "raceMask = 8589934770, prereqs = {4999}, eligSrc = \"phase2_c110c60b\", "
              "source = \"phase2_online_refresh_phase2_c110c60b\",},\n"
              "    [10006] = { name = \"Shared Path\", eligSrc = \"phase2_c110c60b\", "
              "source = \"phase2_online_refresh_phase2_c110c60b\",},\n"
              "}\n"
              "for k, v in pairs(patch) do addon.questCatalogPhase2[k] = v end\n");
    // The literals are cut after \x1f wherever a hex digit follows, as before E, 1, 0 and C,
    // because a C++ hex escape takes in all the hex digits after it. N and K are no hex digits and
    // need no cut. The map position 45.5 is packed as the fraction 0.4550.
    EXPECT_EQ(build_endpoints_delta_lua(list, SHA, t),
              "-- WAYLOFT PHASE2 STAGED ENDPOINTS (sandbox candidate)\n"
              "-- provenance: PHASE2_c110c60b; generated " + when + "\n"
              "local _, addon = ...\n"
              "if addon.game ~= \"ZOZEZOD\" then return end\n"
              "addon.endpointsPackedPhase2 = {\n"
              "    [5002] = \"p\x1f" "E\x1f" "1429\x1f" "0.4550\x1f" "0.6225\x1fNPC:321\x1fKill \\\"Ten\\\" Boars\x1f" "C\x1fPHASE2_c110c60b\",\n"
              "}\n");
}

TEST(Phase2Deltas, WithoutMarkerSnapshotTheTagsSayDeadbeef) {
    phase2test::World w;
    // Must happen before cmd_prepare reads the cache. It removes both marker snapshots, so there
    // is no older one to fall back on.
    std::filesystem::remove_all(w.cache / "zozezod_quest_markers");
    cmd_prepare(w.ws());
    EXPECT_THAT(read_file(w.staging / "quest_delta.lua"), HasSubstr("-- provenance: phase2_deadbeef; generated "));
    EXPECT_THAT(read_file(w.staging / "endpoints_delta.lua"), HasSubstr("-- provenance: PHASE2_deadbeef; generated "));
}

TEST(Phase2Deltas, HostileNamesStayInsideTheirStrings) {
    // The length 6 is given because a plain literal would end at the NUL. Two names put digits
    // right after a control byte: a Lua decimal escape reads up to three digits, so byte 1 written
    // as \1 before "23" would become \123, another character.
    const std::vector<std::string> names = {
        "Say \"hi\"",        "back\\slash\\",       "line\nbreak",  "cr\r\nlf",         std::string("nul\0" "12", 6),
        "\x01start",         "unit\x1fsep\x1erec",  "]] end --[[",  "\" os.exit(1) --", "Zoë Faßbinder \\\"",
        "tab\there\x7f",     "digits after \x01" "23"};
    std::vector<Phase2Candidate> list;
    // Ids rise with the list position, so the sorted order in which the driver prints matches the
    // order of names.
    for (std::size_t i = 0; i < names.size(); ++i) list.push_back(accepted(static_cast<QuestId>(100 + i), names[i]));
    const ScratchDir dir;
    const auto t = phase2test::fixed_time();
    const std::string quest_lua = build_quest_delta_lua(list, SHA, t);
    const std::string endpoints_lua = build_endpoints_delta_lua(list, SHA, t);
    EXPECT_TRUE(luac_accepts(dir, "q.lua", quest_lua));
    EXPECT_TRUE(luac_accepts(dir, "e.lua", endpoints_lua));
    // Each delta line is one line of the file: no raw line break inside a string.
    EXPECT_EQ(std::count(quest_lua.begin(), quest_lua.end(), '\n'), static_cast<long>(7 + names.size()));
    // Six lines surround the rows: two comments, the local line, the game check, and the table's
    // opening and closing. The quest delta has seven, with its own opening check and a final
    // copying loop.
    EXPECT_EQ(std::count(endpoints_lua.begin(), endpoints_lua.end(), '\n'), static_cast<long>(6 + names.size()));

    // Same layout as the driver's output: all names first, then all rows, each ended by a NUL.
    std::string expected;
    for (const auto& n : names) expected += n + '\0';
    for (const auto& c : list) {
        // The row is built without Lua escaping, since running the file has already undone it.
        // Separators inside a name are spaces here, whereas the quest table must return them
        // unchanged.
        std::string row = packed_pickup_row(c, "PHASE2_c110c60b");
        expected += row + '\0';
    }
    EXPECT_EQ(run_deltas(dir, quest_lua, endpoints_lua), expected);
}

TEST(Phase2Deltas, PackedRowFieldsCannotSplit) {
    const Phase2Candidate c = accepted(7, "a\x1f" "b\x1e" "c");
    const std::string row = packed_pickup_row(c, "PHASE2_x");
    EXPECT_EQ(row, "p\x1f" "E\x1f" "1429\x1f" "0.4550\x1f" "0.6225\x1fNPC:321\x1f" "a b c\x1f" "C\x1fPHASE2_x");
    // Nine fields need eight separators; a separator kept from the name would raise the count and
    // shift the fields after it.
    EXPECT_EQ(std::count(row.begin(), row.end(), '\x1f'), 8);
    // A missing name leaves its field empty between two separators, so the later fields keep their
    // places.
    Phase2Candidate nameless = accepted(8, "");
    nameless.name.reset();
    // Divided by 100 this is 0.00005, which four decimals turn into 0.0001; the other coordinate,
    // 100, gives the upper end 1.0000.
    nameless.pickup->x = 0.005;
    nameless.pickup->y = 100;
    EXPECT_EQ(packed_pickup_row(nameless, "T"), "p\x1f" "E\x1f" "1429\x1f" "0.0001\x1f" "1.0000\x1fNPC:321\x1f\x1f" "C\x1fT");
}
