/*
 * Joins the baseline quests and the last pass's candidates into one searchable table. Building
 * reads zone names, shipped endpoints and the baseline, adds a row per baseline quest, then lays
 * the candidate rows over them by quest id. Once the rows are final, lowercase copies of names and
 * zones are made at the same positions for matching. Searches filter the table in row order and
 * return pointers into it, so the results live no longer than the index.
 */
#include "helmdeck/questindex/quest_index.hpp"

#include <algorithm>
#include <set>

#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {
namespace {

bool good(const EndpointSlot& slot) {
    return slot.status == slot_status::SHIPPED || slot.status == slot_status::CONSENSUS;
}

// Empty text is not a number, so an empty search does not turn into an id lookup.
bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string zone_of(const ZoneTables& zones, const std::optional<std::int64_t>& ui_map) {
    if (!ui_map) return {};
    const std::string* name = zones.u2n.find(*ui_map);
    return name ? *name : std::string();
}

// A zero or absent mask admits everyone; otherwise the token's bit must be set
// (an unknown token has no bit and is refused).
bool mask_admits(const std::optional<Mask>& mask, Mask bit) { return !mask || *mask == 0 || (*mask & bit) != 0; }

}  // namespace

OrderedJson quest_index_row_to_json(const QuestIndexRow& row) {
    OrderedJson out = OrderedJson::object();
    out["qid"] = row.qid;
    out["name"] = row.name;
    out["minLevel"] = optional_json(row.minLevel);
    out["questLevel"] = optional_json(row.questLevel);
    out["faction"] = optional_json(row.faction);
    out["raceMask"] = optional_json(row.raceMask);
    out["classMask"] = optional_json(row.classMask);
    out["zoneOrSort"] = optional_json(row.zoneOrSort);
    out["uiMap"] = optional_json(row.uiMap);
    out["zone"] = row.zone;
    out["inBaseline"] = row.inBaseline;
    out["endpointStatus"] = row.endpointStatus;
    out["source"] = row.source;
    out["prereqs"] = row.prereqs;
    out["candidate"] = row.candidate ? to_json(*row.candidate) : OrderedJson();
    return out;
}

std::string shipped_status(const EndpointMap& shipped, QuestId qid) {
    const auto it = shipped.find(qid);
    if (it == shipped.end()) return endpoint_status::NONE;
    const bool pickup = it->second.pickup.has_value();
    const bool turnin = it->second.turnin.has_value();
    if (pickup && turnin) return endpoint_status::SHIPPED;
    if (pickup || turnin) return endpoint_status::PARTIAL;
    return endpoint_status::NONE;
}

// An end is good when SHIPPED or CONSENSUS. Two good ends with the same status keep it, SHIPPED
// with CONSENSUS gives MIXED, and one good end gives PARTIAL, whatever the other's status.
std::string candidate_status(const CandidateRecord& candidate) {
    const bool pickup = good(candidate.pickup);
    const bool turnin = good(candidate.turnin);
    if (pickup && turnin)
        return candidate.pickup.status == candidate.turnin.status ? candidate.pickup.status : endpoint_status::MIXED;
    if (pickup || turnin) return endpoint_status::PARTIAL;
    return endpoint_status::NONE;
}

// A band includes its low end and excludes its high end, so a level equal to a high end falls to
// another band, if one starts there. Levels that no band claims give 12 from 60 up and none below.
std::optional<int> band_for_level(std::optional<std::int64_t> level) {
    if (!level) return std::nullopt;
    for (std::size_t i = 0; i < CANONICAL_BANDS.size(); ++i)
        if (CANONICAL_BANDS[i].low <= *level && *level < CANONICAL_BANDS[i].high) return static_cast<int>(i);
    if (*level >= 60) return 12;
    return std::nullopt;
}

QuestIndex::QuestIndex(const QuestIndexSources& sources, const PrepareResult* prepare_result) {
    const RepoLayout repo{sources.repo_root};
    zones_ = load_zone_names(repo.zone_map());
    shipped_ = parse_runtime_endpoints(repo.endpoints());
    const Baseline baseline = load_baseline(sources.baseline_file);
    // The same file is parsed a second time because the race and class masks are taken from the
    // catalogue, not from the baseline entries.
    const Catalog catalog = parse_quest_catalog(sources.baseline_file);

    rows_.reserve(baseline.size());
    for (const auto& [qid, b] : baseline) {
        QuestIndexRow row;
        row.qid = qid;
        row.name = b.name.value_or("");
        row.minLevel = b.minLevel;
        row.questLevel = b.questLevel;
        row.faction = b.faction;
        const auto cat = catalog.find(qid);
        // A quest absent from the catalogue gets mask 0, which the search treats as open to
        // everyone.
        row.raceMask = cat == catalog.end() ? 0 : cat->second.raceMask;
        row.classMask = cat == catalog.end() ? 0 : cat->second.classMask;
        row.zoneOrSort = b.zoneOrSort;
        if (b.zoneOrSort) {
            const auto area = zones_.a2u.find(*b.zoneOrSort);
            if (area != zones_.a2u.end()) row.uiMap = area->second;
        }
        row.zone = zone_of(zones_, row.uiMap);
        row.inBaseline = true;
        row.endpointStatus = shipped_status(shipped_, qid);
        row.source = "baseline";
        add_or_replace(std::move(row));
    }

    // Without a pass the index holds the baseline alone; finish() is still needed, since the
    // search reads the lowercase lists.
    if (!prepare_result) {
        finish();
        return;
    }
    // The order decides duplicates: an id in both accepted and blocked ends up as the blocked row,
    // because a later row replaces an earlier one.
    const std::pair<const std::vector<CandidateRecord>*, const char*> buckets[] = {
        {&prepare_result->candidates.accepted, "candidate"},
        {&prepare_result->candidates.review, "review"},
        {&prepare_result->candidates.blocked, "blocked"},
    };
    for (const auto& [list, source] : buckets) {
        for (const CandidateRecord& c : *list) {
            QuestIndexRow row;
            row.qid = c.qid;
            row.name = c.name.value_or("");
            row.minLevel = c.minLevel;
            row.questLevel = c.questLevel;
            row.faction = c.faction;
            row.raceMask = c.raceMask;
            row.classMask = c.classMask;
            // Only a shipped endpoint row names a map; an evidence pin does not.
            if (c.pickup.status == slot_status::SHIPPED && c.pickup.shipped) row.uiMap = c.pickup.shipped->mapID;
            row.zone = zone_of(zones_, row.uiMap);
            row.inBaseline = false;
            row.endpointStatus = candidate_status(c);
            row.source = source;
            row.prereqs = c.prereqEdges;
            row.candidate = c;
            // A baseline row with the same id is replaced whole, with no fields merged, so a name
            // missing from the candidate becomes empty.
            add_or_replace(std::move(row));
        }
    }
    finish();
}

