/*
 * Checks how a route draft is made and turned into JSON and back, and how the store keeps drafts
 * in one file. Changes made through the store are written at once, so the tests open a second
 * store on the same path to see what really reached the disk. A session only touches its own copy
 * until it is saved through the store. A file the store cannot use is moved aside when it is
 * opened, and the store then starts empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helmdeck/routes/route_session.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

class RouteStoreTest : public ::testing::Test {
protected:
    // Only the path is put together here. A test that does not call write() starts without a store
    // file.
    void SetUp() override {
        dir = scratch.path();
        file = dir / ROUTE_STORE_PATH;
    }
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the text is
        // complete on disk before a store opens the file.
        std::ofstream(file) << text;
    }
    ScratchDir scratch;
    fs::path dir, file;
};

std::vector<std::string> names(const std::vector<RouteDraft>& routes) {
    std::vector<std::string> out;
    for (const auto& r : routes) out.push_back(r.name);
    return out;
}

}  // namespace

TEST(RouteDraft, MakeRouteAndStoredForm) {
    const RouteDraft r = make_route("P-1", "  Run ", 3, 9);
    EXPECT_EQ(r.name, "Run");
    EXPECT_EQ(r.status, "DRAFT");
    EXPECT_TRUE(r.quests.empty());
    EXPECT_EQ(r.route_id.substr(0, 2), "R-");
    // The id is "R-" and ten more characters.
    EXPECT_EQ(r.route_id.size(), 12u);
    EXPECT_EQ(r.created_utc, r.updated_utc);

    // The record mixes forms a file may hold: numbers as strings ("4", "6") are read as numbers,
    // the quest with the id "bad" is dropped, and the unknown key "extra" has to survive the round
    // trip.
    const Json record = Json::parse(R"({"routeId":"R-1","profileId":"P-1","name":"x","levelStart":"4","levelEnd":8,
        "quests":[{"qid":5,"note":"keep"},{"qid":"6","note":""},{"qid":"bad"}],"status":"EXPORTED",
        "importedFromShare":true,"sharedAuthor":"Zoe","extra":[1]})");
    const RouteDraft loaded = route_from_json(record);
    EXPECT_EQ(loaded.level_start, 4);
    EXPECT_EQ(quest_ids(loaded), (std::vector<QuestId>{5, 6}));
    EXPECT_EQ(loaded.quests[0].note, "keep");
    const Json back = route_to_json(loaded);
    EXPECT_EQ(back["importedFromShare"], true);
    EXPECT_EQ(back["sharedAuthor"], "Zoe");
    EXPECT_EQ(back["extra"], Json::parse("[1]"));
    const Json plain = route_to_json(make_route("P-1", "y", 1, 2));
    // A draft that was not imported leaves the share keys out altogether instead of writing false
    // or empty values.
    EXPECT_FALSE(plain.contains("importedFromShare"));
    EXPECT_FALSE(plain.contains("sharedAuthor"));
}

TEST_F(RouteStoreTest, UpsertListNewestFirstAndReload) {
    RouteStore store(file);
    RouteDraft a = make_route("P-1", "A", 1, 10);
    RouteDraft b = make_route("P-1", "B", 1, 10);
    RouteDraft c = make_route("P-2", "C", 1, 10);
    a = store.upsert(a);
    b = store.upsert(b);
    c = store.upsert(c);
    RouteDraft blank = make_route("P-1", "NoTime", 1, 10);
    store.upsert(blank);
    // Fixed times (a hand-edited file may lack one: such drafts sort last),
    // with B and Tie sharing one time to show that ties keep the store order.
    RouteDraft tie = store.upsert(make_route("P-1", "Tie", 1, 10));
    // The times are changed in the file itself, behind the back of the open store, so only a store
    // opened afterwards can see them.
    Json doc = Json::parse(read_file(file));
    doc["routes"][a.route_id]["updatedUtc"] = "2026-01-01T00:00:00+00:00";
    doc["routes"][b.route_id]["updatedUtc"] = "2026-03-01T00:00:00+00:00";
    doc["routes"][tie.route_id]["updatedUtc"] = "2026-03-01T00:00:00+00:00";
    doc["routes"][c.route_id]["updatedUtc"] = "2026-05-01T00:00:00+00:00";
    doc["routes"][blank.route_id].erase("updatedUtc");
    write(doc.dump());
    // Ids are generated, so which of the two comes first differs between runs. The expected order
    // is worked out from the ids and not fixed.
    const bool b_first = b.route_id < tie.route_id;  // the file keeps routes sorted by id
    RouteStore loaded(file);
    const std::string first = b_first ? "B" : "Tie", second = b_first ? "Tie" : "B";
    // May comes before the two of March, then January, and the draft without a time is last.
    EXPECT_EQ(names(loaded.list()), (std::vector<std::string>{"C", first, second, "A", "NoTime"}));
    EXPECT_EQ(names(loaded.list("P-1")), (std::vector<std::string>{first, second, "A", "NoTime"}));
    EXPECT_TRUE(loaded.list("P-9").empty());
    EXPECT_EQ(loaded.count_for_profile("P-1"), 4u);
    EXPECT_EQ(loaded.get(c.route_id)->quests, c.quests);
    // The document written above was parsed from the store's own file, so this kind is the one the
    // store wrote.
    EXPECT_EQ(Json::parse(read_file(file))["kind"], "WAYLOFT_PERSONAL_ROUTES");
}

TEST_F(RouteStoreTest, DuplicateDeleteAndDeleteForProfile) {
    RouteStore store(file);
    RouteDraft exported = make_route("P-1", "Main", 5, 15);
    exported.quests = {{1, ""}, {2, "x"}};
    exported.status = "EXPORTED";
    exported.imported_from_share = true;
    exported.shared_author = "Zoe";
    exported = store.upsert(exported);

    // A copy gets its own id and goes back to DRAFT even from an exported route, while quests,
    // levels and the share origin are taken over.
    const RouteDraft copy = store.duplicate(exported.route_id);
    EXPECT_EQ(copy.name, "Main (copy)");
    EXPECT_EQ(copy.status, "DRAFT");
    EXPECT_EQ(copy.quests, exported.quests);
    EXPECT_EQ(copy.level_start, 5);
    EXPECT_EQ(copy.level_end, 15);
    EXPECT_TRUE(copy.imported_from_share);
    EXPECT_EQ(copy.shared_author, "Zoe");
    EXPECT_NE(copy.route_id, exported.route_id);
    EXPECT_EQ(store.duplicate(exported.route_id, " Other ").name, "Other");
    // An unknown id throws here because there is nothing to copy; remove() below answers it with
    // false.
    EXPECT_THROW(store.duplicate("R-NOPE"), KeyError);
    store.create("P-2", "Theirs", 1, 5);

    const std::string before = read_file(file);
    // Equal content alone would not show a needless rewrite, so the file time is compared too: a
    // delete that finds nothing must not write.
    const auto stamp = fs::last_write_time(file);
    EXPECT_FALSE(store.remove("R-NOPE"));
    EXPECT_EQ(store.delete_for_profile("P-9"), 0u);
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(fs::last_write_time(file), stamp);

    // The three are "Main", "Main (copy)" and "Other"; the route of P-2 stays.
    EXPECT_EQ(store.delete_for_profile("P-1"), 3u);
    EXPECT_EQ(names(RouteStore(file).list()), std::vector<std::string>{"Theirs"});
    EXPECT_TRUE(store.remove(store.list().front().route_id));
    EXPECT_TRUE(RouteStore(file).list().empty());
}

TEST_F(RouteStoreTest, SessionSaveWritesThroughTheStore) {
    RouteStore store(file);
    // create() already writes the empty route, which is why the lookup below finds an entry before
    // the session is saved.
    RouteSession session(store.create("P-1", "Run", 1, 10));
    session.add({11, 12});
    EXPECT_TRUE(RouteStore(file).get(session.route().route_id)->quests.empty());  // nothing written by add
    const RouteDraft& saved = session.save(store);
    EXPECT_EQ(quest_ids(*RouteStore(file).get(saved.route_id)), (std::vector<QuestId>{11, 12}));
}

TEST_F(RouteStoreTest, BrokenAndForeignFilesAreMovedAsideNotLost) {
    write("not json");
    RouteStore broken(file);
    EXPECT_TRUE(broken.list().empty());
    // Opening the store is enough to move the file aside; nothing has been saved yet.
    EXPECT_EQ(read_file(dir / "state/personal_routes.corrupt.json"), "not json");

    // This is valid JSON of another kind. It is treated like a broken file, or the next save would
    // overwrite data that belongs elsewhere.
    write(R"({"kind":"WAYLOFT_PERSONAL_PROFILES","profiles":{}})");
    RouteStore foreign(file);
    EXPECT_TRUE(foreign.list().empty());
    foreign.create("P-1", "Run", 1, 10);
    // The first name is taken by the earlier broken file, so a number is added and both rescued
    // files remain.
    EXPECT_EQ(read_file(dir / "state/personal_routes.corrupt.1.json"), R"({"kind":"WAYLOFT_PERSONAL_PROFILES","profiles":{}})");
    EXPECT_EQ(RouteStore(file).list().size(), 1u);
}
