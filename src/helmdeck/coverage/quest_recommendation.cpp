/*
 * Judges quests against a player profile and returns them as rows sorted by status, score and
 * level. The snapshot is first flattened into a table of facts; a scan then marks the inputs
 * (pins, official bands, route, progress) by table position, assesses each quest into bit flags
 * and a score, picks a status and sorts. Row texts are written only after sorting, from the facts
 * and the flags. Single evaluations use the same assessment but leave status and progress unset.
 * The scanner class keeps the table until it is given another snapshot, and a last function picks
 * the quests to continue with from finished rows.
 */
#include "helmdeck/coverage/quest_recommendation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {
namespace {

// Stands in when the profile has no end level, or 0.
constexpr int DEFAULT_END_LEVEL = 60;
// Lies below any score computed from ordinary levels: the lowest of those is 100 - 45 - 25 = 30,
// the highest 100 + 85 + 15 + 20 + 12 = 232.
constexpr int UNEVALUABLE_SCORE = -999;

// Both arrays are indexed by status_rank, so their order must follow the ranks. The rank is also
// the first sort criterion of a scan, so reordering the statuses reorders the rows.
constexpr std::array<std::string_view, 8> STATUS_NAMES{
    "RECOMMENDED", "AVAILABLE", "REVIEW", "IN_OFFICIAL", "ACTIVE_QUEST", "IN_ROUTE", "COMPLETED", "BLOCKED"};
constexpr std::array<std::string_view, 8> STATUS_KEYS{
    "st.RECOMMENDED",  "st.AVAILABLE", "st.REVIEW",    "st.IN_OFFICIAL",
    "st.ACTIVE_QUEST", "st.IN_ROUTE",  "st.COMPLETED", "st.BLOCKED"};

// Every reason key; a ReasonList stores a reason as its index here.
constexpr std::array<std::string_view, 16> REASON_KEYS{
    why::OTHER_FACTION,      why::RACE_OR_CLASS_RESTRICTED, why::NOT_SOLO,
    why::UNKNOWN_LEVEL,      why::TOO_HIGH_LEVEL,           why::PICKUP_WAYPOINT_UNVERIFIED,
    why::TURNIN_WAYPOINT_UNVERIFIED, why::PREREQUISITES_NEED_REVIEW, why::QUEST_ZONE_UNKNOWN,
    why::IN_OFFICIAL,        why::CLASS_QUEST,              why::IN_ZONE,
    why::USER_VERIFIED,      why::VERIFIED,                 why::COMPLETED_IN_GAME,
    why::ACTIVE_IN_GAME};
// The top bit of a stored code tells that the reason carries a value. The 16 key indexes need only
// the low four bits, so the two never collide.
constexpr std::uint8_t HAS_VALUE = 0x80;

// Returns the bare index into REASON_KEYS; the value bit is added later by push.
std::uint8_t reason_code(std::string_view key) {
    // The keys are passed as the why constants, so their text is found by
    // address first.
    for (std::size_t i = 0; i < REASON_KEYS.size(); ++i) {
        // The size is compared too, because a shorter view of the same text starts at the same
        // address.
        if (REASON_KEYS[i].data() == key.data() && REASON_KEYS[i].size() == key.size()) {
            return static_cast<std::uint8_t>(i);
        }
    }
    // A key spelled out elsewhere has another address, so the second pass compares the text.
    for (std::size_t i = 0; i < REASON_KEYS.size(); ++i) {
        if (REASON_KEYS[i] == key) return static_cast<std::uint8_t>(i);
    }
    throw std::invalid_argument("not a reason key: " + std::string(key));
}

// A record value that should be a number and is not.
struct Unreadable {};

// Changes ASCII letters only and leaves other bytes alone: "Orc" becomes "ORC".
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A numeric field of a record: the catalogue's reading, else the stored
// text when it holds a number; absent when the record has no value. A value
// that is there and cannot be read as a number throws Unreadable.
std::optional<std::int64_t> numeric_field(const CatalogRecord& record, const std::optional<std::int64_t>& typed,
                                          const char* key) {
    // The typed reading wins, and the stored fields are not looked at then.
    if (typed) return typed;
    if (!record.fields.is_object() || record.fields.empty()) return std::nullopt;
    const auto it = record.fields.find(key);
    if (it == record.fields.end() || it->is_null()) return std::nullopt;
    // Text that holds no number, and a stored value that is neither null nor text, both end at the
    // throw below.
    if (it->is_string()) {
        if (const auto v = int64_from_number_text(it->get_ref<const std::string&>())) return v;
    }
    throw Unreadable{};
}

// "a or b": the first value that is present and not zero, else the second.
std::optional<std::int64_t> first_truthy(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    // Zero counts as missing only for the first value: (0, 20) gives 20 and (0, absent) gives
    // absent, but (absent, 0) gives a present 0.
    return a && *a != 0 ? a : b;
}

// A missing start level and a stored 0 both mean level 1.
int start_level(const PersonalProfile& profile) {
    return profile.level_start && *profile.level_start != 0 ? *profile.level_start : 1;
}

int end_level(const PersonalProfile& profile) {
    return profile.level_end && *profile.level_end != 0 ? *profile.level_end : DEFAULT_END_LEVEL;
}

// Blocked and warning reasons of one quest as bits, in their display order.
enum BlockedBit : std::uint8_t {
    // fill_static tests these bits one by one, so a new bit also needs a line there to show up in
    // the row.
    BLOCKED_OTHER_FACTION = 1 << 0,
    BLOCKED_RESTRICTED = 1 << 1,
    BLOCKED_NOT_SOLO = 1 << 2,
    BLOCKED_UNKNOWN_LEVEL = 1 << 3,
    BLOCKED_TOO_HIGH_LEVEL = 1 << 4,
};
enum WarningBit : std::uint8_t {
    WARN_PICKUP = 1 << 0,
    WARN_TURNIN = 1 << 1,
    WARN_PREREQUISITES = 1 << 2,
    WARN_ZONE = 1 << 3,
};

// Entry i belongs to the WarningBit with value 1 << i; fill_static relies on this match, so the
// two must change together.
constexpr std::array<std::string_view, 4> WARNING_KEYS{why::PICKUP_WAYPOINT_UNVERIFIED,
                                                       why::TURNIN_WAYPOINT_UNVERIFIED,
                                                       why::PREREQUISITES_NEED_REVIEW, why::QUEST_ZONE_UNKNOWN};

// The static evaluation of one quest for a profile, without its texts.
struct Assessment {
    // Points into the caller's overlay, which must outlive the assessment.
    const EndpointPair* pins = nullptr;  // the approved pins of the quest, if any
    int score = 0;
    std::uint8_t blocked = 0;   // BlockedBit
    std::uint8_t warnings = 0;  // WarningBit
    // When false, the other fields hold only the fixed result for an unreadable record, and
    // fill_static copies little more than id and name.
    bool readable = true;
    bool both_sides = false;
    bool user_verified = false;
    bool in_preferred_zone = false;
    bool is_class_quest = false;
};

// The level at which the quest opens: the minimum level, or the quest level when the minimum is
// missing or 0. Minimum 0 with quest level 12 gives 12; minimum 0 without a quest level gives
// none, which blocks the quest.
std::optional<std::int64_t> gate_of(const QuestFacts& q) { return first_truthy(q.min_level, q.quest_level); }

// Near means at most 4 levels from the start in either direction, or already open at the start
// level. From start 20, quest level 24 is near, and 25 is near only when the gate is 20 or lower.
// Without any level, 0 is compared.
bool near_level(const std::optional<std::int64_t>& quest_level, const std::optional<std::int64_t>& gate, int start) {
    const std::int64_t level = first_truthy(quest_level, gate).value_or(0);
    const std::int64_t distance = level > start ? level - start : start - level;
    return distance <= 4 || (gate && *gate <= start);
}

// The status rule over the facts it reads.
RecommendationStatus status_for(bool in_route, bool completed, bool active, bool blocked, bool official,
                                bool warned, int score, bool near, bool in_zone, bool class_quest) {
    using S = RecommendationStatus;
    // The order of these tests is the precedence: a completed quest that is also blocked reports
    // COMPLETED, and an official quest with warnings reports IN_OFFICIAL.
    if (in_route) return S::IN_ROUTE;
    if (completed) return S::COMPLETED;
    if (active) return S::ACTIVE_QUEST;
    if (blocked) return S::BLOCKED;
    if (official) return S::IN_OFFICIAL;
    if (warned) return S::REVIEW;
    // A quest that gets here has no warnings, so its score includes the 20 for two known sides.
    // Without preferred zones and with the gate met, even the full distance cost gives 100 - 45 +
    // 15 + 20 = 90, just enough. Outside the preferred zones 25 is lost, so at 5 levels' distance
    // 100 - 20 - 25 + 15 + 20 = 90 still passes and at 6 levels 86 does not, unless it is a class
    // quest.
    if (score >= 90 && (near || in_zone || class_quest)) return S::RECOMMENDED;
    return S::AVAILABLE;
}

// The reasons of a row before the progress reason, appended to out.
void append_reasons(ReasonList& out, const RecommendationRow& row) {
    // The order of these calls is the order in which the reasons are listed: what blocks the quest
    // first, what favours it next, warnings last.
    out.append(row.blocked);
    if (row.official_band) out.add(why::IN_OFFICIAL, *row.official_band);
    if (row.is_class_quest) out.add(why::CLASS_QUEST);
    if (row.in_preferred_zone) out.add(why::IN_ZONE);
    // With only one side known neither reason is added; the warnings then name the missing side.
    if (row.pickup && row.turnin) out.add(row.user_verified ? why::USER_VERIFIED : why::VERIFIED);
    out.append(row.warnings);
}

// The profile as the evaluation needs it.
class Evaluator {
public:
    explicit Evaluator(const PersonalProfile& profile)
        : race_(ascii_upper(profile.race)),
          cls_(ascii_upper(profile.klass)),
          start_(start_level(profile)),
          end_(end_level(profile)),
          race_bit_(race_bit(race_)),
          class_bit_(class_bit(cls_)) {
        // The race decides the faction; the profile's own faction is used only when the race
        // yields none.
        faction_ = faction_of(race_).value_or(profile.faction);
        for (const auto& zone : profile.preferred_zones) folded_zones_.push_back(fold_case(zone));
    }

