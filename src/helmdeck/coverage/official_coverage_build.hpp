#pragma once
// Building the official coverage index from the route bundle.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/coverage/official_coverage.hpp"
#include "helmdeck/coverage/official_coverage_reader.hpp"

namespace helmdeck {

// What the index reads of one route object.
struct RouteFacts {
    bool has_profile = false;                // a "profile" object
    std::optional<std::string> profile_key;  // its "key" when that is text
    std::string key_problem;                 // why the key is unusable, when it is
    // Why a level is unusable; cleared once the level is read.
    std::string start_problem = "missing member levelRange";
    std::string end_problem = "missing member levelRange";
    std::int64_t start = 0, end = 0;         // levelRange.start / .end
    std::vector<std::int64_t> qids;          // every integer "questId", any depth
};

// Decodes one route object's text. Invalid UTF-8 never makes it unparseable
// (the profile key is read with invalid bytes replaced); text that is not
// one JSON object throws CoverageError("unparseable route object").
RouteFacts read_route_facts(std::string_view object_text);

// The index of a bundle file (ok, with source, size, mtime, sections and
// coverage). Throws CoverageError on a malformed bundle, IoError when the
// file cannot be read.
CoverageIndex build_coverage_index(const std::filesystem::path& bundle,
                                   const BundleReaderLimits& limits = {});

}  // namespace helmdeck
