/*
 * Checks the text forms of time stamps and of JSON values, and the names given to errors. One
 * fixed instant is printed in each UTC form and read back from ISO text, so the writer and parser
 * cases share their numbers. The value tests cover text and truthiness, and the error tests expect
 * "TypeName: message".
 */
#include <gtest/gtest.h>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace stamps = helmdeck::stamps;
using helmdeck::Json;

namespace {

// Counts microseconds from the Unix epoch, so the expected numbers can be written directly.
stamps::TimePoint at_micros(long long us) { return stamps::TimePoint(std::chrono::microseconds(us)); }

}  // namespace

TEST(Stamps, UtcForms) {
    const auto t = at_micros(1797870014123456LL);  // 2026-12-21T16:20:14.123456Z
    const auto whole = at_micros(1797870014000000LL);
    // iso_utc shows the fraction when there is one and leaves it out for a whole second;
    // iso_utc_micro prints six digits even then. The shorter forms cut the fraction and do not
    // round.
    EXPECT_EQ(stamps::iso_utc(t), "2026-12-21T16:20:14.123456+00:00");
    EXPECT_EQ(stamps::iso_utc(whole), "2026-12-21T16:20:14+00:00");
    EXPECT_EQ(stamps::iso_utc_micro(whole), "2026-12-21T16:20:14.000000+00:00");
    EXPECT_EQ(stamps::iso_utc_seconds(t), "2026-12-21T16:20:14+00:00");
    EXPECT_EQ(stamps::iso_utc_z(t), "2026-12-21T16:20:14Z");
    EXPECT_EQ(stamps::utc_minute(t), "2026-12-21 16:20 UTC");
    EXPECT_EQ(stamps::compact_utc(t), "20261221T162014Z");
    EXPECT_EQ(stamps::iso_utc(at_micros(5)), "1970-01-01T00:00:00.000005+00:00");
}

TEST(Stamps, ParsesTheIsoForms) {
    // The offset is subtracted: 17:20:14.5+01:00 is 16:20:14.5 UTC, and ".5" means 500000
    // microseconds, not 5. Text without an offset is read as UTC.
    const std::pair<const char*, long long> good[] = {
        {"2026-12-21T16:20:14.123456+00:00", 1797870014123456LL},
        {"2026-12-21T16:20:14Z", 1797870014000000LL},
        {"2026-12-21T17:20:14.5+01:00", 1797870014500000LL},
        {"2026-12-21T16:20:14", 1797870014000000LL},
    };
    for (const auto& [text, us] : good) {
        stamps::TimePoint t;
        ASSERT_TRUE(stamps::parse_iso(text, t)) << text;
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count(), us) << text;
    }
    // Refused are a date without a time, month 13, a point without digits and an offset without
    // its colon.
    for (const char* bad : {"", "2026-12-21", "2026-13-01T00:00:00Z", "2026-12-21T16:20:14.Z", "2026-12-21T16:20:14+0100",
                            "yesterday"}) {
        stamps::TimePoint t;
        EXPECT_FALSE(stamps::parse_iso(bad, t)) << bad;
    }
}

TEST(ValueText, ReferenceTextOfValues) {
    // Text stands bare at the top level but is quoted inside arrays and objects. Single quotes are
    // used unless the text has an apostrophe, as "it's" does.
    const std::pair<Json, const char*> cases[] = {
        {Json(7), "7"},
        {Json(-12), "-12"},
        {Json(2.0), "2.0"},
        {Json(0.1), "0.1"},
        {Json(1e-05), "1e-05"},
        {Json(true), "True"},
        {Json(false), "False"},
        {Json(nullptr), "None"},
        {Json("Elwynn"), "Elwynn"},
        {Json::parse(R"([1, "a", null, 2.5])"), "[1, 'a', None, 2.5]"},
        {Json::parse(R"({"k": "it's"})"), "{'k': \"it's\"}"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(helmdeck::value_text(value), text) << value.dump();
}

TEST(ValueText, Truthiness) {
    for (const char* v : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"})
        EXPECT_FALSE(helmdeck::json_truthy(Json::parse(v))) << v;
    // Containers and text count by being non-empty, whatever they hold, so " ", [0] and {"a":null}
    // are true.
    for (const char* v : {"true", "1", "-0.5", "\" \"", "[0]", "{\"a\":null}"})
        EXPECT_TRUE(helmdeck::json_truthy(Json::parse(v))) << v;
}

// Declares an error type that is caught as IoError and still reports its own name.
HELMDECK_ERROR_TYPE(SampleStoreError, helmdeck::IoError);

TEST(Errors, FailuresReadTypeNameColonMessage) {
    EXPECT_EQ(helmdeck::describe_exception(SampleStoreError("ERR_X: broken")), "SampleStoreError: ERR_X: broken");
    EXPECT_EQ(helmdeck::describe_exception(helmdeck::ValueError("bad")), "ValueError: bad");
    // Standard exceptions get names from the same family: runtime_error reads RuntimeError and
    // out_of_range reads IndexError. The call also takes an exception_ptr.
    EXPECT_EQ(helmdeck::describe_exception(std::runtime_error("plain")), "RuntimeError: plain");
    EXPECT_EQ(helmdeck::describe_exception(std::make_exception_ptr(std::out_of_range("idx"))), "IndexError: idx");
    try {
        throw SampleStoreError("caught as base");
    } catch (const helmdeck::IoError& e) {
        // The name comes from the object thrown, not from the base type in the catch clause.
        EXPECT_EQ(helmdeck::exception_type_name(e), "SampleStoreError");
    }
}
