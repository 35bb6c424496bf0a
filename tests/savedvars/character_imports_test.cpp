// Folder discovery, the character import store and the progress of a
// linked profile.
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/savedvars/character_reader.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

// Builds the folder layout the discovery walks: account, realm and character under WTF/Account,
// then SavedVariables. The default text is also what the size check in the discovery test
// measures.
void add_character(const ScratchDir& dir, const std::string& flavor, const std::string& account,
                   const std::string& realm, const std::string& character, const std::string& lua = "WayloftCharDB = {}") {
    dir.write(flavor + "/WTF/Account/" + account + "/" + realm + "/" + character + "/SavedVariables/Wayloft.lua", lua);
}

// Every snapshot has the name "Same", so tests can tell characters apart only by guid or folders,
// as the store must. saved_at and mtime are the two times by which snapshots are put in order, and
// both can be set here.
CharacterSnapshot snap(const std::string& char_dir, std::optional<std::int64_t> saved_at = std::nullopt,
                       double mtime = 0, std::optional<std::string> guid = std::nullopt) {
    CharacterSnapshot s;
    s.account = "ACC";
    s.realm_dir = "Realm";
    s.char_dir = char_dir;
    s.name = "Same";
    s.guid = guid;
    s.saved_at = saved_at;
    s.source.account = "ACC";
    s.source.realm_dir = "Realm";
    s.source.char_dir = char_dir;
    s.source.path = "/p/" + char_dir;
    s.source.mtime = mtime;
    return s;
}

FlavorSearch search_of(std::string wow_dir, std::string addons = {}) {
    FlavorSearch s;
    s.wow_dir = std::move(wow_dir);
    s.wow_addons_path = std::move(addons);
    // Cleared so that only the two given settings lead the search and an installation on the
    // machine running the test cannot add results.
    s.install_folders.clear();
    return s;
}

}  // namespace

TEST(FlavorDiscovery, SettingsLeadToFlavours) {
    ScratchDir dir;
    fs::create_directories(dir / "install/_classic_/WTF");
    fs::create_directories(dir / "install/_retail_/WTF");
    fs::create_directories(dir / "install/_ptr_/Interface");  // no WTF: not a flavour
    fs::create_directories(dir / "install/_classic_/Interface/AddOns");

    // An AddOns path alone leads to its own flavour and not to the siblings: _retail_ exists next
    // to it but is not listed.
    const auto by_addons = find_wow_flavors(search_of("", (dir / "install/_classic_/Interface/AddOns").string()));
    ASSERT_EQ(by_addons.size(), 1u);
    EXPECT_EQ(by_addons[0].filename(), "_classic_");

    // From the install folder every subfolder with a WTF folder is taken, in name order.
    const auto by_install = find_wow_flavors(search_of((dir / "install").string()));
    ASSERT_EQ(by_install.size(), 2u);
    EXPECT_EQ(by_install[0].filename(), "_classic_");
    EXPECT_EQ(by_install[1].filename(), "_retail_");

    // A flavour folder's parent is its install folder, so its siblings come
    // along; a flavour reached several times is listed once.
    const auto both = find_wow_flavors(search_of((dir / "install/_classic_").string(),
                                                 (dir / "install/_classic_/Interface/AddOns").string()));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].filename(), "_classic_");
    EXPECT_EQ(both[1].filename(), "_retail_");
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(find_wow_flavors(search_of((dir / "nowhere").string())).empty());
}

// The characters are created out of order on purpose of the check below: rows must come sorted by
// account, then realm, then character.
TEST(CharacterDiscovery, RowsInNameOrder) {
    ScratchDir dir;
    add_character(dir, "fl", "B", "Realm", "Zed-Realm");
    add_character(dir, "fl", "A", "Realm2", "Bob-Realm2");
    add_character(dir, "fl", "A", "Realm1", "Cat-Realm1");
    add_character(dir, "fl", "A", "Realm1", "Amy-Realm1");
    // This and the next two entries are near misses that must not be listed: a file above the
    // character level, a character with only another addon's file, and a folder that bears the
    // file's name.
    dir.write("fl/WTF/Account/A/SavedVariables/Wayloft.lua", "x");   // account-wide file
    dir.write("fl/WTF/Account/A/Realm1/NoFile/SavedVariables/Other.lua", "x");
    fs::create_directories(dir / "fl/WTF/Account/A/Realm1/Dir-R/SavedVariables/Wayloft.lua");  // a folder, not a file

    const auto rows = discover_characters({dir / "fl"});
    std::vector<std::string> seen;
    for (const auto& r : rows) seen.push_back(r.account + "/" + r.realm_dir + "/" + r.char_dir);
    EXPECT_EQ(seen, (std::vector<std::string>{"A/Realm1/Amy-Realm1", "A/Realm1/Cat-Realm1", "A/Realm2/Bob-Realm2",
                                              "B/Realm/Zed-Realm"}));
    ASSERT_FALSE(rows.empty());
    // The size is that of the file as written, in bytes.
    EXPECT_EQ(rows[0].size, std::string("WayloftCharDB = {}").size());
    EXPECT_GT(rows[0].mtime, 0);
    EXPECT_EQ(rows[0].flavor, (dir / "fl").string());
    EXPECT_TRUE(discover_characters({dir / "missing"}).empty());
}

