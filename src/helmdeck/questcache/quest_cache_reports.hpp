#pragma once
// The five report files of a quest cache comparison ("diff.json",
// "diff.md", "file_hashes.json", "staging_candidate.json",
// "semantic_delta.json") and their writing as one set.

#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/questcache/quest_cache_comparison.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"

namespace helmdeck {

struct ReportFile {
    std::string name;
    std::string text;
};

// The five files in their writing order. JSON files are indented by two,
// keep non-ASCII characters and end with a line feed.
std::vector<ReportFile> build_cache_reports(const CacheEvidence& evidence, const CacheComparison& comparison);

// The Markdown report's text.
std::string diff_markdown(const CacheComparison& comparison);

// Writes the files into the folder (created with its parents) so that the
// set is never a mix of old and new: every file is staged beside its target
// first, and only when all are staged is each renamed over its old file. A
// failure while staging removes the staged files and leaves the old set
// whole; throws IoError.
void write_report_set(const std::filesystem::path& folder, const std::vector<ReportFile>& files);

}  // namespace helmdeck
