// The demo addon repository that fixturegen writes: whole, self-consistent
// and read by the program's own readers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

// Two random numbers in the name keep test programs that run at the same time out of each other's
// directories. The caller has to remove the directory.
fs::path fresh_dir(const std::string& tag) {
    std::random_device rd;
    const auto dir = fs::temp_directory_path() / ("hk_demo_" + tag + "_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir);
    return dir;
}

// Returns the raw status of `std::system`, which is enough here because callers only compare it
// with 0. Output is thrown away, so a failure shows only as a nonzero result.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string bin(const char* name) { return bin_program(name).string(); }

// Generates one repository for the whole suite and shares it between the tests, which is why the
// paths are static. Tests must leave `repo` unchanged and put their own files elsewhere under
// `dir`. The name `none` under `dir` must stay unused, as two tests rely on it being absent.
class DemoRepoTest : public ::testing::Test {
protected:
    static fs::path dir;
    static fs::path repo;

    static void SetUpTestSuite() {
        dir = fresh_dir("repo");
        repo = dir / "repo";
        ASSERT_EQ(run(bin("fixturegen") + " repo " + repo.string()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
};
fs::path DemoRepoTest::dir;
fs::path DemoRepoTest::repo;

TEST_F(DemoRepoTest, EveryFileFitsTheOthers) {
    GameData data(repo);
    const auto snap = data.refresh();
    ASSERT_GE(snap->catalog.size(), 4000u);
    std::set<std::int64_t> maps;
    // Collects the map ids known to the zone table; each endpoint with coordinates is checked
    // against this set further down.
    for (const auto& [id, _] : snap->zones.u2n.ordered()) maps.insert(id);
    EXPECT_GE(maps.size(), 20u);

    std::size_t zoned = 0;
    for (const auto& [qid, r] : snap->catalog) {
        for (const QuestId p : r.prereqs) EXPECT_TRUE(snap->quest(p)) << qid << " needs unknown " << p;
        const std::string zone = snap->zone_name(r);
        if (!zone.empty()) {
            ++zoned;
            EXPECT_TRUE(snap->map_id_for_zone(zone)) << zone;
        }
        if (r.faction) EXPECT_TRUE(*r.faction == "Alliance" || *r.faction == "Horde");
        // A quest that carries a race mask states its side twice, by mask and by faction, and the
        // two must agree.
        if (r.raceMask) EXPECT_EQ(faction_from_race_mask(r.raceMask), r.faction) << qid;
    }
    // Up to five quests may go without a zone. The earlier assertion of at least 4000 quests keeps
    // this unsigned subtraction from wrapping.
    EXPECT_GE(zoned, snap->catalog.size() - 5);

    std::size_t with_points = 0;
    for (const auto& [qid, pair] : snap->endpoints) {
        EXPECT_TRUE(snap->quest(qid)) << qid;
        for (const auto* side : {&pair.pickup, &pair.turnin}) {
            // A quest may lack either side, and a side may lack coordinates. Both are ruled out
            // here because the checks below dereference `mapID` and `x`.
            if (!*side || !(*side)->has_coords()) continue;
            ++with_points;
            EXPECT_TRUE(maps.count(*(*side)->mapID)) << qid;
            EXPECT_GT(*(*side)->x, 0.0);
            EXPECT_LT(*(*side)->x, 1.0);
            EXPECT_EQ((*side)->entity.rfind("NPC:", 0) == 0 || (*side)->entity.rfind("OBJECT:", 0) == 0, true);
        }
    }
    // A quest can add two points, its pickup and its turn-in, so the total can exceed the number
    // of quests. Passing means more than one point per quest on average.
    EXPECT_GT(with_points, snap->catalog.size());
    EXPECT_FALSE(snap->solo.empty());
    for (const auto& [qid, reason] : snap->solo) {
        EXPECT_TRUE(snap->quest(qid)) << qid;
        EXPECT_FALSE(reason.empty());
    }
}

// What the baseline loader's text patterns make of a catalogue record as
// the native reader sees it: no name when none is written, a name cut at an
// escaped inner quote (the backslash kept), no number where a minus sign
// stands before the digits.
BaselineRow loader_reading(const CatalogRecord& r) {
    // Keeps 12 as 12 but turns -1 into no value, just as the loader's pattern misses a number
    // behind a minus sign.
    const auto number = [](std::optional<std::int64_t> v) { return v && *v >= 0 ? v : std::nullopt; };
    BaselineRow row;
    if (!r.name.empty()) {
        const auto quote = r.name.find('"');
        // The file writes an inner quote as a backslash and a quote, and the pattern stops at that
        // quote. A name read natively as `The "Lost" Lantern` is therefore expected as `The \`.
        row.name = quote == std::string::npos ? r.name : r.name.substr(0, quote) + "\\";
    }
    row.questLevel = number(r.questLevel);
    row.minLevel = number(r.minLevel);
    row.zoneOrSort = number(r.zoneId);
    row.faction = r.faction;
    // The zone name is left unset, so the test below compares the other fields one by one instead
    // of whole rows.
    return row;
}

// The catalogue is read twice in the program: by the native reader behind
// the game data and by the baseline loader of the cache scan and the quest
// index. On the demo file both see the same quests and, apart from what the
// loader's patterns read differently by design, the same facts.
TEST_F(DemoRepoTest, BothCatalogueReadersSeeTheSameQuests) {
    GameData data(repo);
    const auto snap = data.refresh();
    const Baseline baseline = load_baseline(repo / "DB/zozezod/quest.lua");
    // Equal sizes here, together with finding each catalogue id in the baseline below, prove that
    // both readers hold exactly the same ids.
    ASSERT_EQ(baseline.size(), snap->catalog.size());
    std::size_t plain = 0;
    for (const auto& [qid, record] : snap->catalog) {
        const auto it = baseline.find(qid);
        ASSERT_NE(it, baseline.end()) << qid;
        const BaselineRow expected = loader_reading(record);
        EXPECT_EQ(it->second.name, expected.name) << qid;
        EXPECT_EQ(it->second.questLevel, expected.questLevel) << qid;
        EXPECT_EQ(it->second.minLevel, expected.minLevel) << qid;
        EXPECT_EQ(it->second.zoneOrSort, expected.zoneOrSort) << qid;
        EXPECT_EQ(it->second.faction, expected.faction) << qid;
        // Counts the quests whose name and quest level needed no adjusting, so that
        // `loader_reading` cannot hide a wide disagreement between the readers.
        if (expected.name == record.name && expected.questLevel == record.questLevel) ++plain;
    }
    EXPECT_GE(plain, snap->catalog.size() - 12);  // only the few edge records read differently
}

TEST_F(DemoRepoTest, RouteBundleNamesLegalCatalogueQuests) {
    GameData data(repo);
    const auto snap = data.refresh();
    const Json bundle = Json::parse(read_file(repo / "reports" / "v3_route_sections.json"));
    ASSERT_FALSE(bundle["routes"].empty());
    for (const auto& route : bundle["routes"]) {
        const auto profile = profile_from_key(route["profile"]["key"].get<std::string>());
        ASSERT_TRUE(profile);
        const int lo = route["levelRange"]["start"], hi = route["levelRange"]["end"];
        EXPECT_FALSE(route["actions"].empty());
        // The planner's action form: the quest as `questId` or inside a `completionCondition`.
        for (const auto& action : route["actions"]) {
            // Tests for the key before indexing, because the const `operator[]` of the JSON
            // library requires the key to exist.
            const Json& quest = action.contains("questId") ? action["questId"] : action["completionCondition"]["questId"];
            const CatalogRecord* q = snap->quest(quest.get<QuestId>());
            ASSERT_TRUE(q);
            // Each quest in a route must be open to the race and class of the route's profile, and
            // its level must lie within the route's range, both ends included.
            EXPECT_TRUE(quest_legal_for(profile->race, profile->cls, q->raceMask, q->classMask));
            EXPECT_GE(*q->questLevel, lo);
            EXPECT_LE(*q->questLevel, hi);
        }
    }
}

TEST_F(DemoRepoTest, SameSeedSameBytesAndReloadOnChange) {
    const fs::path again = dir / "again";
    // The generator gets the same arguments as in the suite setup apart from the target, so any
    // difference in the files would come from the generator itself or from the path.
    ASSERT_EQ(run(bin("fixturegen") + " repo " + again.string()), 0);
    for (const char* file : {"DB/zozezod/quest.lua", "DB/zozezod/endpoints.lua", "DB/zozezod/zoneMap.lua",
                             "Generated/Wayloft_SoloPolicy.lua", "reports/v3_route_sections.json"})
        EXPECT_EQ(read_file(repo / file), read_file(again / file)) << file;

    GameData data(again);
    const auto first = data.refresh();
    // With no file changed, `refresh()` must return the very same snapshot, and the load count
    // stays at 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(data.refresh(), first);
    EXPECT_EQ(data.load_count(), 1u);
    const auto endpoints = again / "DB/zozezod/endpoints.lua";
    // Moves the time stamp forward by hand, so the change shows even where file times are coarse.
    // The content stays the same, which proves that the stamp alone triggers a reload.
    fs::last_write_time(endpoints, fs::last_write_time(endpoints) + std::chrono::seconds(3));
    const auto second = data.refresh();
    EXPECT_NE(second, first);
    EXPECT_EQ(data.load_count(), 2u);
    EXPECT_EQ(second->catalog.size(), first->catalog.size());
}

TEST_F(DemoRepoTest, ProbeCommands) {
    const fs::path out = dir / "summary.json";
    ASSERT_EQ(std::system((bin("hk-probe") + " gamedata summary --repo " + repo.string() + " > " + out.string()).c_str()), 0);
    GameData data(repo);
    const auto snap = data.refresh();
    const Json summary = Json::parse(read_file(out));
    // Both sides are parsed before the comparison, so spacing in the program's output does not
    // matter.
    EXPECT_EQ(summary, Json::parse("{\"quests\":" + std::to_string(snap->catalog.size()) + ",\"endpoints\":" +
                                   std::to_string(snap->endpoints.size()) + ",\"solo\":" +
                                   std::to_string(snap->solo.size()) + ",\"zones\":" +
                                   std::to_string(snap->zones.u2n.size()) + "}"));

    const fs::path quests = dir / "quests.json";
    ASSERT_EQ(std::system((bin("hk-probe") + " gamedata quests --repo " + repo.string() + " > " + quests.string()).c_str()), 0);
    const Json list = Json::parse(read_file(quests));
    ASSERT_EQ(list.size(), snap->catalog.size());
    // Compares only the two ends of the list, which is enough to catch a descending order.
    EXPECT_LT(list.front()["id"].get<QuestId>(), list.back()["id"].get<QuestId>());
    const Json& q = list.front();
    for (const char* key : {"id", "name", "questLevel", "minLevel", "faction", "raceMask", "classMask", "prereqs",
                            "zone", "pickup", "turnin"})
        EXPECT_TRUE(q.contains(key)) << key;

    const fs::path bad = dir / "bad.lua";
    write_file_atomic(bad, "x = {1,\n 2 3}");
    const fs::path err = dir / "err.txt";
    const int rc = std::system((bin("hk-probe") + " lua parse " + bad.string() + " 2> " + err.string()).c_str());
    // `std::system` returns a wait status, and `WEXITSTATUS` takes the exit code out of it. Bad
    // data ends with 1 and bad usage with 2, while for a missing repository only a nonzero code is
    // required.
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_EQ(read_file(err), "LuaDataError: expected ',' or '}' in table (byte 11, line 2)\n");
    EXPECT_EQ(WEXITSTATUS(std::system((bin("hk-probe") + " gamedata --repo x >/dev/null 2>&1").c_str())), 2);
    EXPECT_NE(WEXITSTATUS(std::system((bin("hk-probe") + " gamedata summary --repo " + (dir / "none").string() +
                                       " >/dev/null 2>&1").c_str())), 0);
}

}  // namespace

namespace {

TEST_F(DemoRepoTest, RepositoryReadersOverTheRoot) {
    // The free reader and `GameData` must agree on the number of quests under the same root.
    EXPECT_EQ(canonical_catalog(repo).size(), GameData(repo).refresh()->catalog.size());
    EXPECT_FALSE(canonical_endpoints(repo).empty());
    EXPECT_TRUE(frozen_bundle(repo)["routes"].is_array());
    EXPECT_THROW(frozen_bundle(dir / "none"), RepositoryDataError);
}

}  // namespace