    int start() const { return start_; }
    bool has_preferred_zones() const { return !folded_zones_.empty(); }

    // Whether any preferred zone occurs in the case-folded zone name.
    bool zone_matches(std::string_view zone) const {
        // Both sides are case-folded, the preferred zones once in the constructor. A part of the
        // name is enough, so "barrens" matches "The Barrens".
        const std::string folded = fold_case(zone);
        for (const auto& z : folded_zones_) {
            if (folded.find(z) != std::string::npos) return true;
        }
        return false;
    }

    // in_zone: whether the quest's zone matches a preferred zone (read only
    // when the profile has preferred zones).
    Assessment assess(const QuestFacts& q, const EndpointPair* pins, bool in_zone) const {
        Assessment a;
        // Nothing else in such a record is judged: the quest gets one blocking reason, no warnings
        // and the fixed score.
        if (!q.readable) {
            a.readable = false;
            a.blocked = BLOCKED_UNKNOWN_LEVEL;
            a.score = UNEVALUABLE_SCORE;
            return a;
        }
        const auto gate = gate_of(q);
        // An empty faction and "Both" are open to everyone.
        if (!q.faction.empty() && q.faction != "Both" && q.faction != faction_) a.blocked |= BLOCKED_OTHER_FACTION;
        // quest_legal_for with the profile's bits read once.
        const bool legal = (q.race_mask == 0 || (q.race_mask & race_bit_) != 0) &&
                           (q.class_mask == 0 || (q.class_mask & class_bit_) != 0);
        if (!legal) a.blocked |= BLOCKED_RESTRICTED;
        if (q.solo_exclusion) a.blocked |= BLOCKED_NOT_SOLO;
        // A gate equal to the end level is still allowed: with end level 60, gate 60 passes and 61
        // is too high.
        if (!gate) {
            a.blocked |= BLOCKED_UNKNOWN_LEVEL;
        } else if (*gate > end_) {
            a.blocked |= BLOCKED_TOO_HIGH_LEVEL;
        }

        // Locations: an approved pin wins over the canonical side.
        a.pins = pins;
        // A pin that is set but is not a valid map point counts as a missing side; the canonical
        // point does not step in. fill_static repeats this choice when it copies the points, so
        // both places must agree.
        const bool pickup = pins && pins->pickup ? valid_map_point(pins->pickup).has_value() : q.pickup.has_value();
        const bool turnin = pins && pins->turnin ? valid_map_point(pins->turnin).has_value() : q.turnin.has_value();
        a.both_sides = pickup && turnin;
        // An overlay entry and two known sides suffice: one pinned side plus one canonical side
        // also counts as user-verified.
        a.user_verified = pins && a.both_sides;
        if (!pickup) a.warnings |= WARN_PICKUP;
        if (!turnin) a.warnings |= WARN_TURNIN;
        if (!q.prereqs_known) a.warnings |= WARN_PREREQUISITES;
        if (q.zone.empty()) a.warnings |= WARN_ZONE;

        // A quest without a level is taken to be at the start level, so it loses nothing for
        // distance.
        const std::int64_t level = first_truthy(q.quest_level, gate).value_or(start_);
        const std::int64_t distance = level > start_ ? level - start_ : start_ - level;
        // Each level of distance costs 4 points, up to 45: 5 levels give 80, and 12 levels would
        // cost 48 but give 55. The cap is applied in 64 bits, before the cast to int.
        int score = 100 - static_cast<int>(std::min<std::int64_t>(45, 4 * distance));
        // The gap of 110 between a match and a miss outweighs everything else in the score: the
        // worst match has 100 - 45 + 85 = 140, the best miss 100 - 25 + 15 + 20 + 12 = 122.
        // Without preferred zones neither applies.
        if (!folded_zones_.empty()) {
            if (in_zone) {
                score += 85;
                a.in_preferred_zone = true;
            } else {
                score -= 25;
            }
        }
        if (gate && *gate <= start_) score += 15;
        if (a.both_sides) score += 20;
        // A mask that names all classes restricts nothing, so it does not make a class quest.
        if (q.class_mask != 0 && (q.class_mask & class_bit_) != 0 && q.class_mask != ALL_CLASSES) {
            score += 12;
            a.is_class_quest = true;
        }
        a.score = score;
        return a;
    }

