/*
 * Checks how OR prerequisites are read and how audit labels are chosen, with tables of input and
 * expected result. One parser takes catalogue text line by line and returns groups per quest id;
 * the other takes a single record's field, as text or JSON, and returns its groups. Both drop
 * groups without usable ids, but they treat broken text differently.
 */
#include <gtest/gtest.h>

#include "helmdeck/catalogaudit/audit_vocabulary.hpp"
#include "helmdeck/catalogaudit/or_prereqs.hpp"

namespace helmdeck::catalogaudit {
namespace {

TEST(OrPrereqs, CatalogueLines) {
    // A flat list such as {7, 8} is one group of two alternatives, not two groups. A quest with no
    // group left gets no entry.
    const struct {
        const char* line;
        OrMap expected;
    } cases[] = {
        {"[5] = {orPrereqs = {{1,2},{3}}, level = 12},", {{5, {{1, 2}, {3}}}}},
        {"  [6]={orPrereqs={7, 8}},", {{6, {{7, 8}}}}},
        {"[7] = {orPrereqs = {{1,2},", {}},                    // braces do not close on the line
        {"[8] = {name = \"x\"},", {}},                         // no groups
        {"quest[9] = {orPrereqs = {{1}}},", {}},               // not a record head
        {"[10] = {orPrereqs = {{}, {4, x}, {5}}},", {{10, {{5}}}}},  // empty and non-numeric pairs dropped
        {"[11] = {orPrereqs = {}},", {}},
        {"[99999999999999999999] = {orPrereqs = {{1}}},", {}},  // an id beyond 64 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parse_or_prereqs(c.line), c.expected);
    }
    // The second line ends in a carriage return and line feed, which must not spoil the record.
    EXPECT_EQ(parse_or_prereqs("[1] = {orPrereqs = {{2}}},\n[3] = {orPrereqs = {4,5}},\r\n").size(), 2u);
}

TEST(OrPrereqs, RecordFields) {
    // Text cut short, as in {{792, still yields its id here, while an unclosed catalogue line is
    // dropped. In a JSON list a bare number becomes a group of its own, and 5.0 counts as 5.
    const struct {
        const char* name;
        Json field;
        OrGroups expected;
    } cases[] = {
        {"truncated text", "{{792", {{792}}},
        {"two groups as text", "{{1,2},{3,4}}", {{1, 2}, {3, 4}}},
        {"text without digits", "{{", {}},
        {"list with a bare number", Json::parse("[[1, 2], 3]"), {{1, 2}, {3}}},
        {"empty group and a real", Json::parse("[[], [5.0]]"), {{5}}},
        {"booleans are no ids", Json::parse("[[true], [2]]"), {{2}}},
        {"absent", Json(), {}},
        {"an object", Json::object(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_or_prereqs(c.field), c.expected);
    }
}

TEST(AuditVocabulary, SoloReasonAndGroups) {
    // The function takes pointers, with null for an unknown level or tier, so the values need
    // names. Level 60 is still within the limit; 61 is not.
    const std::int64_t l61 = 61, l60 = 60, l0 = 0;
    const std::string dungeon = "dungeon";
    EXPECT_EQ(solo_reason(&l61, nullptr), "level>60");
    EXPECT_EQ(solo_reason(&l60, &dungeon), "solo:DUNGEON");
    EXPECT_EQ(solo_reason(&l0, nullptr), "");
    EXPECT_EQ(solo_reason(nullptr, nullptr), "");
    EXPECT_EQ(group_for_tier("raid"), "OPTIONAL_GROUP_RAID");
    EXPECT_EQ(group_for_tier("Group_Zone"), "OPTIONAL_GROUP_ZONE");
    // A tier without a group of its own falls back to the dungeon group.
    EXPECT_EQ(group_for_tier("world_boss"), "OPTIONAL_GROUP_DUNGEON");
    EXPECT_TRUE(name_is_class_suspect("The Call of Fire"));
    EXPECT_FALSE(name_is_class_suspect("Kobold Camp Cleanup"));
}

}  // namespace
}  // namespace helmdeck::catalogaudit
