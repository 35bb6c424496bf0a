/*
 * Turns validation issues into catalogue lines for display, building one line per issue and
 * cutting the list off after a limit. Wording comes only through the translator passed in, and no
 * state is held between calls.
 */
#include "helmdeck/compilation/validation_text.hpp"

#include <array>

namespace helmdeck {
namespace {

// The placeholders of the issue texts that an issue may leave out.
constexpr std::array<const char*, 11> DEFAULTED = {"name",  "pre",    "fac",    "side",  "band", "tier",
                                                   "err",   "detail", "level",  "end",   "n"};

}  // namespace

std::string validation_issue_line(const ValidationIssue& issue, const Translator& tr) {
    TrArgs args;
    args.emplace_back("qid", issue.qid ? Json(*issue.qid) : Json("?"));
    if (issue.params.is_object())
        for (const auto& [key, value] : issue.params.items()) args.emplace_back(key, value);
    // A placeholder counts as supplied as soon as its key is present, even with a null value; only
    // missing keys get empty text.
    for (const char* key : DEFAULTED)
        if (!issue.params.is_object() || !issue.params.contains(key)) args.emplace_back(key, Json(""));
    const std::string severity = tr.tr(issue.severity == "error" ? "sev.error" : "sev.warn");
    return severity + ": " + tr.tr(issue.code, args);
}

std::vector<std::string> validation_issue_lines(const std::vector<ValidationIssue>& issues, const Translator& tr,
                                                std::size_t limit) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < issues.size() && i < limit; ++i) lines.push_back(validation_issue_line(issues[i], tr));
    // With 9 issues and a limit of 6 the list has seven lines, the last being "… +3".
    if (issues.size() > limit) lines.push_back("… +" + std::to_string(issues.size() - limit));
    return lines;
}

}  // namespace helmdeck
