#pragma once
// The fixture workspace of the phase-2 tests: a 4000-quest baseline in the
// workspace's "DB/zozezod/quest.lua" and small hand-written snapshots of the
// four providers (an older marker snapshot too, which the newest-snapshot
// rule must pass over). What each quest should come out as:
//
//   100    known to the baseline (markers list it)      never a candidate
//   5001   markers alone: name, level, giver, map        REVIEW, single reference
//   5002   QuestieDB + markers + builds, all facts       ACCEPT, consensus, x 45.5 y 62.25
//   5003   QuestieDB row without name                    BLOCK, MISSING_NAME first
//   5004   EverythingQuests name only                    REVIEW, no level, no pickup
//   5005   builds alone                                  REVIEW, no pickup
//   10006  EverythingQuests + markers, no minimum level  ACCEPT, band 1, faction "both"
//   5009   only in the older marker snapshot             never read

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/platform/process.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace phase2test {

namespace fs = std::filesystem;

inline std::string baseline_catalog(int records) {
    std::string text = "questCatalog = {\n";
    for (int i = 1; i <= records; ++i)
        text += "  [" + std::to_string(i) + "] = { name = \"Baseline " + std::to_string(i) + "\", questLevel = 5 },\n";
    return text + "}\n";
}

inline const char* const QUESTIE_FILE =
    "QuestieDB.questKeys = {\n"
    "  ['name'] = 1,\n"
    "  ['startedBy'] = 2,\n"
    "  ['finishedBy'] = 3,\n"
    "  ['requiredLevel'] = 4,\n"
    "  ['questLevel'] = 5,\n"
    "}\n"
    "[100] = {\"Known Quest\",{{1}},{{1}},1,1},\n"
    "[5002] = {\"Kill \\\"Ten\\\" Boars\",{{321}},{{322}},12,14},\n"
    "[5003] = {nil,{{5}},nil,3,5},\n";

inline const char* const EQ_AVAILABLE_FILE =
    "local names = {\n"
    "  [5004] = \"Lonely Name\",\n"
    "  [10006] = \"Shared Path\",\n"
    "}\n"
    "local gates = {\n"
    "  [10006] = 8000000000,\n"
    "}\n";

inline const char* const MARKERS_FILE =
    "ZozezodQuests = {\n"
    "  [100] = {mapID=1411,x=1.0,y=1.0,qg=1,attTitle=\"Known Quest\"},\n"
    "  [5001] = {mapID=1429,x=30.5,y=40.25,qg=901,minLevel=7,attTitle=\"Lone Marker\"},\n"
    "  [5002] = {mapID=1429,x=45.5,y=62.25,qg=321,faction=\"Horde\",minLevel=12,attTitle=\"Marker Title\"},\n"
    "  [10006] = {mapID=1411,x=12.0,y=88.0,qg=777,attTitle=\"Shared Path\"},\n"
    "}\n";

inline const char* const OLD_MARKERS_FILE =
    "ZozezodQuests = {\n"
    "  [5009] = {mapID=1429,x=5.0,y=5.0,qg=9,minLevel=3,attTitle=\"Stale Marker\"},\n"
    "}\n";

inline const char* const BUILDS_FILE =
    "QuestData = {\n"
    "  { id = 5005, title = \"Builds Only\", slug = \"builds-only\", level = 20, req = 18, side = \"Horde\", "
    "needsId = 5002, xp = 100 },\n"
    "  { id = 5002, title = \"Builds Name\", slug = \"boars\", level = 14, req = 12, side = \"Horde\", "
    "needsId = 4999, xp = 200 },\n"
    "}\n";

// A fixed time, so that two runs write the same bytes.
inline helmdeck::stamps::TimePoint fixed_time() {
    return helmdeck::stamps::TimePoint(std::chrono::seconds(1798000000) + std::chrono::microseconds(123456));
}

struct World {
    ScratchDir dir;
    fs::path workspace = dir / "workspace";
    fs::path repo = dir / "repo";
    fs::path cache = workspace / "online_cache";
    fs::path staging = workspace / "staging";

    World() {
        dir.write("workspace/DB/zozezod/quest.lua", baseline_catalog(4000));
        write_snapshot("questiedb_zozezod", "222be9c330f8", "zozezodQuestDB.lua", QUESTIE_FILE);
        write_snapshot("everythingquests", "d556d70ab30d", "QuestAvailable_Zozezod.lua", EQ_AVAILABLE_FILE);
        write_snapshot("zozezod_quest_markers", "aaaa00000000", "ZozezodQuests.lua", OLD_MARKERS_FILE);
        write_snapshot("zozezod_quest_markers", "bbbb00000000", "ZozezodQuests.lua", MARKERS_FILE);
        write_snapshot("wowforever_builds", "2e1c38dc45ec", "QuestData.lua", BUILDS_FILE);
    }

    fs::path write_snapshot(const std::string& provider, const std::string& snapshot, const std::string& file,
                            const std::string& text) const {
        return dir.write("workspace/online_cache/" + provider + "/" + snapshot + "/" + file, text);
    }

    fs::path bundle_path() const { return repo / "reports" / "v3_route_sections.json"; }

    helmdeck::Phase2Workspace ws() const {
        helmdeck::Phase2Workspace w;
        w.root = workspace;
        w.baseline = workspace / "DB" / "zozezod" / "quest.lua";
        w.frozen_bundle = bundle_path();
        w.now = fixed_time;
        return w;
    }

    // Runs the phase2_pipeline program over this workspace and repository.
    helmdeck::ProcessResult run(const std::vector<std::string>& args) const {
        helmdeck::SystemProcessRunner runner;
        helmdeck::ProcessRequest request;
        request.program = bin_program("phase2_pipeline");
        request.args = args;
        request.env_set = {{"HELMDECK_WORKSPACE", workspace.string()}, {"WAYLOFT_REPO", repo.string()}};
        request.timeout = std::chrono::milliseconds(120000);
        return runner.run(request);
    }
};

// Runs a program found on the system (lua5.1, luac5.1, sha256sum).
inline helmdeck::ProcessResult run_system(const std::string& program, const std::vector<std::string>& args,
                                          const fs::path& working_dir = {}) {
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = fs::path("/usr/bin") / program;
    request.args = args;
    request.working_dir = working_dir;
    request.timeout = std::chrono::milliseconds(60000);
    return runner.run(request);
}

}  // namespace phase2test