    // For evaluating one quest at a time. A scan calls the other overload with a zone match it has
    // already remembered.
    Assessment assess(const QuestFacts& q, const EndpointPair* pins) const {
        return assess(q, pins, q.readable && has_preferred_zones() && zone_matches(q.zone));
    }

private:
    // Members are initialised in the order they are declared here, and race_bit_ and class_bit_
    // are computed from race_ and cls_, so the strings must stay first.
    std::string race_, cls_, faction_;
    int start_, end_;
    Mask race_bit_, class_bit_;
    std::vector<std::string> folded_zones_;
};

// Null means that there is no overlay or no entry for the quest; otherwise the result points into
// the overlay.
const EndpointPair* pins_for(const ApprovedPins* overlay, QuestId qid) {
    if (!overlay) return nullptr;
    const auto it = overlay->find(qid);
    return it != overlay->end() ? &it->second : nullptr;
}

// The static fields of a row from its facts and their assessment.
void fill_static(RecommendationRow& row, const QuestFacts& q, const Assessment& a) {
    row.qid = q.qid;
    row.name = q.name;
    row.score = a.score;
    // The remaining fields keep their defaults, and UNKNOWN_LEVEL is the only reason given.
    if (!a.readable) {
        row.blocked = {{why::UNKNOWN_LEVEL, std::nullopt}};
        return;
    }
    row.quest_level = q.quest_level;
    row.min_level = q.min_level;
    row.reward_xp = q.reward_xp;
    row.class_mask = q.class_mask;
    row.faction = q.faction;
    row.prereqs = q.prereqs;
    row.zone = q.zone;
    // The gate must be stored before the reasons are written, as the TOO_HIGH_LEVEL text is made
    // from it.
    row.gate = gate_of(q);

    if (a.blocked & BLOCKED_OTHER_FACTION) row.blocked.add(why::OTHER_FACTION);
    if (a.blocked & BLOCKED_RESTRICTED) row.blocked.add(why::RACE_OR_CLASS_RESTRICTED);
    // The bit is set only when the exclusion holds a value, so it can be read directly. The gate
    // below is likewise present whenever its bit is set.
    if (a.blocked & BLOCKED_NOT_SOLO) row.blocked.add(why::NOT_SOLO, *q.solo_exclusion);
    if (a.blocked & BLOCKED_UNKNOWN_LEVEL) row.blocked.add(why::UNKNOWN_LEVEL);
    if (a.blocked & BLOCKED_TOO_HIGH_LEVEL) {
        // A 64-bit number takes at most 20 characters with its sign, so the conversion always
        // fits. The view of this local buffer is fine because the list copies the characters.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, *row.gate).ptr;
        row.blocked.add(why::TOO_HIGH_LEVEL, std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    const EndpointPair* pins = a.pins;
    row.pickup = pins && pins->pickup ? valid_map_point(pins->pickup) : q.pickup;
    row.turnin = pins && pins->turnin ? valid_map_point(pins->turnin) : q.turnin;
    row.user_verified = a.user_verified;
    for (std::size_t i = 0; i < WARNING_KEYS.size(); ++i) {
        if (a.warnings & (1u << i)) row.warnings.add(WARNING_KEYS[i]);
    }
    row.in_preferred_zone = a.in_preferred_zone;
    row.is_class_quest = a.is_class_quest;
}

// Positions of quest ids in a facts table, found by binary search over
// the table's ids.
class Positions {
public:
    explicit Positions(const QuestFactsTable& table) {
        // A table whose id list does not match its quests in length gets its ids gathered from the
        // quests. The span views either the table or own_, so the table must outlive this object.
        if (table.ids.size() == table.quests.size()) {
            ids_ = table.ids;
        } else {
            own_.reserve(table.quests.size());
            for (const auto& q : table.quests) own_.push_back(q.qid);
            ids_ = own_;
        }
        // greater_equal also finds equal neighbours, so a duplicate id such as 5, 5 counts as not
        // ascending and goes through the sorted pairs.
        ascending_ = std::adjacent_find(ids_.begin(), ids_.end(), std::greater_equal<QuestId>()) == ids_.end();
        if (!ascending_) {
            order_.reserve(ids_.size());
            for (std::size_t i = 0; i < ids_.size(); ++i) order_.emplace_back(ids_[i], i);
            std::sort(order_.begin(), order_.end());
        }
    }

    // Whether the ids ascend strictly, so that position order is id order.
    bool ascending() const { return ascending_; }

    // Calls f(position) for every quest with the id.
    template <typename F>
    void each(QuestId qid, F&& f) const {
        if (ascending_) {
            const auto it = std::lower_bound(ids_.begin(), ids_.end(), qid);
            if (it != ids_.end() && *it == qid) f(static_cast<std::size_t>(it - ids_.begin()));
        } else {
            // Position 0 makes this the lowest possible pair for the id, so the loop starts at its
            // first duplicate and visits them all in position order.
            auto it = std::lower_bound(order_.begin(), order_.end(), std::pair<QuestId, std::size_t>{qid, 0});
            for (; it != order_.end() && it->first == qid; ++it) f(it->second);
        }
    }

private:
    std::span<const QuestId> ids_;
    std::vector<QuestId> own_;
    bool ascending_ = true;
    std::vector<std::pair<QuestId, std::size_t>> order_;
};

// What a scan knows of one quest before its row is written.
struct ScanEntry {
    Assessment a;
    // Points at a label inside the coverage input, which must stay alive until the rows are
    // written.
    const std::string* band = nullptr;  // the official band label
    std::int64_t sort_level = 99;       // a missing or zero quest level counts as 99
    RecommendationStatus status = RecommendationStatus::AVAILABLE;
    bool in_route = false, completed = false, active = false;
};

// A row's sort key packed into 31 bits, with the row's position.
struct PackedKey {
    std::uint32_t key;
    std::uint32_t position;
};

// Stable sort by key, one byte at a time from the lowest; a byte that all
// keys share is skipped.
void radix_sort(std::vector<PackedKey>& items) {
    std::vector<PackedKey> buffer(items.size());
    for (unsigned shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 256> count{};
        for (const auto& item : items) ++count[(item.key >> shift) & 0xFFu];
        // One bucket that holds everything means that this byte cannot change the order. An empty
        // list also stops here, since every count equals its size of 0.
        if (std::find(count.begin(), count.end(), items.size()) != count.end()) continue;
        std::size_t total = 0;
        // Turns the counts into start offsets: counts 3, 2, 4 become 0, 3, 5.
        for (auto& c : count) total += std::exchange(c, total);
        // Going through the items in order keeps those with equal bytes in sequence, and the later
        // passes depend on that to preserve the work of the earlier ones.
        for (const auto& item : items) buffer[count[(item.key >> shift) & 0xFFu]++] = item;
        items.swap(buffer);
    }
}

// The positions of the entries in row order: status rank, then score from
// highest, then sort level, then quest id. When the ids ascend, position
// order is id order, and when every value fits, each entry sorts as one
// packed key (rank, inverted score, level) with ties left in position
// order; otherwise as a tuple.
std::vector<std::size_t> sorted_order(const std::vector<ScanEntry>& entries, const std::vector<QuestFacts>& quests,
                                      bool ids_ascend) {
    // quests is read only when the entries do not pack.
    const std::size_t n = entries.size();
    constexpr int SCORE_BIAS = 2048;             // scores from -2048 to 2047
    constexpr std::int64_t LEVEL_LIMIT = 1 << 16;  // levels from 0 to 65535
    // Packing drops the quest id from the key, so it needs ids that ascend with position. The
    // position itself must fit its 32-bit field.
    bool packable = ids_ascend && n <= 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n && packable; ++i) {
        const std::int64_t level = entries[i].sort_level;
        const int score = entries[i].a.score;
        // One value out of range sends the whole list to the tuple sort, as the two kinds of key
        // cannot be mixed.
        packable = level >= 0 && level < LEVEL_LIMIT && score >= -SCORE_BIAS && score < SCORE_BIAS;
    }
    std::vector<std::size_t> order(n);
    if (packable) {
        std::vector<PackedKey> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto rank = static_cast<std::uint32_t>(status_rank(entries[i].status));            // 3 bits
            // Inverting puts high scores first in an ascending sort: score 232 becomes 1815 and
            // score 30 becomes 2017. The ends 2047 and -2048 become 0 and 4095, which just fill 12
            // bits.
            const auto inverted = static_cast<std::uint32_t>(SCORE_BIAS - 1 - entries[i].a.score);  // 12 bits
            const auto level = static_cast<std::uint32_t>(entries[i].sort_level);                  // 16 bits
            // The rank sits above the score and the score above the level, so a higher field
            // decides before a lower one. Rank 0, score 200 and level 10 give 1847 << 16 | 10.
            keys[i] = {rank << 28 | inverted << 16 | level, static_cast<std::uint32_t>(i)};
        }
        radix_sort(keys);
        for (std::size_t at = 0; at < n; ++at) order[at] = keys[at].position;
        return order;
    }
    struct SortKey {
        int rank;
        int score;
        std::int64_t level;
        QuestId qid;
        std::size_t index;
    };
    std::vector<SortKey> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = {status_rank(entries[i].status), entries[i].a.score, entries[i].sort_level, quests[i].qid, i};
    }
    // Compares the same fields in the same order as the packed key, with the id made explicit; a
    // change to the row order has to be made in both.
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.score != b.score) return a.score > b.score;
        if (a.level != b.level) return a.level < b.level;
        return a.qid < b.qid;
    });
    for (std::size_t at = 0; at < n; ++at) order[at] = keys[at].index;
    return order;
}

}  // namespace

