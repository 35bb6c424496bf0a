/*
 * Drives profile and route creation, validation and export through the probe program, then
 * compares its output, exit codes and the files it leaves. Each test has its own workspace and
 * game folder, while the demo repository comes from the build tree. Routes must be made before
 * they are exported, and the draft's status is read from the workspace state file to see whether
 * an export counted. Refused exports are checked against a snapshot of the installed addon or for
 * the absence of a backup folder.
 */
#include <gtest/gtest.h>

#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

#include <filesystem>

#include <unistd.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

// The whole road on the generated demo repository, through hk-probe.
class DemoExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratch.path();
        workspace = root / "workspace";
        addons = root / "game" / "Interface" / "AddOns";
        fs::create_directories(addons);
        repo = fs::path(HELMDECK_BIN_DIR).parent_path() / "demo" / "repo";
        // A fatal failure in SetUp keeps the test body from running, so a missing demo repository
        // gives this one message instead of a string of probe errors.
        ASSERT_TRUE(fs::exists(repo / "DB" / "zozezod" / "quest.lua")) << "the build writes the demo repository";
    }

    ProcessResult probe(std::vector<std::string> args) {
        return run_probe(std::move(args), std::nullopt, std::chrono::seconds(60));
    }
    // For commands that must succeed. The exit code check does not stop the helper, because a
    // fatal assertion cannot be used in a function that returns a value; the error text is logged
    // before the parse is tried. Tests that expect a refusal call probe directly.
    Json probe_json(std::vector<std::string> args) {
        const auto r = probe(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return Json::parse(r.out);
    }
    // Adds a new profile on each call as well as the route, so a test that calls it twice has two
    // of each. The ids come from the probe's output.
    std::string make_route() {
        const Json profile = probe_json({"profile", "add", "--workspace", workspace.string(), "--name", "Main", "--race",
                                         "HUMAN", "--class", "PRIEST", "--start", "1", "--end", "12"});
        const Json route = probe_json({"route", "new", "--workspace", workspace.string(), "--profile",
                                       profile["profileId"], "--name", "Brightmeadow start", "--quests", "1002,1008,1001"});
        return route["routeId"];
    }
    // The AddOns path must stay the last element: one test replaces it through args.back() to aim
    // the export elsewhere.
    std::vector<std::string> export_args(const std::string& route_id) {
        return {"route", "export", "--workspace", workspace.string(), "--repo", repo.string(), "--route", route_id,
                "--addons", addons.string()};
    }
    // Reads the state file directly, so it sees what the finished command saved rather than what
    // it reported.
    std::string route_status(const std::string& id) {
        return Json::parse(read_file(workspace / "state" / "personal_routes.json"))["routes"][id]["status"];
    }
    // Counts every entry in the folder, hidden ones too, so a work area left behind by an install
    // would show up as an extra backup.
    std::vector<fs::path> backups() {
        std::vector<fs::path> out;
        const fs::path dir = root / "game" / "Interface" / "Wayloft_backups";
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
        return out;
    }

    ScratchDir scratch;
    fs::path root, workspace, addons, repo;
};

}  // namespace

// Exports the same route twice. The first export has nothing to save and moves the draft to
// EXPORTED; the second must set the first install aside.
TEST_F(DemoExportTest, TwoInstallsLeaveTheNewAddonOneBackupAndAnExportedDraft) {
    const std::string id = make_route();
    const Json validation = probe_json({"route", "validate", "--workspace", workspace.string(), "--repo", repo.string(),
                                        "--route", id});
    ASSERT_TRUE(validation["ok"]) << validation.dump();

    const Json first = probe_json(export_args(id));
    EXPECT_TRUE(first["backup"].is_null());
    EXPECT_EQ(route_status(id), "EXPORTED");
    const fs::path installed = addons / "Wayloft_CustomRoutes";
    // Has to be read before the second export replaces it. It is later compared with the manifest
    // in the backup, to prove that the backup is the first install and not a copy of the second.
    const std::string first_manifest = read_file(installed / "manifest.json");
    const Json second = probe_json(export_args(id));
    ASSERT_TRUE(second["backup"].is_string());
    EXPECT_EQ(backups().size(), 1u);
    // The backup is the first install, whole; the folder holds the second.
    const fs::path backup = second["backup"].get<std::string>();
    // The route did not change between the exports, so these two files are equal in both installs
    // and cannot tell them apart. Only the manifest can, as it holds the build time.
    for (const char* file : {"CustomRoutes.lua", "Wayloft_CustomRoutes.toc"})
        EXPECT_EQ(read_file(backup / file), read_file(installed / file)) << file;
    EXPECT_EQ(read_file(backup / "manifest.json"), first_manifest);
    EXPECT_NE(read_file(installed / "manifest.json"), first_manifest);  // a new build time
    const std::string lua = read_file(addons / "Wayloft_CustomRoutes" / "CustomRoutes.lua");
    EXPECT_NE(lua.find("PICKUP|1002|"), std::string::npos);
    EXPECT_EQ(first["files"], Json::array({"CustomRoutes.lua", "Wayloft_CustomRoutes.toc", "manifest.json"}));

    // The ZIP form leaves the draft's status alone and writes only the ZIP.
    const Json zipped = probe_json({"route", "export", "--workspace", workspace.string(), "--repo", repo.string(),
                                    "--route", id, "--zip", (root / "out" / "route.zip").string()});
    EXPECT_TRUE(fs::exists(zipped["zip"].get<std::string>()));
}

