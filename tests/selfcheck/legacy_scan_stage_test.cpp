// Stage legacy_scan: the package's list of obsolete files against the
// installation folder, the first six leftovers named.

#include <gtest/gtest.h>

#include "stage_support.hpp"

namespace helmdeck {
namespace {

using selftest_support::line_of;

TEST(LegacyScanStage, CountsAndNamesLeftovers) {
    const struct {
        const char* manifest;  // none: no list packaged
        std::vector<std::string> present;  // files below the installation folder
        std::string result;                // "<root>" stands for the installation folder
    } cases[] = {
        {nullptr, {}, "OK SKIP (no obsolete manifest — dev build)"},
        {"# only a comment\n\n", {}, "OK SKIP (no obsolete manifest — dev build)"},
        {"old.dll\nlib/gone.pyd\n", {}, "OK manifest=2 entries; install=<root>; leftovers=0"},
        {"old.dll\nlib/gone.pyd\nkept.txt\n", {"lib/gone.pyd", "old.dll"},
         "OK manifest=3 entries; install=<root>; leftovers=2: old.dll, lib\\gone.pyd"},
        {"a1\na2\na3\na4\na5\na6\na7\n", {"a1", "a2", "a3", "a4", "a5", "a6", "a7"},
         "OK manifest=7 entries; install=<root>; leftovers=7: a1, a2, a3, a4, a5, a6"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const SelftestContext context = selftest_support::scratch_context(dir);
        if (c.manifest) dir.write("pkg/assets/obsolete_package_files.txt", c.manifest);
        for (const std::string& file : c.present) dir.write("workspace/" + file, "x");
        std::string expected = "legacy_scan: " + c.result;
        if (const auto at = expected.find("<root>"); at != std::string::npos)
            expected.replace(at, 6, context.paths.install_root.string());
        EXPECT_EQ(line_of("legacy_scan", [&] { return stage_legacy_scan(context); }), expected)
            << (c.manifest ? c.manifest : "(none)");
    }
}

}  // namespace
}  // namespace helmdeck
