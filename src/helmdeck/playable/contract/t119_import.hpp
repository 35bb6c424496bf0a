#pragma once
// The client QuestHelper waypoint import "t119_questhelper.json": produced
// outside the program and only read. It only adds waypoints: a quest without
// import records is treated as if there were no import.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::playable {

struct T119Import {
    bool present = false;
    std::optional<std::string> build;
    Json capturedAt;                 // as the file gives it (null when absent)
    Json records = Json::object();   // quest id as decimal text -> {"waypoints": [...]}
    std::optional<std::string> error;

    // The keys of `records` that are decimal digits, as quest ids.
    std::set<std::int64_t> quest_ids() const;
};

// No file: not present. An unreadable or unparsable file: error
// "unreadable". Not an object or another `formatVersion`: error
// "formatVersion != t119-import-v1". Otherwise present.
T119Import load_t119(const std::filesystem::path& file);
T119Import parse_t119(std::string_view text);

}  // namespace helmdeck::playable
