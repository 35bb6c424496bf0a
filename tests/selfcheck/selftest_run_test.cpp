// The whole headless self-check in-process: the head lines, the seven
// stages in order, the verdict and the exit code, over the demo repository
// with a development package (no test feed, marker or stale-file list).

#include <gtest/gtest.h>

#include <sstream>

#include "helmdeck/selfcheck/selftest.hpp"
#include "helpers/probe_runner.hpp"
#include "stage_support.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;

// getline drops the newline and yields no extra empty line after the last one. A complete report
// therefore counts two head lines, seven stage lines and one verdict, which is ten.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The stage names of the lines between the head and the verdict.
std::vector<std::string> stage_names(const std::vector<std::string>& lines) {
    // The prefix "[selftest] " is 11 characters long, so a name runs from index 11 to the first
    // colon: in "[selftest] maps: OK" the colon is at 15 and 15 - 11 gives the 4 characters of
    // "maps". Writing the bound as i + 1 < size keeps an empty report from wrapping the unsigned
    // size below zero.
    std::vector<std::string> names;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) names.push_back(lines[i].substr(11, lines[i].find(':') - 11));
    return names;
}

// The tests compare this list as a whole, so a stage that is added, renamed or moved must be
// changed here too, along with the line count of ten and the fixed line indexes.
const std::vector<std::string> STAGES = {"tools_imports", "gamedata",     "local_scan", "maps",
                                         "datasync_feed", "feed_channel", "legacy_scan"};

// One demo world for the suite, written by fixturegen.
class Selftest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because generating the world starts another
    // program. The pointer is set before the assertion, so the teardown releases the folder even
    // when fixturegen fails.
    static void SetUpTestSuite() {
        world_ = new ScratchDir;
        const auto r = run_program("fixturegen", {"demo", (world_->path() / "demo").string()});
        ASSERT_TRUE(r.ok()) << r.err;
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    static fs::path demo() { return world_->path() / "demo"; }
    static ScratchDir* world_;
};
ScratchDir* Selftest::world_ = nullptr;

// The lambda holds dir by reference, so the ScratchDir must outlive the returned seams, while repo
// and seed are copied. Without a seed the roots name "no-seed", a folder that these tests never
// create.
SelftestSeams seams_over(const ScratchDir& dir, const fs::path& repo, const fs::path& seed = {}) {
    SelftestSeams seams;
    seams.context.temp_parent = dir / "tmp";
    seams.load_paths = [&dir, repo, seed] {
        PathRoots roots;
        roots.workspace = dir / "workspace";
        roots.pkg_dir = dir / "pkg";
        roots.repo_root = repo;
        roots.install_root = dir / "workspace";
        roots.seed_dir = seed.empty() ? dir / "no-seed" : seed;
        return Paths::from_roots(roots);
    };
    return seams;
}

TEST_F(Selftest, ADevelopmentPackageOverTheDemoWorldPasses) {
    ScratchDir dir;
    const fs::path repo = demo() / "repo";
    std::ostringstream out;
    EXPECT_EQ(run_selftest(seams_over(dir, repo, demo() / "provider_seed"), out), 0) << out.str();
    const std::vector<std::string> lines = lines_of(out.str());
    // This has to stop the test, since the checks below index up to lines[9].
    ASSERT_EQ(lines.size(), 10u) << out.str();
    EXPECT_EQ(lines[0], "[selftest] workspace=" + (dir / "workspace").string());
    EXPECT_EQ(lines[1], "[selftest] repo=" + repo.string() + " exists=True");
    EXPECT_EQ(stage_names(lines), STAGES);
    EXPECT_EQ(lines[2], "[selftest] tools_imports: OK endpoint_codec + build_v3_route_sections imported");
    // rfind with position 0 matches only at the start of the line, so the catalogue figures after
    // the prefix stay open.
    EXPECT_EQ(lines[3].rfind("[selftest] gamedata: OK catalog=", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("[selftest] local_scan: OK seeded=[", 0), 0u) << lines[4];
    EXPECT_EQ(lines[6], "[selftest] datasync_feed: OK SKIP (no bundled test feed)");
    EXPECT_EQ(lines[7], "[selftest] feed_channel: OK SKIP (no bundled channel marker — dev build)");
    EXPECT_EQ(lines[8], "[selftest] legacy_scan: OK SKIP (no obsolete manifest — dev build)");
    EXPECT_EQ(lines[9], "[selftest] PASS");
    // The seeding filled the workspace's provider cache; a second run seeds nothing.
    std::ostringstream again;
    // The same scratch folder is used again, so this run finds the workspace as the first one left
    // it.
    EXPECT_EQ(run_selftest(seams_over(dir, repo, demo() / "provider_seed"), again), 0) << again.str();
    EXPECT_NE(again.str().find("local_scan: OK seeded=[] "), std::string::npos) << again.str();
}

// The folder "no-repo" is never created. All seven stage lines must still appear, and the exit
// code turns to 1.
TEST_F(Selftest, AMissingRepositoryFailsItsStagesAndTheRestStillRun) {
    ScratchDir dir;
    std::ostringstream out;
    EXPECT_EQ(run_selftest(seams_over(dir, dir / "no-repo"), out), 1);
    const std::vector<std::string> lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 10u) << out.str();
    EXPECT_EQ(lines[1], "[selftest] repo=" + (dir / "no-repo").string() + " exists=False");
    EXPECT_EQ(stage_names(lines), STAGES);
    // Only the start of the verdict is fixed, so further failed stages may follow the first two.
    EXPECT_EQ(lines[9].rfind("[selftest] FAIL: tools_imports, gamedata", 0), 0u) << lines[9];
    EXPECT_NE(out.str().find("legacy_scan: OK SKIP"), std::string::npos);
}

// A plain TEST, as it needs no demo world. Comparing the entire output shows that no head line,
// stage line or verdict is written once load_paths throws.
TEST(SelftestConfig, AConfigurationThatCannotBeLoadedEndsTheRunAtOnce) {
    SelftestSeams seams;
    seams.load_paths = []() -> Paths { throw std::runtime_error("HOME is not set"); };
    std::ostringstream out;
    EXPECT_EQ(run_selftest(seams, out), 1);
    EXPECT_EQ(out.str(), "[selftest] CONFIG FAIL: HOME is not set\n");
}

}  // namespace
}  // namespace helmdeck
