#include "helmdeck/services/quest_recommendation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>


namespace helmdeck {
namespace {

constexpr int DEFAULT_END_LEVEL = 60;
constexpr int UNEVALUABLE_SCORE = -999;

constexpr std::array<std::string_view, 8> STATUS_NAMES{
    "RECOMMENDED", "AVAILABLE", "REVIEW", "IN_OFFICIAL", "ACTIVE_QUEST", "IN_ROUTE", "COMPLETED", "BLOCKED"};
constexpr std::array<std::string_view, 8> STATUS_KEYS{
    "st.RECOMMENDED", "st.AVAILABLE", "st.REVIEW",    "st.IN_OFFICIAL",
    "st.ACTIVE_QUEST", "st.IN_ROUTE", "st.COMPLETED", "st.BLOCKED"};

// A record value that should be a number and is not.
struct Unreadable {};

// Stand-in until the shared Unicode helpers land: ASCII case folding.
std::string fold_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

const Json* member(const Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

// A level-like value as an integer: integers as they are, reals cut toward
// zero, text holding a number; nothing when absent. Anything else cannot be
// read as a number.
std::optional<std::int64_t> read_number(const Json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (!std::isfinite(d)) throw Unreadable{};
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value->is_string()) {
        std::string_view text = value->get_ref<const std::string&>();
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        double d = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(d)) {
            throw Unreadable{};
        }
        return static_cast<std::int64_t>(std::trunc(d));
    }
    throw Unreadable{};
}

Mask read_mask(const Json* value) {
    const auto v = read_number(value);
    return v && *v > 0 ? static_cast<Mask>(*v) : 0;
}

// The record members the evaluation reads, found in one pass over the
// record (a lookup per member costs more on a catalogue of many thousands).
struct RecordFields {
    const Json* name = nullptr;
    const Json* quest_level = nullptr;
    const Json* min_level = nullptr;
    const Json* reward_xp = nullptr;
    const Json* faction = nullptr;
    const Json* race_mask = nullptr;
    const Json* class_mask = nullptr;
    const Json* prereqs = nullptr;
    const Json* prereqs_known = nullptr;
};

RecordFields record_fields(const Json& record) {
    RecordFields f;
    if (!record.is_object()) return f;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it->is_null()) continue;
        const std::string& key = it.key();
        const Json* value = &*it;
        switch (key.size()) {
            case 4:
                if (key == "name") f.name = value;
                break;
            case 7:
                if (key == "faction") f.faction = value;
                else if (key == "prereqs") f.prereqs = value;
                break;
            case 8:
                if (key == "minLevel") f.min_level = value;
                else if (key == "rewardXP") f.reward_xp = value;
                else if (key == "raceMask") f.race_mask = value;
                break;
            case 9:
                if (key == "classMask") f.class_mask = value;
                break;
            case 10:
                if (key == "questLevel") f.quest_level = value;
                break;
            case 14:
                if (key == "_prereqs_known") f.prereqs_known = value;
                break;
            default:
                break;
        }
    }
    return f;
}

// "a or b": the first value that is present and not zero, else the last one.
std::optional<std::int64_t> first_truthy(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    return a && *a != 0 ? a : b;
}

// Up to four reasons on the stack.
class ReasonBuffer {
public:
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
    Evaluator(const RecommendationProfile& profile, const ApprovedPins* overlay)
        : overlay_(overlay), race_(ascii_upper(profile.race)), cls_(ascii_upper(profile.klass)) {
        const auto faction = faction_of_race(race_);
        faction_ = faction ? std::string(*faction) : profile.faction;
        start_ = profile.level_start && *profile.level_start != 0 ? *profile.level_start : 1;
        end_ = profile.level_end && *profile.level_end != 0 ? *profile.level_end : DEFAULT_END_LEVEL;
        class_bit_ = class_bit(cls_);
        for (const auto& zone : profile.preferred_zones) folded_zones_.push_back(fold_case(zone));
    }

