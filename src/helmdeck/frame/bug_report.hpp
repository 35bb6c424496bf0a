#pragma once
// The bug-report draft: a short report turned into a bounded, pre-filled
// new-issue address of the project's public issue tracker. The program
// only hands the address to the browser; the player reviews and submits
// the draft there, and nothing is posted, collected or kept here.

#include <array>
#include <cstddef>
#include <string>

namespace helmdeck {

// The tracker's new-issue page; the only address a report ever opens.
inline constexpr const char* ISSUE_TRACKER_NEW = "https://github.com/wayloft/wayloft/issues/new";

inline constexpr std::array<const char*, 6> BUG_CATEGORIES = {
    "Helmdeck bug", "Wrong quest / NPC", "Waypoint / map pin", "Missing quest", "UI / Lua error", "Other"};

// Limits in characters, counted after trimming.
inline constexpr std::size_t CATEGORY_LIMIT = 55;
inline constexpr std::size_t QUEST_LIMIT = 75;
inline constexpr std::size_t VALUE_LIMIT = 100;
inline constexpr std::size_t DESCRIPTION_LIMIT = 1900;
inline constexpr std::size_t DESCRIPTION_MINIMUM = 10;

struct BugReportFields {
    std::string category, level, zone, profile, quest, description;
};

// Blanks trimmed at both ends, then the first `limit` characters.
std::string bounded(const std::string& text, std::size_t limit);
// Whether the trimmed description is long enough to submit.
bool description_long_enough(const std::string& description);

// "[Helmdeck] <category>" (the first category when empty), then " — <quest>" when there is one.
std::string issue_title(const BugReportFields& fields);
std::string issue_body(const BugReportFields& fields);
// The tracker's address with the form-encoded `title` and `body`.
std::string issue_url(const BugReportFields& fields);

}  // namespace helmdeck
