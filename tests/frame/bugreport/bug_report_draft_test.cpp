// The bug-report draft: the limits of each part, the title and body forms
// and the form encoding of the address.

#include <gtest/gtest.h>

#include "helmdeck/frame/bug_report_draft.hpp"

namespace helmdeck {
namespace {

// Builds a draft as key and text pairs. Quest and zone default to empty, which the title leaves
// out and the body prints as "-", so a test fills them just when their limits matter.
BugReportFields report(std::string description, std::string quest = "", std::string zone = "") {
    return {{"category", "Wrong quest / NPC"}, {"level", "12"}, {"zone", std::move(zone)},
            {"profile", "Human Mage"}, {"quest", std::move(quest)}, {"description", std::move(description)}};
}

TEST(BugReportDraft, DescriptionMinimum) {
    // Ten characters is the smallest accepted length, counted after trimming: "  123456789  " is
    // 13 bytes long and still fails, while one more digit passes.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"123456789", false}, {"  123456789  ", false}, {"  1234567890  ", true}, {"čřžýáíéúůě", true}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(bug_description_long_enough(c.text), c.ok) << c.text;
}

TEST(BugReportDraft, TitleAndBody) {
    // Trimming applies to the ends of the whole description, not to each line, so the two spaces
    // before the inner newline must survive in the expected body.
    const std::string body = bug_report_body(report("  It broke.  \nTwice.  "));
    EXPECT_EQ(bug_report_title(report("x")), "[Helmdeck] Wrong quest / NPC");
    EXPECT_EQ(body,
              "Wayloft Helmdeck — bug report\n\n"
              "Issue type: Wrong quest / NPC\nLevel: 12\nZone: -\nRace / class: Human Mage\nQuest / step: -\n"
              "\nWhat happened?\nIt broke.  \nTwice.\n\n"
              "Please attach screenshots on GitHub if useful. Public issue: do not include private data.");
    // With no category in the list, the title falls back to "Helmdeck bug", and the quest follows
    // after the dash.
    EXPECT_EQ(bug_report_title({{"quest", "The Fargodeep Mine"}}), "[Helmdeck] Helmdeck bug — The Fargodeep Mine");
}

TEST(BugReportDraft, LimitsAreInCharacters) {
    const std::string quest(80, 'q');
    // This is 120 characters in 130 bytes. The cut at 100 falls inside the run of z, so no umlaut
    // reaches the body.
    const std::string zone = std::string(110, 'z') + "ääääääääää";
    const std::string description(2000, 'd');
    const BugReportFields fields = report(description, quest, zone);
    EXPECT_EQ(bug_report_title(fields), "[Helmdeck] Wrong quest / NPC — " + std::string(75, 'q'));
    const std::string body = bug_report_body(fields);
    EXPECT_NE(body.find("\nQuest / step: " + std::string(75, 'q') + "\n"), std::string::npos);
    EXPECT_NE(body.find("\nZone: " + std::string(100, 'z') + "\n"), std::string::npos);
    EXPECT_NE(body.find("\nWhat happened?\n" + std::string(1900, 'd') + "\n\n"), std::string::npos);
    // A long value of multi-byte characters is cut at a character, never inside one.
    EXPECT_EQ(trimmed_to("  äöü  ", 2), "äö");
    EXPECT_EQ(trimmed_to(std::string(60, 'c'), BUG_CATEGORY_LIMIT), std::string(55, 'c'));
}

TEST(BugReportDraft, AddressIsFormEncoded) {
    // A space becomes "+", which is why a literal plus has to become %2B. The dash is encoded as
    // its three UTF-8 bytes.
    EXPECT_EQ(form_encode("a b\nc—d_.-~/&=+"), "a+b%0Ac%E2%80%94d_.-~%2F%26%3D%2B");
    const std::string url = issue_url(report("Line one\nline two", "Q"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(url.rfind(std::string(ISSUE_TRACKER_NEW_ISSUE_URL) + "?title=%5BHelmdeck%5D+Wrong+quest+%2F+NPC+%E2%80%94+Q&body=", 0), 0u) << url;
    EXPECT_NE(url.find("Line+one%0Aline+two"), std::string::npos);
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_EQ(url.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace helmdeck
