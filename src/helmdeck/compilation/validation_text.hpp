#pragma once
// The lines in which a validation result is shown to the player: one line
// per issue, "Error: " or "Warning: " and the issue's text from the
// catalogue, the placeholders an issue lacks filled with empty text and
// {qid} with the issue's quest id (or "?").

#include <cstddef>
#include <string>
#include <vector>

#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

std::string validation_issue_line(const ValidationIssue& issue, const Translator& tr);

// The first `limit` issues in the validator's order, then "… +N" for the
// rest when there are more.
std::vector<std::string> validation_issue_lines(const std::vector<ValidationIssue>& issues, const Translator& tr,
                                                std::size_t limit = 6);

}  // namespace helmdeck
