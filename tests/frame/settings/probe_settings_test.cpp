/*
 * Runs the probe program on a workspace holding both an old and a current settings file, then
 * compares its exit code and output with the file it leaves behind.
 */
#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace setting = helmdeck::setting;

// The whole program path: hk-probe loads the settings as the program does at
// start, saves them and prints the saved file.
TEST(ProbeSettingsShow, TakesOverSavesAndPrintsTheFile) {
    ScratchDir dir;
    dir.write("state/gui_settings.json", R"({"output_path": "C:/reports/diff.json", "language": "de"})");
    // `language` is in both files and the current one wins, giving "cs". `output_path` is only in
    // the old file, so it is taken over, and `unknown` is dropped.
    dir.write("state/helmdeck_settings.json", R"({"language": "cs", "unknown": true})");
    const auto result = run_probe({"settings", "show", "--workspace", dir.path().string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string saved = helmdeck::read_file(dir / "state/helmdeck_settings.json");
    EXPECT_EQ(result.out, saved + "\n");
    const auto doc = helmdeck::OrderedJson::parse(saved);
    EXPECT_EQ(doc.size(), 24u);
    EXPECT_EQ(doc[setting::output_path.key()], "C:/reports/diff.json");
    EXPECT_EQ(doc[setting::language.key()], "cs");
    EXPECT_FALSE(doc.contains("unknown"));

    EXPECT_EQ(run_probe({"settings", "show"}).exit_code, 2) << "the workspace is required";
}
