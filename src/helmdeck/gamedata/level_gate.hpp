#pragma once
// How a catalogue record's levels gate a quest, read one way everywhere
// (recommendation, validation, ordering, compilation): a `minLevel` of 0
// means the catalogue gives no minimum, so the gate falls to `questLevel`.

#include <cstdint>
#include <optional>

#include "helmdeck/gamedata/repo_records.hpp"

namespace helmdeck {

// The record's minimum level when it gives one (present and not 0).
inline std::optional<std::int64_t> given_min_level(const CatalogRecord& record) {
    return record.minLevel && *record.minLevel != 0 ? record.minLevel : std::nullopt;
}

// The level gate: the given minimum, else `questLevel`; none when neither is known.
inline std::optional<std::int64_t> level_gate(const CatalogRecord& record) {
    const auto min_level = given_min_level(record);
    return min_level ? min_level : record.questLevel;
}

}  // namespace helmdeck