std::string_view status_name(RecommendationStatus status) { return STATUS_NAMES[status_rank(status)]; }
std::string_view status_key(RecommendationStatus status) { return STATUS_KEYS[status_rank(status)]; }

ReasonList::ReasonList(std::initializer_list<Reason> reasons) {
    for (const auto& r : reasons) push_back(r);
}

// Values lie end to end in one string, and ends_ holds where each stops. With "elite" and "63" the
// ends are 5 and 7, so the second value starts at 5 and is 2 long. The index is not checked.
Reason ReasonList::operator[](std::size_t i) const {
    const std::uint8_t code = codes_[i];
    Reason r{REASON_KEYS[code & ~HAS_VALUE], std::nullopt};
    // The bit, not the length, tells whether there is a value, so an empty value differs from
    // none.
    if (code & HAS_VALUE) {
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        r.value.emplace(values_, from, ends_[i] - from);
    }
    return r;
}

// Both limits are checked before anything is stored, so a throw leaves the list as it was.
void ReasonList::push(std::uint8_t code, std::optional<std::string_view> value) {
    if (size_ == CAPACITY) throw std::length_error("too many reasons for one row");
    if (value) {
        // The ends are stored in 16 bits, so the joined values may not pass 65535 bytes.
        if (values_.size() + value->size() > 0xFFFF) throw std::length_error("reason values too long");
        values_.append(*value);
        code |= HAS_VALUE;
    }
    codes_[size_] = code;
    // Written for a reason without a value too, repeating the previous end, because the next value
    // is taken to start there.
    ends_[size_] = static_cast<std::uint16_t>(values_.size());
    ++size_;
}

