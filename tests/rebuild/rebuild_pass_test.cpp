// The whole pass with our planner driver stand-in: the staging files, the
// report of each of the driver's failure modes, and a failed pass that
// leaves the earlier staged pair as it was.

#include <gtest/gtest.h>

#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helpers/scratch_dir.hpp"
#include "rebuild_test_support.hpp"

namespace helmdeck {
namespace {

using namespace rebuildtest;

// The profile key that the edits of these tests select. small_bundle also gives this profile the
// frozen T65 cell at band 30, which the strip_patch case relies on.
const std::string ORC = "ORC:WARRIOR";

// Gives each test its own scratch repository with two profiles of 13 bands, so 26 routes. The
// edits select ORC:WARRIOR, which leaves the 13 HUMAN:MAGE cells as the part that must come
// through unchanged.
class RebuildPass : public ::testing::Test {
protected:
    RebuildPass() {
        write_repo(dir / "repo", small_bundle({ORC, "HUMAN:MAGE"}));
        std::filesystem::create_directories(dir / "ws");
        options.workspace = dir / "ws";
        options.repo_root = dir / "repo";
        options.staging = dir / "ws/staging/rebuild";
        options.overlay = dir / "ws/staging/phase2_overlay.json";
        options.frozen_bundle = dir / "repo/reports/v3_route_sections.json";
        // The levels decide which bands an edit reaches. Quest 30 at level 30 leads to 7 rebuilt
        // cells, bands 26 to 55, while quest 88 at level 4 already reaches band 1.
        options.lookup = lookup({row(30, 30), row(88, 4), row(5, 3), row(1012, 10)});
    }
    RebuildResult run(const OverrideLedger& l) {
        // The tests index into lines and count them, and several run more than one pass on this
        // fixture, so output of an earlier pass must not remain.
        lines.clear();
        return rebuild(compute_affected(l, options.lookup), l, options, [this](const std::string& s) { lines.push_back(s); });
    }
    // Joins the hashes of the bundle and the report, so a change to either file changes the
    // result. Both files must exist when this is called.
    std::string pair_sha() const {
        return sha256_file_hex(options.staging / STAGED_BUNDLE_FILE) + sha256_file_hex(options.staging / REBUILD_REPORT_FILE);
    }

