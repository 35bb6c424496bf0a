#pragma once
// The texts the import dialog shows of a staged import: its preview lines,
// one marker's list line, a side's entity line and the objective choices.

#include <string>
#include <vector>

#include "helmdeck/questsite/staged_import.hpp"

namespace helmdeck {

class Translator;

// The preview, line by line; the first is the summary.
std::vector<std::string> import_preview_lines(const StagedImport& staged, const Translator& tr);
// "★ [manual] z1440 61.6,20.2 · NPC 3412 Ruga · paste".
std::string marker_line(const LocationMarker& marker, const Translator& tr);
// "NPC 3412 · Ruga    current: map 1440 @ 0.6160,0.2020", "—    current: UNKNOWN".
std::string side_entity_line(const std::optional<StagedSlot>& side, const Translator& tr);
// "#1 Kill five boars" per staged objective (30 characters of its text).
std::vector<std::string> objective_choices(const StagedImport& staged);
// The endpoint or objective as a correction point (mapID, x, y).
Json slot_point(const std::optional<std::int64_t>& map, const std::optional<double>& x, const std::optional<double>& y);

}  // namespace helmdeck
