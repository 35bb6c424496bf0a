/*
 * Rates catalogue quests for one profile in two steps: quest_facts reduces a record to facts that
 * do not depend on the profile, and Evaluator turns these into a row with block reasons, warnings
 * and a score. scan then adds route, coverage and progress, and assigns the status only after
 * that, because the status rests on all of them; last it sorts the rows. RecommendationScanner
 * reuses the facts while the snapshot stays the same object. continuation_seed works on finished
 * scan rows and keeps their order.
 */
#include "helmdeck/services/quest_recommendation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace helmdeck {
namespace {

constexpr int DEFAULT_END_LEVEL = 60;
// The lowest score evaluate can compute is 100 - 45 - 25 = 30, so a quest with unreadable numbers
// sorts behind the others of its status.
constexpr int UNEVALUABLE_SCORE = -999;

// Both tables are indexed by status_rank, so their entries must stay in the order of the
// RecommendationStatus enumerators.
constexpr std::array<std::string_view, 8> STATUS_NAMES{
    "RECOMMENDED", "AVAILABLE", "REVIEW", "IN_OFFICIAL", "ACTIVE_QUEST", "IN_ROUTE", "COMPLETED", "BLOCKED"};
constexpr std::array<std::string_view, 8> STATUS_KEYS{
    "st.RECOMMENDED",  "st.AVAILABLE", "st.REVIEW",    "st.IN_OFFICIAL",
    "st.ACTIVE_QUEST", "st.IN_ROUTE",  "st.COMPLETED", "st.BLOCKED"};

// A record value that should be a number and is not.
struct Unreadable {};

// Changes the letters a to z only; other bytes, such as those of UTF-8 sequences, pass through,
// and the locale has no influence.
std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Text holding a number, cut toward zero.
std::optional<std::int64_t> number_text(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    double d = 0;
    // The number must fill the whole trimmed text: "12.7" gives 12 and "-3.9" gives -3, while "12
    // levels" gives nothing. from_chars also accepts "inf" and "nan", which is why the result is
    // tested for being finite.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(d)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(d));
}

// A numeric field of a record: the catalogue's reading, else the stored
// text when it holds a number; absent when the record has no value. A value
// that is there and cannot be read as a number throws Unreadable.
std::optional<std::int64_t> numeric_field(const CatalogRecord& record, const std::optional<std::int64_t>& typed,
                                          const char* key) {
    if (typed) return typed;
    if (!record.fields.is_object()) return std::nullopt;
    const auto it = record.fields.find(key);
    if (it == record.fields.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) {
        if (const auto v = number_text(it->get_ref<const std::string&>())) return v;
    }
    // Reached by text that holds no number and by any other value that is not text, even a JSON
    // number, since the catalogue's own reading was absent.
    throw Unreadable{};
}

// "a or b": the first value that is present and not zero, else the second.
std::optional<std::int64_t> first_truthy(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    return a && *a != 0 ? a : b;
}

// A missing or zero start counts as level 1. The score, the status rule and the band overlap all
// take the start from here, so they measure from the same level.
int start_level(const PersonalProfile& profile) {
    return profile.level_start && *profile.level_start != 0 ? *profile.level_start : 1;
}

int end_level(const PersonalProfile& profile) {
    return profile.level_end && *profile.level_end != 0 ? *profile.level_end : DEFAULT_END_LEVEL;
}

// Up to four reasons on the stack, so that a row's list is allocated once
// at its size.
class ReasonBuffer {
public:
    // The index is not checked, so a caller may add at most four reasons. evaluate keeps to this:
    // an unknown level and a too high level exclude each other, which leaves four possible blocks,
    // and there are four warnings. A fifth reason in either list needs a larger array.
    void add(Reason reason) { items_[size_++] = std::move(reason); }
    void move_to(std::vector<Reason>& out) {
        if (size_ == 0) return;
        out.reserve(size_);
        for (std::size_t i = 0; i < size_; ++i) out.push_back(std::move(items_[i]));
    }

private:
    std::array<Reason, 4> items_;
    std::size_t size_ = 0;
};

// The profile as the evaluation needs it, with the zone matches of one scan
// remembered (the catalogue has few distinct zone names).
class Evaluator {
public:
    // The overlay is kept as a pointer and must outlive the evaluator; an empty one becomes null,
    // which spares evaluate the lookup. class_bit_ is computed from cls_ and therefore has to stay
    // declared after it, as members are initialised in the order of declaration.
    Evaluator(const PersonalProfile& profile, const ApprovedPins* overlay)
        : overlay_(overlay && !overlay->empty() ? overlay : nullptr),
          race_(ascii_upper(profile.race)),
          cls_(ascii_upper(profile.klass)),
          start_(start_level(profile)),
          end_(end_level(profile)),
          class_bit_(class_bit(cls_)) {
        // The race decides the faction where faction_of gives one; the profile's own faction is
        // the fallback.
        faction_ = faction_of(race_).value_or(profile.faction);
        for (const auto& zone : profile.preferred_zones) folded_zones_.push_back(fold_case(zone));
    }

