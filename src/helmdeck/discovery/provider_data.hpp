#pragma once
// Everything the candidate pass reads about quests outside the baseline,
// gathered once per pass: the newest snapshot of the EverythingQuests, the
// forever-quest-markers and the QuestieDB providers in "online_cache"
// (seeded from the package's snapshots first), and the repository's
// area-to-uiMap table.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "helmdeck/discovery/eq_decode.hpp"
#include "helmdeck/discovery/provider_files.hpp"
#include "helmdeck/online/parsers/provider_records.hpp"
#include "helmdeck/online/provider_seed.hpp"

namespace helmdeck {

struct Paths;

struct ProviderData {
    EqSnapshot eq;  // empty without an EverythingQuests snapshot
    std::map<QuestId, QuestMarkerRow> markers;
    std::map<QuestId, QuestieQuestRecord> questie;
    std::map<std::int64_t, QuestieNpcRecord> npcs;
    // provider id -> snapshot id of every snapshot whose data was read.
    std::map<std::string, std::string> shas;
    std::map<std::int64_t, std::int64_t> area2uimap;
};

struct ProviderDataFolders {
    SeedFolders seed;  // the cache, the registry's folder and the package's seed
    std::filesystem::path repo_root;

    static ProviderDataFolders of(const Paths& paths);
};

// Seeds the cache, then reads the three providers and the area table.
// Throws the QuestieDB parser's ValueError for a quest file it refuses, a
// ValueError for a marker number that is not one or an area table that is
// not UTF-8, and IoError for a file that cannot be read.
ProviderData load_provider_data(const ProviderDataFolders& folders);

}  // namespace helmdeck