void ReasonList::push_back(const Reason& reason) {
    push(reason_code(reason.key),
         reason.value ? std::optional<std::string_view>(*reason.value) : std::optional<std::string_view>());
}

void ReasonList::add(std::string_view key, std::optional<std::string_view> value) { push(reason_code(key), value); }

// The other list must not be this one: the loop runs to other.size_, which would grow with each
// push.
void ReasonList::append(const ReasonList& other) {
    for (std::size_t i = 0; i < other.size_; ++i) {
        const std::uint8_t code = other.codes_[i];
        std::optional<std::string_view> value;
        if (code & HAS_VALUE) {
            const std::size_t from = i == 0 ? 0 : other.ends_[i - 1];
            value = std::string_view(other.values_).substr(from, other.ends_[i] - from);
        }
        // The value bit is removed here because push sets it again from the value.
        push(code & ~HAS_VALUE, value);
    }
}

std::vector<Reason> ReasonList::to_vector() const { return {begin(), end()}; }

bool ReasonList::operator==(const ReasonList& other) const {
    // Only the used slots are compared. The ends matter besides the joined text, since "ab", "c"
    // and "a", "bc" join to the same string.
    return size_ == other.size_ && std::equal(codes_.begin(), codes_.begin() + size_, other.codes_.begin()) &&
           std::equal(ends_.begin(), ends_.begin() + size_, other.ends_.begin()) && values_ == other.values_;
}

