// The route maintenance commands of hk-probe over the generated demo world:
// edits committed through the edit session, the staged rebuild by the demo
// repository's planner driver stand-in, and the validation of its result.

#include <gtest/gtest.h>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// Runs the route maintenance commands end to end, as separate processes over a generated demo
// repository. The fixture creates the repository, a workspace and the quest list. Tests then
// commit edit specs through standard input, rebuild, and read the printed JSON or the staged
// files. State passes from one command to the next only through the workspace on disk, so the
// order of the calls matters and committed edits add up within a test. Each test gets a new
// fixture object and with it its own scratch directory.
class DemoWorld : public ::testing::Test {
protected:
    DemoWorld() {
        const ProcessResult made = run_program("fixturegen", {"repo", (dir / "repo").string()});
        // A constructor cannot use the fatal ASSERT macros, so a failed generation is recorded
        // here and the set-up carries on.
        EXPECT_EQ(made.exit_code, 0) << made.err;
        std::filesystem::create_directories(dir / "ws/DB/zozezod");
        // The workspace gets its own copy of the quest table, at the same relative path as in the
        // repository.
        std::filesystem::copy_file(dir / "repo/DB/zozezod/quest.lua", dir / "ws/DB/zozezod/quest.lua");
        quests = Json::parse(probe({"gamedata", "quests", "--repo", repo()}));
    }
    std::string repo() const { return (dir / "repo").string(); }
    std::string ws() const { return (dir / "ws").string(); }
    // Returns standard output and shows standard error if the exit code is not the expected one. A
    // test that needs to compare the error text calls run_probe itself.
    std::string probe(std::vector<std::string> args, std::optional<std::string> input = std::nullopt,
                      int expected = 0) const {
        const ProcessResult r = run_probe(std::move(args), std::move(input));
        EXPECT_EQ(r.exit_code, expected) << r.err;
        return r.out;
    }
    // A Horde-or-both quest of this minimum level that an orc warrior may take, with both endpoints.
    std::int64_t orc_quest(int min_level) const {
        for (const Json& q : quests)
            if (q["minLevel"] == min_level && q["faction"] != "Alliance" && q["pickup"] == true && q["turnin"] == true &&
                (q["raceMask"] == 0 || (q["raceMask"].get<std::uint64_t>() & 2)) &&
                (q["classMask"] == 0 || (q["classMask"].get<std::uint64_t>() & 1)))
                return q["id"].get<std::int64_t>();
        // The 0 returned after this failure is no usable quest id. It merely lets the caller go
        // on.
        ADD_FAILURE() << "no quest of level " << min_level;
        return 0;
    }
    Json commit(const std::string& spec) const {
        return Json::parse(probe({"edit", "commit", "--workspace", ws(), "--repo", repo()}, spec));
    }
    Json rebuild() const { return Json::parse(probe({"rebuild", "run", "--workspace", ws(), "--repo", repo()})); }
    std::string staged_sha() const { return sha256_file_hex(dir / "ws/staging/rebuild/v3_route_sections_staged.json"); }

    ScratchDir dir;
    Json quests;
};

// The extra text is pasted in before the closing brace, so it has to start with a comma, as the
// placement used further down does.
std::string orc_spec(std::int64_t qid, const char* inclusion, const std::string& extra = "") {
    return R"({"qids": [)" + std::to_string(qid) + R"(], "inclusion": ")" + inclusion +
           R"(", "profileMode": "SELECTED", "profileKeys": ["ORC:WARRIOR"])" + extra + "}";
}

