/*
 * Checks the parsing and ordering of release versions, the blank record and its validation, the
 * coordinate test and the permitted race and class bits. A version becomes a list of digit groups
 * kept as strings; ordering compares these as numbers from left to right, and a list that is a
 * prefix of another sorts first.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/datasync/release_validation.hpp"

using helmdeck::db_version_key;
using helmdeck::DbVersionKey;
using helmdeck::Json;

namespace {

std::optional<std::vector<std::string>> groups(const Json& value) {
    const auto key = db_version_key(value);
    if (!key) return std::nullopt;
    return key->groups;
}

using G = std::vector<std::string>;

}  // namespace

TEST(DbVersionKey, FormsWithAndWithoutKeys) {
    // The part after the dash becomes an extra last group, and a version without one gets "0"
    // there; leading zeros are dropped, so 01.2 gives 1, 2, 0.
    EXPECT_EQ(groups("2026.10.18-1"), (G{"2026", "10", "18", "1"}));
    EXPECT_EQ(groups("2026.10.18"), (G{"2026", "10", "18", "0"}));
    EXPECT_EQ(groups("2026.10"), (G{"2026", "10", "0"}));
    EXPECT_EQ(groups("7"), (G{"7", "0"}));
    EXPECT_EQ(groups("01.2"), (G{"1", "2", "0"}));
    EXPECT_EQ(groups("0.1700000000.0"), (G{"0", "1700000000", "0", "0"}));
    for (const Json& bad : {Json("2026.10.18-"), Json("v1.2"), Json("1.a"), Json(" 1.0"), Json("1.0 "), Json("1..2"),
                            Json(".1"), Json("1."), Json("1-2-3"), Json("-1"), Json(""), Json(2026), Json(nullptr),
                            Json("１.２")})
        EXPECT_FALSE(db_version_key(bad).has_value()) << bad.dump();
}

TEST(DbVersionKey, OrdersAsNumbersWithPrefixesFirst) {
    const auto k = [](const char* text) { return *db_version_key(text); };
    // These parse to 2026, 10, 18, 0 and 2026, 10, 18, 1, so the last group decides.
    EXPECT_LT(k("2026.10.18"), k("2026.10.18-1"));
    EXPECT_LT(k("2026.9.30-4"), k("2026.10.1"));
    // Here 1, 0, 0 meets 1, 0, 0, 0: equal up to the end of the shorter list, which therefore
    // sorts first.
    EXPECT_LT(k("1.0"), k("1.0.0"));
    EXPECT_EQ(k("01.2"), k("1.2"));
    EXPECT_LT(k("0.1791000000.0"), k("1"));
    // Groups longer than any machine integer still compare exactly.
    EXPECT_LT(k("1.99999999999999999999999998"), k("1.99999999999999999999999999"));
    // Without its leading zeros the long group is 10, which is above 9 although it would sort
    // lower as text.
    EXPECT_LT(k("1.9"), k("1.00000000000000000000000010"));
    EXPECT_GT(k("2"), k("1.999"));
}

TEST(ReleaseShapes, BlankRecordValidatesOnceItHasASource) {
    Json record = helmdeck::blank_record(42);
    EXPECT_EQ(record["qid"], 42);
    EXPECT_EQ(record["confidence"], "UNKNOWN");
    EXPECT_EQ(record["conflict"], "NONE");
    EXPECT_EQ(record["revision"], 1);
    EXPECT_TRUE(record["minLevel"].is_null());
    EXPECT_EQ(record["pickup"], helmdeck::empty_endpoint());
    EXPECT_EQ(helmdeck::validate_record(record), std::vector<std::string>{"record:ERR_NO_SOURCE"});
    record["source"] = "   ";
    EXPECT_EQ(helmdeck::validate_record(record), std::vector<std::string>{"record:ERR_NO_SOURCE"});
    record["source"] = "QUESTIEDB";
    EXPECT_TRUE(helmdeck::validate_record(record).empty());
    EXPECT_EQ(helmdeck::empty_objective(), (Json{{"desc", ""}, {"mapID", nullptr}, {"x", nullptr}, {"y", nullptr}}));
}

TEST(ReleaseShapes, HasCoordsNeedsAMapAndNumbers) {
    EXPECT_TRUE(helmdeck::has_coords(Json{{"mapID", 1412}, {"x", 0.5}, {"y", 1}}));
    EXPECT_FALSE(helmdeck::has_coords(Json{{"mapID", nullptr}, {"x", 0.5}, {"y", 0.5}}));
    // A boolean is not accepted as a coordinate, while the whole number 1 above is.
    EXPECT_FALSE(helmdeck::has_coords(Json{{"mapID", 1412}, {"x", true}, {"y", 0.5}}));
    EXPECT_FALSE(helmdeck::has_coords(Json{{"mapID", 1412}, {"x", 0.5}}));
    EXPECT_FALSE(helmdeck::has_coords(Json::array()));
    EXPECT_FALSE(helmdeck::has_coords(helmdeck::empty_endpoint()));
}

TEST(ReleaseShapes, AllowedBitsAreThePlannerTables) {
    // Bits 0 to 7, 32 and 33; the ull suffix is needed because a 32-bit int cannot be shifted that
    // far.
    EXPECT_EQ(helmdeck::allowed_race_bits(), 0xFFull | (1ull << 32) | (1ull << 33));
    // Bits 0 to 4, 6 to 8 and 10 are set, which leaves 5 and 9 clear.
    EXPECT_EQ(helmdeck::allowed_class_bits(), 0x1Full | 0x1C0ull | 0x400ull);
}
