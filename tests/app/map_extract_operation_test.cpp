// The "mapextract" operation run by the hub over the demo client named in
// the settings: progress lines, the report routed to the map page, the
// files in the writable artwork folder.

#include <gtest/gtest.h>

#include "helmdeck/clientmaps/client_maps.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

// Takes the ordinary workspace paths, swaps the package folder for `root`/pkg and rebuilds the
// paths from the changed roots. The tile manifest is the one asset copied into the new package.
Paths private_package_paths(const std::filesystem::path& root) {
    PathRoots roots = hubtest::workspace_paths(root).roots();
    // The extraction writes into the package's artwork folder in a source
    // tree; the test's package is a folder of its own.
    const std::filesystem::path source = roots.pkg_dir;
    // The old package folder is kept in `source` before this line replaces it, because the
    // manifest is still copied from there.
    roots.pkg_dir = root / "pkg";
    std::filesystem::create_directories(roots.pkg_dir / "assets");
    // copy_file creates no folders and throws when the target exists, so the folder is made first
    // and `root` must not hold a package yet.
    std::filesystem::copy_file(source / "assets" / TILE_MANIFEST_NAME, roots.pkg_dir / "assets" / TILE_MANIFEST_NAME);
    return Paths::from_roots(roots);
}

bool log_has(HelmdeckApp& hub, const std::string& line) {
    const auto& log = hub.log_buffer();
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(MapExtractOperation, ExtractsTheConfiguredClientIntoTheArtworkFolder) {
    hubtest::TempDir dir;
    const auto generated = run_program("fixturegen", {"casc", (dir / "game").string()});
    ASSERT_EQ(generated.exit_code, 0) << generated.err;
    const Paths paths = private_package_paths(dir.path());
    hubtest::write_settings(paths, Json{{setting::wow_dir.key(), (dir / "game").string()}});
    auto counter = std::make_shared<hubtest::BuildCounter>();
    hubtest::Window w(paths, hubtest::quiet_options(hubtest::fake_registry({"map", "home"}, counter, {"mapextract"})));
    // The map page is built by this show and hidden by the next, so the report must reach a page
    // that is cached but not in front.
    w.hub->show_page("map");
    w.hub->show_page("home");

    ASSERT_TRUE(w.hub->start("mapextract"));
    EXPECT_TRUE(log_has(*w.hub, "Zozezod map extract started"));
    EXPECT_FALSE(w.hub->start("mapextract")) << "busy: a second start does nothing";
    ASSERT_TRUE(hubtest::wait_routed(*w.hub));

    EXPECT_TRUE(log_has(*w.hub, "mapextract: finished"));
    EXPECT_TRUE(log_has(*w.hub, "Authentic client art extracted: 2/52 zones."));
    // The cast relies on the fake registry having built this page. An unbuilt page compares as an
    // empty list and fails the test instead of dereferencing null; the single entry also shows
    // that the refused second start delivered no result.
    EXPECT_EQ(w.hub->built_page("map") ? static_cast<hubtest::FakePage*>(w.hub->built_page("map"))->received
                                       : std::vector<std::string>{},
              std::vector<std::string>{"ok:mapextract"});
    const auto dest = paths.pkg_dir / "assets" / "maps";
    EXPECT_GT(std::filesystem::file_size(dest / "1411.jpg"), 40000u);
    EXPECT_TRUE(std::filesystem::exists(dest / "1429.prov.json"));
    EXPECT_TRUE(std::filesystem::exists(dest / "MAP_SOURCE.txt"));
    // The same count as in the log line, 2 of 52, now taken from the folder itself.
    EXPECT_EQ(extraction_status(dest)["extracted"], 2);
    // Nothing was written into the client folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "game" / "assets"));
}

TEST(MapExtractOperation, WithoutAClientTheOperationFailsWithTheReadersError) {
    hubtest::TempDir dir;
    const Paths paths = private_package_paths(dir.path());
    // Nothing creates this folder, so the operation starts and then fails in its work.
    hubtest::write_settings(paths, Json{{setting::wow_dir.key(), (dir / "no-game").string()}});
    hubtest::Window w(paths, hubtest::quiet_options());
    // The answer must be in place before the start, because the failure opens a dialog while the
    // test waits for the routing.
    w.hub->dialogs().preset_answer(std::string("ok"));
    ASSERT_TRUE(w.hub->start("mapextract"));
    ASSERT_TRUE(hubtest::wait_routed(*w.hub));
    EXPECT_TRUE(log_has(*w.hub, "mapextract: ERROR — CascError: no local Zozezod client found"));
    ASSERT_EQ(w.hub->dialogs().history().size(), 1u);
    EXPECT_EQ(w.hub->dialogs().history()[0].title, "Operation error");
}

}  // namespace
}  // namespace helmdeck
