// The issue lines the route pages show after a validation: six lines at
// most in the validator's order, then "… +N"; each "Error: " or "Warning: "
// and the issue's text with its quest id ("?" without one) and the
// placeholders it lacks filled with empty text.

#include <gtest/gtest.h>

#include "helmdeck/compilation/validation_text.hpp"

namespace helmdeck {
namespace {

TEST(ValidationLines, SixLinesThenTheCountOfTheRest) {
    const Translator tr("en");
    std::vector<ValidationIssue> issues;
    for (QuestId q = 1; q <= 8; ++q)
        issues.push_back(make_issue(q == 3 ? "error" : "warn", "val.DUPLICATE", q));
    const auto lines = validation_issue_lines(issues, tr, 6);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Warning: quest 1 appears twice");
    EXPECT_EQ(lines[2], "Error: quest 3 appears twice");
    EXPECT_EQ(lines[5], "Warning: quest 6 appears twice");
    EXPECT_EQ(lines[6], "\u2026 +2");
    issues.resize(6);
    EXPECT_EQ(validation_issue_lines(issues, tr, 6).size(), 6u);
}

TEST(ValidationLines, MissingQuestIdAndPlaceholders) {
    const Translator tr("en");
    EXPECT_EQ(validation_issue_line(make_issue("error", "val.FACTION"), tr), "Error: quest ? \u201c\u201d is -only");
    EXPECT_EQ(validation_issue_line(make_issue("warn", "val.FACTION", 7, Json{{"name", "Boars"}, {"fac", "Horde"}}), tr),
              "Warning: quest 7 \u201cBoars\u201d is Horde-only");
}

}  // namespace
}  // namespace helmdeck