void QuestIndex::finish() {
    // Must follow the last add_or_replace: entry i of both lists belongs to rows_[i], and a later
    // change to the rows would leave them stale.
    lower_names_.reserve(rows_.size());
    lower_zones_.reserve(rows_.size());
    for (const QuestIndexRow& row : rows_) {
        lower_names_.push_back(unicode::lower(row.name));
        lower_zones_.push_back(unicode::lower(row.zone));
    }
}

void QuestIndex::add_or_replace(QuestIndexRow row) {
    const auto it = position_.find(row.qid);
    if (it != position_.end()) {
        // Replacing in place keeps the row's position, so position_ stays valid and the order of
        // the rows does not change.
        rows_[it->second] = std::move(row);
        return;
    }
    position_.emplace(row.qid, rows_.size());
    rows_.push_back(std::move(row));
}

const QuestIndexRow* QuestIndex::get(QuestId qid) const {
    const auto it = position_.find(qid);
    return it == position_.end() ? nullptr : &rows_[it->second];
}

// The set drops duplicates and sorts by byte value, so ASCII upper case comes before lower case.
std::vector<std::string> QuestIndex::zones() const {
    std::set<std::string> names;
    for (const QuestIndexRow& row : rows_)
        if (!row.zone.empty()) names.insert(row.zone);
    return {names.begin(), names.end()};
}

std::vector<const QuestIndexRow*> QuestIndex::search(const QuestSearch& q) const {
    const std::string text = unicode::lower(unicode::trim(q.text));
    // Digits alone mean an exact id: "12" finds quest 12, but neither quest 123 nor a quest with
    // 12 in its name.
    const bool by_id = all_digits(text);
    std::optional<QuestId> id;
    if (by_id) {
        try {
            id = std::stoll(text);
        } catch (const std::exception&) {
            id = std::nullopt;  // too long to be any quest id: nothing matches
        }
    }
    const std::string zone = q.zone ? unicode::lower(*q.zone) : std::string();
    // Tokens are upper-cased before the lookup. A 0 here can also mean that no filter was given,
    // so the checks in the loop test the token again, not the bit.
    const Mask class_filter = q.cls && !q.cls->empty() ? class_bit(unicode::upper(*q.cls)) : 0;
    const Mask eligible_class = q.eligible_cls && !q.eligible_cls->empty() ? class_bit(unicode::upper(*q.eligible_cls)) : 0;
    const Mask eligible_race =
        q.eligible_race && !q.eligible_race->empty() ? race_bit(unicode::upper(*q.eligible_race)) : 0;

    std::vector<const QuestIndexRow*> out;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const QuestIndexRow& row = rows_[i];
        // Stops at the limit in row order, with no ranking; a limit of 0 returns nothing.
        if (out.size() >= q.limit) break;
        if (by_id) {
            if (!id || row.qid != *id) continue;
        } else if (!text.empty() && lower_names_[i].find(text) == std::string::npos) {
            continue;
        }
        if (!zone.empty() && lower_zones_[i].find(zone) == std::string::npos) continue;
        if (q.faction && !q.faction->empty() && row.faction != *q.faction) continue;
        // A missing level counts as 0 against the minimum and as 999 against the maximum, so with
        // bounds of 10 and 60 such a quest fails both, and either bound alone drops it too.
        const std::int64_t level = row.questLevel.value_or(0);
        if (q.min_level && level < *q.min_level) continue;
        if (q.max_level && (level == 0 ? 999 : level) > *q.max_level) continue;
        if (q.source && !q.source->empty() && row.source != *q.source) continue;
        if (q.endpoint && !q.endpoint->empty() && row.endpointStatus != *q.endpoint) continue;
        if (q.cls && !q.cls->empty() && !mask_admits(row.classMask, class_filter)) continue;
        if (q.eligible_cls && !q.eligible_cls->empty() && !mask_admits(row.classMask, eligible_class)) continue;
        if (q.eligible_race && !q.eligible_race->empty() && !mask_admits(row.raceMask, eligible_race)) continue;
        out.push_back(&row);
    }
    return out;
}

}  // namespace helmdeck
