#pragma once
// The provider records that the phase-2 pipeline reads: the newest snapshot
// of each of the four built-in providers, parsed with the shared provider
// parsers and kept in the parsers' JSON forms (so that the gate facts can
// pick "the first provider with a non-empty value" field by field), with the
// SHA-256 of the file each provider is identified by.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/online/parsers/provider_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Provider keys of the pipeline, in provider order.
inline constexpr const char* PHASE2_QUESTIEDB = "questiedb";
inline constexpr const char* PHASE2_EVERYTHINGQUESTS = "everythingquests";
inline constexpr const char* PHASE2_MARKERS = "markers";
inline constexpr const char* PHASE2_BUILDS = "wowforever_builds";

// One provider's records: quest id -> the record's JSON form.
using Phase2ProviderRecords = std::map<QuestId, OrderedJson>;

struct Phase2Sources {
    // Provider key -> records, in provider order; "questiedb" and "markers"
    // only when the newest snapshot holds their file, "everythingquests"
    // whenever that provider has a snapshot, "wowforever_builds" always.
    std::vector<std::pair<std::string, Phase2ProviderRecords>> records;
    // Provider key -> SHA-256 hex of its file, in provider order.
    OrderedJson shas = OrderedJson::object();

    const Phase2ProviderRecords* find(const std::string& key) const;
};

// Reads the newest snapshots under `online_cache`. A QuestieDB quest file
// that its parser refuses throws that ValueError; EverythingQuests files
// that yield nothing leave the provider without records and SHA; a snapshot
// whose EverythingQuests files yield quests but lack the availability file
// throws FileNotFoundError. Unreadable files throw IoError.
Phase2Sources load_provider_records(const std::filesystem::path& online_cache);

}  // namespace helmdeck
