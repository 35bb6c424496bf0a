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

// "a or b": the first value that is present and not zero, else the last one.
std::optional<std::int64_t> first_truthy(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    return a && *a != 0 ? a : b;
}

// The profile as the evaluation needs it, with the zone matches of one scan
// remembered (the catalogue has few distinct zone names).
class Evaluator {
public:
    Evaluator(const RecommendationGameData& gd, const RecommendationProfile& profile, const ApprovedPins* overlay)
        : gd_(gd), overlay_(overlay), race_(ascii_upper(profile.race)), cls_(ascii_upper(profile.klass)) {
        const auto faction = faction_of_race(race_);
        faction_ = faction ? std::string(*faction) : profile.faction;
        start_ = profile.level_start && *profile.level_start != 0 ? *profile.level_start : 1;
        end_ = profile.level_end && *profile.level_end != 0 ? *profile.level_end : DEFAULT_END_LEVEL;
        class_bit_ = class_bit(cls_);
        for (const auto& zone : profile.preferred_zones) folded_zones_.push_back(fold_case(zone));
    }

    int start() const { return start_; }

    RecommendationRow evaluate(std::int64_t qid, const Json& record) {
        RecommendationRow row;
        row.qid = qid;
        if (const Json* name = member(record, "name"); name && name->is_string()) row.name = *name;
        try {
            fill(row, record);
        } catch (const Unreadable&) {
            unevaluable(row);
        } catch (const std::exception&) {
            unevaluable(row);
        }
        return row;
    }

private:
    void fill(RecommendationRow& row, const Json& record) {
        const Json* ql_value = member(record, "questLevel");
        const Json* ml_value = member(record, "minLevel");
        const auto quest_level = read_number(ql_value);
        const auto min_level = read_number(ml_value);
        const Mask race_mask = read_mask(member(record, "raceMask"));
        const Mask class_mask = read_mask(member(record, "classMask"));
        std::string zone = gd_.zone_name(record);

        row.quest_level = ql_value ? *ql_value : Json();
        row.min_level = ml_value ? *ml_value : Json();
        if (const Json* xp = member(record, "rewardXP")) row.reward_xp = *xp;
        row.class_mask = class_mask;
        if (const Json* faction = member(record, "faction"); faction && faction->is_string()) {
            row.faction = *faction;
        }
        if (const Json* prereqs = member(record, "prereqs"); prereqs && prereqs->is_array()) {
            for (const auto& p : *prereqs) {
                if (p.is_number_integer()) row.prereqs.push_back(p.get<std::int64_t>());
            }
        }
        row.gate = first_truthy(min_level, quest_level);

        // Blocked reasons.
        if (!row.faction.empty() && row.faction != "Both" && row.faction != faction_) {
            row.blocked.push_back({why::OTHER_FACTION, std::nullopt});
        }
        if (!quest_legal_for(race_, cls_, race_mask, class_mask)) {
            row.blocked.push_back({why::RACE_OR_CLASS_RESTRICTED, std::nullopt});
        }
        if (const std::string* reason = gd_.solo_exclusion(row.qid)) {
            row.blocked.push_back({why::NOT_SOLO, *reason});
        }
        if (!row.gate) {
            row.blocked.push_back({why::UNKNOWN_LEVEL, std::nullopt});
        } else if (*row.gate > end_) {
            row.blocked.push_back({why::TOO_HIGH_LEVEL, std::to_string(*row.gate)});
        }

        // Locations: an approved pin wins over the canonical side.
        const PinSides* pins = nullptr;
        if (overlay_) {
            const auto it = overlay_->find(row.qid);
            if (it != overlay_->end()) pins = &it->second;
        }
        auto side = [&](const std::optional<Json> PinSides::*pin, std::string_view name) {
            if (pins && (pins->*pin)) return valid_map_point(&*(pins->*pin));
            return valid_map_point(gd_.endpoint_side(row.qid, name));
        };
        row.pickup = side(&PinSides::pickup, "pickup");
        row.turnin = side(&PinSides::turnin, "turnin");
        const bool both = row.pickup && row.turnin;
        row.user_verified = pins && both;

        // Warnings.
        if (!row.pickup) row.warnings.push_back({why::PICKUP_WAYPOINT_UNVERIFIED, std::nullopt});
        if (!row.turnin) row.warnings.push_back({why::TURNIN_WAYPOINT_UNVERIFIED, std::nullopt});
        const Json* known = member(record, "_prereqs_known");
        if (!(known && known->is_boolean() && known->get<bool>())) {
            row.warnings.push_back({why::PREREQUISITES_NEED_REVIEW, std::nullopt});
        }
        if (zone.empty()) row.warnings.push_back({why::QUEST_ZONE_UNKNOWN, std::nullopt});

        // Score.
        const std::int64_t level = first_truthy(quest_level, row.gate).value_or(start_);
        const std::int64_t distance = level > start_ ? level - start_ : start_ - level;
        int score = 100 - static_cast<int>(std::min<std::int64_t>(45, 4 * distance));
        if (!folded_zones_.empty()) {
            if (in_preferred_zone(zone)) {
                score += 85;
                row.in_preferred_zone = true;
            } else {
                score -= 25;
            }
        }
        if (row.gate && *row.gate <= start_) score += 15;
        if (both) score += 20;
        if (class_mask != 0 && (class_mask & class_bit_) != 0 && class_mask != ALL_CLASSES) {
            score += 12;
            row.is_class_quest = true;
        }
        row.score = score;
        row.zone = std::move(zone);
    }

