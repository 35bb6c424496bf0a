#pragma once
// The bug-report draft: the player's short report turned into the address
// of a pre-filled, bounded draft of a public issue on the project's issue
// tracker. The program posts nothing and keeps nothing: the browser opens
// the draft and the player submits it there.

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace helmdeck {

// The issue categories, in the order the dialog offers them.
inline constexpr std::array<std::string_view, 6> BUG_CATEGORIES = {
    "Helmdeck bug", "Wrong quest / NPC", "Waypoint / map pin", "Missing quest", "UI / Lua error", "Other"};

// The issue tracker's new-issue page.
inline constexpr const char* ISSUE_TRACKER_NEW_ISSUE_URL = "https://github.com/wayloft/helmdeck/issues/new";

// Limits, in characters after trimming blanks at both ends.
inline constexpr std::size_t BUG_CATEGORY_LIMIT = 55;
inline constexpr std::size_t BUG_QUEST_LIMIT = 75;
inline constexpr std::size_t BUG_VALUE_LIMIT = 100;
inline constexpr std::size_t BUG_DESCRIPTION_LIMIT = 1900;
inline constexpr std::size_t BUG_DESCRIPTION_MINIMUM = 10;

// Report fields by name: category, level, zone, profile, quest, description
// (a missing field counts as empty).
using BugReportFields = std::map<std::string, std::string>;

// The text without blanks at both ends, cut to `limit` characters (code points).
std::string trimmed_to(std::string_view text, std::size_t limit);
// Form encoding: letters, digits, "_", ".", "-" and "~" stay, a blank becomes
// "+", every other byte "%XX" in upper-case hex.
std::string form_encode(std::string_view text);

// Whether the description, trimmed, is long enough to submit.
bool bug_description_long_enough(std::string_view description);

std::string bug_report_title(const BugReportFields& fields);
std::string bug_report_body(const BugReportFields& fields);
// The new-issue page with the title and body as its query.
std::string issue_url(const BugReportFields& fields);

}  // namespace helmdeck
