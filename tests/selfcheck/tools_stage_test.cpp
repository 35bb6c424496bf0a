// Stage tools_imports over a repository whose "tools" folder holds our
// stand-ins, in their failure modes.

#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "stage_support.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;
using selftest_support::line_of;

// These are file names under "standins" as well as in the repository's "tools" folder, so both
// sides must agree on them.
const char* const TOOLS[] = {"endpoint_codec", "build_v3_route_sections"};

// The folder must exist before the copies are made. copy_file throws when its target is already
// there, so this can run only once for a given repository.
void ship_tools(const fs::path& repo) {
    fs::create_directories(repo / "tools");
    for (const char* tool : TOOLS)
        fs::copy_file(fs::path(HELMDECK_BIN_DIR) / "standins" / tool, repo / "tools" / tool);
}

TEST(ToolsStage, BothToolsDescribeThemselves) {
    ScratchDir dir;
    const SelftestContext context = selftest_support::scratch_context(dir);
    ship_tools(context.paths.repo_root);
    EXPECT_EQ(line_of("tools_imports", [&] { return stage_tools_imports(context); }),
              "tools_imports: OK endpoint_codec + build_v3_route_sections imported");
}

TEST(ToolsStage, AToolThatFailsOrAnswersGarbageFailsTheStage) {
    const struct {
        const char* tool;
        const char* mode;
        const char* line;
    } cases[] = {
        {"endpoint_codec", "fail",
         "tools_imports: FAIL RepoToolFailed: endpoint_codec: ImportError: cannot import name 'describe' from "
         "'endpoint_codec'"},
        {"endpoint_codec", "garbage", "tools_imports: FAIL RepoToolFailed: endpoint_codec: unreadable answer"},
        {"build_v3_route_sections", "fail",
         "tools_imports: FAIL RepoToolFailed: build_v3_route_sections: ImportError: cannot import name 'describe' "
         "from 'build_v3_route_sections'"},
        {"build_v3_route_sections", "garbage",
         "tools_imports: FAIL RepoToolFailed: build_v3_route_sections: unreadable answer"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the mode file of the previous case away and leaves
        // ship_tools an empty "tools" folder to fill.
        ScratchDir dir;
        const SelftestContext context = selftest_support::scratch_context(dir);
        ship_tools(context.paths.repo_root);
        // For the first case this writes "fail" into tools/endpoint_codec.mode. It comes after
        // ship_tools because that call creates the folder.
        write_file_atomic(context.paths.repo_root / "tools" / (std::string(c.tool) + ".mode"), c.mode);
        EXPECT_EQ(line_of("tools_imports", [&] { return stage_tools_imports(context); }), c.line)
            << c.tool << " " << c.mode;
    }
}

// An absent tool is reported as RepoToolUnavailable, a different type from the RepoToolFailed of a
// tool that ran badly. The message includes the searched folder, so the expected text is built
// from the scratch path.
TEST(ToolsStage, AMissingToolIsNamed) {
    ScratchDir dir;
    const SelftestContext context = selftest_support::scratch_context(dir);
    ship_tools(context.paths.repo_root);
    fs::remove(context.paths.repo_root / "tools" / "build_v3_route_sections");
    EXPECT_EQ(line_of("tools_imports", [&] { return stage_tools_imports(context); }),
              "tools_imports: FAIL RepoToolUnavailable: tool build_v3_route_sections not found in " +
                  (context.paths.repo_root / "tools").string());
}

}  // namespace
}  // namespace helmdeck
