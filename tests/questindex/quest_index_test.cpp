/*
 * Builds a quest index from a catalogue, a zone map and shipped endpoints, and checks its rows,
 * look-ups, searches and failures. The fixture writes the three source files to a scratch folder
 * before each of its tests, and the index reads them when it is constructed, so a test that wants
 * other content must rewrite a file first. A candidate pass can be laid over the baseline,
 * replacing rows with a known id and appending the rest. The last tests need no files: they check
 * level bands, candidate status and reading candidates from JSON.
 */
#include <gtest/gtest.h>

#include "helmdeck/questcache/quest_cache_errors.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// With the five named quests this makes 4005 baseline rows, so index 5 + FILLERS is the first row
// after the baseline.
constexpr int FILLERS = 4000;

// quest.lua with a few quests of interest and enough fillers to pass the
// baseline's size gate; fillers lie in an area the zone table does not know.
std::string catalog_text() {
    // The searches depend on what these quests leave out: 4 has no level, 5 has no zone, and 1 and
    // 4 have no class mask, which leaves them open to every class. Mask 384 is 128 + 256, so quest
    // 5 matches both mage and warlock.
    std::string t = "questCatalog = {\n";
    t += " [1] = { name = \"Lazy Peons\", questLevel = 4, minLevel = 1, zoneId = 14, faction = \"Horde\" },\n";
    t += " [2] = { name = \"Sarkoth\", questLevel = 5, zoneId = 14, classMask = 128 },\n";
    t += " [3] = { name = \"Vile Familiars 123\", questLevel = 20, zoneId = 17, classMask = 1, raceMask = 2 },\n";
    t += " [4] = { name = \"Unleveled\", zoneId = 17, raceMask = 1 },\n";
    t += " [5] = { name = \"Lazy Mage\", questLevel = 60, classMask = 384 },\n";
    for (int i = 0; i < FILLERS; ++i)
        t += " [" + std::to_string(10000 + i) + "] = { name = \"Boring " + std::to_string(i) +
             "\", questLevel = 70, zoneId = 99 },\n";
    return t + "}\n";
}

// One endpoint as Lua source. The doubled backslash leaves \031 in the file, which Lua reads as
// the decimal code of one separator byte. Lua takes at most three digits, so "\0310.5" is the
// separator followed by 0.5.
std::string side(char letter, int map) {
    return std::string(1, letter) + "\\031E\\031" + std::to_string(map) + "\\0310.5\\0310.5\\031NPC:1\\031N\\031A\\031q";
}

class QuestIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A zone name takes two steps: area 14 leads to map 1411, and map 1411 carries the name
        // Durotar. Area 99 of the fillers is missing here, so they get neither map nor name.
        dir.write("repo/DB/zozezod/zoneMap.lua",
                  "areaToUiMap = { [14] = 1411, [17] = 1413 }\nn = { [\"Durotar\"] = 1411, [\"The Barrens\"] = 1413 }\n");
        // Quest 1 ships both sides, joined by the \030 separator, and quest 2 only a turn-in,
        // which gives the SHIPPED and PARTIAL rows below.
        dir.write("repo/DB/zozezod/endpoints.lua", "E = {\n [1] = \"" + side('p', 1411) + "\\030" + side('t', 1411) +
                                                       "\",\n [2] = \"" + side('t', 1411) + "\",\n}\n");
        dir.write("ws/DB/zozezod/quest.lua", catalog_text());
    }
    QuestIndexSources sources() const { return {dir / "ws/DB/zozezod/quest.lua", dir / "repo"}; }

    // Without a map the slot has a status and no pin at all.
    static Json slot(const char* status, std::optional<int> map = std::nullopt) {
        Json s{{"status", status}};
        if (map) s["pin"] = {{"mapID", *map}, {"x", 0.4}, {"y", 0.6}, {"entity", "NPC:5"}, {"name", "Row"},
                             {"confidence", "A"}, {"families", Json::array({"q"})}, {"provider", "p1"}};
        return s;
    }
    // Quest 2 is already in the baseline and tests replacement; 900, 901 and 902 are new and test
    // appending. Their slots pair different statuses so that the overlaid rows do not share one
    // result.
    static PrepareResult pass() {
        const Json doc = {
            {"summary", {{"totalNewToBaseline", 3}}},
            {"candidates",
             {{"accepted", Json::array({{{"qid", 2}, {"name", "Sarkoth Reborn"}, {"questLevel", 6},
                                         {"pickup", slot("SHIPPED", 1413)}, {"turnin", slot("CONSENSUS", 1411)},
                                         {"prereqEdges", Json::array({1})}}})},
              {"review", Json::array({{{"qid", 900}, {"name", "Fresh"}, {"pickup", slot("CONSENSUS", 1411)},
                                       {"turnin", slot("CONSENSUS", 1411)}}})},
              {"blocked", Json::array({{{"qid", 901}, {"pickup", slot("SINGLE_REFERENCE", 1411)},
                                        {"turnin", slot("SHIPPED", 1411)}},
                                       {{"qid", 902}, {"pickup", slot("CONFLICT")}, {"turnin", slot("CONFLICT")}}})}}}};
        return prepare_result_from_json(doc);
    }
    // Keeps the order of the rows, so comparing the result checks the order of a search as well as
    // its hits.
    static std::vector<QuestId> ids(const std::vector<const QuestIndexRow*>& rows) {
        std::vector<QuestId> out;
        for (const QuestIndexRow* r : rows) out.push_back(r->qid);
        return out;
    }

    ScratchDir dir;
};

}  // namespace

