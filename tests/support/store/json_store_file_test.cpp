/*
 * Checks a JSON store that accepts documents of one kind only, working on real files in a scratch
 * directory. Each test puts raw text on disk, loads or saves through the store and reads the disk
 * back. Text that does not parse is moved aside at load, while parsable text of the wrong kind
 * stays until the next save moves it. A save that cannot move such a file throws and leaves its
 * bytes in place.
 */
#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"

#include <filesystem>
#include <fstream>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/store/json_store_file.hpp"

namespace fs = std::filesystem;
using helmdeck::JsonStoreFile;
using helmdeck::OrderedJson;

namespace {

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        file = dir / "quest_corrections.json";
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // store reads it.
    void write(const std::string& text) { std::ofstream(file) << text; }
    OrderedJson doc() { return OrderedJson{{"kind", "K"}, {"records", OrderedJson::object()}}; }
    ScratchDir scratch;
    fs::path dir, file;
};

}  // namespace

TEST_F(StoreFileTest, MissingFileReadsEmptyAndOwnKindLoads) {
    JsonStoreFile store(file, "K");
    EXPECT_FALSE(store.load());
    store.save(doc());
    EXPECT_EQ(helmdeck::read_file(file), "{\n  \"kind\": \"K\",\n  \"records\": {}\n}\n");
    auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ((*loaded)["kind"], "K");
}

TEST_F(StoreFileTest, BrokenJsonIsMovedAsideWithoutReplacingAnEarlierCopy) {
    write("{broken");
    JsonStoreFile store(file, "K");
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(helmdeck::read_file(dir / "quest_corrections.corrupt.json"), "{broken");

    // The plain .corrupt name is taken by now, so this text must go to .corrupt.1.json.
    write("second broken");
    EXPECT_FALSE(store.load());
    EXPECT_EQ(helmdeck::read_file(dir / "quest_corrections.corrupt.json"), "{broken");
    EXPECT_EQ(helmdeck::read_file(dir / "quest_corrections.corrupt.1.json"), "second broken");
}

TEST_F(StoreFileTest, ForeignKindStaysUntilTheFirstSaveThenIsKept) {
    for (const std::string foreign : {"[]", "{\"kind\":\"OTHER\",\"x\":1}", "42"}) {
        // The copy from the previous round has to go too, or this round's copy would get a
        // numbered name and the comparison below would read the old one.
        fs::remove(file);
        fs::remove(dir / "quest_corrections.corrupt.json");
        write(foreign);
        JsonStoreFile store(file, "K");
        EXPECT_FALSE(store.load()) << foreign;
        EXPECT_EQ(helmdeck::read_file(file), foreign);
        store.save(doc());
        EXPECT_EQ(helmdeck::read_file(dir / "quest_corrections.corrupt.json"), foreign);
        EXPECT_TRUE(store.load());
    }
}

TEST_F(StoreFileTest, SaveRefusesWhenTheForeignFileCannotBeMovedAside) {
    bool allow = false;
    // The injected mover reports failure by returning false. It captures allow by reference, so
    // the same store can succeed later.
    JsonStoreFile store(file, "K", [&](const fs::path& from, const fs::path& to) {
        if (!allow) return false;
        fs::rename(from, to);
        return true;
    });
    write("{unreadable");
    EXPECT_FALSE(store.load());  // the move at load fails: the file stays
    EXPECT_THROW(store.save(doc()), helmdeck::StoreFileError);
    EXPECT_EQ(helmdeck::read_file(file), "{unreadable");
    write("[1,2]");
    EXPECT_FALSE(store.load());
    EXPECT_THROW(store.save(doc()), helmdeck::StoreFileError);
    EXPECT_EQ(helmdeck::read_file(file), "[1,2]");
    // No new load is needed: the store still knows that the file on disk is foreign and moves it
    // before writing.
    allow = true;
    store.save(doc());
    EXPECT_EQ(helmdeck::read_file(dir / "quest_corrections.corrupt.json"), "[1,2]");
}