    RecommendationRow evaluate(const QuestFacts& q) {
        RecommendationRow row;
        row.qid = q.qid;
        row.name = q.name;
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
        row.gate = first_truthy(q.min_level_number, q.quest_level_number);

        // Blocked reasons, gathered first so that the row's list is
        // allocated once at its size.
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
        const PinSides* pins = nullptr;
        if (overlay_ && !overlay_->empty()) {
            const auto it = overlay_->find(row.qid);
            if (it != overlay_->end()) pins = &it->second;
        }
        row.pickup = pins && pins->pickup ? valid_map_point(&*pins->pickup) : q.pickup;
        row.turnin = pins && pins->turnin ? valid_map_point(&*pins->turnin) : q.turnin;
        const bool both = row.pickup && row.turnin;
        row.user_verified = pins && both;

        // Warnings.
        ReasonBuffer warnings;
        if (!row.pickup) warnings.add({why::PICKUP_WAYPOINT_UNVERIFIED, std::nullopt});
        if (!row.turnin) warnings.add({why::TURNIN_WAYPOINT_UNVERIFIED, std::nullopt});
        if (!q.prereqs_known) warnings.add({why::PREREQUISITES_NEED_REVIEW, std::nullopt});
        if (row.zone.empty()) warnings.add({why::QUEST_ZONE_UNKNOWN, std::nullopt});
        warnings.move_to(row.warnings);

        // Score.
        const std::int64_t level = first_truthy(q.quest_level_number, row.gate).value_or(start_);
        const std::int64_t distance = level > start_ ? level - start_ : start_ - level;
        int score = 100 - static_cast<int>(std::min<std::int64_t>(45, 4 * distance));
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
        if (q.class_mask != 0 && (q.class_mask & class_bit_) != 0 && q.class_mask != ALL_CLASSES) {
            score += 12;
            row.is_class_quest = true;
        }
        row.score = score;
        return row;
    }

private:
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
    int start_ = 1, end_ = DEFAULT_END_LEVEL;
    Mask class_bit_ = 0;
    std::vector<std::string> folded_zones_;
    std::unordered_map<std::string, bool> zone_match_;
};

bool near_level(const RecommendationRow& row, int start) {
    std::optional<std::int64_t> quest_level;
    try {
        quest_level = read_number(row.quest_level.is_null() ? nullptr : &row.quest_level);
    } catch (const Unreadable&) {
    }
    const std::int64_t level = first_truthy(quest_level, row.gate).value_or(0);
    const std::int64_t distance = level > start ? level - start : start - level;
    return distance <= 4 || (row.gate && *row.gate <= start);
}

// The quest level used for sorting: a missing or zero level counts as 99.
std::int64_t sort_level(const RecommendationRow& row) {
    try {
        const auto level = read_number(row.quest_level.is_null() ? nullptr : &row.quest_level);
        return level && *level != 0 ? *level : 99;
    } catch (const Unreadable&) {
        return 99;
    }
}

