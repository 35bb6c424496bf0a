#pragma once
// The evidence collection of the field verification: the newest snapshots
// of the four quest-data providers parsed as data, the player's location
// sync proposals and the quest ids of the client's quest cache, merged into
// one evidence record per quest. Every located claim names its provider,
// its lineage family, the snapshot revision and the hash of its file.
// Absence is recorded as empty lists and sets, never as a contradiction;
// nothing here writes a file.

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/verification/evidence/evidence_point.hpp"
#include "helmdeck/verification/evidence/source_snapshots.hpp"

namespace helmdeck {
class GameDataSnapshot;
}

namespace helmdeck::verification {

// The uiMap id of a QuestieDB area id; none when the area table lacks it.
std::optional<std::int64_t> _zone_to_uimap(const GameDataSnapshot& game, std::int64_t area);

// The percent rule: a pair with x or y above 1.5 is percent and becomes
// fractions; any other pair stays as it is.
std::pair<double, double> _norm_xy(double x, double y);

// Keeps the first point of each (provider, entity kind, entity id, map id,
// x and y at three decimals, approx), in place.
std::vector<EvidencePoint> _dedupe_points(const std::vector<EvidencePoint>& points);

// The evidence of every quest some source mentions, by quest id. The game
// data gives only its area table and its zone-name lookup; `sync` is the
// parsed location sync document or none.
EvidenceMap collect_evidence(const SourceSnapshots& snapshots, const GameDataSnapshot& game,
                             const std::optional<Json>& sync, const std::set<std::int64_t>& cache_ids);

// A key that reads as a whole quest id (blanks and a sign allowed, as a
// hand-written key may carry them); none otherwise.
std::optional<std::int64_t> quest_id_key(std::string_view key);

}  // namespace helmdeck::verification