    RecommendationRow evaluate(const QuestFacts& q) {
        RecommendationRow row;
        row.qid = q.qid;
        row.name = q.name;
        // An unreadable quest keeps its id and name and gets a single block reason. The other
        // members stay at their defaults, so it has no prerequisites and never counts as a class
        // quest.
        if (!q.readable) {
            row.blocked = {{why::UNKNOWN_LEVEL, std::nullopt}};
            row.score = UNEVALUABLE_SCORE;
            return row;
        }
        row.quest_level = q.quest_level;
        row.min_level = q.min_level;
        row.reward_xp = q.reward_xp;
        row.class_mask = q.class_mask;
        row.faction = q.faction;
        row.prereqs = q.prereqs;
        row.zone = q.zone;
        // A minimum level of 0 and a quest level of 12 give the gate 12. If both are 0 the gate is
        // 0, which is a known level and does not block.
        row.gate = first_truthy(q.min_level, q.quest_level);

        ReasonBuffer blocked;
        if (!row.faction.empty() && row.faction != "Both" && row.faction != faction_) {
            blocked.add({why::OTHER_FACTION, std::nullopt});
        }
        if (!quest_legal_for(race_, cls_, q.race_mask, q.class_mask)) {
            blocked.add({why::RACE_OR_CLASS_RESTRICTED, std::nullopt});
        }
        if (q.solo_exclusion) blocked.add({why::NOT_SOLO, *q.solo_exclusion});
        if (!row.gate) {
            blocked.add({why::UNKNOWN_LEVEL, std::nullopt});
        } else if (*row.gate > end_) {
            blocked.add({why::TOO_HIGH_LEVEL, std::to_string(*row.gate)});
        }
        blocked.move_to(row.blocked);

        // Locations: an approved pin wins over the canonical side.
        const EndpointPair* pins = nullptr;
        if (overlay_) {
            const auto it = overlay_->find(row.qid);
            if (it != overlay_->end()) pins = &it->second;
        }
        // Each side is chosen by itself. A pinned side that is no valid map point leaves the side
        // empty and brings up the warning below; it does not fall back to the canonical point.
        row.pickup = pins && pins->pickup ? valid_map_point(pins->pickup) : q.pickup;
        row.turnin = pins && pins->turnin ? valid_map_point(pins->turnin) : q.turnin;
        const bool both = row.pickup && row.turnin;
        // One of the two sides may still be canonical: an overlay entry and two valid points are
        // enough.
        row.user_verified = pins && both;

        ReasonBuffer warnings;
        if (!row.pickup) warnings.add({why::PICKUP_WAYPOINT_UNVERIFIED, std::nullopt});
        if (!row.turnin) warnings.add({why::TURNIN_WAYPOINT_UNVERIFIED, std::nullopt});
        if (!q.prereqs_known) warnings.add({why::PREREQUISITES_NEED_REVIEW, std::nullopt});
        if (row.zone.empty()) warnings.add({why::QUEST_ZONE_UNKNOWN, std::nullopt});
        warnings.move_to(row.warnings);

        // Without a usable quest level the gate stands in, and without that the start level, which
        // makes the distance 0. From start 10, a quest of level 15 loses 4 * 5 = 20 points and
        // scores 80; from a distance of 12 on the loss stays at 45.
        const std::int64_t level = first_truthy(q.quest_level, row.gate).value_or(start_);
        const std::int64_t distance = level > start_ ? level - start_ : start_ - level;
        int score = 100 - static_cast<int>(std::min<std::int64_t>(45, 4 * distance));
        // Zones count only when the profile prefers some. A match and a miss then lie 85 + 25 =
        // 110 points apart, more than the level distance can make up.
        if (!folded_zones_.empty()) {
            if (in_preferred_zone(row.zone)) {
                score += 85;
                row.in_preferred_zone = true;
            } else {
                score -= 25;
            }
        }
        if (row.gate && *row.gate <= start_) score += 15;
        if (both) score += 20;
        // A mask of 0 or of all classes names no particular class, so neither earns the bonus or
        // makes the row a class quest.
        if (q.class_mask != 0 && (q.class_mask & class_bit_) != 0 && q.class_mask != ALL_CLASSES) {
            score += 12;
            row.is_class_quest = true;
        }
        row.score = score;
        return row;
    }

private:
    // A zone matches when a folded preferred zone occurs anywhere inside its folded name, so a
    // short preference can match several zones, and one that folds to empty text matches every
    // zone. The answer is remembered under the unfolded name, which holds because folded_zones_
    // does not change after construction.
    bool in_preferred_zone(const std::string& zone) {
        const auto known = zone_match_.find(zone);
        if (known != zone_match_.end()) return known->second;
        const std::string folded = fold_case(zone);
        bool match = false;
        for (const auto& z : folded_zones_) match = match || folded.find(z) != std::string::npos;
        zone_match_.emplace(zone, match);
        return match;
    }