// Two refusals with different causes, the running game and a failed validation, are tested against
// the same installed addon, which must survive both.
TEST_F(DemoExportTest, RefusedWhileTheGameRunsAndWhenValidationFails) {
    // An earlier install of another route, which a refused export must leave
    // exactly as it is, without making a backup.
    probe_json(export_args(make_route()));
    // Starts from no backup folder at all, so anything found there later was made by a refused
    // export.
    fs::remove_all(root / "game" / "Interface" / "Wayloft_backups");
    const fs::path installed = addons / "Wayloft_CustomRoutes";
    const std::string lua_before = read_file(installed / "CustomRoutes.lua");
    const std::string manifest_before = read_file(installed / "manifest.json");
    // The walk counts folders as well as files: the addon folder plus its Lua, TOC and manifest
    // make 4. A stray temporary file or a second folder would raise the number.
    const auto unchanged = [&] {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(addons)) ++files;
        return files == 4 && read_file(installed / "CustomRoutes.lua") == lua_before &&
               read_file(installed / "manifest.json") == manifest_before && backups().empty();
    };

    const std::string id = make_route();
    // A process list in which the game client runs.
    const fs::path proc = root / "proc";
    fs::create_directories(proc / "4242");
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The path takes 23 bytes and its zero 1, then "-launcher" takes 9 and its zero 1, which makes
    // 34.
    write_file_atomic(proc / "4242" / "cmdline", std::string("C:\\Games\\WowClassic.exe\0-launcher\0", 34));
    write_file_atomic(proc / "4242" / "stat", "4242 (WowClassic.exe) S 1");
    auto args = export_args(id);
    // Points the game check at the made-up process folder, so the result does not depend on what
    // runs on the test machine.
    args.insert(args.end(), {"--proc-root", proc.string()});
    const auto refused = probe(args);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "GameRunningError: WoW is running \u2014 close the game before installing routes.\n");
    EXPECT_TRUE(unchanged());
    // The status may change only after a successful install, so the refused route is still a
    // draft.
    EXPECT_EQ(route_status(id), "DRAFT");

    // A Horde-only or otherwise invalid route is blocked before anything is written.
    const Json bad = probe_json({"route", "new", "--workspace", workspace.string(), "--profile",
                                 Json::parse(read_file(workspace / "state" / "personal_profiles.json"))["profiles"].begin().key(),
                                 "--name", "Broken", "--quests", "999999"});
    const auto blocked = probe(export_args(bad["routeId"]));
    EXPECT_EQ(blocked.exit_code, 1);
    // The refusal names its reasons, not a bare catalogue key.
    EXPECT_EQ(blocked.err,
              "RouteExportBlocked: Fix validation errors first \u2014 nothing was exported. "
              "Error: quest 999999 \u201cQuest 999999\u201d has no verified catalog location\n");
    EXPECT_TRUE(unchanged());
}

// The bad path sits inside Interface, where a backup folder for it would also be created, so an
// export that prepared its work area before checking the target would be noticed.
TEST_F(DemoExportTest, AnAddOnsPathThatIsAFileIsRefusedAndLaterExportsStillWork) {
    const std::string id = make_route();
    const fs::path file = root / "game" / "Interface" / "AddOns.txt";
    write_file_atomic(file, "not a folder");
    auto args = export_args(id);
    args.back() = file.string();
    // The second attempt must give the same refusal as the first, which shows that the first left
    // nothing behind to change the outcome.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto refused = probe(args);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.err, "IoError: the AddOns folder is not a folder: " + file.string() + "\n");
        EXPECT_FALSE(fs::exists(root / "game" / "Interface" / "Wayloft_backups")) << attempt;
        EXPECT_EQ(read_file(file), "not a folder");
    }
    EXPECT_EQ(route_status(id), "DRAFT");
    // Uses fresh arguments with the real AddOns folder. The same route must still export, so the
    // refusals did not spoil the draft or the game folder.
    const Json installed = probe_json(export_args(id));
    EXPECT_TRUE(fs::exists(addons / "Wayloft_CustomRoutes" / "manifest.json")) << installed.dump();
}