TEST(CharacterKey, GuidElseFolders) {
    EXPECT_EQ(snapshot_key(snap("Same-Realm", {}, 0, std::string("Player-1-0A"))), "guid:Player-1-0A");
    // An empty guid counts as none. Otherwise all characters without one would share the key
    // "guid:" and overwrite each other.
    EXPECT_EQ(snapshot_key(snap("Same-Realm", {}, 0, std::string(""))), "ACC|Realm|Same-Realm");
    // Both have the same name and no guid, so the folders alone must keep them apart.
    auto a = snap("Same-A");
    auto b = snap("Same-B");
    b.realm_dir = "Other";
    EXPECT_NE(snapshot_key(a), snapshot_key(b));
    CharacterSnapshot bare;
    bare.source.char_dir = "FromRow";
    // The character folder comes from the source row when the snapshot itself has none, and parts
    // found nowhere become "?".
    EXPECT_EQ(snapshot_key(bare), "?|?|FromRow");
}

TEST(ImportStore, SnapshotLimitAndLinks) {
    CharacterImports store;
    // Nine imports of one character go into one entry. Only the first names a profile; the others
    // pass none, which must leave the link as it is.
    for (int i = 1; i <= 9; ++i) apply_import(store, snap("Hero-Realm", i), i == 1 ? std::optional<std::string>("p1") : std::nullopt);
    ASSERT_EQ(store.imports.size(), 1u);
    const auto& entry = store.imports[0];
    ASSERT_EQ(entry.snapshots.size(), SNAPSHOT_KEEP);
    // The oldest snapshot is dropped when the limit is passed: of 1 to 9 the entries 2 to 9
    // remain, so eight are kept.
    EXPECT_EQ(entry.snapshots.front().saved_at, 2);
    EXPECT_EQ(entry.snapshots.back().saved_at, 9);
    EXPECT_EQ(entry.linked_profile_id, std::optional<std::string>("p1"));

    // A profile given with a later import replaces the link, unlike an import without one.
    apply_import(store, snap("Hero-Realm", 10), std::string("p2"));
    EXPECT_EQ(store.imports[0].linked_profile_id, std::optional<std::string>("p2"));

    EXPECT_FALSE(unlink_import(store, "nope"));
    EXPECT_TRUE(unlink_import(store, store.imports[0].key));
    EXPECT_EQ(store.imports[0].linked_profile_id, std::nullopt);
    // With true the whole entry goes, snapshots included, and not just the link. The result is
    // true for a known key even though the link was already gone.
    EXPECT_TRUE(unlink_import(store, store.imports[0].key, true));
    EXPECT_TRUE(store.imports.empty());
}

TEST(ImportStore, ProgressOfProfile) {
    CharacterImports store;
    // Neither snapshot has a savedAt, so the file times 100 and 200 decide which is newer.
    auto older = snap("Hero-Realm", std::nullopt, 100);
    older.completed_quest_ids = {1};
    auto newer = snap("Hero-Realm", std::nullopt, 200);
    newer.completed_quest_ids = {1, 2};
    newer.active_quest_ids = {3};
    newer.ready_quest_ids = {4};
    newer.level = 11;
    newer.completeness = "PARTIAL";
    // Imported newest first: the order of import never hides newer progress.
    apply_import(store, newer, std::string("p"));
    apply_import(store, older);
    // Another character linked to another profile; its snapshot must not reach the progress of
    // "p".
    apply_import(store, snap("Other-Realm", 5), std::string("q"));

    const auto p = progress_for_profile(store, "p");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->completed, (QuestIdSet{1, 2}));
    // Quests ready to turn in still count as active: {3} and {4} become {3, 4}.
    EXPECT_EQ(p->active, (QuestIdSet{3, 4}));
    EXPECT_EQ(p->level, 11);
    EXPECT_EQ(p->name, std::optional<std::string>("Same"));
    // No linked character gives no value at all, which a caller can tell from a character with no
    // progress yet.
    EXPECT_FALSE(progress_for_profile(store, "nobody").has_value());

    // savedAt orders before the file time; on a tie the earliest wins.
    CharacterImports tie;
    auto first = snap("T-R", 50, 999);
    first.completed_quest_ids = {7};
    auto second = snap("T-R", 50, 1);
    second.completed_quest_ids = {8};
    // This file time is by far the highest, but savedAt 10 is below 50, so the snapshot must lose
    // even though it is imported last.
    auto stale = snap("T-R", 10, 5000);
    apply_import(tie, first, std::string("t"));
    apply_import(tie, second);
    apply_import(tie, stale);
    EXPECT_EQ(progress_for_profile(tie, "t")->completed, QuestIdSet{7});
}

