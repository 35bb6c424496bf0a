// The hub's side of the character import: the "wowimport_scan" operation
// over the game folder of the settings (or one chosen flavour folder),
// routed to the profiles page, and the character import store with its
// save and the progress of a linked profile.

#include <gtest/gtest.h>

#include "helmdeck/app/registry/profile_pages.hpp"
#include "helmdeck/savedvars/character_import_service.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

struct ImportHub {
    hubtest::TempDir dir;
    Paths paths = hubtest::workspace_paths(dir.path());
    std::unique_ptr<hubtest::Window> window;
    std::vector<CharacterScanResult> kept;

    // The settings must be on disk before open(), since the window is built over them. The check
    // on the generator is an EXPECT because a gtest ASSERT returns from its function and cannot be
    // used in a constructor.
    ImportHub() {
        const auto gen = run_program("fixturegen", {"game", (dir / "game").string(), "--catalog", "600"});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        hubtest::write_settings(paths, Json{{setting::wow_dir.key(), (dir / "game").string()},
                                            {setting::wow_addons_path.key(), (dir / "game/Interface/AddOns").string()}});
        open();
    }
    // Also called by a test to start again over the same workspace. The old window is destroyed
    // before the new one is built, so two hubs never work on the same state folder at once; kept
    // is not cleared.
    void open() {
        window.reset();
        auto counter = std::make_shared<hubtest::BuildCounter>();
        HubOptions options = hubtest::quiet_options(hubtest::fake_registry({"myprofiles", "home"}, counter, {"wowimport_scan"}));
        // The result arrives by reference, so its value is copied into kept. A result of another
        // type gives a null pointer and is passed over. The handler captures this, so an ImportHub
        // must not be copied or moved.
        options.pages["myprofiles"].on_result["wowimport_scan"] = [this](Page&, const OpResult& r) {
            if (const auto* v = r.value_as<CharacterScanResult>()) kept.push_back(*v);
        };
        window = std::make_unique<hubtest::Window>(paths, std::move(options));
        hub().show_page("myprofiles");
    }
    HelmdeckApp& hub() { return *window->hub; }
    // Compares whole lines, so a log line with anything before or after the text does not count.
    bool log_has(const std::string& line) {
        const auto& log = hub().log_buffer();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

// Keeps the order of the readings, so a comparison with a list checks the order as well as the
// names.
std::vector<std::string> char_dirs(const CharacterScanResult& r) {
    std::vector<std::string> out;
    for (const auto& reading : r.readings) out.push_back(reading.source.char_dir);
    return out;
}

TEST(HubCharacterImport, ScansTheSettingsGameFolderAndHandsTheReadingsToTheProfilesPage) {
    ImportHub h;
    ASSERT_TRUE(h.hub().start_wowimport_scan());
    EXPECT_TRUE(h.log_has("WoW Import: scanning SavedVariables"));
    // Must come before wait_routed, while the first scan still counts as running.
    EXPECT_FALSE(h.hub().start_wowimport_scan()) << "busy: a second start does nothing";
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("wowimport_scan: finished"));
    // One result for two starts: the refused one left nothing behind.
    ASSERT_EQ(h.kept.size(), 1u);
    EXPECT_EQ(char_dirs(h.kept[0]),
              (std::vector<std::string>{"Aldren", "Brakka", "Cracked", "Mirelle-Old", "Quiet", "Vessa"}));
    for (const auto& r : h.kept[0].readings)
        if (r.snapshot) EXPECT_TRUE(r.snapshot->scan.has_value()) << r.source.char_dir;
    // The same scan as hk-probe prints for the game folder.
    const auto probe = run_probe({"wow", "import", "--game", (h.dir / "game").string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    // Both sides are parsed first, so the comparison is of values and not of spacing.
    EXPECT_EQ(Json::parse(probe.out), Json::parse(character_scan_json(h.kept[0]).dump()));

    // One chosen flavour folder alone.
    ASSERT_TRUE(h.hub().start_wowimport_scan(h.dir / "game/_classic_era_"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    // kept grows across scans, so the second result is at index 1.
    ASSERT_EQ(h.kept.size(), 2u);
    EXPECT_EQ(char_dirs(h.kept[1]), std::vector<std::string>{"Vessa"});
}

TEST(HubCharacterImport, TheStoreIsLoadedOnceSavedOnRequestAndAnswersALinkedProfile) {
    ImportHub h;
    const auto file = h.paths.state_dir / "wow_progress.json";
    // This save has to come before the first use of imports() below, which loads the store.
    character_imports(h.hub()).save();
    EXPECT_FALSE(std::filesystem::exists(file)) << "an unloaded store is not written";
    // Equal addresses show that the second call returns the object already held and does not load
    // another.
    EXPECT_EQ(&character_imports(h.hub()).imports(), &character_imports(h.hub()).imports());
    EXPECT_TRUE(character_imports(h.hub()).imports().imports.empty());
    EXPECT_FALSE(character_imports(h.hub()).progress_for("P-1").has_value());

    ASSERT_TRUE(h.hub().start_wowimport_scan());
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    ASSERT_EQ(h.kept.size(), 1u);
    // The scan lists Aldren first. The reference points into kept, and no later scan in this test
    // adds to it.
    const CharacterSnapshot& aldren = *h.kept[0].readings[0].snapshot;
    // Changes the store in memory and links the character to P-1; the file appears only with the
    // save that follows.
    apply_import(character_imports(h.hub()).imports(), aldren, std::string("P-1"));
    character_imports(h.hub()).save();
    ASSERT_TRUE(std::filesystem::exists(file));

    const auto progress = character_imports(h.hub()).progress_for("P-1");
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ(progress->completed, aldren.completed_quest_ids);
    EXPECT_EQ(progress->active.size(), 5u) << "three active and two ready";
    EXPECT_EQ(progress->completeness, "FULL");
    EXPECT_FALSE(character_imports(h.hub()).progress_for("P-2").has_value());

    // A new window reads what was saved, the scan row included.
    h.open();
    // open() replaced the hub, so the store is fetched anew and nothing obtained from the old one
    // is used again.
    ASSERT_EQ(character_imports(h.hub()).imports().imports.size(), 1u);
    const CharacterImportEntry& entry = character_imports(h.hub()).imports().imports[0];
    EXPECT_EQ(entry.key, "guid:Player-4711-0A1B2C3D");
    ASSERT_EQ(entry.snapshots.size(), 1u);
    ASSERT_TRUE(entry.snapshots[0].scan.has_value());
    EXPECT_EQ(entry.snapshots[0].scan->char_dir, "Aldren");
    EXPECT_EQ(character_imports(h.hub()).progress_for("P-1")->level, std::optional<std::int64_t>(12));
}

}  // namespace
}  // namespace helmdeck
