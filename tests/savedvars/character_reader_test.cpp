// Reading one character's saved variables: identity rules, the full export,
// route evidence without one, and files that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/savedvars/character_reader.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// Builds the scan row that discovery would supply, with fixed values so that a test only varies
// the folder names. Tests that find no name or realm in the Lua text see these folder names come
// back in the snapshot.
CharacterScanRow row(const std::string& char_dir, const std::string& realm_dir = "Realm") {
    CharacterScanRow r;
    r.account = "ACC";
    r.realm_dir = realm_dir;
    r.char_dir = char_dir;
    r.path = "/x/" + char_dir + "/SavedVariables/Wayloft.lua";
    r.mtime = 1000.5;
    return r;
}

// A failed reading is reported with its error text but does not stop the test: value_or hands back
// an empty snapshot, so the caller's comparisons still run and no empty optional is dereferenced.
CharacterSnapshot read_ok(const std::string& lua, const CharacterScanRow& meta = row("Thrall-Realm")) {
    auto reading = read_character_text(lua, meta);
    EXPECT_TRUE(reading.ok()) << reading.error;
    return reading.snapshot.value_or(CharacterSnapshot{});
}

}  // namespace

TEST(CharacterIdentity, NamesRacesAndFactions) {
    // An empty optional means the snapshot must leave that field unset, which is a different
    // result from an empty string.
    struct Case {
        const char* what;
        std::string lua;
        std::optional<std::string> name, race, faction, klass;
        std::string identity;
    };
    // Identity is "full" only in the rows where name, race, faction and class all end up known,
    // whether read or derived: Night Elf with Druid is full because the race supplies Alliance.
    // Race text loses its blanks and hyphens and is put in upper case before it is matched.
    // Skyborne splits by faction: Horde gives WINDSHAPER_SKYBORNE, while a missing faction gives
    // HIGH_ORDER_SKYBORNE and sets Alliance.
    const Case cases[] = {
        {"unknown name falls back to the folder", R"(WayloftCharDB = { charIdentity = { name = "Unknown" } })",
         "Thrall", std::nullopt, std::nullopt, std::nullopt, "partial"},
        {"no name at all uses the folder", R"(WayloftCharDB = { })", "Thrall", std::nullopt, std::nullopt,
         std::nullopt, "partial"},
        {"skyborne of the horde", R"(WayloftCharDB = { charIdentity = { name = "A", race = "Skyborne", faction = "Horde", class = "mage" } })",
         "A", "WINDSHAPER_SKYBORNE", "Horde", "MAGE", "full"},
        {"skyborne without faction", R"(WayloftCharDB = { charIdentity = { name = "A", raceRaw = "Sky-borne" } })",
         "A", "HIGH_ORDER_SKYBORNE", "Alliance", std::nullopt, "partial"},
        {"night elf gets its faction from the race", R"(WayloftCharDB = { charIdentity = { name = "A", race = "Night Elf", class = "Druid" } })",
         "A", "NIGHTELF", "Alliance", "DRUID", "full"},
        {"an unknown race keeps its stripped text", R"(WayloftCharDB = { charIdentity = { name = "A", race = "Scourge" } })",
         "A", "SCOURGE", std::nullopt, std::nullopt, "partial"},
        {"export identity wins over the identity table",
         R"(WayloftCharDB = { charIdentity = { name = "Old", class = "WARRIOR" }, progressExport = { schemaVersion = 1, name = "New", class = "priest" } })",
         "New", std::nullopt, std::nullopt, "PRIEST", "partial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto snap = read_ok(c.lua);
        EXPECT_EQ(snap.name, c.name);
        EXPECT_EQ(snap.race, c.race);
        EXPECT_EQ(snap.faction, c.faction);
        EXPECT_EQ(snap.klass, c.klass);
        EXPECT_EQ(snap.identity, c.identity);
        // None of the tables gives a realm, so this value has to come from the scan row.
        EXPECT_EQ(snap.realm, std::optional<std::string>("Realm"));
    }
}

// A folder name without a dash is taken whole as the character's name. With an empty folder name
// there is nothing left to fall back on, so the name stays unset instead of becoming an empty
// string, and the grade drops to "name_only".
TEST(CharacterIdentity, FolderWithoutDashAndEmptyFolderName) {
    EXPECT_EQ(read_ok("WayloftCharDB = {}", row("Jaina")).name, std::optional<std::string>("Jaina"));
    const auto none = read_ok("WayloftCharDB = {}", row(""));
    EXPECT_EQ(none.name, std::nullopt);
    EXPECT_EQ(none.identity, "name_only");
}

TEST(CharacterExport, GradesAndSets) {
    struct Case {
        const char* what;
        std::string exp;
        std::string completeness;
        QuestIdSet completed, active, ready;
    };
    // Quest ids may come as a list of values or as a table with the ids as keys, and both forms
    // give the same kind of set. Completed wins over the other states: with completed {5, 3},
    // active {3, 9} loses 3 and ready {5, 11} loses 5. FULL takes both the completeHistory flag
    // and at least one completed quest.
    const Case cases[] = {
        {"whole history with quests is full",
         "schemaVersion = 1, completeHistory = true, completedQuestIDs = {5, 3}, activeQuestIDs = {3, 9}, readyQuestIDs = {[5] = true, [11] = true}",
         "FULL", {3, 5}, {9}, {11}},
        {"whole history but nothing completed is partial", "schemaVersion = 1, completeHistory = true, activeQuestIDs = {4}",
         "PARTIAL", {}, {4}, {}},
        {"no quests at all is still partial", "schemaVersion = 1", "PARTIAL", {}, {}, {}},
        {"history not complete", "schemaVersion = 1, completedQuestIDs = {[7] = true}", "PARTIAL", {7}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto snap = read_ok("WayloftCharDB = { progressExport = { " + c.exp + " } }");
        EXPECT_EQ(snap.completeness, c.completeness);
        EXPECT_EQ(snap.completed_quest_ids, c.completed);
        EXPECT_EQ(snap.active_quest_ids, c.active);
        EXPECT_EQ(snap.ready_quest_ids, c.ready);
        // The export is named as the source even in the row where it carries no quest at all.
        EXPECT_EQ(snap.history_source, "progressExport");
        EXPECT_TRUE(snap.errors.empty());
    }
}

TEST(CharacterExport, NumbersAndSchemaVersion) {
    // Fractions are cut off, not rounded: 12.7 becomes level 12 and 1700000000.9 becomes
    // 1700000000. The build is a number in the file but is kept as text.
    const auto snap = read_ok(
        "WayloftCharDB = { progressExport = { schemaVersion = 1, level = 12.7, xp = 300, xpMax = 900, savedAt = 1700000000.9, build = 54321 } }");
    EXPECT_EQ(snap.level, 12);
    EXPECT_EQ(snap.xp, 300);
    EXPECT_EQ(snap.xp_max, 900);
    EXPECT_EQ(snap.saved_at, 1700000000);
    EXPECT_EQ(snap.build, std::optional<std::string>("54321"));
    EXPECT_EQ(snap.level_source, std::optional<std::string>("progressExport"));

    // An unknown schema version is recorded in errors without failing the reading, and the quest
    // ids are still taken. The size is asserted first because errors[0] on an empty vector would
    // be undefined behaviour.
    const auto v2 = read_ok("WayloftCharDB = { progressExport = { schemaVersion = 2, completedQuestIDs = {1} } }");
    ASSERT_EQ(v2.errors.size(), 1u);
    EXPECT_EQ(v2.errors[0], "unsupported progressExport schemaVersion 2");
    EXPECT_EQ(v2.completed_quest_ids, QuestIdSet{1});
    // A missing version is reported as "None", and level_source stays unset because this export
    // holds no level.
    const auto none = read_ok("WayloftCharDB = { progressExport = { } }");
    ASSERT_EQ(none.errors.size(), 1u);
    EXPECT_EQ(none.errors[0], "unsupported progressExport schemaVersion None");
    EXPECT_EQ(none.level_source, std::nullopt);
}

TEST(RouteSignature, Buckets) {
    struct Case {
        const char* sig;
        QuestIdSet t, r, a;
    };
    // A signature needs a bar before its entries; without one, as in the third row, nothing is
    // read. Entries are split at semicolons, the state may be a letter or a word, and the counts
    // after a colon do not affect the bucket. Entries with a bad id or no state are skipped one at
    // a time, so 9=active is still found after four of them. A failed quest goes into no bucket.
    const Case cases[] = {
        {"12|783=T;7=A:1,0", {783}, {}, {7}},
        {"5|10=turned;11=Ready:2,0;12=failed", {10}, {11}, {}},
        {"783=T;7=A", {}, {}, {}},
        {"1|x=T;=A;-4=T;8=;9=active", {}, {}, {9}},
        {"", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        const auto sets = parse_sig(c.sig);
        EXPECT_EQ(sets.turned_in, c.t);
        EXPECT_EQ(sets.ready, c.r);
        EXPECT_EQ(sets.active, c.a);
    }
}

TEST(RouteEvidence, GatheredWithoutExport) {
    const auto snap = read_ok(R"(WayloftCharDB = {
  guideProgress = {
    ["route-a"] = { entry = { level = 9, sig = "9|1=T;2=A;3=R", prevSig = "8|4=T;2=T",
                              changes = { "QUEST TURNED IN: 5", "QUEST TURNED IN:6 extra", "nothing 7" } } },
    ["route-b"] = { entry = { level = 14, sig = "no bar here" } },
    ["route-c"] = { level = 99 },
    ["route-d"] = "junk",
  },
  candidateState = { [20] = "accepted", [21] = "DONE", ["22"] = "ACCEPTED", [1] = "ACCEPTED" },
})");
    // Turned-in evidence is merged from three places: 1 from sig, 4 and 2 from prevSig, 5 and 6
    // from the change lines. Quest 2 is active in sig, but the turn-in in prevSig outranks that.
    EXPECT_EQ(snap.completed_quest_ids, (QuestIdSet{1, 2, 4, 5, 6}));
    // Only candidate 20 counts: 21 has another state, 22 is a string key, and 1 is already
    // completed. Lower-case "accepted" is enough.
    EXPECT_EQ(snap.active_quest_ids, QuestIdSet{20});
    EXPECT_EQ(snap.ready_quest_ids, QuestIdSet{3});
    // 14 is the higher of the two entry levels, and route-b supplies it although its sig is
    // unusable. The 99 in route-c is ignored because it sits outside an entry table.
    EXPECT_EQ(snap.level, 14);
    EXPECT_EQ(snap.level_source, std::optional<std::string>("route_sig"));
    EXPECT_EQ(snap.history_source, "route_sig");
    EXPECT_EQ(snap.completeness, "PARTIAL");
    EXPECT_FALSE(snap.complete_history);
}

TEST(RouteEvidence, ChangeLines) {
    struct Case {
        const char* what;
        std::string line;
        QuestIdSet completed;
    };
    // The doubled backslashes in the first row leave Lua escapes in the text, which the Lua reader
    // turns into real control characters. The 300,000-character rows call for a search that stays
    // roughly linear: a quadratic one would take about 90 billion steps, and recursion per
    // character could exhaust the stack.
    const Case cases[] = {
        {"blanks of every kind before the id", "x QUEST TURNED IN: \\t\\n\\v\\f\\r 41 y", {41}},
        {"the first marker with digits counts", "QUEST TURNED IN: none, QUEST TURNED IN:42, QUEST TURNED IN:43", {42}},
        {"lower case is not the marker", "quest turned in: 44", {}},
        {"an id past 64 bits is no id", "QUEST TURNED IN:99999999999999999999999", {}},
        {"zero is no quest", "QUEST TURNED IN:0", {}},
        {"a 300,000-blank line", "QUEST TURNED IN:" + std::string(300000, ' ') + "45", {45}},
        {"a 300,000-digit line", "QUEST TURNED IN:" + std::string(300000, '7'), {}},
        {"300,000 characters without a marker", std::string(300000, 'Q'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The line is pasted between Lua quotes without escaping, so a row must not contain a bare
        // double quote. The entry has no sig, which shows that change lines count on their own.
        const auto snap = read_ok("WayloftCharDB = { guideProgress = { r = { entry = { changes = { \"" + c.line +
                                  "\" } } } } }");
        EXPECT_EQ(snap.completed_quest_ids, c.completed);
    }
}

TEST(CharacterIdentity, FractionsAndEmptyRace) {
    // Numbers stand in for text here: 1.5 and 0.1 keep their short decimal form, and 2.0 loses its
    // fraction. An empty race is kept as raw text but gives no normalised race.
    const auto snap = read_ok(
        R"(WayloftCharDB = { charIdentity = { name = 1.5, guid = 0.1, race = "", realm = 2.0 } })");
    EXPECT_EQ(snap.name, std::optional<std::string>("1.5"));
    EXPECT_EQ(snap.guid, std::optional<std::string>("0.1"));
    EXPECT_EQ(snap.realm, std::optional<std::string>("2"));
    EXPECT_EQ(snap.race_raw, std::optional<std::string>(""));
    EXPECT_EQ(snap.race, std::nullopt);
    EXPECT_EQ(snap.identity, "partial");
}

TEST(RouteEvidence, NothingFoundIsIdentityOnly) {
    // The signature has a level before its bar but no entries. That 3 is not used as the
    // character's level, so the snapshot holds nothing beyond identity.
    const auto snap = read_ok(R"(WayloftCharDB = { guideProgress = { r = { entry = { sig = "3|" } } } })");
    EXPECT_EQ(snap.completeness, "IDENTITY_ONLY");
    EXPECT_EQ(snap.history_source, "none");
    EXPECT_EQ(snap.level, std::nullopt);
}

TEST(CharacterFile, FailuresAreRecords) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::string error_start;
    };
    // The first two texts do not parse as plain data and are "unreadable". The last two parse, but
    // leave no table under the expected name, which is a separate error.
    const Case cases[] = {
        {"code is refused", "WayloftCharDB = os.execute('rm -rf /')", "unreadable: "},
        {"broken table", "WayloftCharDB = { a = ", "unreadable: "},
        {"no table", "OtherDB = {}", "no WayloftCharDB table in file"},
        {"not a table", "WayloftCharDB = 5", "no WayloftCharDB table in file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir.write("c.lua", c.text);
        const auto meta = row("X-Y");
        const auto reading = read_character(file, meta);
        EXPECT_FALSE(reading.ok());
        // Only the start is compared, so the detail after the prefix can change without breaking
        // the test.
        EXPECT_TRUE(reading.error.starts_with(c.error_start)) << reading.error;
        // The scan row must survive a failure, since it is what tells the caller which character
        // could not be read.
        EXPECT_EQ(reading.source.char_dir, "X-Y");
    }
    const auto missing = read_character(dir / "missing.lua", row("X-Y"));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.starts_with("unreadable: ")) << missing.error;
}

TEST(CharacterFile, AFileAboveTheCapIsRefusedUnread) {
    ScratchDir dir;
    // The text itself is valid, so the size is the only reason left for refusing the file. One
    // byte over the limit pins the boundary.
    const auto file = dir.write("c.lua", "WayloftCharDB = {}");
    std::filesystem::resize_file(file, MAX_SAVED_VARIABLES_BYTES + 1);  // sparse: nothing is written
    const auto reading = read_character(file, row("X-Y"));
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(reading.error, "unreadable: " + file.string() + " is larger than " +
                                 std::to_string(MAX_SAVED_VARIABLES_BYTES) + " bytes");
}

TEST(CharacterFile, UndecodableBytesAreReplaced) {
    ScratchDir dir;
    // The byte 0xFF can never occur in UTF-8. It must become U+FFFD, which is EF BF BD in UTF-8,
    // while the rest of the name is kept and the reading succeeds.
    const auto file = dir.write("c.lua", "WayloftCharDB = { charIdentity = { name = \"Ab\xff\" } }");
    const auto reading = read_character(file, row("X-Y"));
    ASSERT_TRUE(reading.ok()) << reading.error;
    EXPECT_EQ(reading.snapshot->name, std::optional<std::string>("Ab\xEF\xBF\xBD"));
}