    bool in_preferred_zone(const std::string& zone) {
        const auto known = zone_match_.find(zone);
        if (known != zone_match_.end()) return known->second;
        const std::string folded = fold_case(zone);
        bool match = false;
        for (const auto& z : folded_zones_) match = match || folded.find(z) != std::string::npos;
        zone_match_.emplace(zone, match);
        return match;
    }

    static void unevaluable(RecommendationRow& row) {
        const std::int64_t qid = row.qid;
        std::string name = std::move(row.name);
        row = RecommendationRow{};
        row.qid = qid;
        row.name = std::move(name);
        row.blocked = {{why::UNKNOWN_LEVEL, std::nullopt}};
        row.score = UNEVALUABLE_SCORE;
    }

    const RecommendationGameData& gd_;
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

RecommendationRow evaluate_quest(const RecommendationGameData& gd, std::int64_t qid, const Json& record,
                                 const RecommendationProfile& profile, const ApprovedPins* overlay) {
    Evaluator evaluator(gd, profile, overlay);
    return evaluator.evaluate(qid, record);
}

std::map<std::int64_t, RecommendationRow> evaluate_all(const RecommendationProfile& profile,
                                                       const RecommendationGameData& gd,
                                                       const ApprovedPins* overlay) {
    Evaluator evaluator(gd, profile, overlay);
    std::map<std::int64_t, RecommendationRow> rows;
    gd.for_each_quest([&](std::int64_t qid, const Json& record) {
        rows.emplace_hint(rows.end(), qid, evaluator.evaluate(qid, record));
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
    std::vector<Reason> out = row.blocked;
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
    Evaluator evaluator(gd, profile, inputs.overlay);
    std::vector<RecommendationRow> rows;
    gd.for_each_quest([&](std::int64_t qid, const Json& record) { rows.push_back(evaluator.evaluate(qid, record)); });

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

    for (auto& row : rows) {
        for (const CoverageBand* band : bands) {
            if (std::binary_search(band->qids.begin(), band->qids.end(), row.qid)) {
                row.official_band = band->label;
                row.in_official = true;
                break;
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

    std::vector<std::int64_t> levels(rows.size());
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        levels[i] = sort_level(rows[i]);
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& ra = rows[a];
        const auto& rb = rows[b];
        if (ra.status != rb.status) return status_rank(ra.status) < status_rank(rb.status);
        if (ra.score != rb.score) return ra.score > rb.score;
        if (levels[a] != levels[b]) return levels[a] < levels[b];
        return ra.qid < rb.qid;
    });
    std::vector<RecommendationRow> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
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