    const ApprovedPins* overlay_;
    std::string race_, cls_, faction_;
    int start_, end_;
    Mask class_bit_;
    std::vector<std::string> folded_zones_;
    std::unordered_map<std::string, bool> zone_match_;
};

// With start 20, a quest of level 24 is near; one of level 25 is near only if its gate is at most
// 20.
bool near_level(const RecommendationRow& row, int start) {
    const std::int64_t level = first_truthy(row.quest_level, row.gate).value_or(0);
    const std::int64_t distance = level > start ? level - start : start - level;
    return distance <= 4 || (row.gate && *row.gate <= start);
}

}  // namespace

std::string_view status_name(RecommendationStatus status) { return STATUS_NAMES[status_rank(status)]; }
std::string_view status_key(RecommendationStatus status) { return STATUS_KEYS[status_rank(status)]; }

std::string_view Reason::placeholder() const {
    if (key == why::NOT_SOLO) return "tier";
    if (key == why::TOO_HIGH_LEVEL) return "level";
    if (key == why::IN_OFFICIAL) return "band";
    return {};
}

std::optional<MapPoint> valid_map_point(const std::optional<CanonicalEndpoint>& side) {
    if (!side || !side->mapID || !side->x || !side->y) return std::nullopt;
    const double x = *side->x, y = *side->y;
    // The range test is negated as a whole so that a NaN coordinate, for which every comparison is
    // false, is refused too.
    if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) return std::nullopt;
    return MapPoint{*side->mapID, x, y};
}

