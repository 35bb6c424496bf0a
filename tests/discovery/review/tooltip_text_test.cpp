/*
 * Checks how tooltip HTML becomes plain text and how quest fields are read from that text. Tags
 * are stripped before references are decoded, the first integer gives the level, and the lines are
 * sorted into description, objectives and requirements by the headings above them. The tests work
 * on strings alone, with no server or files.
 */
#include "helmdeck/discovery/review/tooltip_text.hpp"

#include <gtest/gtest.h>

using namespace helmdeck;

TEST(TooltipText, StripTags) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a<br>b", "a\nb"},
        {"a<BR/>b<br />c<Br   >d", "a\nb\nc\nd"},
        {"<b>bold</b> &amp; <a href=\"x\">link</a>", "bold & link"},
        {"  <div>\n padded </div>  ", "padded"},
        {"x < y", "x < y"},    // no closing ">": kept
        {"<brand>a", "a"},     // another tag, no break
        {"&lt;b&gt;", "<b>"},  // references are decoded after the tags went
    };
    for (const auto& c : cases) EXPECT_EQ(strip_tags(c.in), c.out) << c.in;
}

TEST(TooltipText, FirstInt) {
    EXPECT_EQ(first_int("Requires level 10"), 10);
    EXPECT_EQ(first_int("level 007 and 8"), 7);
    EXPECT_EQ(first_int("Requires level"), std::nullopt);
    // INT64_MAX still fits; the longer run of digits below gives nothing rather than a wrapped or
    // clamped number.
    EXPECT_EQ(first_int("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(first_int("x 99999999999999999999 y"), std::nullopt);
    // The minus is not read as a sign.
    EXPECT_EQ(first_int("-5"), 5);
}

TEST(TooltipText, FieldsOfATooltip) {
    const Json payload = {
        {"name", "Boar Trouble"},
        {"tooltip",
         "<table><tr><td><b>Boar Trouble</b><br>Requires level 10<br>Clear the fields.<br>Another line<br>"
         "Objectives:<br>- Kill 5 boars &amp; wolves<br>-not an item<br>Requirements:<br>- A &lt;Sword&gt;"
         "</td></tr></table>"}};
    const TooltipFields fields = tooltip_fields(payload);
    EXPECT_EQ(fields.name, "Boar Trouble");
    EXPECT_EQ(fields.min_level, 10);
    // Just the first free line after the level is kept; "Another line" is dropped.
    EXPECT_EQ(fields.description, "Clear the fields.");
    // "-not an item" has no blank after its dash and is therefore no item.
    EXPECT_EQ(fields.objectives, (std::vector<std::string>{"Kill 5 boars & wolves"}));
    EXPECT_EQ(fields.requirements, (std::vector<std::string>{"A <Sword>"}));

    const TooltipFields bare = tooltip_fields(Json{{"tooltip", "Requires Level:<br>Objectives::"}});
    EXPECT_EQ(bare.min_level, std::nullopt);
    // Empty lists are left out of the JSON, while a missing level stays as null.
    EXPECT_EQ(bare.to_json(), (OrderedJson{{"name", ""}, {"minLevel", nullptr}, {"description", ""}}));
    EXPECT_EQ(tooltip_fields(Json::array()).to_json()["name"], "");
}
