/*
 * Pins the text form of wire rows: wire_number and wire_text shape single values, and wire_line
 * joins them with pipes into a row of fixed width. The pipe separates fields, so one inside a text
 * value must be replaced or the columns would shift.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helmdeck/compilation/wire_rows.hpp"

using namespace helmdeck;

// An unset value gives an empty field. Six significant digits are kept and trailing zeros dropped:
// 0.1234567 becomes 0.123457 and 12.0000004 becomes 12.
TEST(WireRows, NumberForm) {
    const std::pair<WireNumber, const char*> cases[] = {
        {std::monostate{}, ""}, {0.5, "0.5"},   {0.1234567, "0.123457"}, {1.0, "1"},   {0.0, "0"},
        {-0.0, "-0"},           {0.25, "0.25"}, {WireNumber{std::int64_t{1429}}, "1429"}, {12.0000004, "12"},
        {-3.5, "-3.5"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(wire_number(value), text);
}

TEST(WireRows, TextEscape) {
    const std::pair<const char*, const char*> cases[] = {
        {"a|b", "a/b"},
        {"x]]y", "x] ]y"},
        {"]]]", "] ]]"},
        {"line\nbreak\r", "line break "},
        {"end]==]", "end] ==]"},
        {"]=]==]", "]=] ==]"},
        {"Dvořák's \"quest\"", "Dvořák's \"quest\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(wire_text(in), out) << in;
}

TEST(WireRows, EveryRowHasEighteenFieldsAndQuestRowsNeedAnId) {
    WireFields f;
    f.action = "PICKUP";
    f.quest_id = std::int64_t{42};
    f.name = "Bad|name\n";
    f.map_id = std::int64_t{1429};
    f.x = 0.5;
    f.y = 0.25;
    f.entity = "NPC:7";
    f.confidence = "HIGH";
    f.reason = "quest pickup";
    f.level_gate = std::int64_t{3};
    f.flags = {"PLANNED_CANDIDATE", "CUSTOM_ROUTE"};
    f.pins = {{std::int64_t{1429}, 0.5, 0.25}};
    f.prerequisites = {7, 9};
    const std::string line = wire_line(f);
    EXPECT_EQ(line, "PICKUP|42|Bad/name ||1429|0.5|0.25|NPC:7||HIGH|quest pickup|3|||PLANNED_CANDIDATE,CUSTOM_ROUTE|1429,0.5,0.25||7,9");
    // Eighteen fields need 17 separators, so empty trailing fields must still be written.
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 17);

    WireFields travel;
    travel.action = "TRAVEL";
    travel.name = "Elwynn";
    const std::string travel_line = wire_line(travel);
    EXPECT_EQ(travel_line, "TRAVEL||Elwynn|||||||||||||||");
    EXPECT_EQ(std::count(travel_line.begin(), travel_line.end(), '|'), 17);

    WireFields no_id;
    no_id.action = "TURNIN";
    // The quest id is required for TURNIN but not for the TRAVEL row above.
    EXPECT_THROW(wire_line(no_id), WireRowError);
    WireFields bad;
    bad.action = "JUMP";
    EXPECT_THROW(wire_line(bad), WireRowError);
}