QuestFacts quest_facts(const GameDataSnapshot& gd, const CatalogRecord& record) {
    QuestFacts q;
    q.qid = record.id;
    q.name = record.name;
    try {
        q.quest_level = numeric_field(record, record.questLevel, "questLevel");
        q.min_level = numeric_field(record, record.minLevel, "minLevel");
        // These three calls are made for their exception alone: an unreadable zone value makes the
        // whole record unreadable, while a readable one is not kept.
        numeric_field(record, record.zoneId, "zoneId");
        numeric_field(record, record.categoryId, "categoryId");
        numeric_field(record, record.zoneOrSort, "zoneOrSort");
    } catch (const Unreadable&) {
        // A fresh object is returned because q may already hold levels read before the failing
        // field.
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
    const EndpointPair& sides = gd.endpoint(record.id);
    q.pickup = valid_map_point(sides.pickup);
    q.turnin = valid_map_point(sides.turnin);
    const auto solo = gd.solo.find(record.id);
    if (solo != gd.solo.end()) q.solo_exclusion = solo->second;
    return q;
}

QuestFactsTable build_quest_facts(const GameDataSnapshot& gd) {
    QuestFactsTable table;
    table.quests.reserve(gd.catalog.size());
    for (const auto& [qid, record] : gd.catalog) table.quests.push_back(quest_facts(gd, record));
    return table;
}

RecommendationRow evaluate_quest(const GameDataSnapshot& gd, QuestId qid, const CatalogRecord& record,
                                 const PersonalProfile& profile, const ApprovedPins* overlay) {
    QuestFacts facts = quest_facts(gd, record);
    // The caller's id names the row, while endpoints and solo exclusion have already been looked
    // up under record.id.
    facts.qid = qid;
    return Evaluator(profile, overlay).evaluate(facts);
}

std::map<QuestId, RecommendationRow> evaluate_all(const PersonalProfile& profile, const GameDataSnapshot& gd,
                                                  const ApprovedPins* overlay) {
    // One evaluator serves all rows, so each distinct zone name is matched once.
    Evaluator evaluator(profile, overlay);
    std::map<QuestId, RecommendationRow> rows;
    for (const auto& [qid, record] : gd.catalog) {
        // The hint makes insertion cheap as long as the catalogue yields ascending ids; another
        // order would cost time but not change the result.
        rows.emplace_hint(rows.end(), qid, evaluator.evaluate(quest_facts(gd, record)));
    }
    return rows;
}

RecommendationStatus assign_status(const RecommendationRow& row, const PersonalProfile& profile, bool in_route,
                                   const std::optional<std::string>& official_band, bool completed, bool active) {
    using S = RecommendationStatus;
    // The first test that holds decides. A quest in the route stays IN_ROUTE even when it is
    // completed or blocked, and an active quest shows as active although the profile would block
    // it.
    if (in_route) return S::IN_ROUTE;
    if (completed) return S::COMPLETED;
    if (active) return S::ACTIVE_QUEST;
    if (!row.blocked.empty()) return S::BLOCKED;
    if (official_band) return S::IN_OFFICIAL;
    if (!row.warnings.empty()) return S::REVIEW;
    // A high score alone is not enough. With start 20 and no preferred zones, a quest of level 26
    // with gate 22 and both points scores 100 - 24 + 20 = 96, yet it is 6 levels away and its gate
    // is above 20, so it stays AVAILABLE unless it is a class quest.
    if (row.score >= 90 && (near_level(row, start_level(profile)) || row.in_preferred_zone || row.is_class_quest)) {
        return S::RECOMMENDED;
    }
    return S::AVAILABLE;
}

std::vector<Reason> reason_strings(const RecommendationRow& row) {
    std::vector<Reason> out;
    out.reserve(row.blocked.size() + row.warnings.size() + 5);
    // The order of the list is fixed: blocks first, then what speaks for the quest, warnings last.
    // scan relies on the front being free for the progress reason.
    out.insert(out.end(), row.blocked.begin(), row.blocked.end());
    if (row.official_band) out.push_back({why::IN_OFFICIAL, *row.official_band});
    if (row.is_class_quest) out.push_back({why::CLASS_QUEST, std::nullopt});
    if (row.in_preferred_zone) out.push_back({why::IN_ZONE, std::nullopt});
    if (row.pickup && row.turnin) {
        out.push_back({row.user_verified ? why::USER_VERIFIED : why::VERIFIED, std::nullopt});
    }
    out.insert(out.end(), row.warnings.begin(), row.warnings.end());
    return out;
}

std::vector<RecommendationRow> scan(const PersonalProfile& profile, const GameDataSnapshot& gd,
                                    const ScanInputs& inputs) {
    // Reads the facts anew on each call; RecommendationScanner avoids this for repeated scans of
    // one snapshot.
    return scan(profile, build_quest_facts(gd), inputs);
}

std::vector<RecommendationRow> scan(const PersonalProfile& profile, const QuestFactsTable& facts,
                                    const ScanInputs& inputs) {
    Evaluator evaluator(profile, inputs.overlay);
    std::vector<RecommendationRow> rows;
    rows.reserve(facts.quests.size());
    for (const auto& q : facts.quests) rows.push_back(evaluator.evaluate(q));

    // Quest id to the first band (index order) of the profile's key that
    // overlaps its level band and routes the quest.
    const std::string key = ascii_upper(profile.race) + ":" + ascii_upper(profile.klass);
    const std::int64_t lo = start_level(profile), hi = end_level(profile);
    std::unordered_map<QuestId, const std::string*> official;
    if (inputs.official_coverage && inputs.official_coverage->ok) {
        if (const CoverageProfile* p = inputs.official_coverage->profile(key)) {
            for (const auto& band : p->bands) {
                const auto range = parse_band_label(band.label);
                // Both ends are inclusive: a profile from 10 to 20 overlaps a band from 20 to 30,
                // one from 10 to 19 does not. A band whose label gives no range is skipped.
                if (!range || range->second < lo || range->first > hi) continue;
                // emplace leaves an existing entry alone, which is what lets the first band win.
                // The map holds pointers to the labels, so the coverage data must stay unchanged
                // until the rows have copied them.
                for (QuestId qid : band.qids) official.emplace(qid, &band.label);
            }
        }
    }
    const std::unordered_set<QuestId> route(inputs.route_qids.begin(), inputs.route_qids.end());
    const QuestIdSet* completed = inputs.wow_progress ? &inputs.wow_progress->completed : nullptr;
    const QuestIdSet* active = inputs.wow_progress ? &inputs.wow_progress->active : nullptr;

    for (auto& row : rows) {
        if (!official.empty()) {
            const auto it = official.find(row.qid);
            if (it != official.end()) {
                row.official_band = *it->second;
                row.in_official = true;
            }
        }
        row.in_route = route.count(row.qid) != 0;
        row.wow_completed = completed && completed->count(row.qid) != 0;
        // Completed wins over active, so a quest found in both sets is never marked as both.
        row.wow_active = !row.wow_completed && active && active->count(row.qid) != 0;
        // The band and the three flags must be set before this call and the next, since the status
        // and the reasons are derived from them.
        row.status = assign_status(row, profile, row.in_route, row.official_band, row.wow_completed, row.wow_active);
        row.reasons = reason_strings(row);
        if (row.wow_completed) {
            row.reasons.insert(row.reasons.begin(), {why::COMPLETED_IN_GAME, std::nullopt});
        } else if (row.wow_active) {
            row.reasons.insert(row.reasons.begin(), {why::ACTIVE_IN_GAME, std::nullopt});
        }
    }

    // Sort compact keys, then move the rows into their order.
    struct SortKey {
        int rank;
        int score;
        std::int64_t level;  // a missing or zero quest level counts as 99
        QuestId qid;
        std::size_t index;
    };
    std::vector<SortKey> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        keys[i] = {status_rank(r.status), r.score, r.quest_level && *r.quest_level != 0 ? *r.quest_level : 99, r.qid,
                   i};
    }
    // Lower rank comes first, then higher score, then lower level. std::sort does not keep equal
    // elements in place, so the quest id settles ties and gives the same order on every scan.
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.score != b.score) return a.score > b.score;
        if (a.level != b.level) return a.level < b.level;
        return a.qid < b.qid;
    });
    // Put the rows in that order in place, following the permutation's
    // cycles (a second row array would cost another large allocation).
    std::vector<bool> placed(rows.size(), false);
    for (std::size_t start = 0; start < rows.size(); ++start) {
        if (placed[start] || keys[start].index == start) {
            placed[start] = true;
            continue;
        }
        // keys[at].index is the old position of the row that belongs at position at. For A B C and
        // the indexes 2, 0, 1: A is set aside, C moves to 0, B moves to 2, and A fills 1, giving C
        // A B. Setting the first row aside is what keeps it from being overwritten.
        RecommendationRow carried = std::move(rows[start]);
        std::size_t at = start;
        while (true) {
            const std::size_t from = keys[at].index;
            placed[at] = true;
            if (from == start) {
                rows[at] = std::move(carried);
                break;
            }
            rows[at] = std::move(rows[from]);
            at = from;
        }
    }
    return rows;
}

