#pragma once
// The recommendation scan: every catalogue quest rated for one personal
// profile and one route draft with a display status, a score and the
// reasons for both. It runs on the window's thread, so it reads everything
// from memory: the game data, the approved pins, the imported progress and
// the official coverage index (built once, before, by its owner).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "helmdeck/domain/character_progress.hpp"
#include "helmdeck/domain/masks.hpp"
#include "helmdeck/services/official_coverage.hpp"
#include "helmdeck/support/json_writer.hpp"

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

std::string_view status_name(RecommendationStatus status);   // "IN_OFFICIAL"
std::string_view status_key(RecommendationStatus status);    // "st.IN_OFFICIAL"
inline int status_rank(RecommendationStatus status) { return static_cast<int>(status); }

// Reason keys (translation keys of the catalogue).
namespace why {
inline constexpr std::string_view OTHER_FACTION = "why.OTHER_FACTION";
inline constexpr std::string_view RACE_OR_CLASS_RESTRICTED = "why.RACE_OR_CLASS_RESTRICTED";
inline constexpr std::string_view NOT_SOLO = "why.NOT_SOLO";            // {tier}
inline constexpr std::string_view UNKNOWN_LEVEL = "why.UNKNOWN_LEVEL";
inline constexpr std::string_view TOO_HIGH_LEVEL = "why.TOO_HIGH_LEVEL";  // {level}
inline constexpr std::string_view PICKUP_WAYPOINT_UNVERIFIED = "why.PICKUP_WAYPOINT_UNVERIFIED";
inline constexpr std::string_view TURNIN_WAYPOINT_UNVERIFIED = "why.TURNIN_WAYPOINT_UNVERIFIED";
inline constexpr std::string_view PREREQUISITES_NEED_REVIEW = "why.PREREQUISITES_NEED_REVIEW";
inline constexpr std::string_view QUEST_ZONE_UNKNOWN = "why.QUEST_ZONE_UNKNOWN";
inline constexpr std::string_view IN_OFFICIAL = "why.IN_OFFICIAL";      // {band}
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
std::optional<MapPoint> valid_map_point(const Json* side);

struct RecommendationRow {
    std::int64_t qid = 0;
    std::string name;
    Json quest_level;  // the record's values as they are (null when absent)
    Json min_level;
    Json reward_xp;
    std::string zone;
    Mask class_mask = 0;
    std::vector<std::int64_t> prereqs;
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

// What the scan reads of a personal profile.
struct RecommendationProfile {
    std::string race;
    std::string klass;
    std::string faction;  // used when the race has none
    std::optional<int> level_start;
    std::optional<int> level_end;
    std::vector<std::string> preferred_zones;
};

// What the scan reads of the canonical game data: catalogue records in
// ascending id order, their zone names, canonical endpoint sides and the
// solo-policy exclusions.
class RecommendationGameData {
public:
    virtual ~RecommendationGameData() = default;
    virtual void for_each_quest(const std::function<void(std::int64_t, const Json&)>& visit) const = 0;
    virtual std::string zone_name(const Json& record) const = 0;
    // The canonical side ("pickup" or "turnin") of a quest, or nothing.
    virtual const Json* endpoint_side(std::int64_t qid, std::string_view side) const = 0;
    // The reason text of the quest's solo-policy exclusion, or nothing.
    virtual const std::string* solo_exclusion(std::int64_t qid) const = 0;
    // Changes whenever the catalogue, endpoints or exclusions are replaced.
    virtual std::uint64_t generation() const = 0;
};

// The player's approved pins: quest id to its effective sides.
struct PinSides {
    std::optional<Json> pickup;
    std::optional<Json> turnin;
};
using ApprovedPins = std::map<std::int64_t, PinSides>;

// What the evaluation reads of one catalogue quest, independent of the
// profile: read once per catalogue so that a scan walks a compact table.
struct QuestFacts {
    std::int64_t qid = 0;
    std::string name;
    bool readable = true;  // false: a level, mask or zone value cannot be read
    Json quest_level, min_level, reward_xp;  // as stored (null when absent)
    std::optional<std::int64_t> quest_level_number, min_level_number;
    Mask race_mask = 0, class_mask = 0;
    std::string faction;
    std::vector<std::int64_t> prereqs;
    bool prereqs_known = false;
    std::string zone;
    std::optional<MapPoint> pickup, turnin;  // canonical sides when valid
    std::optional<std::string> solo_exclusion;
};

QuestFacts quest_facts(const RecommendationGameData& gd, std::int64_t qid, const Json& record);

// The facts of every catalogue quest, ascending by id.
struct QuestFactsTable {
    std::vector<QuestFacts> quests;
};
QuestFactsTable build_quest_facts(const RecommendationGameData& gd);

// The static part of one row: no route, coverage or progress.
RecommendationRow evaluate_quest(const RecommendationGameData& gd, std::int64_t qid, const Json& record,
                                 const RecommendationProfile& profile, const ApprovedPins* overlay = nullptr);

// evaluate_quest for every catalogue quest, keyed by id.
std::map<std::int64_t, RecommendationRow> evaluate_all(const RecommendationProfile& profile,
                                                       const RecommendationGameData& gd,
                                                       const ApprovedPins* overlay = nullptr);

// The status rule.
RecommendationStatus assign_status(const RecommendationRow& row, const RecommendationProfile& profile,
                                   bool in_route, const std::optional<std::string>& official_band,
                                   bool completed, bool active);

// The reasons of a row before the progress reason.
std::vector<Reason> reason_strings(const RecommendationRow& row);

struct ScanInputs {
    std::vector<std::int64_t> route_qids;
    // A coverage result; nothing counts as no data (no quest is routed).
    const CoverageIndex* official_coverage = nullptr;
    const LinkedProgress* wow_progress = nullptr;
    const ApprovedPins* overlay = nullptr;
};

// The sorted rows of every catalogue quest.
std::vector<RecommendationRow> scan(const RecommendationProfile& profile, const RecommendationGameData& gd,
                                    const ScanInputs& inputs = {});

// The scan from a facts table.
std::vector<RecommendationRow> scan(const RecommendationProfile& profile, const QuestFactsTable& facts,
                                    const ScanInputs& inputs);

// Scans with the facts table of the game data kept between scans and read
// again only when the game data's generation changes. The window keeps one.
class RecommendationScanner {
public:
    std::vector<RecommendationRow> scan(const RecommendationProfile& profile, const RecommendationGameData& gd,
                                        const ScanInputs& inputs = {});

private:
    std::optional<QuestFactsTable> facts_;
    const RecommendationGameData* source_ = nullptr;
    std::uint64_t generation_ = 0;
};

// The ordered quest ids of a continuation route from scan rows.
std::vector<std::int64_t> continuation_seed(const std::vector<RecommendationRow>& rows);

}  // namespace helmdeck
