#pragma once
// The audit's report files: "decisions_98.json" (every verdict with its
// evidence) and "decisions_98.csv" (one row per verdict for a spreadsheet).

#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/discovery/review/review_evidence.hpp"

namespace helmdeck {

inline constexpr const char* DECISIONS_JSON_FILE = "decisions_98.json";
inline constexpr const char* DECISIONS_CSV_FILE = "decisions_98.csv";

// The CSV: UTF-8 with a byte-order mark, CR LF rows, the 13-column header,
// cells quoted when they hold a comma, a quote, CR or LF. A cell that a
// spreadsheet would read as a formula (beginning "=", "+", "-", "@", tab
// or CR) gets a leading "'"; the JSON keeps the exact texts.
std::string decisions_csv(const std::vector<ReviewVerdict>& verdicts);

// Writes both files into the folder (created when needed), each whole
// through a temporary sibling; returns {total, verdicts (verdict -> count
// in order of first occurrence), proposals}.
OrderedJson write_outputs(const std::vector<ReviewVerdict>& verdicts, const std::filesystem::path& folder);

}  // namespace helmdeck
