// The report around the stages: every stage runs in its own guard whatever
// the others did, a failure line names the thrown type, and the verdict
// names every failed stage.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/selfcheck/stage_runner.hpp"

namespace helmdeck {
namespace {

TEST(StageRunner, EachStageReportsItsOwnLineAndLaterStagesStillRun) {
    int ran = 0;
    const std::vector<SelftestStage> stages = {
        {"first", [&] { ++ran; return std::string("fine"); }},
        {"own", [&]() -> std::string { ++ran; throw RepoToolFailed("endpoint_codec: exit code 3"); }},
        {"standard", [&]() -> std::string { ++ran; throw std::invalid_argument("bad value"); }},
        {"odd", [&]() -> std::string { ++ran; throw 42; }},
        {"skipped", [&] { ++ran; return std::string("SKIP (no bundled test feed)"); }},
    };
    std::ostringstream out;
    const std::vector<std::string> failed = run_stages(stages, out);
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(out.str(),
              "[selftest] first: OK fine\n"
              "[selftest] own: FAIL RepoToolFailed: endpoint_codec: exit code 3\n"
              "[selftest] standard: FAIL ValueError: bad value\n"
              "[selftest] odd: FAIL UnknownError: a value that is no exception was thrown\n"
              "[selftest] skipped: OK SKIP (no bundled test feed)\n");
    EXPECT_EQ(failed, (std::vector<std::string>{"own", "standard", "odd"}));
}

TEST(StageRunner, VerdictLine) {
    EXPECT_EQ(verdict_line({}), "PASS");
    EXPECT_EQ(verdict_line({"maps"}), "FAIL: maps");
    EXPECT_EQ(verdict_line({"tools_imports", "gamedata"}), "FAIL: tools_imports, gamedata");
}

}  // namespace
}  // namespace helmdeck
