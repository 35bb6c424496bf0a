#pragma once
// The read-only inputs of the catalogue audit that come from the addon
// repository beside the catalogue: a fresh run of its solo-eligibility
// classifier and its per-quest audit rows. Every failure degrades to an
// empty input or an unavailable classifier, never to "all solo".

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::catalogaudit {

// The repository's audit files, in its "audit" folder.
inline constexpr std::string_view EVIDENCE_NEW_SOURCES = "evidence_new_sources.json";
inline constexpr std::string_view WORLDDB_FULL = "worlddb_full.json";
inline constexpr std::string_view ZOZEZOD_OVERLAY = "questiedb_zozezod_baked_overlay_20261004.json";

// The file under the root when it is a file.
std::optional<std::filesystem::path> repo_path(const std::filesystem::path& root,
                                               std::initializer_list<std::string_view> parts);

struct ClassifierFact {
    std::string status;              // "NOT_SOLO", "SUSPECT" or anything else (solo)
    std::optional<std::string> tier; // for "NOT_SOLO": the derived group tier
    Json signals = Json::array();    // records, each with a "signal" name
};
using ClassifierFacts = std::map<std::int64_t, ClassifierFact>;

struct ClassifierRun {
    ClassifierFacts facts;
    bool available = false;  // true only when the classifier ran to its end
};

// The classifier over the three audit files that exist (each loaded on its
// own; a failed one stays empty) and an empty catalogue.
ClassifierRun load_classifier(const std::filesystem::path& root, const RepoTools& tools);

// Rows keyed by quest id; JSON objects as the files give them.
using QuestRows = std::map<std::int64_t, Json>;

struct RepoEvidence {
    QuestRows overlay;
    QuestRows worlddb;
    QuestRows evidence;
};

// The overlay (through the classifier's reader, only when its file exists),
// then the evidence rows, then the world-database rows; the first failure
// stops the loading and keeps what was loaded before it.
RepoEvidence load_repo_evidence(const std::filesystem::path& root, const RepoTools& tools);

}  // namespace helmdeck::catalogaudit
