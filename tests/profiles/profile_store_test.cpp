/*
 * Drives ProfileStore against real files in a scratch folder and checks both what the store
 * returns and the bytes left on disk. The fixture picks the path, and tests that need existing
 * content call write before they construct a store. Several tests open a second store or parse the
 * file themselves, so a change held in memory alone would fail them. A refused or unneeded change
 * must leave the file as it was, and content the store does not recognise is moved aside before
 * being replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

class ProfileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        file = dir / PROFILE_STORE_PATH;
    }
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    ScratchDir scratch;
    fs::path dir, file;
};

}  // namespace

TEST_F(ProfileStoreTest, UpsertStoresSortedKeysAndReloads) {
    ProfileStore store(file);
    EXPECT_FALSE(fs::exists(file));  // nothing written before the first change
    const PersonalProfile stored = store.upsert(make_profile("Main", "human", "priest", 1, 20, {.created_utc = "T0"}));
    EXPECT_EQ(stored.created_utc, "T0");
    EXPECT_NE(stored.updated_utc, "T0");

    const Json doc = Json::parse(read_file(file));
    EXPECT_EQ(doc["kind"], "WAYLOFT_PERSONAL_PROFILES");
    EXPECT_EQ(doc["schemaVersion"], 1);
    EXPECT_EQ(doc["profiles"][stored.profile_id]["race"], "HUMAN");
    // Writing the parsed document again with sorted keys must give the same bytes, so this pins
    // the indent and the key order as well as the values.
    EXPECT_EQ(read_file(file), write_json(doc, JsonFormat{.indent = 2, .sort_keys = true}));

    ProfileStore again(file);
    EXPECT_EQ(again.get(stored.profile_id), stored);
    EXPECT_EQ(again.get("P-UNKNOWN"), std::nullopt);
}

TEST_F(ProfileStoreTest, RefusedUpsertNamesEveryCodeAndWritesNothing) {
    ProfileStore store(file);
    store.upsert(make_profile("Keep", "ORC", "MAGE", 1, 10));
    const std::string before = read_file(file);
    try {
        store.upsert(make_profile("", "ORC", "MAGE", 30, 10));
        FAIL() << "accepted";
    } catch (const ProfileInvalidError& e) {
        EXPECT_STREQ(e.what(), "profile.name_required;profile.level_bad");
    }
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(store.list().size(), 1u);
}

TEST_F(ProfileStoreTest, DuplicateRemoveAndListOrder) {
    ProfileStore store(file);
    // The fixed creation date lies in the past, so a copy stamped with the current time differs
    // from it however coarse the clock is.
    const auto main = store.upsert(make_profile("Main", "ORC", "MAGE", 1, 10, {.created_utc = "2020-01-01T00:00:00+00:00"}));
    store.upsert(make_profile("Bob", "ORC", "MAGE", 1, 10));
    store.upsert(make_profile("alice", "ORC", "MAGE", 1, 10));

    const auto copy = store.duplicate(main.profile_id);
    EXPECT_EQ(copy.name, "Main (copy)");
    EXPECT_NE(copy.profile_id, main.profile_id);
    EXPECT_NE(copy.created_utc, main.created_utc);
    EXPECT_EQ(store.duplicate(main.profile_id, "  Alt ").name, "Alt");
    EXPECT_THROW(store.duplicate("P-NOPE"), KeyError);

    std::vector<std::string> names;
    for (const auto& p : store.list()) names.push_back(p.name);
    // The order ignores case: alice comes before Alt because i sorts before t, while a plain byte
    // order would put Alt and Bob ahead of alice.
    EXPECT_EQ(names, (std::vector<std::string>{"alice", "Alt", "Bob", "Main", "Main (copy)"}));

    // Equal content alone would not reveal a rewrite with the same bytes, so the modification time
    // is compared too.
    const auto stamp = fs::last_write_time(file);
    const std::string before = read_file(file);
    EXPECT_FALSE(store.remove("P-NOPE"));
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(fs::last_write_time(file), stamp);
    EXPECT_TRUE(store.remove(main.profile_id));
    EXPECT_EQ(ProfileStore(file).get(main.profile_id), std::nullopt);
}

TEST_F(ProfileStoreTest, ForeignAndBrokenFilesReadEmptyAndAreNeverLost) {
    for (const std::string foreign : {"[]", "{\"kind\":\"OTHER\",\"profiles\":{}}"}) {
        fs::remove_all(dir);
        write(foreign);
        ProfileStore store(file);
        EXPECT_TRUE(store.list().empty());
        EXPECT_EQ(read_file(file), foreign);  // stays until the next change
        store.upsert(make_profile("Main", "ORC", "MAGE", 1, 10));
        EXPECT_EQ(read_file(dir / "state/personal_profiles.corrupt.json"), foreign);
    }

    fs::remove_all(dir);
    write("{broken");
    ProfileStore broken(file);
    EXPECT_TRUE(broken.list().empty());
    // Text that is not JSON at all is moved aside without waiting for a change: no upsert runs
    // before the backup is read.
    EXPECT_EQ(read_file(dir / "state/personal_profiles.corrupt.json"), "{broken");
}

TEST_F(ProfileStoreTest, OtherTopLevelKeysAndUnknownRecordFieldsSurvive) {
    write(R"({"kind":"WAYLOFT_PERSONAL_PROFILES","schemaVersion":1,"note":"mine",
              "profiles":{"P-1":{"profileId":"P-1","name":"Old","race":"ORC","klass":"MAGE","faction":"Horde",
                                 "levelStart":"5","levelEnd":9,"playstyle":"SOLO","color":"red"}}})");
    ProfileStore store(file);
    ASSERT_TRUE(store.get("P-1"));
    EXPECT_EQ(store.get("P-1")->level_start, 5);
    store.upsert(make_profile("New", "ORC", "MAGE", 1, 10));
    const Json doc = Json::parse(read_file(file));
    EXPECT_EQ(doc["note"], "mine");
    EXPECT_EQ(doc["profiles"]["P-1"]["color"], "red");
}

TEST_F(ProfileStoreTest, FailedMoveAsideRefusesTheSave) {
    write("[1,2]");
    // The second argument replaces the move to the backup name; returning false makes it fail, and
    // the upsert must then throw instead of overwriting the only copy.
    ProfileStore store(file, [](const fs::path&, const fs::path&) { return false; });
    EXPECT_THROW(store.upsert(make_profile("Main", "ORC", "MAGE", 1, 10)), StoreFileError);
    EXPECT_EQ(read_file(file), "[1,2]");
    EXPECT_TRUE(store.list().empty());
}
