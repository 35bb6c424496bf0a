#pragma once
// A provider's parsed files reduced to the fields the baseline comparison
// reads, and that comparison.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "helmdeck/online/parsers/provider_records.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// A whole number or a text: generic records may give either for any field.
using FieldValue = std::variant<std::int64_t, std::string>;

struct ProviderRecord {
    std::optional<FieldValue> name;  // its own name, else its title
    std::optional<FieldValue> questLevel;
    std::optional<FieldValue> minLevel;
    std::optional<FieldValue> requiredLevel;
};
using ProviderRecords = std::map<QuestId, ProviderRecord>;

// The provider's files by file key, in description order.
using LocalFiles = std::vector<std::pair<std::string, std::filesystem::path>>;

// Parser "questiedb": the file keyed "quest"; "everythingquests": every file
// by key; any other: the generic reader over the first file. Files are read
// as UTF-8 with undecodable bytes replaced. The parsers' refusals
// (ValueError) pass through; an unreadable file throws IoError.
ProviderRecords normalize_provider(const std::string& provider_id, const Provider& provider, const LocalFiles& files);

// Provider id -> comparison with the baseline (records visited in ascending
// quest id): providerRecords, overlap, newToBaseline, newIdList,
// newIdsSample, names, changedQuests, changedQuestIds, changedSample,
// conflicts. Field pairs compared: name, questLevel, minLevel, and
// requiredLevel against the baseline's minLevel; texts equal after trimming
// and full case folding; a number and a text never equal.
OrderedJson compare_providers_to_baseline(const std::vector<std::pair<std::string, ProviderRecords>>& records,
                                          const Baseline& baseline);

}  // namespace helmdeck
