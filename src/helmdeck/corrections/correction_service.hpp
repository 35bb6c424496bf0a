#pragma once
// The correction service joins the correction store to everything that
// consumes quest locations. It presents the player's APPROVED corrections as
// a view over the canonical game data without ever changing that data;
// drafts, rejected records and records that need evidence stay inert.
//
// The service holds nothing but its store (shared, so resolvers and other
// views see every change at once). Every answer is computed from the store's
// current content and the game data snapshot of the call: operations take
// the snapshot the caller already holds, or refresh the service's GameData
// when given none.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/corrections/effective_endpoints.hpp"
#include "helmdeck/gamedata/game_data.hpp"

namespace helmdeck {

using GameDataPtr = std::shared_ptr<const GameDataSnapshot>;

// One entry of the zone picker: "The Barrens  (1413)" and 1413.
struct MapChoice {
    std::string label;
    std::int64_t map_id;
    bool operator==(const MapChoice&) const = default;
};

// The label of a canonical endpoint: entity, name in curly quotes, point
// text, then two blanks and the confidence in brackets; "—" when absent.
std::string canonical_label(const std::optional<CanonicalEndpoint>& endpoint);

class CorrectionService {
public:
    // A store of its own over the file; `game_data` (may be null) serves the
    // operations that are given no snapshot.
    explicit CorrectionService(const std::filesystem::path& store_file, GameData* game_data = nullptr);
    explicit CorrectionService(std::shared_ptr<CorrectionStore> store, GameData* game_data = nullptr);

    CorrectionStore& store() { return *store_; }
    std::shared_ptr<CorrectionStore> shared_store() const { return store_; }
    void reload() { store_->load(); }

    std::optional<QuestCorrection> record(QuestId qid) const { return store_->record(qid); }
    std::optional<std::string> status_for(QuestId qid) const { return store_->status_for(qid); }

    // The canonical zone-name ids and the ZONE_FOLDERS, ZOZEZOD_ONLY and
    // INSTANCE_MAPS ids.
    std::set<long long> known_map_ids(GameDataPtr gd = nullptr) const;
    // Instance names, then zone-table names, Zozezod-only names and the
    // canonical names (a later source renames an id, the id keeps its first
    // place), sorted by the case-folded name.
    std::vector<MapChoice> map_choices(GameDataPtr gd = nullptr) const;
    // The uiMap id of the quest's canonical zone; `rec` (when given) stands
    // in for the catalogue record. An empty record or zone gives nothing.
    std::optional<std::int64_t> quest_map_id(QuestId qid, const std::optional<CatalogRecord>& rec = std::nullopt,
                                             GameDataPtr gd = nullptr) const;

    EndpointPair sides_for(QuestId qid, GameDataPtr gd = nullptr) const;
    std::optional<std::vector<ObjectivePoint>> objectives_for(QuestId qid) const;
    // Captures the snapshot; the store is read at every call, so later
    // approvals show.
    EndpointResolver resolver(GameDataPtr gd = nullptr) const;
    // sides_for of every APPROVED quest.
    std::map<QuestId, EndpointPair> approved_pins(GameDataPtr gd = nullptr) const;

    CorrectionValidation validate(const QuestCorrection& record,
                                  const std::optional<CatalogRecord>& candidate_rec = std::nullopt,
                                  GameDataPtr gd = nullptr) const;
    // The lines shown before an approval: canonical sides against the record's.
    std::vector<std::string> diff_lines(const QuestCorrection& record, GameDataPtr gd = nullptr) const;

private:
    GameDataPtr data(GameDataPtr gd) const;

    std::shared_ptr<CorrectionStore> store_;
    GameData* game_data_;
};

}  // namespace helmdeck