int profile_start(const RecommendationProfile& profile) {
    return profile.level_start && *profile.level_start != 0 ? *profile.level_start : 1;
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

std::optional<MapPoint> valid_map_point(const Json* side) {
    if (!side || !side->is_object()) return std::nullopt;
    const Json* map = member(*side, "mapID");
    const Json* x = member(*side, "x");
    const Json* y = member(*side, "y");
    if (!map || !map->is_number_integer() || !x || !x->is_number() || !y || !y->is_number()) {
        return std::nullopt;
    }
    const double xv = x->get<double>(), yv = y->get<double>();
    if (!(xv >= 0 && xv <= 1 && yv >= 0 && yv <= 1)) return std::nullopt;
    return MapPoint{map->get<std::int64_t>(), xv, yv};
}

QuestFacts quest_facts(const RecommendationGameData& gd, std::int64_t qid, const Json& record) {
    QuestFacts q;
    q.qid = qid;
    const RecordFields f = record_fields(record);
    if (f.name && f.name->is_string()) q.name = f.name->get_ref<const std::string&>();
    try {
        q.quest_level_number = read_number(f.quest_level);
        q.min_level_number = read_number(f.min_level);
        q.race_mask = read_mask(f.race_mask);
        q.class_mask = read_mask(f.class_mask);
        q.zone = gd.zone_name(record);
    } catch (const Unreadable&) {
        q.readable = false;
    } catch (const std::exception&) {
        q.readable = false;
    }
    if (!q.readable) {
        QuestFacts bare;
        bare.qid = qid;
        bare.name = std::move(q.name);
        bare.readable = false;
        return bare;
    }
    if (f.quest_level) q.quest_level = *f.quest_level;
    if (f.min_level) q.min_level = *f.min_level;
    if (f.reward_xp) q.reward_xp = *f.reward_xp;
    if (f.faction && f.faction->is_string()) q.faction = f.faction->get_ref<const std::string&>();
    if (f.prereqs && f.prereqs->is_array()) {
        q.prereqs.reserve(f.prereqs->size());
        for (const auto& p : *f.prereqs) {
            if (p.is_number_integer()) q.prereqs.push_back(p.get<std::int64_t>());
        }
    }
    q.prereqs_known = f.prereqs_known && f.prereqs_known->is_boolean() && f.prereqs_known->get<bool>();
    q.pickup = valid_map_point(gd.endpoint_side(qid, "pickup"));
    q.turnin = valid_map_point(gd.endpoint_side(qid, "turnin"));
    if (const std::string* reason = gd.solo_exclusion(qid)) q.solo_exclusion = *reason;
    return q;
}

QuestFactsTable build_quest_facts(const RecommendationGameData& gd) {
    QuestFactsTable table;
    gd.for_each_quest([&](std::int64_t qid, const Json& record) { table.quests.push_back(quest_facts(gd, qid, record)); });
    return table;
}

RecommendationRow evaluate_quest(const RecommendationGameData& gd, std::int64_t qid, const Json& record,
                                 const RecommendationProfile& profile, const ApprovedPins* overlay) {
    Evaluator evaluator(profile, overlay);
    return evaluator.evaluate(quest_facts(gd, qid, record));
}

std::map<std::int64_t, RecommendationRow> evaluate_all(const RecommendationProfile& profile,
                                                       const RecommendationGameData& gd,
                                                       const ApprovedPins* overlay) {
    Evaluator evaluator(profile, overlay);
    std::map<std::int64_t, RecommendationRow> rows;
    gd.for_each_quest([&](std::int64_t qid, const Json& record) {
        rows.emplace_hint(rows.end(), qid, evaluator.evaluate(quest_facts(gd, qid, record)));
    });
    return rows;
}

RecommendationStatus assign_status(const RecommendationRow& row, const RecommendationProfile& profile,
                                   bool in_route, const std::optional<std::string>& official_band,
                                   bool completed, bool active) {
    using S = RecommendationStatus;
    if (in_route) return S::IN_ROUTE;
    if (completed) return S::COMPLETED;
    if (active) return S::ACTIVE_QUEST;
    if (!row.blocked.empty()) return S::BLOCKED;
    if (official_band) return S::IN_OFFICIAL;
    if (!row.warnings.empty()) return S::REVIEW;
    if (row.score >= 90 &&
        (near_level(row, profile_start(profile)) || row.in_preferred_zone || row.is_class_quest)) {
        return S::RECOMMENDED;
    }
    return S::AVAILABLE;
}

std::vector<Reason> reason_strings(const RecommendationRow& row) {
    std::vector<Reason> out;
    out.reserve(row.blocked.size() + row.warnings.size() + 5);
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

std::vector<RecommendationRow> scan(const RecommendationProfile& profile, const RecommendationGameData& gd,
                                    const ScanInputs& inputs) {
    return scan(profile, build_quest_facts(gd), inputs);
}

std::vector<RecommendationRow> RecommendationScanner::scan(const RecommendationProfile& profile,
                                                           const RecommendationGameData& gd,
                                                           const ScanInputs& inputs) {
    if (!facts_ || source_ != &gd || generation_ != gd.generation()) {
        facts_ = build_quest_facts(gd);
        source_ = &gd;
        generation_ = gd.generation();
    }
    return helmdeck::scan(profile, *facts_, inputs);
}

std::vector<RecommendationRow> scan(const RecommendationProfile& profile, const QuestFactsTable& facts,
                                    const ScanInputs& inputs) {
    Evaluator evaluator(profile, inputs.overlay);
    std::vector<RecommendationRow> rows;
    rows.reserve(facts.quests.size());
    for (const auto& q : facts.quests) rows.push_back(evaluator.evaluate(q));

    // The official bands of the profile's key that overlap its level band.
    const std::string key = ascii_upper(profile.race) + ":" + ascii_upper(profile.klass);
    const std::int64_t lo = profile.level_start.value_or(1);
    const std::int64_t hi = profile.level_end.value_or(DEFAULT_END_LEVEL);
    std::vector<const CoverageBand*> bands;
    if (inputs.official_coverage && inputs.official_coverage->ok) {
        if (const CoverageProfile* p = inputs.official_coverage->profile(key)) {
            for (const auto& band : p->bands) {
                const auto range = parse_band_label(band.label);
                if (range && range->second >= lo && range->first <= hi) bands.push_back(&band);
            }
        }
    }
    const std::unordered_set<std::int64_t> route(inputs.route_qids.begin(), inputs.route_qids.end());
    const QuestIdSet* completed = inputs.wow_progress ? &inputs.wow_progress->completed : nullptr;
    const QuestIdSet* active = inputs.wow_progress ? &inputs.wow_progress->active : nullptr;

    // Quest id to the first overlapping band that routes it.
    std::unordered_map<std::int64_t, const std::string*> official;
    for (const CoverageBand* band : bands) {
        for (std::int64_t qid : band->qids) official.emplace(qid, &band->label);
    }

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
        row.wow_active = !row.wow_completed && active && active->count(row.qid) != 0;
        row.status = assign_status(row, profile, row.in_route, row.official_band, row.wow_completed, row.wow_active);
        row.reasons = reason_strings(row);
        if (row.wow_completed) {
            row.reasons.insert(row.reasons.begin(), {why::COMPLETED_IN_GAME, std::nullopt});
        } else if (row.wow_active) {
            row.reasons.insert(row.reasons.begin(), {why::ACTIVE_IN_GAME, std::nullopt});
        }
    }

    // Sort compact keys, then move the rows once into their order.
    struct SortKey {
        int rank;
        int score;
        std::int64_t level;
        std::int64_t qid;
        std::size_t index;
    };
    std::vector<SortKey> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        keys[i] = {status_rank(rows[i].status), rows[i].score, sort_level(rows[i]), rows[i].qid, i};
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.score != b.score) return a.score > b.score;
        if (a.level != b.level) return a.level < b.level;
        return a.qid < b.qid;
    });
    std::vector<RecommendationRow> sorted;
    sorted.reserve(rows.size());
    for (const SortKey& key : keys) sorted.push_back(std::move(rows[key.index]));
    return sorted;
}

