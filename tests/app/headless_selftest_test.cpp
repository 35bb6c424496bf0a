// The program's headless self-check as a whole process on a demo world, with
// no display and no toolkit platform named: its report, its exit code, and
// no temporary folder left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;

// The demo world is generated once and shared by the suite. `dir` is new for each test, since the
// framework builds a fresh fixture object every time, so no run sees another's workspace or
// temporary files.
class HeadlessSelftest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = new ScratchDir;
        const auto r = run_program("fixturegen", {"demo", (world_->path() / "demo").string()});
        ASSERT_TRUE(r.ok()) << r.err;
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }

    // Runs "helmdeck --selftest" on the demo world with `extra` in its
    // environment and its temporary folders in tmp().
    ProcessResult selftest(const std::map<std::string, std::string>& extra = {}) const {
        // The folder must exist before the process is pointed at it, and tmp_is_empty() would
        // throw if it did not.
        fs::create_directories(tmp());
        ProcessRequest request;
        request.program = bin_program("helmdeck");
        request.args = {"--selftest"};
        request.env_set = {{"HELMDECK_WORKSPACE", (dir.path() / "workspace").string()},
                           {"WAYLOFT_REPO", (world_->path() / "demo" / "repo").string()},
                           {"TMPDIR", tmp().string()}};
        // Applied after the defaults, so a test can override them: the missing-repository test
        // replaces WAYLOFT_REPO this way.
        for (const auto& [name, value] : extra) request.env_set[name] = value;
        // Removes what the child would otherwise inherit from the session that runs the tests.
        request.env_unset = {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"};
        if (!extra.count("HK_STANDIN_MODE")) request.env_unset.push_back("HK_STANDIN_MODE");
        // A hung self-check ends here and is reported as timed_out instead of blocking the suite.
        request.timeout = std::chrono::seconds(120);
        SystemProcessRunner runner;
        return runner.run(request);
    }
    fs::path tmp() const { return dir.path() / "tmp"; }
    bool tmp_is_empty() const { return fs::is_empty(tmp()); }

    static ScratchDir* world_;
    ScratchDir dir;
};
ScratchDir* HeadlessSelftest::world_ = nullptr;

// Matches whole lines only. The newline put in front lets the first line match too. Looking for
// "[selftest] FAIL: tools_imports" in "[selftest] FAIL: tools_imports, gamedata\n" finds nothing,
// because a comma follows where the newline is needed.
bool has_line(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

TEST_F(HeadlessSelftest, PassesOnTheDemoWorldWithoutADisplay) {
    const ProcessResult r = selftest();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Read from the manifest, so a new test feed needs no change here.
    const std::string version =
        Json::parse(read_file(fs::path(HELMDECK_SOURCE_DIR) / "assets/testfeed/db/stable/manifest.json"))["dbVersion"];
    EXPECT_TRUE(has_line(r.out, "[selftest] tools_imports: OK endpoint_codec + build_v3_route_sections imported"))
        << r.out;
    EXPECT_TRUE(has_line(r.out, "[selftest] datasync_feed: OK verified install+rollback v" + version +
                                    "; tamper=ERR_BAD_SIGNATURE; unsigned=ERR_UNSIGNED"))
        << r.out;
    EXPECT_TRUE(has_line(r.out, "[selftest] feed_channel: OK SKIP (no bundled channel marker — dev build)")) << r.out;
    // Takes everything from the last "[selftest] " to the end, so PASS must be the final line with
    // nothing after it.
    EXPECT_EQ(r.out.substr(r.out.rfind("[selftest] ")), "[selftest] PASS\n");
    EXPECT_TRUE(tmp_is_empty());
    // No key may show up in the output. The failure message names only its id, so the test does
    // not print the key either.
    for (const auto& [id, key] : TRUSTED_KEYS) EXPECT_EQ(r.out.find(key), std::string::npos) << id;
}

TEST_F(HeadlessSelftest, AMissingRepositoryFails) {
    const ProcessResult r = selftest({{"WAYLOFT_REPO", "/nonexistent"}});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_TRUE(has_line(r.out, "[selftest] repo=/nonexistent exists=False")) << r.out;
    // Only the start of the last report line is fixed, so further failed stages may follow these
    // two.
    EXPECT_EQ(r.out.substr(r.out.rfind("[selftest] ")).rfind("[selftest] FAIL: tools_imports, gamedata", 0), 0u)
        << r.out;
    EXPECT_TRUE(tmp_is_empty());
}

TEST_F(HeadlessSelftest, FailingStandInsFailTheirStage) {
    const struct {
        const char* mode;
        const char* line;
    } cases[] = {
        {"fail",
         "[selftest] tools_imports: FAIL RepoToolFailed: endpoint_codec: ImportError: cannot import name 'describe' "
         "from 'endpoint_codec'"},
        {"garbage", "[selftest] tools_imports: FAIL RepoToolFailed: endpoint_codec: unreadable answer"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = selftest({{"HK_STANDIN_MODE", c.mode}});
        EXPECT_EQ(r.exit_code, 1) << c.mode << "\n" << r.out << r.err;
        EXPECT_TRUE(has_line(r.out, c.line)) << r.out;
        // A whole-line match, so tools_imports must be the only stage listed as failed.
        EXPECT_TRUE(has_line(r.out, "[selftest] FAIL: tools_imports")) << r.out;
    }
}

}  // namespace
}  // namespace helmdeck