bool ReasonList::operator==(const std::vector<Reason>& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

// The name of the slot that the value fills in the reason's text. These three are the reasons that
// the code here adds with a value; for others the result is empty.
std::string_view Reason::placeholder() const {
    if (key == why::NOT_SOLO) return "tier";
    if (key == why::TOO_HIGH_LEVEL) return "level";
    if (key == why::IN_OFFICIAL) return "band";
    return {};
}


namespace {

// The facts of a record whose endpoint pair and solo exclusion are found.
QuestFacts facts_of(const GameDataSnapshot& gd, const CatalogRecord& record, const EndpointPair& sides,
                    const std::string* solo) {
    QuestFacts q;
    q.qid = record.id;
    q.name = record.name;
    try {
        q.quest_level = numeric_field(record, record.questLevel, "questLevel");
        q.min_level = numeric_field(record, record.minLevel, "minLevel");
        // The results of these three reads are dropped. They are made for the throw alone: an
        // unreadable zone or category value makes the whole record unreadable.
        numeric_field(record, record.zoneId, "zoneId");
        numeric_field(record, record.categoryId, "categoryId");
        numeric_field(record, record.zoneOrSort, "zoneOrSort");
    } catch (const Unreadable&) {
        // A fresh object, so that levels read before the failure do not leak into the result.
        QuestFacts bare;
        bare.qid = record.id;
        bare.name = record.name;
        bare.readable = false;
        return bare;
    }
    q.reward_xp = record.rewardXP;
    q.race_mask = record.raceMask;
    q.class_mask = record.classMask;
    q.faction = record.faction.value_or("");
    q.prereqs = record.prereqs;
    q.prereqs_known = record.prereqs_known;
    q.zone = gd.zone_name(record);
    // Invalid points become empty here, so later code need only ask whether a side is present.
    q.pickup = valid_map_point(sides.pickup);
    q.turnin = valid_map_point(sides.turnin);
    if (solo) q.solo_exclusion = *solo;
    return q;
}

// Walks a map keyed by quest id alongside the ascending catalogue, instead
// of one search per quest.
template <typename Map>
class AscendingLookup {
public:
    // Keeps a reference and an iterator, so the map must outlive the lookup and stay unchanged
    // meanwhile.
    explicit AscendingLookup(const Map& map) : map_(map), at_(map.begin()) {}

    // The value for qid; ids asked for must not descend.
    const typename Map::mapped_type* find(QuestId qid) {
        while (at_ != map_.end() && at_->first < qid) ++at_;
        // The position stays on a match, so asking for the same id again finds it again. After
        // moving past an id, asking for it gives null even if the map holds it.
        return at_ != map_.end() && at_->first == qid ? &at_->second : nullptr;
    }

private:
    const Map& map_;
    typename Map::const_iterator at_;
};

}  // namespace

// Searches the maps for a single record, and so works in any order of ids.
QuestFacts quest_facts(const GameDataSnapshot& gd, const CatalogRecord& record) {
    const auto solo = gd.solo.find(record.id);
    return facts_of(gd, record, gd.endpoint(record.id), solo != gd.solo.end() ? &solo->second : nullptr);
}

QuestFactsTable build_quest_facts(const GameDataSnapshot& gd) {
    QuestFactsTable table;
    table.quests.reserve(gd.catalog.size());
    table.ids.reserve(gd.catalog.size());
    std::unordered_map<std::string, std::uint32_t> zone_ids;
    AscendingLookup<EndpointMap> endpoints(gd.endpoints);
    AscendingLookup<std::map<QuestId, std::string>> solo(gd.solo);
    const EndpointPair no_sides;
    QuestId last = 0;
    bool ascending = true;  // the records' ids follow the catalogue's order
    for (const auto& [qid, record] : gd.catalog) {
        // Must be worked out before the new entry is added, as the first record has no predecessor
        // to compare with. Once false it stays false, because the forward-only lookups could then
        // miss ids.
        ascending = ascending && (table.quests.empty() || record.id > last);
        last = record.id;
        QuestFacts& q = table.quests.emplace_back();
        if (ascending) {
            const EndpointPair* sides = endpoints.find(record.id);
            q = facts_of(gd, record, sides ? *sides : no_sides, solo.find(record.id));
        } else {
            q = quest_facts(gd, record);
        }
        table.ids.push_back(q.qid);
        auto zone = zone_ids.find(q.zone);
        // Zones are numbered in the order they first appear, and zones[zone_id] is the name.
        // Unreadable records share the number of the empty name.
        if (zone == zone_ids.end()) {
            zone = zone_ids.emplace(q.zone, static_cast<std::uint32_t>(table.zones.size())).first;
            table.zones.push_back(q.zone);
        }
        q.zone_id = zone->second;
    }
    return table;
}

RecommendationRow evaluate_quest(const GameDataSnapshot& gd, QuestId qid, const CatalogRecord& record,
                                 const PersonalProfile& profile, const ApprovedPins* overlay) {
    QuestFacts facts = quest_facts(gd, record);
    // The caller's id replaces the record's own in the row, and the pins are looked up by it.
    // Endpoints and solo exclusion were already found under record.id.
    facts.qid = qid;
    RecommendationRow row;
    fill_static(row, facts, Evaluator(profile).assess(facts, pins_for(overlay, qid)));
    return row;
}

// Fills the static part of the rows only: no status, official band, route or progress.
std::map<QuestId, RecommendationRow> evaluate_all(const PersonalProfile& profile, const GameDataSnapshot& gd,
                                                  const ApprovedPins* overlay) {
    const Evaluator evaluator(profile);
    std::map<QuestId, RecommendationRow> rows;
    for (const auto& [qid, record] : gd.catalog) {
        const QuestFacts facts = quest_facts(gd, record);
        RecommendationRow row;
        fill_static(row, facts, evaluator.assess(facts, pins_for(overlay, qid)));
        rows.emplace_hint(rows.end(), qid, std::move(row));
    }
    return rows;
}

// Applies the same rule as a scan to a finished row, reading blocked and warned from its reason
// lists instead of the flags.
RecommendationStatus assign_status(const RecommendationRow& row, const PersonalProfile& profile, bool in_route,
                                   const std::optional<std::string>& official_band, bool completed, bool active) {
    return status_for(in_route, completed, active, !row.blocked.empty(), official_band.has_value(),
                      !row.warnings.empty(), row.score, near_level(row.quest_level, row.gate, start_level(profile)),
                      row.in_preferred_zone, row.is_class_quest);
}

std::vector<Reason> reason_strings(const RecommendationRow& row) {
    ReasonList out;
    append_reasons(out, row);
    return out.to_vector();
}

std::vector<RecommendationRow> scan(const PersonalProfile& profile, const GameDataSnapshot& gd,
                                    const ScanInputs& inputs) {
    // Builds the facts anew on each call; RecommendationScanner avoids that for repeated scans of
    // one snapshot.
    return scan(profile, build_quest_facts(gd), inputs);
}

std::vector<RecommendationRow> scan(const PersonalProfile& profile, const QuestFactsTable& facts,
                                    const ScanInputs& inputs) {
    const std::vector<QuestFacts>& quests = facts.quests;
    const std::size_t n = quests.size();
    const Evaluator evaluator(profile);
    const Positions positions(facts);

    // The inputs that name quest ids, marked by position: one search per
    // listed id instead of one lookup per quest and input.
    std::vector<ScanEntry> entries(n);
    std::vector<const EndpointPair*> pins(n, nullptr);
    if (inputs.overlay) {
        // Named members, not a structured binding: lambdas may not capture
        // those in every compiler.
        for (const auto& entry : *inputs.overlay) {
            const EndpointPair* pair = &entry.second;
            positions.each(entry.first, [&pins, pair](std::size_t i) { pins[i] = pair; });
        }
    }
    // The first band (index order) of the profile's key that overlaps its
    // level band and routes the quest.
    const std::string key = ascii_upper(profile.race) + ":" + ascii_upper(profile.klass);
    const std::int64_t lo = start_level(profile), hi = end_level(profile);
    if (inputs.official_coverage && inputs.official_coverage->ok) {
        if (const CoverageProfile* p = inputs.official_coverage->profile(key)) {
            for (const auto& band : p->bands) {
                const auto range = parse_band_label(band.label);
                // The ends count as inside: a profile from 20 to 30 overlaps a band 30 to 40 but
                // not one from 31 to 40.
                if (!range || range->second < lo || range->first > hi) continue;
                for (QuestId qid : band.qids) {
                    positions.each(qid, [&](std::size_t i) {
                        // Bands are visited in index order, so keeping the first label found makes
                        // the earliest band win.
                        if (!entries[i].band) entries[i].band = &band.label;
                    });
                }
            }
        }
    }
    for (QuestId qid : inputs.route_qids) positions.each(qid, [&](std::size_t i) { entries[i].in_route = true; });
    if (const LinkedProgress* progress = inputs.wow_progress) {
        for (QuestId qid : progress->completed) positions.each(qid, [&](std::size_t i) { entries[i].completed = true; });
        for (QuestId qid : progress->active) positions.each(qid, [&](std::size_t i) { entries[i].active = true; });
    }

    // Preferred zones are matched once per distinct zone of the table.
    std::vector<std::int8_t> zone_match(evaluator.has_preferred_zones() ? facts.zones.size() : 0, -1);
    auto in_zone = [&](const QuestFacts& q) {
        if (!evaluator.has_preferred_zones() || !q.readable) return false;
        // A zone number outside the table's zone list cannot be remembered, so its name is matched
        // directly.
        if (q.zone_id >= zone_match.size()) return evaluator.zone_matches(q.zone);
        std::int8_t& known = zone_match[q.zone_id];
        if (known < 0) known = evaluator.zone_matches(q.zone) ? 1 : 0;
        return known == 1;
    };

    const int start = evaluator.start();
    for (std::size_t i = 0; i < n; ++i) {
        const QuestFacts& q = quests[i];
        ScanEntry& e = entries[i];
        e.a = evaluator.assess(q, pins[i], in_zone(q));
        // Completed wins over active, so the flag copied to the row agrees with the status.
        e.active = e.active && !e.completed;
        const bool near = near_level(q.quest_level, gate_of(q), start);
        e.sort_level = q.quest_level && *q.quest_level != 0 ? *q.quest_level : 99;
        e.status = status_for(e.in_route, e.completed, e.active, e.a.blocked != 0, e.band != nullptr,
                              e.a.warnings != 0, e.a.score, near, e.a.in_preferred_zone, e.a.is_class_quest);
    }
    const std::vector<std::size_t> order = sorted_order(entries, quests, positions.ascending());

    std::vector<RecommendationRow> rows;
    rows.reserve(n);
    // The facts are read in row order, which jumps through the table: the
    // facts of a few rows ahead are fetched while a row is written.
    constexpr std::size_t AHEAD = 8;
    // Nothing before this loop builds any text for a row; the flags and the chosen order suffice
    // until here.
    for (std::size_t at = 0; at < n; ++at) {
        if (at + AHEAD < n) {
            const std::size_t next = order[at + AHEAD];
            const char* facts_at = reinterpret_cast<const char*>(&quests[next]);
            // Steps in 64-byte strides over the whole facts object. These are only hints to the
            // processor, so leaving them out changes speed and not results.
            for (std::size_t line = 0; line < sizeof(QuestFacts); line += 64) __builtin_prefetch(facts_at + line);
            __builtin_prefetch(&entries[next]);
        }
        const std::size_t i = order[at];
        const ScanEntry& e = entries[i];
        RecommendationRow& row = rows.emplace_back();
        fill_static(row, quests[i], e.a);
        if (e.band) {
            row.official_band = *e.band;
            row.in_official = true;
        }
        row.in_route = e.in_route;
        row.wow_completed = e.completed;
        row.wow_active = e.active;
        row.status = e.status;
        // The progress reason is added first so that it leads the list.
        if (e.completed) {
            row.reasons.add(why::COMPLETED_IN_GAME);
        } else if (e.active) {
            row.reasons.add(why::ACTIVE_IN_GAME);
        }
        // Must come after fill_static and the band above, because it reads the blocked and warning
        // lists, the flags and the band from the row.
        append_reasons(row.reasons, row);
    }
    return rows;
}

std::vector<RecommendationRow> RecommendationScanner::scan(const PersonalProfile& profile,
                                                           const std::shared_ptr<const GameDataSnapshot>& gd,
                                                           const ScanInputs& inputs) {
    if (!gd) return {};
    // Compares the pointers, not the contents. Holding on to the old snapshot in source_ keeps its
    // address from being reused by a new one.
    if (gd != source_) {
        facts_ = build_quest_facts(*gd);
        // Set only after the facts are built, so a build that throws leaves the old pair of facts
        // and source intact.
        source_ = gd;
    }
    return helmdeck::scan(profile, facts_, inputs);
}

// Collects the active quests with their open prerequisites, however deep, and then the open class
// quests. The result follows the order of the rows, not the order of discovery.
std::vector<QuestId> continuation_seed(const std::vector<RecommendationRow>& rows) {
    std::unordered_map<QuestId, const RecommendationRow*> by_id;
    by_id.reserve(rows.size());
    for (const auto& row : rows) by_id.emplace(row.qid, &row);
    auto open = [&](QuestId qid) -> const RecommendationRow* {
        const auto it = by_id.find(qid);
        // A prerequisite without a row is dropped silently.
        if (it == by_id.end()) return nullptr;
        const RecommendationRow* row = it->second;
        // Open means neither completed nor blocked. The walk also stops at a quest that is not
        // open: if active 10 needs 9 and 9 needs 8, a completed 9 keeps 8 from being reached this
        // way.
        return !row->wow_completed && row->blocked.empty() ? row : nullptr;
    };

    std::unordered_set<QuestId> taken;
    std::vector<const RecommendationRow*> pending;
    auto take = [&](const RecommendationRow* row) {
        // An id enters pending only the first time it is taken, so prerequisites that form a cycle
        // still let the loop below end.
        if (row && taken.insert(row->qid).second) pending.push_back(row);
    };
    for (const auto& row : rows) {
        if (row.status == RecommendationStatus::ACTIVE_QUEST) take(open(row.qid));
    }
    while (!pending.empty()) {
        const RecommendationRow* row = pending.back();
        pending.pop_back();
        for (QuestId prereq : row->prereqs) take(open(prereq));
    }
    // Class quests join without their prerequisites.
    for (const auto& row : rows) {
        // This must stay after the loop that empties pending: whatever is pushed here is never
        // expanded.
        if (row.is_class_quest) take(open(row.qid));
    }
    std::vector<QuestId> out;
    for (const auto& row : rows) {
        if (taken.count(row.qid)) out.push_back(row.qid);
    }
    return out;
}

}  // namespace helmdeck
