// Decoding whole cache folders written by fixturegen: valid caches of each
// supported build and layout, and every failure that stops the decode.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/support/file_io.hpp"

using namespace helmdeck;
using ::testing::EndsWith;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Writes the case into the folder and returns fixturegen's manifest.
nlohmann::json make_case(const fs::path& folder, const std::string& name, std::vector<std::string> extra = {}) {
    // Extra arguments go after the fixed ones. A failed run is recorded as a test failure by
    // cachetest::fixturegen, which still returns the output; if that is not JSON, parse throws and
    // the test ends there.
    std::vector<std::string> args = {"cache", folder.string(), "--case", name, "--catalog", "400", "--new", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    return nlohmann::json::parse(cachetest::fixturegen(args));
}

// Turns the outcome into text so that one comparison covers both results: the error message, or
// (decoded) when nothing was thrown. Exceptions that are not a WdbFormatError pass through and
// fail the calling test.
std::string decode_error(const fs::path& folder) {
    try {
        decode_cache(folder);
    } catch (const WdbFormatError& e) {
        return e.what();
    }
    return "(decoded)";
}

std::string size_of(const fs::path& file) { return std::to_string(fs::file_size(file)); }

}  // namespace

TEST(CacheFiles, ValidCachesOfEverySupportedBuildDecode) {
    for (const char* build : {"69977", "70009", "70450"}) {
        ScratchDir dir;
        const auto manifest = make_case(dir.path(), "valid", {"--build", build});
        const CacheEvidence ev = decode_cache(dir.path());
        EXPECT_EQ(std::to_string(ev.build), build);
        EXPECT_EQ(ev.stats.quest_records, manifest["questRecords"].get<int>());
        EXPECT_EQ(ev.stats.parsed_quests, ev.stats.quest_records);
        EXPECT_EQ(ev.stats.parse_failures, 0);
        EXPECT_GT(ev.stats.creature_records, 0);
        EXPECT_GT(ev.stats.gameobject_records, 0);
        ASSERT_EQ(ev.files.size(), 3u);
        EXPECT_EQ(ev.files[0].name, "questcache.wdb");
        EXPECT_EQ(ev.files[0].header.magic, "TSQW");
        // Two hex digits for each of 24 header bytes: 4 of magic, 4 of build and 16 more, the same
        // header that wdb_file builds in cache_test_support.hpp.
        EXPECT_EQ(ev.files[0].header.header_hex.size(), 48u);
        EXPECT_EQ(ev.files[2].header.magic, "BOGW");
        EXPECT_THAT(ev.snapshot_id, StartsWith(std::string(build) + ":"));
        // Seventeen is the colon plus 16 hex digits, so the id of build 70450 has 22 characters.
        EXPECT_EQ(ev.snapshot_id.size(), std::string(build).size() + 17);
    }
}

TEST(CacheFiles, EvidenceDocumentHasItsKeysAndCounts) {
    ScratchDir dir;
    make_case(dir.path(), "end-marker");
    const CacheEvidence ev = decode_cache(dir.path());
    const OrderedJson doc = to_json(ev);
    // OrderedJson keeps insertion order, so this comparison pins the order of the keys and not
    // just their presence.
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "source", "policy", "stats", "quests", "creatures",
                                              "objects", "parseFailures"}));
    EXPECT_EQ(doc["source"]["kind"], "DIRECT_ZOZEZOD_CLIENT_CACHE");
    EXPECT_EQ(doc["source"]["files"]["questcache.wdb"]["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(doc["quests"].size(), static_cast<std::size_t>(ev.stats.parsed_quests));
    // Counted from the rendered document, independently of the counters in stats that they are
    // checked against below.
    std::int64_t typed = 0, rows = 0;
    for (const auto& [id, q] : doc["quests"].items())
        for (const auto& o : q["objectives"]) {
            ++rows;
            typed += o.contains("entityType") ? 1 : 0;
            // The two booleans must differ, so an objective carries either entityID or targetID,
            // and having both or neither fails.
            EXPECT_NE(o.contains("entityID"), o.contains("targetID"));
        }
    EXPECT_EQ(doc["stats"]["objectiveRows"], rows);
    EXPECT_EQ(doc["stats"]["typedObjectiveRelations"], typed);
}

// The search may start at the client root, at an inner folder or at one of the files. From
// Cache/WDB the match is its enUS child, from the root it is Cache/WDB/enUS.
TEST(CacheFiles, FindsTheFilesInTheClientLayoutAndFromAFilePath) {
    ScratchDir dir;
    make_case(dir.path(), "valid", {"--layout", "client"});
    const fs::path quest_file = dir.path() / "Cache" / "WDB" / "enUS" / "questcache.wdb";
    const CacheEvidence from_root = decode_cache(dir.path());
    const CacheEvidence from_file = decode_cache(quest_file);
    EXPECT_EQ(from_root.snapshot_id, from_file.snapshot_id);
    EXPECT_EQ(find_cache_files(dir.path()), dir.path() / "Cache" / "WDB" / "enUS");
    EXPECT_EQ(find_cache_files(dir.path() / "Cache" / "WDB"), dir.path() / "Cache" / "WDB" / "enUS");
}

// questcache.wdb alone is not enough: a folder counts when it holds all three files. The message
// lists the four places tried, starting with the folder itself.
TEST(CacheFiles, AFolderWithoutAllThreeFilesIsNotFound) {
    ScratchDir dir;
    make_case(dir.path(), "only-questcache");
    const std::string d = dir.path().string();
    try {
        decode_cache(dir.path());
        FAIL() << "decoded";
    } catch (const WdbNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not find WDB files under " + d + ". Checked: " + d + ", " + d +
                                             "/enUS, " + d + "/WDB/enUS, " + d + "/Cache/WDB/enUS");
    }
}

