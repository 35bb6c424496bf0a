/*
 * Turns a map of report fields into a GitHub new-issue address. issue_url builds the title and the
 * body separately, and both read their fields through one lookup that gives an empty text for a
 * missing name. Values are cut while still plain text and encoded last, so a limit never splits an
 * escape sequence. The functions share no state and depend on their arguments alone.
 */
#include "helmdeck/frame/bug_report_draft.hpp"

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

std::string field(const BugReportFields& fields, const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

std::string value_line(const char* label, const std::string& value) {
    // An empty or blank value shows as "-", so its line stays in the body.
    const std::string shown = trimmed_to(value, BUG_VALUE_LIMIT);
    return std::string(label) + ": " + (shown.empty() ? std::string("-") : shown);
}

}  // namespace

// Decoding moves pos one code point at a time, so the cut never lands inside a multi-byte
// character. Blanks are trimmed before the cut only: "ab cd" with limit 3 gives "ab " with its
// blank.
std::string trimmed_to(std::string_view text, std::size_t limit) {
    const std::string_view trimmed = utf8::ascii_trim(text);
    std::size_t pos = 0;
    for (std::size_t n = 0; n < limit && pos < trimmed.size(); ++n) utf8::decode_next(trimmed, pos);
    return std::string(trimmed.substr(0, pos));
}

std::string form_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // The worst case is three output bytes for one input byte, so the text never outgrows this
    // reservation.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte such as 0xE2 could be negative and
        // index outside HEX. As unsigned it gives "%E2".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '_' || byte == '.' || byte == '-' || byte == '~') {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

bool bug_description_long_enough(std::string_view description) {
    return utf8::length(utf8::ascii_trim(description)) >= BUG_DESCRIPTION_MINIMUM;
}

std::string bug_report_title(const BugReportFields& fields) {
    std::string category = trimmed_to(field(fields, "category"), BUG_CATEGORY_LIMIT);
    // Only the title falls back to the first category; the body shows "-" for the same empty
    // field.
    if (category.empty()) category = std::string(BUG_CATEGORIES.front());
    const std::string quest = trimmed_to(field(fields, "quest"), BUG_QUEST_LIMIT);
    return "[Helmdeck] " + category + (quest.empty() ? std::string() : " — " + quest);
}

std::string bug_report_body(const BugReportFields& fields) {
    std::string body = "Wayloft Helmdeck — bug report\n\n";
    body += value_line("Issue type", trimmed_to(field(fields, "category"), BUG_CATEGORY_LIMIT)) + "\n";
    body += value_line("Level", field(fields, "level")) + "\n";
    body += value_line("Zone", field(fields, "zone")) + "\n";
    body += value_line("Race / class", field(fields, "profile")) + "\n";
    body += value_line("Quest / step", trimmed_to(field(fields, "quest"), BUG_QUEST_LIMIT)) + "\n";
    body += "\nWhat happened?\n" + trimmed_to(field(fields, "description"), BUG_DESCRIPTION_LIMIT);
    body += "\n\nPlease attach screenshots on GitHub if useful. Public issue: do not include private data.";
    return body;
}

std::string issue_url(const BugReportFields& fields) {
    return std::string(ISSUE_TRACKER_NEW_ISSUE_URL) + "?title=" + form_encode(bug_report_title(fields)) +
           "&body=" + form_encode(bug_report_body(fields));
}

}  // namespace helmdeck
