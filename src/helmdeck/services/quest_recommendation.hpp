#pragma once
// The recommendation scan: every catalogue quest rated for one personal
// profile and one route draft with a display status, a score and the
// reasons for both. It runs on the window's thread, so it reads everything
// from memory: the game data snapshot, the approved pins, the imported
// progress and the official coverage index (built once, before, by its
// owner). A RecommendationScanner keeps the per-quest facts of the snapshot
// between scans.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/domain/character_progress.hpp"
#include "helmdeck/domain/masks.hpp"
#include "helmdeck/domain/personal_profile.hpp"
#include "helmdeck/services/game_data.hpp"
#include "helmdeck/services/official_coverage.hpp"

namespace helmdeck {

// Statuses in their sort rank.
enum class RecommendationStatus {
    RECOMMENDED = 0,
    AVAILABLE,
    REVIEW,
    IN_OFFICIAL,
    ACTIVE_QUEST,
    IN_ROUTE,
    COMPLETED,
    BLOCKED,
};

std::string_view status_name(RecommendationStatus status);  // "IN_OFFICIAL"
std::string_view status_key(RecommendationStatus status);   // "st.IN_OFFICIAL"
inline int status_rank(RecommendationStatus status) { return static_cast<int>(status); }

// Reason keys (translation keys of the catalogue).
namespace why {
inline constexpr std::string_view OTHER_FACTION = "why.OTHER_FACTION";
inline constexpr std::string_view RACE_OR_CLASS_RESTRICTED = "why.RACE_OR_CLASS_RESTRICTED";
inline constexpr std::string_view NOT_SOLO = "why.NOT_SOLO";              // {tier}
inline constexpr std::string_view UNKNOWN_LEVEL = "why.UNKNOWN_LEVEL";
inline constexpr std::string_view TOO_HIGH_LEVEL = "why.TOO_HIGH_LEVEL";  // {level}
inline constexpr std::string_view PICKUP_WAYPOINT_UNVERIFIED = "why.PICKUP_WAYPOINT_UNVERIFIED";
inline constexpr std::string_view TURNIN_WAYPOINT_UNVERIFIED = "why.TURNIN_WAYPOINT_UNVERIFIED";
inline constexpr std::string_view PREREQUISITES_NEED_REVIEW = "why.PREREQUISITES_NEED_REVIEW";
inline constexpr std::string_view QUEST_ZONE_UNKNOWN = "why.QUEST_ZONE_UNKNOWN";
inline constexpr std::string_view IN_OFFICIAL = "why.IN_OFFICIAL";        // {band}
inline constexpr std::string_view CLASS_QUEST = "why.CLASS_QUEST";
inline constexpr std::string_view IN_ZONE = "why.IN_ZONE";
inline constexpr std::string_view USER_VERIFIED = "why.USER_VERIFIED";
inline constexpr std::string_view VERIFIED = "why.VERIFIED";
inline constexpr std::string_view COMPLETED_IN_GAME = "why.COMPLETED_IN_GAME";
inline constexpr std::string_view ACTIVE_IN_GAME = "why.ACTIVE_IN_GAME";
}  // namespace why

// A translation key, with the value of its one placeholder for the keys
// that have one ({tier}, {level} or {band}).
struct Reason {
    std::string_view key;
    std::optional<std::string> value;

