/*
 * Runs the probe program's "json canonical" command as a user would and checks its output, error
 * text and exit code. Exit code 0 comes with the canonical bytes, 1 with an error line, and 2
 * answers wrong usage.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

// The canonical bytes of a document with nested objects, non-ASCII text,
// escapes, integers, reals and exponents equal the reference form's bytes.
TEST(ProbeJsonCanonical, GivesTheReferenceBytes) {
    const std::string fixtures = HELMDECK_FIXTURES_DIR;
    const auto result = run_probe({"json", "canonical", fixtures + "/json/reference_document.json"});
    // Stops here on failure and shows the probe's error text, since comparing the output would
    // then say little.
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, helmdeck::read_file(fixtures + "/json/reference_document.canonical"));
}

TEST(ProbeJsonCanonical, FailuresAndUsageErrors) {
    ScratchDir dir;
    const auto broken = run_probe({"json", "canonical", dir.write("broken.json", "{\"a\": [1,").string()});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.err.rfind("JSONDecodeError: ", 0), 0u) << broken.err;
    // Exactly one newline means the failure is a single line, with no trace after it.
    EXPECT_EQ(std::count(broken.err.begin(), broken.err.end(), '\n'), 1);
    const auto missing = run_probe({"json", "canonical", (dir / "missing.json").string()});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err.rfind("IoError: ", 0), 0u) << missing.err;
    // A command group without its subcommand counts as wrong usage, like an unknown command.
    EXPECT_EQ(run_probe({"json"}).exit_code, 2);
    EXPECT_EQ(run_probe({"no-such-command"}).exit_code, 2);
}
