/*
 * Pins down which codes the release validation gives for a parsed document, and in which order and
 * under which key. The record tests start from one clean record, damage it and compare the whole
 * code list, so a missing, extra or reordered code fails. The release tests wrap records in a
 * valid envelope and look at two separate outputs: errors for the document and for prerequisite
 * cycles, and record_errors for codes that belong to one record. The last test asks whether a race
 * and class, with or without a faction, may take a record's quest.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helmdeck/datasync/release_validation.hpp"

using helmdeck::Json;
using helmdeck::KnownMaps;
using helmdeck::validate_record;
using helmdeck::validate_release;
using Codes = std::vector<std::string>;

namespace {

// Gives a record that passes with maps 1412 and 1413 known, so a code in a test comes from that
// test's own change. It also holds some accepted edge values: the objective's x and y are the
// integer 1, the top of the range, and the turnin has a map but no point, with empty entityType
// and name. The qid argument changes the qid alone; sourceUrl keeps its text.
Json clean_record(long long qid = 101) {
    return Json{
        {"qid", qid},
        {"name", "A \"quoted\" errand"},
        {"faction", "Alliance"},
        {"raceMask", 1},
        {"classMask", 1024},
        {"minLevel", 1},
        {"questLevel", 80},
        {"prereqs", Json::array()},
        {"pickup", {{"mapID", 1412}, {"x", 0.5}, {"y", 0.25}, {"entityType", "NPC"}, {"entityId", 7}, {"name", "Giver"}}},
        {"objectives", Json::array({{{"desc", "Find it"}, {"mapID", 1412}, {"x", 1}, {"y", 1}}})},
        {"turnin", {{"mapID", 1412}, {"entityType", ""}, {"name", ""}}},
        {"source", "QUESTIEDB"},
        {"sourceUrl", "https://example.invalid/q/101"},
        {"evidenceUtc", "2026-10-18T09:30:00+00:00"},
        {"confidence", "HIGH"},
        {"conflict", "NONE"},
        {"revision", 1},
    };
}

// One row of the table: change edits a fresh clean record in place, and codes is the complete
// expected list in order. An empty list means that the record must still pass.
struct RecordCase {
    const char* what;
    std::function<void(Json&)> change;
    Codes codes;
};

// Wraps records in an envelope that passes the release-level checks, so what is left in errors
// comes from the prerequisite walk. The argument is taken by value and moved in: a caller can pass
// a copy and keep its records, or move a large array.
Json release_of(Json records) {
    return Json{{"kind", "WAYLOFT_DATASYNC_RELEASE"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                {"generatedUtc", "2026-10-18T09:30:00Z"}, {"records", std::move(records)}};
}

// A clean record whose prerequisite list is replaced, for building small graphs: chained(1, {2})
// means that quest 1 needs quest 2, an edge from 1 to 2.
Json chained(long long qid, std::vector<long long> prereqs) {
    Json r = clean_record(qid);
    r["prereqs"] = prereqs;
    return r;
}

}  // namespace

// Runs each row against the same map table. Many rows sit on a boundary or swap the JSON type
// while the value looks right: 101.0 and true are refused as a qid, and questLevel 81 fails while
// the clean record's 80 passes. A new rule needs a row that breaks it and, where the limit is not
// obvious, one that just passes.
TEST(RecordValidation, EachRuleGivesItsCode) {
    const KnownMaps known{1412, 1413};
    const std::vector<RecordCase> cases = {
        {"clean", [](Json&) {}, {}},
        {"absent optional members", [](Json& r) {
             // What stays after these erasures is qid, source, confidence, conflict and revision.
             // These are the required members, and each has a failing row of its own in this
             // table.
             for (const char* k : {"name", "faction", "raceMask", "classMask", "minLevel", "questLevel", "prereqs",
                                   "pickup", "objectives", "turnin", "sourceUrl", "evidenceUtc"})
                 r.erase(k);
         }, {}},
        {"null members count as absent", [](Json& r) { r["minLevel"] = nullptr; r["pickup"] = nullptr; r["faction"] = nullptr; }, {}},
        {"qid zero", [](Json& r) { r["qid"] = 0; }, {"record:ERR_BAD_QID"}},
        {"qid text", [](Json& r) { r["qid"] = "101"; }, {"record:ERR_BAD_QID"}},
        {"qid real", [](Json& r) { r["qid"] = 101.0; }, {"record:ERR_BAD_QID"}},
        {"qid boolean", [](Json& r) { r["qid"] = true; }, {"record:ERR_BAD_QID"}},
        {"name number", [](Json& r) { r["name"] = 5; }, {"record:ERR_NAME_TYPE"}},
        {"faction false is empty", [](Json& r) { r["faction"] = false; }, {}},
        {"faction Both", [](Json& r) { r["faction"] = "Both"; }, {}},
        {"faction lower case", [](Json& r) { r["faction"] = "horde"; }, {"record:ERR_BAD_FACTION"}},
        {"faction true", [](Json& r) { r["faction"] = true; }, {"record:ERR_BAD_FACTION"}},
        {"race bit 2^34", [](Json& r) { r["raceMask"] = 1ull << 34; }, {"record:ERR_BAD_RACEMASK"}},
        {"race negative", [](Json& r) { r["raceMask"] = -1; }, {"record:ERR_BAD_RACEMASK"}},
        {"race every allowed bit", [](Json& r) { r["raceMask"] = 0xFFull | (3ull << 32); }, {}},
        {"race zero", [](Json& r) { r["raceMask"] = 0; }, {}},
        {"race boolean", [](Json& r) { r["raceMask"] = true; }, {"record:ERR_BAD_RACEMASK"}},
        {"class bit 32", [](Json& r) { r["classMask"] = 32; }, {"record:ERR_BAD_CLASSMASK"}},
        {"class bit 512", [](Json& r) { r["classMask"] = 512; }, {"record:ERR_BAD_CLASSMASK"}},
        {"class real", [](Json& r) { r["classMask"] = 1.0; }, {"record:ERR_BAD_CLASSMASK"}},
        {"questLevel 81", [](Json& r) { r["questLevel"] = 81; }, {"record:ERR_BAD_QUESTLEVEL"}},
        {"questLevel 1.0", [](Json& r) { r["questLevel"] = 1.0; }, {"record:ERR_BAD_QUESTLEVEL"}},
        {"minLevel 0", [](Json& r) { r["minLevel"] = 0; }, {"record:ERR_BAD_MINLEVEL"}},
        {"both levels bad", [](Json& r) { r["minLevel"] = "1"; r["questLevel"] = -3; },
         {"record:ERR_BAD_MINLEVEL", "record:ERR_BAD_QUESTLEVEL"}},
        {"prereqs dup, self, zero", [](Json& r) { r["prereqs"] = Json::array({5, 5, 101, 0}); },
         {"record:ERR_PREREQ_DUP", "record:ERR_PREREQ_SELF", "record:ERR_BAD_PREREQ"}},
        {"prereqs not a list", [](Json& r) { r["prereqs"] = 5; }, {"record:ERR_BAD_PREREQS"}},
        {"prereq text", [](Json& r) { r["prereqs"] = Json::array({"5", true, 6}); },
         {"record:ERR_BAD_PREREQ", "record:ERR_BAD_PREREQ"}},
        {"pickup not a map", [](Json& r) { r["pickup"] = "here"; }, {"pickup:ERR_TYPE"}},
        {"pickup map only", [](Json& r) { r["pickup"] = {{"mapID", 1412}}; }, {}},
        {"pickup zero point", [](Json& r) { r["pickup"]["x"] = 0; r["pickup"]["y"] = 0; }, {"pickup:ERR_COORDS_ZERO"}},
        {"pickup x only", [](Json& r) { r["pickup"].erase("y"); }, {"pickup:ERR_COORDS_PARTIAL"}},
        {"pickup x true", [](Json& r) { r["pickup"]["x"] = true; }, {"pickup:ERR_COORDS_PARTIAL"}},
        {"pickup x text", [](Json& r) { r["pickup"]["x"] = "0.5"; r["pickup"]["mapID"] = nullptr; }, {"pickup:ERR_COORDS_PARTIAL"}},
        {"pickup x past 1", [](Json& r) { r["pickup"]["x"] = 1.0001; }, {"pickup:ERR_COORDS_RANGE"}},
        {"pickup y negative", [](Json& r) { r["pickup"]["y"] = -0.1; }, {"pickup:ERR_COORDS_RANGE"}},
        {"pickup x zero only", [](Json& r) { r["pickup"]["x"] = 0; }, {"pickup:ERR_COORDS_RANGE"}},
        {"pickup point without map", [](Json& r) { r["pickup"].erase("mapID"); }, {"pickup:ERR_NO_MAP"}},
        {"pickup range and no map", [](Json& r) { r["pickup"]["x"] = 2; r["pickup"]["mapID"] = 0; },
         {"pickup:ERR_COORDS_RANGE", "pickup:ERR_NO_MAP"}},
        {"pickup unknown map", [](Json& r) { r["pickup"]["mapID"] = 999; }, {"pickup:ERR_UNKNOWN_MAP:999"}},
        {"pickup unknown map without point", [](Json& r) { r["pickup"] = {{"mapID", 18446744073709551615ull}}; },
         {"pickup:ERR_UNKNOWN_MAP:18446744073709551615"}},
        {"pickup bad map without point", [](Json& r) { r["pickup"] = {{"mapID", "1412"}}; }, {"pickup:ERR_NO_MAP"}},
        {"entity type lower case", [](Json& r) { r["pickup"]["entityType"] = "npc"; }, {"pickup:ERR_BAD_ENTITY_TYPE"}},
        {"entity id zero", [](Json& r) { r["pickup"]["entityId"] = 0; }, {"pickup:ERR_BAD_ENTITY_ID"}},
        {"entity without id", [](Json& r) { r["pickup"].erase("entityId"); }, {"pickup:ERR_ENTITY_NO_ID"}},
        {"bad entity without id", [](Json& r) { r["turnin"]["entityType"] = 3; },
         {"turnin:ERR_BAD_ENTITY_TYPE", "turnin:ERR_ENTITY_NO_ID"}},
        {"endpoint name number", [](Json& r) { r["turnin"]["name"] = 1; }, {"turnin:ERR_NAME_TYPE"}},
        {"objectives not a list", [](Json& r) { r["objectives"] = Json::object(); }, {"record:ERR_BAD_OBJECTIVES"}},
        {"objective nodes", [](Json& r) {
             // The number in an objective's code is its position in the list, counted from 0.
             // Entry 0 has a description and no place and passes, so the first code is for entry
             // 1, the bare 7. Entry 2 has a valid point and map and fails on its description type
             // alone, and entry 3 has a point without a map.
             r["objectives"] = Json::array({Json{{"desc", "ok"}}, 7,
                                            Json{{"desc", 3}, {"mapID", 1412}, {"x", 0.5}, {"y", 0.5}},
                                            Json{{"x", 0.5}, {"y", 0.5}}});
         }, {"objective[1]:ERR_TYPE", "objective[2]:ERR_DESC_TYPE", "objective[3]:ERR_NO_MAP"}},
        {"source missing", [](Json& r) { r.erase("source"); }, {"record:ERR_NO_SOURCE"}},
        {"source number", [](Json& r) { r["source"] = 1; }, {"record:ERR_NO_SOURCE"}},
        {"sourceUrl number", [](Json& r) { r["sourceUrl"] = 1; }, {"record:ERR_SOURCEURL_TYPE"}},
        {"evidenceUtc number", [](Json& r) { r["evidenceUtc"] = 2026; }, {"record:ERR_EVIDENCEUTC_TYPE"}},
        {"evidenceUtc blank separator", [](Json& r) { r["evidenceUtc"] = "2026-10-18 09:30"; }, {}},
        {"evidenceUtc empty", [](Json& r) { r["evidenceUtc"] = ""; }, {}},
        {"evidenceUtc day first", [](Json& r) { r["evidenceUtc"] = "18.10.2026"; }, {"record:ERR_BAD_EVIDENCEUTC"}},
        {"evidenceUtc date only", [](Json& r) { r["evidenceUtc"] = "2026-10-18"; }, {"record:ERR_BAD_EVIDENCEUTC"}},
        {"confidence missing", [](Json& r) { r.erase("confidence"); }, {"record:ERR_BAD_CONFIDENCE"}},
        {"confidence lower", [](Json& r) { r["confidence"] = "high"; }, {"record:ERR_BAD_CONFIDENCE"}},
        {"conflict missing", [](Json& r) { r.erase("conflict"); }, {"record:ERR_BAD_CONFLICT"}},
        {"revision zero", [](Json& r) { r["revision"] = 0; }, {"record:ERR_BAD_REVISION"}},
        {"revision missing", [](Json& r) { r.erase("revision"); }, {"record:ERR_BAD_REVISION"}},
    };
    // Each row gets a new clean record, so changes can't add up from row to row. The row's text is
    // printed on failure, as every row shares this one comparison.
    for (const auto& c : cases) {
        Json record = clean_record();
        c.change(record);
        EXPECT_EQ(validate_record(record, &known), c.codes) << c.what;
    }
}

// Breaks four members in an order unlike the expected one, to show that the codes follow the
// validator's own sequence and not the order of the edits.
TEST(RecordValidation, CodesComeInCheckOrderAndUnknownMapsNeedATable) {
    Json record = clean_record();
    record["qid"] = -1;
    record["revision"] = 0;
    record["pickup"]["mapID"] = 999;
    record["confidence"] = "?";
    // Without a table, map 999 can't be called unknown, so its code is absent while the other
    // three stay. The same record gets the code once a table is passed, placed between the qid and
    // confidence codes.
    EXPECT_EQ(validate_record(record, nullptr), (Codes{"record:ERR_BAD_QID", "record:ERR_BAD_CONFIDENCE", "record:ERR_BAD_REVISION"}));
    const KnownMaps known{1412};
    // The table holds 1412 alone, which also covers the maps of the untouched objective and
    // turnin, so just the pickup is reported.
    EXPECT_EQ(validate_record(record, &known),
              (Codes{"record:ERR_BAD_QID", "pickup:ERR_UNKNOWN_MAP:999", "record:ERR_BAD_CONFIDENCE", "record:ERR_BAD_REVISION"}));
    // A value that is no object gets a single type code and no code for each member it lacks. The
    // call also leaves out the table argument, so the default is used here.
    for (const Json& not_a_map : {Json(nullptr), Json(5), Json::array(), Json("record")})
        EXPECT_EQ(validate_record(not_a_map), Codes{"record:ERR_TYPE"}) << not_a_map.dump();
}

TEST(ReleaseValidation, ReleaseLevelCodes) {
    EXPECT_EQ(validate_release(Json::array()).errors, Codes{"release:ERR_TYPE"});
    // When the document is no object, there is no record count at all. This differs from an object
    // whose records member is unusable, which counts as 0 further down.
    EXPECT_FALSE(validate_release(Json::array()).records.has_value());
    EXPECT_EQ(validate_release(Json::array()).to_json()["counts"], helmdeck::OrderedJson::object());

    // Four faults in one document give four codes, so one bad envelope member does not stop the
    // checks of the next. The version differs from a plain one by a trailing blank, and a
    // schemaVersion of true is not taken as 1.
    Json bad = Json{{"kind", "WAYLOFT_DATASYNC_MANIFEST"}, {"schemaVersion", true}, {"dbVersion", "1.0 "}, {"records", "x"}};
    const auto v = validate_release(bad);
    EXPECT_EQ(v.errors, (Codes{"release:ERR_KIND", "release:ERR_SCHEMA", "release:ERR_DBVERSION", "release:ERR_RECORDS"}));
    EXPECT_EQ(v.records, 0u);
    EXPECT_FALSE(v.clean());

    Json good = release_of(Json::array({clean_record(1), clean_record(2)}));
    const auto ok = validate_release(good);
    EXPECT_TRUE(ok.clean());
    EXPECT_EQ(ok.records, 2u);
    EXPECT_EQ(ok.bad_records, 0u);
    // Json compares 1.0 and 1 as equal, so a plain equality test would let this through. The code
    // shows that the validator looks at the number's type as well.
    good["schemaVersion"] = 1.0;
    EXPECT_EQ(validate_release(good).errors, Codes{"release:ERR_SCHEMA"});
}

// Covers the key under which a record's codes are filed: its qid if that is valid, otherwise its
// position in the list counted from 0.
TEST(ReleaseValidation, RecordErrorsAreKeyedByQidOrPosition) {
    Json second = clean_record(7);
    second["revision"] = 0;
    Json nameless = clean_record(9);
    nameless["qid"] = "9";
    // The four records get these keys: the first 7 is clean and gets no entry, the second 7 is
    // filed as "7", the one with a text qid sits at position 2 and becomes "2", and the bare 5
    // becomes "3".
    const Json release = release_of(Json::array({clean_record(7), second, nameless, 5}));
    const auto v = validate_release(release);
    ASSERT_EQ(v.record_errors.size(), 3u);
    EXPECT_EQ(v.record_errors[0].first, "7");
    // The duplicate code comes after the record's own codes, and it lands on the later of the two
    // records with qid 7.
    EXPECT_EQ(v.record_errors[0].second, (Codes{"record:ERR_BAD_REVISION", "record:ERR_DUP_QID"}));
    EXPECT_EQ(v.record_errors[1].first, "2");
    EXPECT_EQ(v.record_errors[1].second, Codes{"record:ERR_BAD_QID"});
    EXPECT_EQ(v.record_errors[2].first, "3");
    EXPECT_EQ(v.record_errors[2].second, Codes{"record:ERR_TYPE"});
    EXPECT_EQ(v.bad_records, 3u);
    EXPECT_EQ(v.records, 4u);

    // A later record under the same key replaces the codes in place.
    Json at_two = clean_record(2);
    // Two different records meet under key "2" here: the text "x" stands at position 2, and the
    // last record has qid 2. The second entry therefore shows the conflict code and no longer the
    // type code of "x". The first entry, "1", is the duplicate.
    at_two["conflict"] = "?";
    const auto replaced = validate_release(release_of(Json::array({clean_record(1), clean_record(1), "x", at_two})));
    ASSERT_EQ(replaced.record_errors.size(), 2u);
    EXPECT_EQ(replaced.record_errors[1].first, "2");
    EXPECT_EQ(replaced.record_errors[1].second, Codes{"record:ERR_BAD_CONFLICT"});
}

TEST(ReleaseValidation, PrerequisiteCyclesAmongTheReleaseRecords) {
    // Hands back the release-level errors alone. Codes filed for single records, such as the
    // duplicate qid or the bad list used below, do not show in these comparisons.
    const auto cycles = [](Json records) { return validate_release(release_of(std::move(records))).errors; };
    EXPECT_EQ(cycles(Json::array({chained(1, {2}), chained(2, {3}), chained(3, {1})})),
              Codes{"record:ERR_PREREQ_CYCLE:1>2>3>1"});
    // A prerequisite outside the release closes no loop.
    EXPECT_TRUE(cycles(Json::array({chained(1, {2}), chained(2, {99999})})).empty());
    // A self prerequisite reports both codes.
    const auto self = validate_release(release_of(Json::array({chained(7, {7})})));
    // The loop goes to the release's errors and the self reference to the record's own codes, so a
    // caller that reads just one of the two lists sees half of it.
    EXPECT_EQ(self.errors, Codes{"record:ERR_PREREQ_CYCLE:7>7"});
    EXPECT_EQ(self.record_errors.at(0).second, Codes{"record:ERR_PREREQ_SELF"});
    // Only the first record of a qid takes part.
    EXPECT_TRUE(cycles(Json::array({chained(1, {}), chained(2, {1}), chained(1, {2})})).empty());
    // Two cycles through one node, in walk order; a finished node is not re-entered.
    EXPECT_EQ(cycles(Json::array({chained(1, {2, 3}), chained(2, {1}), chained(3, {1}), chained(4, {2})})),
              (Codes{"record:ERR_PREREQ_CYCLE:1>2>1", "record:ERR_PREREQ_CYCLE:1>3>1"}));
    // A prerequisite list that is no list adds no edges.
    Json odd = chained(2, {});
    // If the number 1 were read as a prerequisite, the two records would close the loop 1>2>1. The
    // empty result proves that it adds no edge.
    odd["prereqs"] = 1;
    EXPECT_EQ(cycles(Json::array({chained(1, {2}), odd})), Codes{});
}

// Guards the cycle search against size: a walk as deep as the release is long must finish, and the
// number of reported cycles is capped. A search that calls itself once per record could run out of
// stack on the first chain.
TEST(ReleaseValidation, LongChainsAndManyCyclesStayBounded) {
    // Keeps just the required members and the prerequisites, so building and checking 100,000
    // records stays cheap and the time goes to the walk.
    const auto minimal = [](long long qid, std::vector<long long> prereqs) {
        return Json{{"qid", qid}, {"prereqs", prereqs}, {"source", "S"}, {"confidence", "LOW"},
                    {"conflict", "NONE"}, {"revision", 1}};
    };
    // 100,000 records, each needing the next: the walk goes 100,000 deep.
    const long long n = 100000;
    Json records = Json::array();
    // Record q needs q + 1, and the last one has an empty list, so the chain is open and has no
    // cycle.
    for (long long q = 1; q <= n; ++q) records.push_back(minimal(q, q < n ? std::vector<long long>{q + 1} : std::vector<long long>{}));
    // The records are copied into this release because the array is changed and used again below;
    // the second call moves it.
    EXPECT_TRUE(validate_release(release_of(records)).clean());
    // Closing the chain gives one cycle over every record.
    records[n - 1]["prereqs"] = Json::array({1});
    const auto closed = validate_release(release_of(std::move(records)));
    ASSERT_EQ(closed.errors.size(), 1u);
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // prefix test. Together with the nine-character ending below, it checks a path of 100,000
    // steps without spelling it out.
    EXPECT_EQ(closed.errors[0].rfind("record:ERR_PREREQ_CYCLE:1>2>3>", 0), 0u);
    EXPECT_EQ(closed.errors[0].substr(closed.errors[0].size() - 9), ">100000>1");
    // Every record of a chain also naming the first: the report stops at 100 cycles.
    Json fan = Json::array();
    // Record q needs q + 1 first and then 1, and record 300 needs 1 alone. Records 2 to 300 each
    // close a loop back to 1, which makes 299 possible cycles, well over the cap.
    for (long long q = 1; q <= 300; ++q) fan.push_back(minimal(q, q < 300 ? std::vector<long long>{q + 1, 1} : std::vector<long long>{1}));
    // Record 1 would otherwise name itself through the second entry.
    fan[0]["prereqs"] = Json::array({2});
    const auto many = validate_release(release_of(fan));
    ASSERT_EQ(many.errors.size(), 100u);
    // The walk goes to the end of the chain before it tries any second prerequisite, so the
    // longest cycle, ending in 300, is reported first. Stepping back one record then gives the one
    // ending in 299.
    EXPECT_EQ(many.errors[0].substr(many.errors[0].size() - 6), ">300>1");
    EXPECT_EQ(many.errors[1].substr(many.errors[1].size() - 6), ">299>1");
}

// Checks race, class and faction limits one after the other on a single record that is edited
// between the calls, so the order of the lines matters.
TEST(RecordLegality, FactionAndMasks) {
    Json record = clean_record();
    record["raceMask"] = 1 | 4;  // human, dwarf
    // A class mask of 0 sets no limit, so the answers that follow depend on race and faction.
    record["classMask"] = 0;
    EXPECT_TRUE(helmdeck::record_legal_for(record, "HUMAN", "MAGE"));
    EXPECT_FALSE(helmdeck::record_legal_for(record, "ORC", "MAGE"));
    EXPECT_TRUE(helmdeck::record_legal_for(record, "DWARF", "PALADIN", "Alliance"));
    // The race fits, but the record is for the Alliance. The same call passes once the record's
    // faction is "Both".
    EXPECT_FALSE(helmdeck::record_legal_for(record, "DWARF", "PALADIN", "Horde"));
    record["faction"] = "Both";
    EXPECT_TRUE(helmdeck::record_legal_for(record, "DWARF", "PALADIN", "Horde"));
    // An absent race mask and an empty faction set no limit either. That leaves class bit 1024,
    // which admits the druid and turns the warrior away.
    record.erase("raceMask");
    record["faction"] = "";
    record["classMask"] = 1024;
    EXPECT_TRUE(helmdeck::record_legal_for(record, "TAUREN", "DRUID", "Horde"));
    EXPECT_FALSE(helmdeck::record_legal_for(record, "TAUREN", "WARRIOR"));
}
