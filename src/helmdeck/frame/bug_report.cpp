/*
 * Builds the title and body of a bug report from the player's fields and joins them into one
 * address. Each field passes through the same repair, trim and cut before it is placed, so the
 * text stays bounded whatever was typed. Nothing here checks the description's minimum length
 * while building; a caller asks for that separately.
 */
#include "helmdeck/frame/bug_report.hpp"

#include "helmdeck/support/text/url.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(const std::string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && is_blank(text[a])) ++a;
    while (b > a && is_blank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

std::string category_of(const BugReportFields& f) {
    const std::string category = bounded(f.category, CATEGORY_LIMIT);
    return category.empty() ? std::string(BUG_CATEGORIES[0]) : category;
}

// An empty value becomes "-", so each label keeps its line.
std::string value_line(const char* label, const std::string& value) {
    const std::string v = bounded(value, VALUE_LIMIT);
    return std::string(label) + ": " + (v.empty() ? std::string("-") : v) + "\n";
}

}  // namespace

// Repair comes first so that decoding walks valid text and the cut falls between characters, never
// inside one. Trimming precedes the cut, so a blank can end the result: "ab cd" with limit 3 gives
// "ab ".
std::string bounded(const std::string& text, std::size_t limit) {
    const std::string t = trimmed(utf8::repaired(text));
    std::size_t pos = 0;
    for (std::size_t n = 0; n < limit && pos < t.size(); ++n) utf8::decode_next(t, pos);
    return t.substr(0, pos);
}

bool description_long_enough(const std::string& description) {
    return utf8::length(trimmed(description)) >= DESCRIPTION_MINIMUM;
}

std::string issue_title(const BugReportFields& f) {
    std::string title = "[Helmdeck] " + category_of(f);
    if (const std::string quest = bounded(f.quest, QUEST_LIMIT); !quest.empty()) title += " — " + quest;
    return title;
}

std::string issue_body(const BugReportFields& f) {
    std::string body = "Wayloft Helmdeck — bug report\n\n";
    body += value_line("Issue type", bounded(f.category, CATEGORY_LIMIT));
    body += value_line("Level", f.level);
    body += value_line("Zone", f.zone);
    body += value_line("Race / class", f.profile);
    body += value_line("Quest / step", bounded(f.quest, QUEST_LIMIT));
    body += "\nWhat happened?\n" + bounded(f.description, DESCRIPTION_LIMIT) + "\n";
    body += "\nPlease attach screenshots on GitHub if useful. Public issue: do not include private data.";
    return body;
}

std::string issue_url(const BugReportFields& f) {
    // Title and body are encoded separately, so an "&" or line break typed by the player cannot
    // split the query. The limits count characters before encoding: one "é" becomes six here.
    return std::string(ISSUE_TRACKER_NEW) + "?title=" + form_encode(issue_title(f)) + "&body=" + form_encode(issue_body(f));
}

}  // namespace helmdeck