TEST_F(DemoWorld, APreferAtLevelThirtyRebuildsTheBandsFrom26On) {
    const Json committed = commit(orc_spec(orc_quest(30), "PREFER"));
    ASSERT_EQ(committed["applied"], 1) << committed.dump();
    const Json affected = Json::parse(probe({"rebuild", "affected", "--workspace", ws(), "--repo", repo()}));
    // This command prints band indexes, while the rebuild report below prints start levels: index
    // 6 is 26 and index 12 is 55.
    EXPECT_EQ(affected["ORC:WARRIOR"]["bands"], Json::parse("[6,7,8,9,10,11,12]"));

    const Json r = rebuild();
    EXPECT_EQ(r["report"]["rebuilt"]["ORC:WARRIOR"], Json::parse("[26,30,35,40,45,50,55]"));
    EXPECT_TRUE(r["report"]["blocked"].empty());
    // Every other route stays: the other six profiles' 13 bands, the orc
    // warrior's bands 1 to 25 and its variant between bands.
    EXPECT_EQ(r["report"]["unaffectedVerified"], 6 * 13 + 6 + 1);
    EXPECT_EQ(r["phase4"]["rebuiltCells"], 7);
    const std::string first = staged_sha();
    rebuild();
    // Rebuilding from an unchanged ledger must write the same bytes again, so nothing that varies
    // from run to run may enter the staged file.
    EXPECT_EQ(staged_sha(), first);

    const Json v = Json::parse(probe({"bundle", "validate", "--workspace", ws(), "--repo", repo(), "--staged"}));
    EXPECT_EQ(v["rc"], 0);
    // The 85 routes kept and the 7 rebuilt make up the 92.
    EXPECT_EQ(v["summary"]["routeCount"], 92);
    EXPECT_EQ(v["reportPath"], (dir / "ws/staging/validation/validation_v3_route_sections_staged.json").string());
    const Json frozen = Json::parse(probe({"bundle", "validate", "--workspace", ws(), "--repo", repo(), "--frozen",
                                           "--profile", "ORC:SHAMAN"}));
    ASSERT_EQ(frozen["summary"]["findings"].size(), 1u);
    // The patch tag on this profile's frozen route is reported as a finding of its own.
    EXPECT_EQ(frozen["summary"]["findings"][0]["detail"], "patch tags T104");
}

TEST_F(DemoWorld, ARequireIsProvenInItsGateBand) {
    ASSERT_EQ(commit(orc_spec(orc_quest(4), "REQUIRE"))["applied"], 1);
    const Json r = rebuild();
    EXPECT_TRUE(r["report"]["requireViolations"].empty()) << r["report"].dump();
    // A quest of level 4 lies in the first band, so all thirteen are affected.
    EXPECT_EQ(r["report"]["rebuilt"]["ORC:WARRIOR"].size(), 13u);
    // The file is named after the profile key, with the colon turned into an underscore.
    const Json groups = Json::parse(read_file(dir / "ws/staging/rebuild/req_ORC_WARRIOR.json"));
    EXPECT_EQ(groups[0]["gate"], 4);
    EXPECT_EQ(groups[0]["members"][0], orc_quest(4));

    // Beside a PREFER placed at band 0, a REQUIRE of a level-30 quest is
    // proven at band 26, where its gate puts it, not at band 1.
    ASSERT_EQ(commit(orc_spec(orc_quest(30), "REQUIRE"))["applied"], 1);
    ASSERT_EQ(commit(orc_spec(orc_quest(30), "PREFER", R"(, "placement": "BAND", "bandIndex": 0)"))["applied"], 1);
    // The REQUIRE of the level-4 quest is still active, so this rebuild has to satisfy three edits
    // at once.
    const Json both = rebuild();
    EXPECT_TRUE(both["report"]["requireViolations"].empty()) << both["report"].dump();
}

TEST_F(DemoWorld, TheLedgerCommandsStepAndUndo) {
    const Json committed = commit(orc_spec(orc_quest(30), "PREFER"));
    const std::string id = committed["editIds"][0];
    const Json retracted = Json::parse(probe({"ledger", "retract", "--workspace", ws(), id}));
    EXPECT_EQ(retracted["op"], "RETRACT");
    // The commit was revision 1, so the retraction is revision 2.
    EXPECT_EQ(retracted["rev"], 2);
    // A retracted edit affects no band, which leaves an empty object and not a profile with an
    // empty list.
    EXPECT_EQ(Json::parse(probe({"rebuild", "affected", "--workspace", ws(), "--repo", repo()})), Json::object());
    // Undo prints the revision it took back. Here that is the retraction, so the edit becomes
    // active again.
    EXPECT_EQ(Json::parse(probe({"ledger", "undo", "--workspace", ws()}))["op"], "RETRACT");
    EXPECT_EQ(Json::parse(probe({"ledger", "show", "--workspace", ws()}))["edits"][id]["status"], "ACTIVE");
    probe({"ledger", "undo", "--workspace", ws()});
    // The second undo removed the added edit itself. With no revision left the command prints null
    // and still exits with 0.
    EXPECT_EQ(probe({"ledger", "undo", "--workspace", ws()}), "null\n");

    // Replaces the ledger with valid JSON of another kind, so the refusal comes from the check of
    // the kind and not from the JSON reader.
    write_file_atomic(dir / "ws/helmdeck/overrides/manual_route_edits.json", R"({"kind": "OTHER"})");
    const ProcessResult refused = run_probe({"ledger", "show", "--workspace", ws()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "LedgerError: not a manual-overrides ledger: " +
                               (dir / "ws/helmdeck/overrides/manual_route_edits.json").string() + "\n");
}

}  // namespace
}  // namespace helmdeck