std::vector<RecommendationRow> RecommendationScanner::scan(const PersonalProfile& profile,
                                                           const std::shared_ptr<const GameDataSnapshot>& gd,
                                                           const ScanInputs& inputs) {
    // Without a snapshot there are no rows, and the kept facts stay for the next call.
    if (!gd) return {};
    // Comparing pointers is enough because source_ keeps the old snapshot alive, so a new one
    // cannot appear at the same address. A snapshot changed in place would go unnoticed.
    if (gd != source_) {
        facts_ = build_quest_facts(*gd);
        // Set after the facts are built: if building throws, the next call with this snapshot
        // tries again.
        source_ = gd;
    }
    // The qualification is needed, as the member function scan hides the free ones.
    return helmdeck::scan(profile, facts_, inputs);
}

std::vector<QuestId> continuation_seed(const std::vector<RecommendationRow>& rows) {
    std::unordered_map<QuestId, const RecommendationRow*> by_id;
    by_id.reserve(rows.size());
    for (const auto& row : rows) by_id.emplace(row.qid, &row);
    // Gives the row only if the quest is in the scan, not completed and not blocked; null
    // otherwise, which take ignores.
    auto open = [&](QuestId qid) -> const RecommendationRow* {
        const auto it = by_id.find(qid);
        if (it == by_id.end()) return nullptr;
        const RecommendationRow* row = it->second;
        return !row->wow_completed && row->blocked.empty() ? row : nullptr;
    };

    std::unordered_set<QuestId> taken;
    std::vector<const RecommendationRow*> pending;
    auto take = [&](const RecommendationRow* row) {
        // Only the first insertion of an id enters pending, so prerequisites that form a loop
        // still let the walk below end.
        if (row && taken.insert(row->qid).second) pending.push_back(row);
    };
    for (const auto& row : rows) {
        // The status is tested, not wow_active: an active quest already in the route has the
        // status IN_ROUTE and starts no walk.
        if (row.status == RecommendationStatus::ACTIVE_QUEST) take(open(row.qid));
    }
    while (!pending.empty()) {
        const RecommendationRow* row = pending.back();
        pending.pop_back();
        // The walk stops at a quest that is not open. If active quest 7 needs 5, 5 needs 3, and 5
        // is completed, then 3 is not reached through 5.
        for (QuestId prereq : row->prereqs) take(open(prereq));
    }
    // Class quests join without their prerequisites.
    for (const auto& row : rows) {
        // pending is not walked again after this loop; take serves here only to add the id to
        // taken.
        if (row.is_class_quest) take(open(row.qid));
    }
    std::vector<QuestId> out;
    // The result follows the order of the rows, not that of the walk, so a prerequisite may come
    // after the quest that needs it.
    for (const auto& row : rows) {
        if (taken.count(row.qid)) out.push_back(row.qid);
    }
    return out;
}

}  // namespace helmdeck
