// The hub's one game-data object for the repository root: the correction
// service reads it (map ids, map choices, the resolver), and the quest index
// is built over the workspace's own baseline file whatever `wl_db_path` says.

#include <filesystem>

#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/support/file_io.hpp"
#include "hub_support.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

// The demo repository that the build writes.
fs::path demo_repo() { return fs::path(HELMDECK_BIN_DIR).parent_path() / "demo" / "repo"; }

struct DemoHub {
    hubtest::TempDir dir;
    Paths paths = hubtest::workspace_paths(dir.path()).with_repo_root(demo_repo());
    std::unique_ptr<hubtest::Window> window;
    explicit DemoHub(const Json& settings = Json::object()) {
        if (!settings.empty()) hubtest::write_settings(paths, settings);
        window = std::make_unique<hubtest::Window>(paths, hubtest::quiet_options());
    }
    HelmdeckApp& hub() { return *window->hub; }
};

TEST(HubGameData, TheCorrectionServiceReadsTheHubsGameData) {
    ASSERT_TRUE(fs::exists(demo_repo() / "DB" / "zozezod" / "quest.lua")) << "the build writes the demo repository";
    DemoHub h;
    GameData& data = h.hub().game_data();
    EXPECT_EQ(&data, &h.hub().game_data());
    EXPECT_EQ(data.repo(), demo_repo());
    const auto snapshot = data.refresh();
    ASSERT_FALSE(snapshot->catalog.empty());

    CorrectionService& corrections = h.hub().corrections();
    // None of these may fail for want of game data.
    const std::set<long long> ids = corrections.known_map_ids();
    EXPECT_FALSE(ids.empty());
    for (const auto& [map_id, name] : snapshot->zones.u2n.ordered()) EXPECT_TRUE(ids.count(map_id)) << map_id;
    EXPECT_FALSE(corrections.map_choices().empty());
    // The resolver answers with the canonical sides of a quest without corrections.
    const auto& [qid, record] = *snapshot->catalog.begin();
    const EffectiveEndpoints effective = corrections.resolver()(qid);
    EXPECT_EQ(effective.pickup, snapshot->endpoint(qid).pickup) << qid;
    EXPECT_EQ(effective.turnin, snapshot->endpoint(qid).turnin) << qid;
    // The service took the hub's snapshot, not a load of its own.
    EXPECT_EQ(data.load_count(), 1u);
}

TEST(HubGameData, TheQuestIndexReadsTheWorkspaceBaselineNotTheSetting) {
    ASSERT_TRUE(fs::exists(demo_repo() / "DB" / "zozezod" / "quest.lua"));
    for (const char* stale : {"/nonexistent/quest.lua", ""}) {
        hubtest::TempDir scratch;
        // A user-chosen file that is no catalogue at all.
        const fs::path chosen = scratch.path() / "chosen.lua";
        write_file_atomic(chosen, "not a catalogue");
        DemoHub h(Json{{setting::wl_db_path.key(), std::string(stale).empty() ? chosen.string() : stale}});
        fs::create_directories(h.paths.default_wl_db.parent_path());
        fs::copy_file(demo_repo() / "DB" / "zozezod" / "quest.lua", h.paths.default_wl_db);
        const auto index = h.hub().quest_index();
        ASSERT_NE(index, nullptr);
        EXPECT_GE(index->rows().size(), 4000u) << stale;
    }
}

}  // namespace
}  // namespace helmdeck