TEST(CacheFiles, BadContentStopsTheDecode) {
    struct Case {
        std::string name;
        // A function rather than a string, because paths and sizes are known only after the case
        // has been generated.
        std::function<std::string(const fs::path&)> message;
    };
    const std::vector<Case> cases = {
        {"bad-magic", [](const fs::path& d) { return (d / "questcache.wdb").string() + ": expected magic b'TSQW', got b'BOMW'"; }},
        {"unsupported-build", [](const fs::path&) { return std::string("WDB build 70000 is not validated; supported=[69977, 70009, 70450]"); }},
        {"mixed-builds", [](const fs::path&) { return std::string("WDB files disagree on build: [70009, 70450]"); }},
        {"short-header", [](const fs::path& d) { return (d / "creaturecache.wdb").string() + ": WDB header is too short"; }},
        {"trailing-bytes", [](const fs::path& d) {
             const fs::path f = d / "gameobjectcache.wdb";
             // Parsing ends 5 bytes before the end of the file; for a file of 1005 bytes the text
             // reads 1000/1005.
             return f.string() + ": parser stopped at " + std::to_string(fs::file_size(f) - 5) + "/" + size_of(f);
         }},
        {"marker-garbage", [](const fs::path& d) {
             const fs::path f = d / "questcache.wdb";
             return f.string() + ": zero sentinel followed by non-zero data at " + std::to_string(fs::file_size(f) - 11) +
                    "/" + size_of(f);
         }},
        {"creature-name-zero", [](const fs::path&) { return std::string("invalid creature name length 0"); }},
        {"gameobject-unterminated", [](const fs::path&) { return std::string("gameobject name terminator missing"); }},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps files of the previous one from being decoded again.
        ScratchDir dir;
        make_case(dir.path(), c.name);
        EXPECT_EQ(decode_error(dir.path()), c.message(dir.path())) << c.name;
    }
}

TEST(CacheFiles, RecordSizesAreCheckedAgainstTheFile) {
    ScratchDir dir;
    make_case(dir.path(), "record-overrun");
    const fs::path f = dir.path() / "questcache.wdb";
    const std::string size = size_of(f);
    const std::string message = decode_error(dir.path());
    EXPECT_THAT(message, StartsWith(f.string() + ": record "));
    // The damaged record claims to end 40 bytes past the file, so with 1000 bytes the message ends
    // in (1040>1000). The text between this ending and the word record is left unchecked.
    EXPECT_THAT(message, EndsWith(" exceeds EOF (" + std::to_string(fs::file_size(f) + 40) + ">" + size + ")"));

    ScratchDir partial;
    make_case(partial.path(), "partial-zero");
    const fs::path g = partial.path() / "questcache.wdb";
    EXPECT_THAT(decode_error(partial.path()), StartsWith(g.string() + ": unexpected partial zero record at "));
    EXPECT_THAT(decode_error(partial.path()), EndsWith("/" + size_of(g)));
}

TEST(CacheFiles, EndMarkerWithZerosAndAnEmptyCreatureNameAreAccepted) {
    ScratchDir dir;
    make_case(dir.path(), "end-marker");
    EXPECT_EQ(decode_error(dir.path()), "(decoded)");
    ScratchDir empty_name;
    // The stored name length counts the terminator, as creature_bytes shows, so an empty name has
    // length 1 and is valid, while length 0 is the error of the creature-name-zero case.
    make_case(empty_name.path(), "creature-name-empty");
    const CacheEvidence ev = decode_cache(empty_name.path());
    ASSERT_FALSE(ev.creatures.empty());
    EXPECT_EQ(ev.creatures.back().first, 999001u);
    EXPECT_EQ(ev.creatures.back().second, "");
}