    // The placeholder's name for this key, empty when it has none.
    std::string_view placeholder() const;
    bool operator==(const Reason&) const = default;
};

// A valid map point: integer uiMap id, x and y from 0 to 1.
struct MapPoint {
    std::int64_t map_id = 0;
    double x = 0, y = 0;
    bool operator==(const MapPoint&) const = default;
};

// One side (pickup or turn-in) as a valid map point, or nothing.
std::optional<MapPoint> valid_map_point(const std::optional<CanonicalEndpoint>& side);

struct RecommendationRow {
    QuestId qid = 0;
    std::string name;
    std::optional<std::int64_t> quest_level, min_level, reward_xp;  // as the record has them
    std::string zone;
    Mask class_mask = 0;
    std::vector<QuestId> prereqs;
    std::string faction;
    std::vector<Reason> blocked;
    std::vector<Reason> warnings;
    std::optional<std::int64_t> gate;
    std::optional<MapPoint> pickup, turnin;
    bool user_verified = false;
    int score = 0;
    bool in_preferred_zone = false;
    bool is_class_quest = false;
    std::optional<std::string> official_band;
    bool in_official = false;
    bool in_route = false;
    bool wow_completed = false;
    bool wow_active = false;
    RecommendationStatus status = RecommendationStatus::AVAILABLE;
    std::vector<Reason> reasons;
};

// The player's approved pins: quest id to its effective sides, as
// CorrectionService::approved_pins gives them.
using ApprovedPins = std::map<QuestId, EndpointPair>;

// What the evaluation reads of one catalogue quest, independent of the
// profile: read once per game data snapshot so that a scan walks a compact
// table.
struct QuestFacts {
    QuestId qid = 0;
    std::string name;
    bool readable = true;  // false: a level or zone value could not be read as a number
    std::optional<std::int64_t> quest_level, min_level, reward_xp;
    Mask race_mask = 0, class_mask = 0;
    std::string faction;
    std::vector<QuestId> prereqs;
    bool prereqs_known = false;
    std::string zone;
    std::optional<MapPoint> pickup, turnin;  // canonical sides when valid
    std::optional<std::string> solo_exclusion;
};

QuestFacts quest_facts(const GameDataSnapshot& gd, const CatalogRecord& record);

// The facts of every catalogue quest, ascending by id.
struct QuestFactsTable {
    std::vector<QuestFacts> quests;
};
QuestFactsTable build_quest_facts(const GameDataSnapshot& gd);

// The static part of one row: no route, coverage or progress.
RecommendationRow evaluate_quest(const GameDataSnapshot& gd, QuestId qid, const CatalogRecord& record,
                                 const PersonalProfile& profile, const ApprovedPins* overlay = nullptr);

// evaluate_quest for every catalogue quest, keyed by id.
std::map<QuestId, RecommendationRow> evaluate_all(const PersonalProfile& profile, const GameDataSnapshot& gd,
                                                  const ApprovedPins* overlay = nullptr);

// The status rule.
RecommendationStatus assign_status(const RecommendationRow& row, const PersonalProfile& profile, bool in_route,
                                   const std::optional<std::string>& official_band, bool completed, bool active);

// The reasons of a row before the progress reason.
std::vector<Reason> reason_strings(const RecommendationRow& row);

struct ScanInputs {
    std::vector<QuestId> route_qids;  // the draft's quest ids
    // A coverage result (the hub's CoverageIndexCache); nothing, like a
    // result that is not ok, means no data: no quest is in the official route.
    const CoverageIndex* official_coverage = nullptr;
    const LinkedProgress* wow_progress = nullptr;
    const ApprovedPins* overlay = nullptr;
};

// The sorted rows of every catalogue quest.
std::vector<RecommendationRow> scan(const PersonalProfile& profile, const GameDataSnapshot& gd,
                                    const ScanInputs& inputs = {});
std::vector<RecommendationRow> scan(const PersonalProfile& profile, const QuestFactsTable& facts,
                                    const ScanInputs& inputs);

// Scans with the facts of the game data snapshot kept between scans; a new
// snapshot (after a reload) is read again. The window keeps one.
class RecommendationScanner {
public:
    std::vector<RecommendationRow> scan(const PersonalProfile& profile,
                                        const std::shared_ptr<const GameDataSnapshot>& gd,
                                        const ScanInputs& inputs = {});

private:
    std::shared_ptr<const GameDataSnapshot> source_;
    QuestFactsTable facts_;
};

// The ordered quest ids of a continuation route from scan rows.
std::vector<QuestId> continuation_seed(const std::vector<RecommendationRow>& rows);

}  // namespace helmdeck
