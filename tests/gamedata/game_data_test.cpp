/*
 * Checks when `GameData` loads its tables, when it hands back the snapshot it already has, and
 * what a failed load leaves behind. The fixture writes a small repository of four Lua files for
 * each test, which then changes files and calls `refresh()`. Snapshots are compared by identity:
 * the same one means no reload, a different one means new tables. The last test refreshes from
 * several threads while the catalogue is being rewritten.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

class GameDataTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path root;

    void SetUp() override {
        root = scratch.path();
        write_catalog(2);
        // `\031` is Lua's decimal escape for byte 31, which separates the fields. An escape takes
        // at most three digits, so `\0311429` reads as the separator followed by 1429.
        write_file_atomic(root / "DB/zozezod/endpoints.lua",
                          "E = { [1] = \"p\\031E\\0311429\\0310.5\\0310.5\\031NPC:1\\031N\\031A\\031q\" }\n");
        write_file_atomic(root / "Generated/Wayloft_SoloPolicy.lua", "P = {\n excluded = {\n  [2] = \"elite\",\n },\n}\n");
        write_file_atomic(root / "DB/zozezod/zoneMap.lua", "areaToUiMap = { [12] = 1429 }\nn = { [\"Elwynn\"] = 1429 }\n");
    }

    void write_catalog(int quests) {
        std::string text = "questCatalog = {\n";
        for (int i = 1; i <= quests; ++i) text += " [" + std::to_string(i) + "] = { name = \"Q" + std::to_string(i) + "\", zoneId = 12 },\n";
        write_file_atomic(root / "DB/zozezod/quest.lua", text + "}\n");
    }

    // Five seconds is a step that coarse file times can still show, and it marks a file as changed
    // without altering its content.
    void touch(const fs::path& file) {
        fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    }
};

TEST_F(GameDataTest, LoadsOnceAndKeepsTheSnapshotWhileNothingChanges) {
    GameData data(root);
    // Constructing the object loads nothing; the first `refresh()` does.
    EXPECT_EQ(data.current(), nullptr);
    const auto first = data.refresh();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->catalog.size(), 2u);
    EXPECT_EQ(first->endpoints.size(), 1u);
    EXPECT_EQ(first->solo.at(2), "elite");
    // The name is found in two steps: zone id 12 leads to map 1429, and 1429 leads to "Elwynn".
    EXPECT_EQ(first->zone_name(*first->quest(1)), "Elwynn");
    EXPECT_EQ(first->endpoint(2).empty(), true);
    EXPECT_EQ(data.refresh(), first);
    EXPECT_EQ(data.refresh(), first);
    EXPECT_EQ(data.load_count(), 1u);
}

TEST_F(GameDataTest, ReloadsWhenAnyOfTheThreeFilesChanges) {
    GameData data(root);
    auto snap = data.refresh();
    for (const char* file : {"DB/zozezod/quest.lua", "DB/zozezod/endpoints.lua", "Generated/Wayloft_SoloPolicy.lua"}) {
        touch(root / file);
        const auto next = data.refresh();
        EXPECT_NE(next, snap) << file;
        snap = next;
    }
    // One first load plus one for each of the three touched files.
    EXPECT_EQ(data.load_count(), 4u);
    // The zone table alone takes no part in the fingerprint ...
    write_file_atomic(root / "DB/zozezod/zoneMap.lua", "n = { [\"Goldshire\"] = 1429 }\n");
    EXPECT_EQ(data.refresh(), snap);
    // ... until the cache is reset.
    data.reset_cache();
    const auto reset = data.refresh();
    EXPECT_NE(reset, snap);
    EXPECT_EQ(reset->map_name(1429), "Goldshire");
    EXPECT_EQ(snap->map_name(1429), "Elwynn");  // a held snapshot never changes
}

TEST_F(GameDataTest, FailedReloadRecordsNothingAndTriesAgain) {
    GameData data(root);
    const auto good = data.refresh();
    write_file_atomic(root / "DB/zozezod/quest.lua", "questCatalog = { [1] = ");
    EXPECT_THROW(data.refresh(), RepositoryDataError);
    // The second call must throw as well. Had the failed attempt recorded the broken file as seen,
    // this call would quietly return the old snapshot.
    EXPECT_THROW(data.refresh(), RepositoryDataError);
    EXPECT_EQ(data.current(), good);  // the last good tables stay
    write_catalog(3);
    EXPECT_EQ(data.refresh()->catalog.size(), 3u);

    fs::remove(root / "DB/zozezod/endpoints.lua");
    // The endpoints file is required, unlike the solo policy removed next.
    EXPECT_THROW(data.refresh(), RepositoryDataError);
    fs::remove(root / "Generated/Wayloft_SoloPolicy.lua");
    write_file_atomic(root / "DB/zozezod/endpoints.lua", "E = {}\n");
    const auto snap = data.refresh();
    EXPECT_TRUE(snap->solo.empty());  // a missing solo policy reads as empty
    EXPECT_TRUE(snap->endpoints.empty());
}

TEST_F(GameDataTest, ReadersOnOtherThreadsSeeWholeSnapshots) {
    GameData data(root);
    data.refresh();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Nothing here catches exceptions, and one leaving a thread function ends the
                // whole program, so each catalogue written during the test must parse.
                const auto snap = data.refresh();
                // Every catalogue written below has its quest 1 with an endpoint.
                if (snap->catalog.size() < 2 || snap->endpoint(1).empty()) ++torn;
            }
        });
    }
    for (int i = 0; i < 30; ++i) {
        // Cycles through 2, 3 and 4 quests, so a whole snapshot never has fewer than two.
        write_catalog(2 + i % 3);
        touch(root / "DB/zozezod/quest.lua");
    }
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(torn.load(), 0);
    // The last round has i = 29, and 29 % 3 is 2, so the final catalogue holds 4 quests.
    EXPECT_EQ(data.refresh()->catalog.size(), 2u + 29 % 3);
}

}  // namespace