TEST_F(QuestIndexTest, BaselineRows) {
    const QuestIndex index(sources());
    ASSERT_EQ(index.rows().size(), 5u + FILLERS);
    EXPECT_EQ(index.rows()[0].qid, 1);
    const QuestIndexRow* peons = index.get(1);
    ASSERT_TRUE(peons);
    EXPECT_EQ(peons->name, "Lazy Peons");
    EXPECT_EQ(peons->faction, "Horde");
    EXPECT_EQ(peons->zoneOrSort, 14);
    EXPECT_EQ(peons->uiMap, 1411);
    EXPECT_EQ(peons->zone, "Durotar");
    EXPECT_EQ(peons->raceMask, 0u);
    EXPECT_EQ(peons->source, "baseline");
    EXPECT_TRUE(peons->inBaseline);
    EXPECT_EQ(peons->endpointStatus, "SHIPPED");
    EXPECT_EQ(index.get(2)->endpointStatus, "PARTIAL");  // only a turn-in is shipped
    EXPECT_EQ(index.get(3)->endpointStatus, "NONE");
    EXPECT_EQ(index.get(3)->raceMask, 2u);
    EXPECT_EQ(index.get(10000)->zone, "");
    EXPECT_FALSE(index.get(10000)->uiMap);
    EXPECT_FALSE(index.get(77));
    // Quests 1 and 2 share Durotar, yet the name is listed once.
    EXPECT_EQ(index.zones(), (std::vector<std::string>{"Durotar", "The Barrens"}));
    EXPECT_EQ(index.shipped().size(), 2u);
}

TEST_F(QuestIndexTest, CandidateOverlay) {
    const PrepareResult result = pass();
    const QuestIndex index(sources(), &result);
    // Four candidates add only three rows, 4008 in all, because quest 2 takes over an existing
    // one.
    ASSERT_EQ(index.rows().size(), 5u + FILLERS + 3);
    EXPECT_EQ(index.rows()[1].qid, 2);  // replaced in place
    EXPECT_EQ(index.rows()[5 + FILLERS].qid, 900);  // new ones appended in bucket order
    EXPECT_EQ(index.rows().back().qid, 902);

    struct Expect {
        QuestId qid;
        const char* source;
        const char* status;
        const char* zone;
    };
    // Quest 2 gets its zone from a pick-up shipped on map 1413. Quest 901 has a shipped turn-in on
    // 1411 but only a single reference for its pick-up, and stays without a zone.
    for (const Expect& e : {Expect{2, "candidate", "MIXED", "The Barrens"}, Expect{900, "review", "CONSENSUS", ""},
                            Expect{901, "blocked", "PARTIAL", ""}, Expect{902, "blocked", "NONE", ""}}) {
        const QuestIndexRow* row = index.get(e.qid);
        ASSERT_TRUE(row) << e.qid;
        EXPECT_EQ(row->source, e.source) << e.qid;
        EXPECT_EQ(row->endpointStatus, e.status) << e.qid;
        EXPECT_EQ(row->zone, e.zone) << e.qid;  // an evidence pin names no map
        // Holds for quest 2 too: the overlaid row is built from the candidate and keeps neither
        // the baseline flag nor the baseline's area 14.
        EXPECT_FALSE(row->inBaseline) << e.qid;
        EXPECT_FALSE(row->zoneOrSort) << e.qid;
        ASSERT_TRUE(row->candidate) << e.qid;
        EXPECT_EQ(row->candidate->qid, e.qid);
    }
    const QuestIndexRow* sarkoth = index.get(2);
    EXPECT_EQ(sarkoth->name, "Sarkoth Reborn");
    EXPECT_EQ(sarkoth->questLevel, 6);
    EXPECT_EQ(sarkoth->classMask, 0u);  // the candidate gave none: every class
    EXPECT_EQ(sarkoth->prereqs, (std::vector<QuestId>{1}));
    EXPECT_EQ(index.get(900)->name, "Fresh");
    EXPECT_EQ(index.get(901)->name, "");
}