    ScratchDir dir;
    RebuildOptions options;
    std::vector<std::string> lines;
};

TEST_F(RebuildPass, WritesTheStagedPairAndTheDriversFiles) {
    const OverrideLedger l = ledger_of({edit("E1", 30, ledger::PREFER, {ORC}), edit("E2", 88, ledger::REQUIRE, {ORC}),
                                        edit("E3", 1012, ledger::REMOVE, {ORC}), edit("E4", 5, ledger::REMOVE, {ORC})});
    helmdeck::write_file_atomic(*options.overlay, "{}");
    const RebuildResult r = run(l);
    // The opt-out list holds the two REMOVE quests in ascending order, although the ledger names
    // 1012 before 5. The second line comes from the driver and is passed on through the same
    // callback.
    EXPECT_EQ(lines, (std::vector<std::string>{"rebuild ORC:WARRIOR optout=[5, 1012]", "[rebuild] hotov profil ORC:WARRIOR"}));
    EXPECT_EQ(*r.report.rebuilt.find(ORC), (std::vector<std::int64_t>{1, 7, 12, 17, 22, 25, 26, 30, 35, 40, 45, 50, 55}));
    EXPECT_TRUE(r.report.requireViolations.items.empty());
    // These are the 13 HUMAN:MAGE cells. All 13 bands of ORC:WARRIOR were rebuilt, so none of them
    // counts as unaffected.
    EXPECT_EQ(r.report.unaffectedVerified, 13);
    EXPECT_EQ(r.bundlePath, (options.staging / STAGED_BUNDLE_FILE).string());
    // The group is built from edit E2: its id goes into the group id, and the gate of 4 is the
    // level the lookup gives quest 88.
    EXPECT_EQ(read_file(require_groups_path(options.staging, ORC)),
              R"([{"id": "HK_REQ_E2", "class": "WARRIOR", "races": ["ORC"], "gate": 4, "teaches": "Manual REQUIRE q88", )"
              R"("evidence": ["helmdeck manual route override"], "members": [88]}])");
    EXPECT_TRUE(std::filesystem::exists(driver_output_path(options.staging, ORC)));

    const std::string staged = read_file(options.staging / STAGED_BUNDLE_FILE);
    EXPECT_EQ(staged.find('\n'), std::string::npos);
    EXPECT_EQ(staged.rfind(R"({"kind": "TEST_BUNDLE", "routes": [{"profile": )", 0), 0u);
    // The frozen bundle has no phase4 key, so the block is appended after tail, and the other keys
    // keep their order.
    EXPECT_NE(staged.find(R"(], "tail": "after routes", "phase4": {"kind": "HELMDECK_STAGED_REBUILD", "rebuiltCells": 13, )"),
              std::string::npos);
    const OrderedJson bundle = read_bundle_text(staged);
    EXPECT_EQ(bundle["routes"].size(), 26u);
    // The opted-out quest 1012's band lost its actions; the required quest 88 was put into band 1.
    EXPECT_TRUE(bundle["routes"][2]["actions"].empty());
    // Two actions belong to the band's own quest 1001 and two to quest 88, one pickup and one
    // turn-in each.
    EXPECT_EQ(bundle["routes"][0]["actions"].size(), 4u);
    EXPECT_EQ(read_file(options.staging / REBUILD_REPORT_FILE), report_text(r.report));
    EXPECT_FALSE(std::filesystem::exists(options.staging / "v3_route_sections_staged.tmp"));

    // A second pass over the same input must give the same bytes, so neither staged file may hold
    // a time or anything else that differs between runs.
    const std::string before = pair_sha();
    run(l);
    EXPECT_EQ(pair_sha(), before);
}

struct ModeCase {
    const char* mode;
    std::function<void(const RebuildResult&)> check;
};

// The cases share one fixture and run in the order listed. The nofile case depends on this, since
// it needs a driver output left by a good run before it.
TEST_F(RebuildPass, EachDriverModeIsReportedAsItShouldBe) {
    const OverrideLedger prefer = ledger_of({edit("E1", 30, ledger::PREFER, {ORC})});
    const OverrideLedger require = ledger_of({edit("E2", 88, ledger::REQUIRE, {ORC})});
    const auto blocked = [](const RebuildResult& r) {
        const auto* codes = r.report.blocked.find(ORC);
        return codes ? *codes : std::vector<std::string>{};
    };
    const std::vector<std::tuple<const char*, OverrideLedger, std::function<void(const RebuildResult&)>>> cases = {
        {"", prefer, [&](const RebuildResult& r) { EXPECT_EQ(r.report.rebuilt_cells(), 7u); }},
        {"fail", prefer,
         [&](const RebuildResult& r) {
             EXPECT_EQ(blocked(r), std::vector<std::string>{"PROFILE_BUILD_FAILED"});
             EXPECT_EQ(r.report.profileBuildFailures, std::vector<std::string>{ORC});
             // A failed profile build is listed under blocked with its code but adds nothing to
             // the count of blocked cells. Its 13 frozen cells count as unaffected, which gives 26
             // below.
             EXPECT_EQ(r.phase4.blockedCells, 0);
             EXPECT_EQ(r.report.unaffectedVerified, 26);
             EXPECT_EQ(lines[1], "  FAILED rc=3: rebuild_driver: planner failed for ORC:WARRIOR");
         }},
        {"fail=HUMAN:MAGE", prefer, [&](const RebuildResult& r) { EXPECT_EQ(r.report.rebuilt_cells(), 7u); }},
        {"nofile", prefer,
         [&](const RebuildResult& r) {
             // The output of the earlier good run was removed before this one.
             EXPECT_EQ(blocked(r), std::vector<std::string>{"PROFILE_BUILD_FAILED"});
             EXPECT_EQ(lines.size(), 2u);
         }},
        {"drop_band=35", prefer,
         [&](const RebuildResult& r) { EXPECT_EQ(blocked(r), std::vector<std::string>{"BAND_35_MISSING_IN_REBUILD"}); }},
        {"drift_prefix", prefer,
         [&](const RebuildResult& r) {
             EXPECT_EQ(blocked(r), std::vector<std::string>{"PREFIX_BAND_1_DRIFTED"});
             // The edit at level 30 leaves six earlier bands, 1 to 25, to compare with the frozen
             // ones. Band 1 drifted, so five remain beside the 13 of HUMAN:MAGE.
             EXPECT_EQ(r.report.unaffectedVerified, 13 + 5);
         }},
        {"strip_patch", prefer,
         [&](const RebuildResult& r) {
             ASSERT_EQ(r.report.patchedKeptFrozen.size(), 1u);
             EXPECT_EQ(r.report.patchedKeptFrozen[0], (RouteCell{ORC, 30}));
             EXPECT_EQ(r.phase4.patchedKeptFrozen, 1);
         }},
        {"skip_require", require,
         [&](const RebuildResult& r) {
             EXPECT_EQ(to_json(r.report)["requireViolations"].dump(),
                       R"({"ORC:WARRIOR":{"88":[{"band":1,"missing":["NO_PICKUP_ACTION","NO_TURNIN_ACTION"],"editId":"E2"}]}})");
             // Band 1 fails the requirement and is not counted as rebuilt, which leaves 12 of the
             // 13 cells.
             EXPECT_EQ(r.report.rebuilt_cells(), 12u);
         }},
    };
    for (const auto& [mode, l, check] : cases) {
        // An empty mode removes the mode file, so the first case runs the driver in its normal
        // way.
        set_mode(options.repo_root, "rebuild_driver", mode);
        const RebuildResult r = run(l);
        SCOPED_TRACE(mode);
        check(r);
        EXPECT_EQ(read_file(options.staging / REBUILD_REPORT_FILE), report_text(r.report));
    }
}

TEST_F(RebuildPass, AFailedPassKeepsTheEarlierPair) {
    const OverrideLedger l = ledger_of({edit("E1", 30, ledger::PREFER, {ORC})});
    run(l);
    const std::string before = pair_sha();

    // Each of the three failures below throws out of the pass, unlike a failed profile build,
    // which is reported and still writes a new pair.
    set_mode(options.repo_root, "rebuild_driver", "badjson");
    EXPECT_THROW(run(l), RouteBundleError);
    EXPECT_EQ(pair_sha(), before);

    set_mode(options.repo_root, "rebuild_driver", "hang");
    options.driver_timeout = std::chrono::milliseconds(300);
    try {
        run(l);
        ADD_FAILURE() << "a hanging driver must fail the pass";
    } catch (const RepoToolFailed& e) {
        EXPECT_EQ(std::string(e.what()), "rebuild_driver: timed out after 300 ms");
    }
    EXPECT_EQ(pair_sha(), before);

    // The driver works normally again, so the missing frozen bundle is the one cause left for the
    // IoError.
    set_mode(options.repo_root, "rebuild_driver", "");
    std::filesystem::remove(options.frozen_bundle);
    EXPECT_THROW(run(l), IoError);
    EXPECT_EQ(pair_sha(), before);
}

TEST_F(RebuildPass, APhase4BlockBeforeTheRoutesIsReplacedWhereItStands) {
    OrderedJson frozen = small_bundle({ORC});
    // Here phase4 comes first and holds an old block. The staged text must begin with the new
    // block, which shows that the key keeps its place and that the old content is gone.
    OrderedJson reordered = {{"phase4", {{"kind", "OLD"}}}, {"routes", frozen["routes"]}};
    write_file_atomic(options.frozen_bundle, reordered.dump());
    run(ledger_of({edit("E1", 30, ledger::PREFER, {ORC})}));
    const std::string staged = read_file(options.staging / STAGED_BUNDLE_FILE);
    EXPECT_EQ(staged.rfind(R"({"phase4": {"kind": "HELMDECK_STAGED_REBUILD", "rebuiltCells": 7, "blockedCells": 0, )", 0), 0u)
        << staged.substr(0, 200);
}

TEST_F(RebuildPass, ADriverThatCannotStartFailsItsProfile) {
    std::filesystem::remove(options.repo_root / "tools/rebuild_driver");
    // A missing tool is handled like a driver that exits with an error: the pass returns a report
    // naming the profile, with rc=127 in the log line.
    const RebuildResult r = run(ledger_of({edit("E1", 30, ledger::PREFER, {ORC})}));
    EXPECT_EQ(r.report.profileBuildFailures, std::vector<std::string>{ORC});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("  FAILED rc=127: tool rebuild_driver not found in ", 0), 0u) << lines[1];
}

}  // namespace
}  // namespace helmdeck