TEST(ImportStore, SavesAndLoadsRoundTrip) {
    ScratchDir dir;
    const auto path = imports_path(dir / "state");
    CharacterImports store;
    // The paths need not exist: the text is passed in directly and this row only describes where
    // it came from.
    const auto meta = CharacterScanRow{"ACC", "Realm", "Zoë-Realm", "/fl", "/fl/x.lua", 12.5, 40};
    auto reading = read_character_text(
        "WayloftCharDB = { progressExport = { schemaVersion = 1, name = \"Zoë\", guid = \"G1\", level = 3, "
        "completeHistory = true, completedQuestIDs = {2, 1}, activeQuestIDs = {9} } }",
        meta);
    ASSERT_TRUE(reading.ok());
    // The scan row is attached by hand so that the round trip covers this optional part too.
    reading.snapshot->scan = meta;
    apply_import(store, *reading.snapshot, std::string("prof"));
    // This one has no guid, so the file holds both forms of key. It is imported second but sorts
    // ahead of "guid:G1".
    apply_import(store, snap("B-Realm", 4));
    save_imports(store, path);

    const std::string text = read_file(path);
    EXPECT_NE(text.find("\"kind\": \"WAYLOFT_WOW_IMPORTS\""), std::string::npos);
    EXPECT_NE(text.find("Zoë"), std::string::npos);  // non-ASCII kept
    // No temporary file may be left next to the saved one.
    EXPECT_FALSE(fs::exists(temp_sibling(path)));

    const auto loaded = load_imports(path);
    ASSERT_EQ(loaded.imports.size(), 2u);
    // Entries come back in key order.
    EXPECT_EQ(loaded.imports[0].key, "ACC|Realm|B-Realm");
    const auto* hero = loaded.find("guid:G1");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->linked_profile_id, std::optional<std::string>("prof"));
    ASSERT_EQ(hero->snapshots.size(), 1u);
    const auto& s = hero->snapshots[0];
    // The Lua list was {2, 1}; the ids are a set, so their order there does not matter.
    EXPECT_EQ(s.completed_quest_ids, (QuestIdSet{1, 2}));
    EXPECT_EQ(s.active_quest_ids, QuestIdSet{9});
    // The text said completeHistory = true, which is read as FULL.
    EXPECT_EQ(s.completeness, "FULL");
    EXPECT_EQ(s.source.mtime, 12.5);
    ASSERT_TRUE(s.scan.has_value());
    EXPECT_EQ(s.scan->path, "/fl/x.lua");
    // Comparing the whole JSON form also catches a field that is lost on the way but not checked
    // by name above.
    EXPECT_EQ(snapshot_json(s).dump(), snapshot_json(*reading.snapshot).dump());
}

TEST(ImportStore, DamagedOrForeignFilesReadEmpty) {
    ScratchDir dir;
    // Four ways to be unusable: not JSON, JSON that is not an object, an object of another kind,
    // and the right kind with a list where an object of imports belongs.
    const char* texts[] = {
        "not json",
        "[1, 2]",
        R"({"kind": "SOMETHING_ELSE", "imports": {"k": {}}})",
        R"({"kind": "WAYLOFT_WOW_IMPORTS", "imports": [1]})",
    };
    int n = 0;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Each case has its own folder, so the name for the file moved aside is still free and can
        // be checked exactly.
        const std::string folder = "case" + std::to_string(n++);
        const auto file = dir.write(folder + "/wow_progress.json", text);
        CharacterImports store = load_imports(file);
        EXPECT_TRUE(store.imports.empty());
        CharacterSnapshot snap;
        snap.account = "A";
        // The store read from a bad file must be usable at once: it takes an import, saves to the
        // same path and loads again with one entry.
        apply_import(store, snap, std::nullopt);
        save_imports(store, file);
        EXPECT_EQ(load_imports(file).imports.size(), 1u);
        EXPECT_EQ(read_file(dir / folder / "wow_progress.corrupt.json"), text) << "the user's file is moved aside";
    }
    // A missing file is the normal first start and reads as an empty store.
    EXPECT_TRUE(load_imports(dir / "none.json").imports.empty());
}
