#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "helmdeck/gamedata/repo_tools.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

// A repository folder whose tools/ holds our stand-in normalizer in a chosen mode.
class RepoToolsTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so a mode written by one test does not reach
    // the next.
    void SetUp() override {
        repo = scratch.path();
        fs::create_directories(repo / "tools");
        fs::copy_file(fs::path(HELMDECK_BIN_DIR) / "standins" / "runtime_contract_v3", repo / "tools" / "runtime_contract_v3");
    }
    // The temporary stream is closed at the end of the statement, so the mode is on disk before
    // the next tool call. Opening it also replaces the previous mode.
    void mode(const std::string& m) { std::ofstream(repo / "tools" / "runtime_contract_v3.mode") << m; }

    // Builds one row without a line end; callers join several with "\n". An empty qid is how the
    // tests make a quest row without an id.
    static std::string row(const std::string& action, const std::string& qid) {
        return action + "|" + qid + "|Name|||||||UNKNOWN|why|||||||";
    }
    Json meta() const { return Json{{"name", "1-5 Test"}, {"levelMin", 1}, {"levelMax", 5}}; }

    ScratchDir scratch;
    fs::path repo;
    SystemProcessRunner runner;
};

}  // namespace

TEST_F(RepoToolsTest, AcceptsAWellFormedSectionAndRefusesABadRow) {
    RepoTools tools(repo, runner);
    const Json ok = tools.normalize_section(meta(), row("PICKUP", "5") + "\n" + row("TURNIN", "5"));
    EXPECT_EQ(ok["rows"], 2);
    try {
        tools.normalize_section(meta(), row("PICKUP", "5") + "\n" + row("TURNIN", ""));
        FAIL() << "a quest row without an id was accepted";
    } catch (const RepoToolFailed& e) {
        // Rows are counted from one, so the faulty TURNIN is row 2.
        EXPECT_STREQ(e.what(), "runtime_contract_v3: section \"1-5 Test\" row 2: quest row without a quest id");
    }
}

TEST_F(RepoToolsTest, FailureModesAreReportedWithTheToolsName) {
    RepoTools tools(repo, runner);
    mode("empty");
    // An empty string is a valid answer here and is returned, not thrown.
    EXPECT_EQ(tools.normalize_section(meta(), row("NOTE", "")), "");
    mode("fail");
    EXPECT_THROW(
        {
            try {
                tools.normalize_section(meta(), "");
            } catch (const RepoToolFailed& e) {
                EXPECT_STREQ(e.what(), "runtime_contract_v3: Traceback: internal error in normalize_section");
                // Rethrown so that EXPECT_THROW also checks the type; without it a correct failure
                // would look like no exception.
                throw;
            }
        },
        RepoToolFailed);
    for (const char* unreadable : {"garbage", "deep"}) {
        mode(unreadable);
        EXPECT_THROW(tools.normalize_section(meta(), ""), RepoToolFailed) << unreadable;
    }
    fs::remove(repo / "tools" / "runtime_contract_v3");
    EXPECT_THROW(tools.normalize_section(meta(), ""), RepoToolUnavailable);
}

TEST_F(RepoToolsTest, AHangingToolIsKilledAtItsTimeOut) {
    mode("hang");
    RepoTools tools(repo, runner);
    // The time limit travels with the call, which lets this test wait 300 ms.
    const RepoToolCall quick{"runtime_contract_v3", "normalize_section", std::chrono::milliseconds(300)};
    EXPECT_THROW(tools.call(quick, Json{{"meta", meta()}, {"payload", ""}}), RepoToolFailed);
}