TEST(CacheFiles, BrokenQuestRecordsBecomeParseFailuresWithTheirReasons) {
    ScratchDir dir;
    const auto manifest = make_case(dir.path(), "bad-quests");
    const CacheEvidence ev = decode_cache(dir.path());
    std::map<std::string, std::string> reasons;
    for (const QuestParseFailure& f : ev.parse_failures) reasons[std::to_string(f.quest_id)] = f.reason;
    const std::string none = "; conditional-prefix candidates=0";
    const std::map<std::string, std::string> expected_start = {
        {"short", "quest payload too short: 487"},
        {"spell-count", "unreasonable display-spell count 101"},
        {"objective-count", "unreasonable objective count 101"},
        {"visual-count", "objective 1 has unreasonable visual count -1"},
        {"objective-text", "objective 1 text exceeds payload"},
        {"text-mismatch", "text block mismatch "},
        {"empty-title", "invalid title" + none},
        {"trailing-blank-title", "invalid title" + none},
        {"nonprintable-title", "non-printable title" + none},
        {"bad-utf8-title", "'utf-8' codec can't decode byte 0xff in position 5: invalid start byte" + none},
        {"two-candidates", "text block mismatch "},
    };
    ASSERT_EQ(manifest["badQuests"].size(), expected_start.size());
    for (const auto& [qid, kind] : manifest["badQuests"].items()) {
        // Asserted first, since the map's operator[] would insert an empty reason for a missing id
        // and blur the failure.
        ASSERT_TRUE(reasons.count(qid)) << kind;
        EXPECT_THAT(reasons[qid], StartsWith(expected_start.at(kind.get<std::string>()))) << kind;
    }
    EXPECT_THAT(reasons[manifest["badQuests"].begin().key()], ::testing::Not(::testing::IsEmpty()));
    // Two candidates are ambiguous, so the record fails and the reason gives their number instead
    // of one being picked.
    for (const auto& [qid, kind] : manifest["badQuests"].items())
        if (kind == "two-candidates") EXPECT_THAT(reasons[qid], EndsWith("; conditional-prefix candidates=2"));
    EXPECT_EQ(ev.stats.parse_failures, static_cast<std::int64_t>(expected_start.size()));
    // A broken quest does not stop the decode: it goes into the failure count instead of the
    // parsed count, and the two still add up to the records read.
    EXPECT_EQ(ev.stats.parsed_quests + ev.stats.parse_failures, ev.stats.quest_records);
    EXPECT_EQ(ev.stats.conditional_prefix_fallbacks, 1);  // the record after the broken ones
    // 487 is one byte short of the 488-byte fixed part with which quest_bytes starts a payload.
    for (const QuestParseFailure& f : ev.parse_failures)
        if (f.reason.rfind("quest payload too short", 0) == 0) EXPECT_EQ(f.payload_size, 487);
}

TEST(CacheFiles, SnapshotIdFollowsEveryByteOfTheThreeFiles) {
    ScratchDir dir;
    make_case(dir.path(), "valid");
    const std::string first = decode_cache(dir.path()).snapshot_id;
    // Decoding the same bytes twice must give the same id, so it may not depend on a clock or a
    // random value.
    EXPECT_EQ(decode_cache(dir.path()).snapshot_id, first);
    for (const char* name : {"questcache.wdb", "creaturecache.wdb", "gameobjectcache.wdb"}) {
        const fs::path f = dir.path() / name;
        const std::string original = read_file(f);
        std::string changed = original;
        changed[changed.size() - 2] ^= 0x01;  // inside the last record's name or text
        write_file_atomic(f, changed);
        std::string id;
        // The flipped bit may also make the file undecodable. That counts as a difference too, so
        // either outcome satisfies the check.
        try {
            id = decode_cache(dir.path()).snapshot_id;
        } catch (const std::exception&) {
            id = "(refused)";
        }
        EXPECT_NE(id, first) << name;
        // Restored before the next file is changed; otherwise the leftover change would alter the
        // id and hide a file that does not contribute.
        write_file_atomic(f, original);
    }
    EXPECT_EQ(decode_cache(dir.path()).snapshot_id, first);
}

TEST(CacheFiles, SnapshotIdOfTheDigestsInFileNameOrder) {
    // The entries are not in name order. Sorted by file name the digests read aa, bb, cc, which is
    // the order they are joined in.
    std::vector<WdbFileInfo> files = {{"questcache.wdb", {}, "cc", 0}, {"creaturecache.wdb", {}, "aa", 0},
                                      {"gameobjectcache.wdb", {}, "bb", 0}};
    // sha256("aa|bb|cc")
    EXPECT_EQ(snapshot_id_of(70450, files), "70450:eeb00d43e3cff563");
    // One missing digest drops the whole hash part along with its colon, leaving the bare build
    // number.
    files[1].sha256.clear();
    EXPECT_EQ(snapshot_id_of(70450, files), "70450");
}
