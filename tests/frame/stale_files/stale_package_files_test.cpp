/*
 * Checks, on small file trees in a scratch directory, how a list of obsolete names is read, where
 * it is looked for and what a scan for those names reports. The loader turns manifest text into
 * entries, scan_install matches entries under a given root, and scan_self goes from a set of paths
 * to the manifest and on to the scan. Each test builds its own tree, so no state passes between
 * them.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "helmdeck/frame/stale_package_files.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::scan_install;

namespace {

helmdeck::Paths paths_in(const ScratchDir& dir) {
    helmdeck::PathRoots roots;
    roots.workspace = dir / "ws";
    roots.pkg_dir = dir / "pkg";
    // Both roots name one folder, so ws/old.dll lies under either.
    roots.install_root = roots.workspace;
    return helmdeck::Paths::from_roots(roots);
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(StalePackageFiles, ManifestLinesBecomeBackslashEntries) {
    ScratchDir dir;
    // The byte order mark sits right before the first '#', so it has to go before that line can
    // count as a comment.
    const auto manifest = dir.write("list.txt",
                                    "\xEF\xBB\xBF# obsolete files\n\n  _internal/old_module.pyd  \r\n"
                                    "\t# indented comment\nlib\\Legacy*\n/abs/thing\n   \n");
    EXPECT_EQ(helmdeck::load_obsolete_manifest(manifest),
              (std::vector<std::string>{"_internal\\old_module.pyd", "lib\\Legacy*", "\\abs\\thing"}));
    EXPECT_TRUE(helmdeck::load_obsolete_manifest(dir.write("comments.txt", "# a\n#b\n\n")).empty());
    EXPECT_TRUE(helmdeck::load_obsolete_manifest(dir / "missing.txt").empty());
    // Bytes that are not UTF-8 void the whole file, the good first line included.
    EXPECT_TRUE(helmdeck::load_obsolete_manifest(dir.write("bad.txt", "ok\n\xff\xfe bad\n")).empty());
}

TEST(StalePackageFiles, ManifestIsLookedForInThePackageThenTheWorkspace) {
    ScratchDir dir;
    const auto paths = paths_in(dir);
    EXPECT_FALSE(helmdeck::obsolete_manifest_path(paths).has_value());
    EXPECT_TRUE(helmdeck::scan_self(paths).empty());
    const auto in_workspace = dir.write("ws/packaging/obsolete_package_files.txt", "old.dll\n");
    EXPECT_EQ(helmdeck::obsolete_manifest_path(paths), in_workspace);
    dir.write("ws/old.dll", "x");
    EXPECT_EQ(helmdeck::scan_self(paths), std::vector<std::string>{"old.dll"}) << "a source tree scans its workspace";
    // The packaged manifest replaces the other one instead of adding to it: old.dll is still there
    // but no longer reported.
    const auto packaged = dir.write("pkg/assets/obsolete_package_files.txt", "# nothing\n");
    EXPECT_EQ(helmdeck::obsolete_manifest_path(paths), packaged);
    EXPECT_TRUE(helmdeck::scan_self(paths).empty());
}

TEST(StalePackageFiles, ScanReportsWhatIsLeftUnderTheRoot) {
    ScratchDir dir;
    const fs::path root = dir / "install";
    dir.write("install/OLDtool.dll", "x");
    dir.write("install/oldData/readme.txt", "x");
    dir.write("install/x_old.txt", "x");
    dir.write("install/sub/a.txt", "x");
    dir.write("install/sub/Keep.txt", "x");
    dir.write("outside.txt", "x");

    // Wildcards ignore case and match from the start of the name, which leaves out x_old.txt.
    EXPECT_EQ(sorted(scan_install({"Old*"}, root)), (std::vector<std::string>{"OLDtool.dll", "oldData"}));
    EXPECT_EQ(scan_install({"sub/a.txt"}, root), std::vector<std::string>{"sub\\a.txt"});
    EXPECT_EQ(scan_install({"sub\\a.txt"}, root), std::vector<std::string>{"sub\\a.txt"});
    EXPECT_EQ(scan_install({"sub\\k*", "sub\\a.txt", "sub\\A*"}, root),
              (std::vector<std::string>{"sub\\Keep.txt", "sub\\a.txt", "sub\\a.txt"}))
        << "manifest order, duplicates kept";
    EXPECT_EQ(scan_install({"oldData"}, root), std::vector<std::string>{"oldData"}) << "a folder counts";
    // Names without a wildcard keep their case: a.TXT does not find a.txt.
    EXPECT_TRUE(scan_install({"gone.dll", "nodir\\x*", "sub\\a.TXT"}, root).empty());
    // A hit outside the root is given by its full path.
    EXPECT_EQ(scan_install({"..\\outside.txt"}, root), std::vector<std::string>{(dir / "outside.txt").string()});
    EXPECT_TRUE(scan_install({"Old*"}, dir / "no-such-install").empty());
}
