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
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/gamedata/endpoint_location.hpp"
#include "helmdeck/coverage/character_progress.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/coverage/official_coverage.hpp"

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

// The reasons of one row, held in the row itself so that a scan allocates
// nothing per reason: each reason as a small code into the table of reason
// keys, the placeholder values back to back in one short text. It reads
// like a container of Reason values (iterate with `const Reason&` or by
// value: its elements are made on reading).
class ReasonList {
public:
    static constexpr std::size_t CAPACITY = 12;  // the most a row's reasons can hold

    ReasonList() = default;
    ReasonList(std::initializer_list<Reason> reasons);

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Reason operator[](std::size_t i) const;
    Reason front() const { return (*this)[0]; }
    Reason back() const { return (*this)[size_ - 1]; }

    // Throws std::invalid_argument for a key that is not a reason key and
    // std::length_error past CAPACITY or 65,535 bytes of values.
    void push_back(const Reason& reason);
    void add(std::string_view key, std::optional<std::string_view> value = std::nullopt);
    void append(const ReasonList& other);
    std::vector<Reason> to_vector() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Reason;
        using difference_type = std::ptrdiff_t;
        using reference = Reason;
        using pointer = void;
        const_iterator() = default;
        const_iterator(const ReasonList* list, std::size_t at) : list_(list), at_(at) {}
        Reason operator*() const { return (*list_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        const ReasonList* list_ = nullptr;
        std::size_t at_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    bool operator==(const ReasonList& other) const;
    bool operator==(const std::vector<Reason>& other) const;

private:
    void push(std::uint8_t code, std::optional<std::string_view> value);

    std::array<std::uint8_t, CAPACITY> codes_{};  // key index; high bit: has a value
    std::array<std::uint16_t, CAPACITY> ends_{};   // end of each value in values_
    std::uint8_t size_ = 0;
    std::string values_;
};

// MapPoint and valid_map_point (one side as a valid map point, or nothing)
// come from gamedata/endpoint_location.hpp, shared with validation and compilation.

struct RecommendationRow {
    QuestId qid = 0;
    std::string name;
    std::optional<std::int64_t> quest_level, min_level, reward_xp;  // as the record has them
    std::string zone;
    Mask class_mask = 0;
    std::vector<QuestId> prereqs;
    std::string faction;
    ReasonList blocked;
    ReasonList warnings;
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
    ReasonList reasons;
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
    // Position of the zone name in the table's distinct zones (set by
    // build_quest_facts); NO_ZONE_ID for facts read outside a table.
    std::uint32_t zone_id = NO_ZONE_ID;
    static constexpr std::uint32_t NO_ZONE_ID = 0xFFFFFFFFu;
};

QuestFacts quest_facts(const GameDataSnapshot& gd, const CatalogRecord& record);

// The facts of every catalogue quest, ascending by id, with their distinct
// zone names (a scan matches the preferred zones once per zone).
struct QuestFactsTable {
    std::vector<QuestFacts> quests;
    std::vector<QuestId> ids;        // the quests' ids in the same order, for searching
    std::vector<std::string> zones;  // by QuestFacts::zone_id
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