TEST_F(QuestIndexTest, Searches) {
    const PrepareResult result = pass();
    const QuestIndex index(sources(), &result);
    struct Case {
        const char* what;
        QuestSearch query;
        std::vector<QuestId> expected;
    };
    const auto q = [](std::string text) {
        QuestSearch s;
        s.text = std::move(text);
        s.limit = 20;
        return s;
    };
    // Starts from q, so the limit is 20 unless the given function changes it.
    const auto with = [&](std::string text, auto set) {
        QuestSearch s = q(std::move(text));
        set(s);
        return s;
    };
    // A missing level passes a minimum of 0 but fails a minimum of 1 and any maximum tried here.
    // An unknown class still returns rows without a class mask. Text made of digits is compared
    // with ids, so "123" finds nothing although quest 3 has it in its name. Quest 2 is absent from
    // the PARTIAL case because its overlaid row is MIXED.
    const Case cases[] = {
        {"digits match the id only", q("123"), {}},
        {"an id", q(" 900 "), {900}},
        {"blanks and mixed case", q("  lAZY "), {1, 5}},
        {"max level drops a row without a level", with("", [](QuestSearch& s) { s.max_level = 20; s.limit = 10; }),
         {1, 2, 3}},
        {"min level 0 keeps it", with("Unlev", [](QuestSearch& s) { s.min_level = 0; }), {4}},
        {"min level drops it", with("Unlev", [](QuestSearch& s) { s.min_level = 1; }), {}},
        {"class in lower case", with("l", [](QuestSearch& s) { s.cls = "mage"; }), {1, 4, 5}},
        {"unknown class token", with("l", [](QuestSearch& s) { s.cls = "jedi"; }), {1, 4}},
        {"eligible race", with("", [](QuestSearch& s) { s.eligible_race = "orc"; s.max_level = 59; s.min_level = 1; }),
         {1, 2, 3}},
        {"eligible class", with("a", [](QuestSearch& s) { s.eligible_cls = "WARLOCK"; }), {1, 2, 5}},
        {"zone part", with("", [](QuestSearch& s) { s.zone = "BARR"; }), {2, 3, 4}},
        {"faction", with("", [](QuestSearch& s) { s.faction = "Horde"; }), {1}},
        {"source", with("", [](QuestSearch& s) { s.source = "blocked"; }), {901, 902}},
        {"endpoint", with("", [](QuestSearch& s) { s.endpoint = "PARTIAL"; }), {901}},
        {"limit stops in row order", with("boring", [](QuestSearch& s) { s.limit = 3; }), {10000, 10001, 10002}},
        {"an id too long for any quest", q("99999999999999999999999"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(index.search(c.query)), c.expected) << c.what;
    EXPECT_EQ(index.search(QuestSearch{}).size(), 500u);  // the default limit
}

TEST_F(QuestIndexTest, ZonesEmptyWhenNoRowHasOne) {
    // Replaces the fixture's map before the index is built; with no names in it, no row can get a
    // zone.
    dir.write("repo/DB/zozezod/zoneMap.lua", "n = {}\n");
    EXPECT_TRUE(QuestIndex(sources()).zones().empty());
}

TEST_F(QuestIndexTest, BuildFailuresReachTheCaller) {
    EXPECT_THROW(QuestIndex({dir / "ws/none.lua", dir / "repo"}), IoError);
    std::string small = "questCatalog = {\n [1] = { name = \"A\" },\n}\n";
    dir.write("ws/small.lua", small);
    EXPECT_THROW(QuestIndex({dir / "ws/small.lua", dir / "repo"}), GateError);
    // The third field is "x" where side() puts the map number, so the endpoint cannot be read.
    dir.write("repo/DB/zozezod/endpoints.lua", "E = { [1] = \"p\\031E\\031x\" }\n");
    // The braces matter: QuestIndex(sources()); as a statement would declare a function named
    // sources, build nothing and throw nothing.
    EXPECT_THROW(QuestIndex{sources()}, RepositoryDataError);
}

TEST(QuestIndexRules, BandsAndCandidateStatus) {
    // The pairs sit on the edges: 6 is still band 0 and 7 starts band 1, 25 is band 5 and 26 band
    // 6, and 61 stays in band 12 with 60. A missing, zero or negative level has no band.
    const std::pair<std::optional<std::int64_t>, std::optional<int>> bands[] = {
        {std::nullopt, std::nullopt}, {0, std::nullopt}, {1, 0}, {6, 0}, {7, 1}, {25, 5},
        {26, 6}, {59, 12}, {60, 12}, {61, 12}, {-3, std::nullopt},
    };
    for (const auto& [level, band] : bands) EXPECT_EQ(band_for_level(level), band) << level.value_or(-999);

    // Only SHIPPED and CONSENSUS count as an endpoint. Two equal ones keep their name, one of each
    // is MIXED, a single one is PARTIAL, and none gives NONE.
    const std::tuple<const char*, const char*, const char*> statuses[] = {
        {"SHIPPED", "CONSENSUS", "MIXED"},   {"CONSENSUS", "CONSENSUS", "CONSENSUS"},
        {"SHIPPED", "SHIPPED", "SHIPPED"},   {"SINGLE_REFERENCE", "SHIPPED", "PARTIAL"},
        {"CONFLICT", "CONFLICT", "NONE"},    {"NONE", "CONSENSUS", "PARTIAL"},
    };
    for (const auto& [pickup, turnin, expected] : statuses) {
        CandidateRecord c;
        c.pickup.status = pickup;
        c.turnin.status = turnin;
        EXPECT_EQ(candidate_status(c), expected) << pickup << "/" << turnin;
    }
}

TEST(QuestIndexRules, CandidateRecordsReadBack) {
    // The race mask is 3 × 2^32 + 255, more than 32 bits can hold, so it has to be read at full
    // width.
    const CandidateRecord c = candidate_from_json(Json{
        {"qid", 7}, {"raceMask", 12884902143LL}, {"reasons", Json::array({"A", "B"})},
        {"pickup", {{"status", "CONSENSUS"}, {"pin", {{"provider", "wh"}, {"mapID", 1411}, {"x", 0.1}, {"y", 0.2}}}}}});
    EXPECT_EQ(c.raceMask, ALL_RACES);
    EXPECT_EQ(c.reasons, (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(c.pickup.pin);
    EXPECT_EQ(c.pickup.pin->mapID, 1411);
    // A pin under a CONSENSUS status is evidence and must not turn up as a shipped endpoint.
    EXPECT_FALSE(c.pickup.shipped);
    EXPECT_EQ(c.turnin.status, "NONE");
    EXPECT_TRUE(prepare_result_from_json(Json{{"candidates", Json::object()}}).candidates.accepted.empty());
    EXPECT_THROW(candidate_from_json(Json{{"name", "no id"}}), ValueError);
    EXPECT_THROW(candidate_from_json(Json{{"qid", 1}, {"reasons", Json::array({1, 2})}}), ValueError);
}

TEST(QuestIndexRules, CandidateNumbersBeyondSixtyFourBitsAreNotNumbers) {
    // Reals are cut toward zero; a value no 64-bit integer holds is refused
    // as "not a number", never cast.
    EXPECT_EQ(candidate_from_json(Json{{"qid", 7.9}, {"minLevel", -3.5}}).minLevel, -3);
    // The last two values are the edges: 2^64 - 1 fits only an unsigned integer, and 2^63 is one
    // more than the largest signed one.
    for (const Json& huge : {Json(1e300), Json(-1e300), Json(18446744073709551615ULL), Json(9223372036854775808.0)}) {
        EXPECT_THROW(candidate_from_json(Json{{"qid", huge}}), ValueError) << huge.dump();
        EXPECT_THROW(candidate_from_json(Json{{"qid", 1}, {"questLevel", huge}}), ValueError) << huge.dump();
        EXPECT_THROW(candidate_from_json(Json{{"qid", 1}, {"prereqEdges", Json::array({2, huge})}}), ValueError)
            << huge.dump();
    }
    EXPECT_EQ(candidate_from_json(Json{{"qid", 1}, {"prereqEdges", Json::array({2, 3.0})}}).prereqEdges,
              (std::vector<QuestId>{2, 3}));
}
