#pragma once
// The baseline: the addon repository's quest catalogue file ("quest.lua")
// read as a plain map from quest id to the few facts a comparison can use.
// The file is never run as Lua: the catalogue block and its records are
// found by text patterns and brace counting. A result that is implausibly
// small is refused by the size gate, so a parser failure can never make the
// whole catalogue look new.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace helmdeck {

// One catalogue record; each field is present only when the record's body
// holds it in the expected form.
struct BaselineRow {
    std::optional<std::string> name;        // `name = "..."`, exactly as written (no unescaping)
    std::optional<std::int64_t> questLevel; // `questLevel = 12`
    std::optional<std::int64_t> minLevel;   // `minLevel = 10`
    std::optional<std::int64_t> zoneOrSort; // `zoneId = 40`
    std::optional<std::string> zoneName;    // `zone = "..."`
    std::optional<std::string> faction;     // `faction = "..."`

    bool operator==(const BaselineRow&) const = default;
};

using Baseline = std::map<std::int64_t, BaselineRow>;

inline constexpr std::size_t BASELINE_MIN_RECORDS = 4000;

// The baseline of a catalogue text (undecodable bytes read as U+FFFD). Never
// fails: text without a closed `questCatalog = {` block gives an empty map.
Baseline parse_wayloft_quest_db(std::string_view text);

// Reads the file and parses it; an unreadable file throws IoError.
Baseline load_wayloft_quest_db(const std::filesystem::path& path);

// Throws GateError "BASELINE_CATALOG_TOO_SMALL: ..." below `min_records` rows.
void validate_baseline_size(const Baseline& baseline, std::size_t min_records = BASELINE_MIN_RECORDS);

// load_wayloft_quest_db, then the size gate with the default minimum.
Baseline load_baseline(const std::filesystem::path& path);

}  // namespace helmdeck
