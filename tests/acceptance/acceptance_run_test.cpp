// The acceptance run over a small fixture workspace whose repository holds
// our planner driver and validator stand-ins: the command line as a user
// runs it (its lines, exit code, report and ZIPs), the files it must leave
// alone, its failure modes, and the job with `replan` false.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "helmdeck/acceptance/acceptance_job.hpp"
#include "helmdeck/acceptance/acceptance_run.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helpers/scratch_dir.hpp"
#include "rebuild/rebuild_test_support.hpp"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using nlohmann::ordered_json;

namespace {

// Position matters here: the full-run test pairs entry i with the i-th printed step line, and its
// detail(i) checks follow the same order. A new or moved step therefore changes this list, the
// literal 11s and those indexes together.
const std::vector<std::string> STEP_NAMES = {
    "candidate-overlay",  "ledger-require-group", "planner-rebuild", "require-lifecycle",
    "merge-verified",     "deterministic-merge",  "independent-validation", "release-zip",
    "rollback",           "negative-lifecycle",   "frozen-corrections"};

// A final newline gives no empty last element, so the full-run test can count step lines back from
// the end of the output.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Path -> SHA-256 of every file below the folder.
std::map<std::string, std::string> tree_hashes(const fs::path& folder) {
    // Because the map is keyed by path, comparing two of them exposes an added, removed or renamed
    // file as well as changed content. Empty folders leave no trace in it.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out[entry.path().string()] = helmdeck::sha256_file_hex(entry.path());
    return out;
}

// The tests run acceptance either as a child process through run() or in this process through a
// job built on paths(). Both are pointed at the same scratch workspace and repository, so
// report_path serves either way. gtest builds a new fixture for each test, but calls within one
// test share its files.
class Acceptance : public ::testing::Test {
protected:
    Acceptance() {
        rebuildtest::write_repo(repo, rebuildtest::small_bundle({"ORC:WARRIOR", "HUMAN:MAGE"}));
        // The two quests here are what the full run reports as "2 injected quests".
        dir.write("ws/staging/phase2_overlay.json", R"({"quests": {"5001": {"name": "A"}, "5002": {"name": "B"}}})");
        // The author's own ledger and staged rebuild, which the run must leave alone.
        dir.write("ws/helmdeck/overrides/manual_route_edits.json", R"({"edits": [], "kind": "author's"})");
        dir.write("ws/staging/rebuild/v3_route_sections_staged.json", R"({"routes": []})");
        // The run writes a file of this same name into staging/acceptance, so output that went to
        // the wrong folder would overwrite this one and change its hash.
        dir.write("ws/staging/rebuild/routes_ORC_WARRIOR.json", R"({"routes": ["author's"]})");
    }

    helmdeck::ProcessResult run(const std::string& driver_mode = "", const std::string& validator_mode = "") const {
        helmdeck::SystemProcessRunner runner;
        helmdeck::ProcessRequest request;
        request.program = bin_program("acceptance_run");
        request.env_set = {{"HELMDECK_WORKSPACE", workspace.string()},
                           {"WAYLOFT_REPO", repo.string()},
                           {"HK_DRIVER_MODE", driver_mode},
                           {"HK_VALIDATOR_MODE", validator_mode}};
        request.timeout = std::chrono::milliseconds(120000);
        return runner.run(request);
    }

    helmdeck::Paths paths() const {
        helmdeck::PathRoots roots;
        roots.kind = helmdeck::BuildKind::SourceTree;
        roots.workspace = workspace;
        roots.pkg_dir = dir / "pkg";
        roots.repo_root = repo;
        roots.install_root = workspace;
        return helmdeck::Paths::from_roots(roots);
    }

    ordered_json report() const { return ordered_json::parse(helmdeck::read_file(report_path)); }

    // The parsed report is held in a local because the loop refers into it; looping over
    // report()["steps"] directly could read a destroyed temporary.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        const ordered_json r = report();
        for (const auto& s : r["steps"]) out.push_back(s["status"]);
        return out;
    }

    // Members initialise in declaration order, so dir must stay first and workspace must come
    // before folder and report_path, which are built from it.
    ScratchDir dir;
    fs::path workspace = dir / "ws";
    fs::path repo = dir / "repo";
    fs::path folder = workspace / "staging" / "acceptance";
    fs::path report_path = workspace / "helmdeck" / "reports" / "phase9_acceptance.json";
};

TEST_F(Acceptance, AFullRunPassesEveryStepAndTouchesNothingOfTheAuthors) {
    const auto authors = tree_hashes(workspace / "staging" / "rebuild");
    const std::string ledger = helmdeck::read_file(workspace / "helmdeck/overrides/manual_route_edits.json");

    const auto result = run();
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    // Guards the unsigned subtraction below. With exactly 12 lines, first is 1 and the summary
    // sits at index 0; with fewer, first - 1 would wrap or miss the summary.
    ASSERT_GE(lines.size(), 12u);
    // The summary line, then one line per step in run order.
    const std::size_t first = lines.size() - 11;
    EXPECT_EQ(lines[first - 1], "acceptance: 11/11 steps PASS -> " + report_path.string());
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // detail text free. PASS is padded to seven characters, the width of BLOCKED.
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_EQ(lines[first + i].rfind("[PASS   ] " + STEP_NAMES[i] + ": ", 0), 0u) << lines[first + i];

    const ordered_json r = report();
    EXPECT_EQ(r["kind"], "WAYLOFT_PHASE9_ACCEPTANCE");
    EXPECT_EQ(r["passed"], 11);
    EXPECT_EQ(r["blocked"], 0);
    EXPECT_THAT(r["generatedUtc"].get<std::string>(), HasSubstr("+00:00"));
    EXPECT_EQ(r["worksWithoutEngineer"].size(), 8u);
    EXPECT_EQ(r["stillNeedsEngineer"].size(), 3u);
    const ordered_json& steps = r["steps"];
    const auto detail = [&](std::size_t i) { return steps[i]["detail"].get<std::string>(); };
    EXPECT_EQ(detail(0), "phase2_overlay.json: 2 injected quests");
    EXPECT_EQ(detail(1), "HK_REQ group gate=4");
    EXPECT_EQ(detail(2), (folder / "routes_ORC_WARRIOR.json").string());
    EXPECT_EQ(detail(3), "real PICKUP+TURNIN in band (1,7)");
    // Every band from the edit's first on is replanned; the T65 cell keeps its tag, so it is taken too.
    EXPECT_EQ(detail(4), R"(rebuilt={"ORC:WARRIOR": [1, 7, 12, 17, 22, 25, 26, 30, 35, 40, 45, 50, 55]} patchedFrozen=0 )"
                         "unaffected=13");
    EXPECT_EQ(detail(5), "two merges byte-identical");
    // The validator exits 0 as long as no CRITICAL or HIGH finding remains, so LOW findings may
    // still appear after "sev=".
    EXPECT_THAT(detail(6), HasSubstr("rc=0 sev="));
    // Manifest, changelog, overlay, the author's ledger and staged bundle.
    EXPECT_EQ(detail(7), "5 members, verify=True, deterministic=True");
    EXPECT_EQ(detail(8), "undo restored empty active set");
    EXPECT_EQ(detail(9), R"(missing=["NO_TURNIN_ACTION"])");
    EXPECT_EQ(detail(10), "1 patch-tagged cells detected and preserved");

    EXPECT_EQ(helmdeck::read_file(folder / "acc1.zip"), helmdeck::read_file(folder / "acc2.zip"));
    for (const char* file : {"req_ORC_WARRIOR.json", "v3_route_sections_staged.json", "validation.json"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    const std::string staged = helmdeck::read_file(folder / "v3_route_sections_staged.json");
    // The staged bundle has to be written as compact JSON on a single line, without even a final
    // newline.
    EXPECT_EQ(staged.find('\n'), std::string::npos);
    EXPECT_THAT(staged, HasSubstr("99123"));

    EXPECT_EQ(tree_hashes(workspace / "staging" / "rebuild"), authors);
    EXPECT_EQ(helmdeck::read_file(workspace / "helmdeck/overrides/manual_route_edits.json"), ledger);
    EXPECT_FALSE(fs::exists(workspace / "staging" / "release" / "Wayloft_review_candidate.zip"));
}

// One row of the failure table. driver and validator are the mode strings handed to run(), and
// overlay false removes the overlay file before the run.
struct FailureCase {
    const char* name;
    const char* driver;
    const char* validator;
    bool overlay;
    // The statuses in run order; empty: no report at all.
    std::vector<std::string> statuses;
    const char* blocked_detail;  // the detail of the first blocked step
};

TEST_F(Acceptance, RefusalsAreBlockedStepsAndEscapedErrorsLeaveNoReport) {
    const std::string P = "PASS", B = "BLOCKED";
    // A missing overlay or a failed driver ends the run at that step, so the expected list stops
    // there. A validator refusal does not: step 7 is blocked and the four after it still run. The
    // validator's "findings" mode forces exit code 1 whatever it found.
    const std::vector<FailureCase> cases = {
        {"no overlay", "", "", false, {B}, "staging/phase2_overlay.json missing — run prepare"},
        {"driver fails", "fail", "", true, {P, P, B}, "driver returned no bundle"},
        {"validator findings", "", "findings", true, {P, P, P, P, P, P, B, P, P, P, P}, "rc=1 sev="},
        {"driver writes no JSON", "badjson", "", true, {}, ""},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.overlay) fs::remove(workspace / "staging/phase2_overlay.json");
        // A report of an earlier run, which must never pass for this one.
        dir.write("ws/helmdeck/reports/phase9_acceptance.json", R"({"passed": 11})");
        // Exit code 1 covers both blocked steps and an escaped error; the report's presence tells
        // them apart.
        const auto result = run(c.driver, c.validator);
        EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
        if (c.statuses.empty()) {
            // The report planted above must be gone, not merely left unreplaced.
            EXPECT_FALSE(fs::exists(report_path));
            EXPECT_THAT(result.err, HasSubstr("Error: "));
            continue;
        }
        ASSERT_TRUE(fs::exists(report_path));
        EXPECT_EQ(statuses(), c.statuses);
        std::size_t blocked = 0;
        // Adds 1 for each expected BLOCKED. The validator case has 11 statuses with one blocked,
        // so the summary must read 10/11; the failing driver gives 2/3.
        for (const auto& s : c.statuses) blocked += s == B;
        const ordered_json r = report();
        EXPECT_EQ(r["blocked"], blocked);
        EXPECT_EQ(r["passed"], c.statuses.size() - blocked);
        for (const auto& s : r["steps"])
            if (s["status"] == B) {
                EXPECT_EQ(s["detail"].get<std::string>().rfind(c.blocked_detail, 0), 0u) << s["detail"];
                break;
            }
        EXPECT_THAT(result.out, HasSubstr("acceptance: " + std::to_string(c.statuses.size() - blocked) + "/" +
                                          std::to_string(c.statuses.size()) + " steps PASS -> "));
        EXPECT_THAT(result.out, HasSubstr("[BLOCKED] "));
        // The cases share one workspace, so the overlay is put back for the next. It holds no
        // quests, and the first step is still expected to pass.
        if (!c.overlay) dir.write("ws/staging/phase2_overlay.json", R"({"quests": {}})");
    }
}

// The order of the calls is the test: nothing to reuse, then a good run that leaves driver output,
// then reuse of that output while the driver fails, and last a forced replan.
TEST_F(Acceptance, TheJobWithoutReplanReusesTheEarlierDriverOutput) {
    const helmdeck::JobHandler job = helmdeck::acceptance_job(paths());
    std::vector<std::string> log;
    const auto note = [&log](const std::string& line) { log.push_back(line); };

    // Nothing to reuse yet.
    ordered_json outcome = job(ordered_json{{"replan", false}}, note);
    EXPECT_EQ(outcome["steps"].size(), 3u);
    EXPECT_EQ(outcome["steps"][2]["detail"], "no fresh artifact and replan=False");

    // A payload without `replan` runs the driver.
    outcome = job(ordered_json::object(), note);
    EXPECT_EQ(outcome["passed"], 11);
    EXPECT_THAT(log, ::testing::Contains("rebuild ORC:WARRIOR optout=[]"));

    // With the driver failing, the earlier output still serves.
    rebuildtest::set_mode(repo, "rebuild_driver", "fail");
    outcome = job(ordered_json{{"replan", false}}, note);
    EXPECT_EQ(outcome["passed"], 11);
    EXPECT_EQ(outcome["steps"][2]["detail"], "reused routes_ORC_WARRIOR.json");
    // The returned outcome and the saved report must agree, key order included, since ordered_json
    // compares members in sequence. This has to come before the next call, which runs the job
    // again.
    EXPECT_EQ(ordered_json::parse(helmdeck::read_file(report_path)), outcome);
    outcome = job(ordered_json{{"replan", true}}, note);
    // An explicit replan must not fall back on the earlier output, although that file served the
    // call before.
    EXPECT_EQ(outcome["steps"][2]["status"], "BLOCKED");
}

TEST(AcceptanceStepLine, PadsTheStatusAndCutsTheDetailAt110CodePoints) {
    // This is 121 code points, and the first 110 are plain ASCII, 100 a and 10 x, so substr(0,
    // 110) gives the expected cut. The row with 109 a and two é tells code points from bytes: é
    // takes two bytes in UTF-8, so keeping 110 code points means 111 bytes, while a cut at 110
    // bytes would split the first é.
    const std::string long_detail = std::string(100, 'a') + std::string(20, 'x') + "é";
    const std::vector<std::tuple<helmdeck::AcceptanceStep, std::string>> cases = {
        {{"rollback", "PASS", "done"}, "[PASS   ] rollback: done"},
        {{"release-zip", "BLOCKED", ""}, "[BLOCKED] release-zip: "},
        {{"x", "PASS", std::string(109, 'a') + "éé"}, "[PASS   ] x: " + std::string(109, 'a') + "é"},
        {{"y", "PASS", long_detail}, "[PASS   ] y: " + long_detail.substr(0, 110)},
    };
    for (const auto& [step, line] : cases) EXPECT_EQ(helmdeck::step_line(step), line);
}

}  // namespace