std::vector<std::int64_t> continuation_seed(const std::vector<RecommendationRow>& rows) {
    std::unordered_map<std::int64_t, const RecommendationRow*> by_id;
    by_id.reserve(rows.size());
    for (const auto& row : rows) by_id.emplace(row.qid, &row);
    auto open = [&](std::int64_t qid) -> const RecommendationRow* {
        const auto it = by_id.find(qid);
        if (it == by_id.end()) return nullptr;
        const RecommendationRow* row = it->second;
        return !row->wow_completed && row->blocked.empty() ? row : nullptr;
    };

    std::unordered_set<std::int64_t> taken;
    std::vector<const RecommendationRow*> pending;
    auto take = [&](const RecommendationRow* row) {
        if (row && taken.insert(row->qid).second) pending.push_back(row);
    };
    for (const auto& row : rows) {
        if (row.status == RecommendationStatus::ACTIVE_QUEST) take(open(row.qid));
    }
    while (!pending.empty()) {
        const RecommendationRow* row = pending.back();
        pending.pop_back();
        for (std::int64_t prereq : row->prereqs) take(open(prereq));
    }
    for (const auto& row : rows) {
        if (row.is_class_quest) take(open(row.qid));
    }
    std::vector<std::int64_t> out;
    for (const auto& row : rows) {
        if (taken.count(row.qid)) out.push_back(row.qid);
    }
    return out;
}

}  // namespace helmdeck
