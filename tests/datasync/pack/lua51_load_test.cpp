// "Data.lua" as the game's Lua 5.1 loads it, with and without the route
// addon's bridge.

#include <gtest/gtest.h>

#include <string>

#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/platform/process.hpp"
#include "helpers/scratch_dir.hpp"
#include "pack_fixture.hpp"

using helmdeck::Json;
namespace fs = std::filesystem;

namespace {

constexpr const char* LUA = "/usr/bin/lua5.1";

// Runs the script with the pack's path as arg[1]; its standard output.
std::string run_lua(const std::string& script, const fs::path& data_lua) {
    const fs::path file = data_lua.parent_path().parent_path() / "script.lua";
    helmdeck::write_file_atomic(file, script);
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = LUA;
    request.args = {file.string(), data_lua.string()};
    request.timeout = std::chrono::seconds(30);
    const auto result = runner.run(request);
    EXPECT_TRUE(result.ok()) << result.err << result.out;
    return result.out;
}

// Every quest's id and name, then the report, each ended by the record
// separator 0x1E so that names with line breaks compare exactly.
constexpr const char* DUMP =
    "local ids = {}\n"
    "for id in pairs(WayloftDataSyncPack.quests) do ids[#ids + 1] = id end\n"
    "table.sort(ids)\n"
    "for _, id in ipairs(ids) do io.write(id, '=', WayloftDataSyncPack.quests[id].name or '', '\\030') end\n"
    "local r = WayloftDataSyncReport\n"
    "if r == nil then io.write('report=nil') else\n"
    "  io.write('report=', #r, ':', tostring(r[1]), ':', tostring(r[2]), ':', tostring(r[3])) end\n";

}  // namespace

TEST(DataLuaUnderLua51, LoadsDormantWithoutTheBridgeAndRegistersWithIt) {
    ASSERT_TRUE(fs::exists(LUA)) << "scripts/install-deps installs lua5.1";
    Json release = small_release();
    // Every tricky name on a quest of its own.
    std::uint64_t next = 500;
    for (const std::string& name : TRICKY_NAMES) {
        Json record = pack_record(next++);
        record["name"] = name;
        release["records"].push_back(record);
    }
    ScratchDir dir;
    const fs::path folder = helmdeck::stage_pack(release, dir / "exports", PACK_APP_VERSION);
    const fs::path data = folder / "Data.lua";
    const std::string load = "dofile(arg[1])\n";

    std::string names = "7=\x1e" "55=" + TRICKY_NAMES[1] + "\x1e" "101=" + TRICKY_NAMES[0] + "\x1e";
    std::uint64_t qid = 500;
    for (const std::string& name : TRICKY_NAMES) names += std::to_string(qid++) + "=" + name + "\x1e";
    EXPECT_EQ(run_lua(load + DUMP, data), names + "report=nil");

    // The stub bridge sees the meta table first and the quest tables
    // second; every value it returns is kept.
    const std::string bridge =
        "WayloftGuides = { RegisterDataSync = function(meta, quests)\n"
        "  local n = 0 for _ in pairs(quests) do n = n + 1 end\n"
        "  return meta.dbVersion, n, meta.provenance end }\n";
    EXPECT_EQ(run_lua(bridge + load + DUMP, data), names + "report=3:2026.10.19-1:7:PUBLISHED");

    // A bridge that is no function leaves the pack dormant too.
    EXPECT_EQ(run_lua("WayloftGuides = { RegisterDataSync = 1 }\n" + load + DUMP, data), names + "report=nil");
}
