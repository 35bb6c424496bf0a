/*
 * Compares the quests of a decoded cache with the baseline catalogue and turns the result into
 * JSON. compare_evidence first applies the parse health gate, then splits the ids into three sets,
 * builds one row per id set by set, fills the summary and checks the totals before returning. Any
 * failed gate throws, so the caller gets no partial result. The derived lists are filtered views
 * over the finished rows, and the JSON form follows the rows' order.
 */
#include "helmdeck/questcache/quest_cache_comparison.hpp"

#include <map>

#include "helmdeck/questcache/cache_title_text.hpp"
#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/questcache/quest_cache_errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {
namespace {

// A missing name and a blank one both come out empty, which compare_evidence takes as having no
// name to compare.
std::string normalised(const std::optional<std::string>& name) {
    return name ? cache_text::lower(unicode::trim(*name)) : std::string();
}

// The pointers lead into `rows`, so the lists built from them hold only while the comparison lives
// and its `compared` vector is left unchanged. The filters capture nothing, which lets them be
// passed as plain function pointers.
std::vector<const CompareRow*> select(const std::vector<CompareRow>& rows, bool (*keep)(const CompareRow&)) {
    std::vector<const CompareRow*> out;
    for (const CompareRow& r : rows)
        if (keep(r)) out.push_back(&r);
    return out;
}

}  // namespace

std::vector<const CompareRow*> CacheComparison::disagreements() const {
    return select(compared, [](const CompareRow& r) {
        return r.kind == CompareKind::Overlap && !r.name_match && r.wdb_name && !r.wdb_name->empty() && r.wl_name &&
               !r.wl_name->empty();
    });
}

std::vector<const CompareRow*> CacheComparison::new_quests() const {
    return select(compared, [](const CompareRow& r) { return r.kind == CompareKind::NewInCache; });
}

std::vector<const CompareRow*> CacheComparison::changed_quests() const {
    // The kind test is needed because new and baseline-only rows carry a "status" change as well.
    return select(compared, [](const CompareRow& r) { return r.kind == CompareKind::Overlap && !r.changes.empty(); });
}

std::vector<const CompareRow*> CacheComparison::baseline_only() const {
    return select(compared, [](const CompareRow& r) { return r.kind == CompareKind::BaselineOnly; });
}

void check_parse_health(const CacheEvidence& ev) {
    const std::int64_t failures = ev.stats.parse_failures;
    const std::int64_t records = ev.stats.quest_records;
    // The division drops the remainder: with 95 records 9 failures pass and 10 are rejected. Below
    // 10 records the limit is 0, so one failure is enough once any quest has parsed.
    if (ev.stats.parsed_quests > 0 && failures > records / 10)
        throw GateError("WDB_PARSE_HEALTH: " + std::to_string(failures) + " parse failures out of " +
                        std::to_string(records) + " records. Comparison rejected.");
}

CacheComparison compare_evidence(const CacheEvidence& ev, const Baseline& baseline, std::string timestamp) {
    check_parse_health(ev);
    // Re-keys the quests by signed 64-bit id, the type used for baseline lookups, and puts them in
    // ascending order, which the rows inherit. It stores pointers into `ev`, which outlives this
    // call.
    std::map<std::int64_t, const CacheQuest*> cache;
    for (const auto& [id, q] : ev.quests) cache[static_cast<std::int64_t>(id)] = &q;

    CacheComparison c;
    c.timestamp = std::move(timestamp);
    c.wdb_build = ev.build;
    c.wdb_locale = ev.locale;
    c.snapshot_id = ev.snapshot_id;
    c.total_wdb_quests = ev.stats.parsed_quests;
    c.total_wdb_records = ev.stats.quest_records;
    c.wdb_parse_failures = ev.stats.parse_failures;
    c.wdb_conditional_fallbacks = ev.stats.conditional_prefix_fallbacks;
    c.wl_catalog_entries = static_cast<std::int64_t>(baseline.size());

    // With cache ids 1, 2, 5 and baseline ids 2, 3, `both` gets 2, `fresh` gets 1 and 5, and
    // `known` gets 3. Each id lands in exactly one list.
    std::vector<std::int64_t> both, fresh, known;
    for (const auto& [id, _] : cache) (baseline.count(id) ? both : fresh).push_back(id);
    for (const auto& [id, _] : baseline)
        if (!cache.count(id)) known.push_back(id);

    // A reference, so the counts made in the loop go straight into the result.
    CompareSummary& s = c.summary;
    for (std::int64_t id : both) {
        const CacheQuest& q = *cache.at(id);
        const BaselineRow& b = baseline.at(id);
        CompareRow r;
        r.kind = CompareKind::Overlap;
        r.qid = id;
        r.wdb_name = q.name;
        r.wl_name = b.name;
        r.wdb_quest_level = q.quest_level;
        r.wl_quest_level = b.questLevel;
        r.wdb_min_level = q.required_level;
        r.wl_min_level = b.minLevel;
        r.wdb_zone = q.zone_or_sort;
        r.wl_zone = b.zoneOrSort;
        r.wl_faction = b.faction;
        const std::string wdb_norm = normalised(r.wdb_name);
        const std::string wl_norm = normalised(r.wl_name);
        // When either name is empty, name_match stays false but no disagreement is counted and no
        // change is added. A false name_match alone therefore does not prove that the names
        // differ.
        if (!wdb_norm.empty() && !wl_norm.empty()) {
            r.name_match = wdb_norm == wl_norm;
            if (!r.name_match) {
                ++s.name_disagreements;
                // The change shows the names as stored, not their normalised forms. Reading b.name
                // is valid here because a non-empty wl_norm implies that it is set. Name
                // differences have their own counter and are not part of changed_fields.
                r.changes.push_back({"name", OrderedJson(*b.name), OrderedJson(q.name)});
            }
        }
        // Without a baseline level there is nothing to compare: level_match stays false and no
        // change is added.
        if (b.questLevel) {
            r.level_match = *b.questLevel == q.quest_level;
            if (!r.level_match) {
                ++s.changed_fields;
                r.changes.push_back({"questLevel", OrderedJson(*b.questLevel), OrderedJson(q.quest_level)});
            }
        }
        // A differing minimum level is counted and listed, but level_match speaks for the quest
        // level alone.
        if (b.minLevel && *b.minLevel != q.required_level) {
            ++s.changed_fields;
            r.changes.push_back({"minLevel", OrderedJson(*b.minLevel), OrderedJson(q.required_level)});
        }
        c.compared.push_back(std::move(r));
    }
    for (std::int64_t id : fresh) {
        CompareRow r;
        r.kind = CompareKind::NewInCache;
        r.qid = id;
        r.wdb_name = cache.at(id)->name;
        // The null `before` marks that the baseline holds nothing for this quest. The other fields
        // stay empty, and to_json writes only the name and a status for such a row.
        r.changes.push_back({"status", OrderedJson(nullptr), OrderedJson("new")});
        c.compared.push_back(std::move(r));
    }
    for (std::int64_t id : known) {
        CompareRow r;
        r.kind = CompareKind::BaselineOnly;
        r.qid = id;
        r.wl_name = baseline.at(id).name;
        r.changes.push_back({"status", OrderedJson("known_wl"), OrderedJson("missing_from_wdb")});
        c.compared.push_back(std::move(r));
    }
    s.observed_overlap = static_cast<std::int64_t>(both.size());
    // Both counters hold the same number, published under two names.
    s.truly_new = s.wdb_only = static_cast<std::int64_t>(fresh.size());
    s.wl_only = static_cast<std::int64_t>(known.size());

    // Guards the loops above: one row per id is expected, so a loop that skipped or repeated an id
    // would be caught here. In the example of 1, 2 and 1 ids there must be 4 rows.
    if (both.size() + fresh.size() + known.size() != c.compared.size())
        throw GateError("SANITY_GATE: compared rows do not sum to the ID-sets");
    if (fresh.size() > cache.size()) throw GateError("SANITY_GATE: new-quest count exceeds cached quests");
    return c;
}

OrderedJson to_json(const FieldChange& change, CompareKind kind) {
    OrderedJson j;
    j["field"] = change.field;
    // Only the order of the two members differs between the branches; new quests put the candidate
    // first. Keep both orders, as they show in the written document.
    if (kind == CompareKind::NewInCache) {
        j["candidate"] = change.candidate;
        j["before"] = change.before;
    } else {
        j["before"] = change.before;
        j["candidate"] = change.candidate;
    }
    return j;
}

OrderedJson to_json(const CacheComparison& c) {
    OrderedJson doc;
    doc["timestamp"] = c.timestamp;
    doc["wdbBuild"] = c.wdb_build;
    doc["wdbLocale"] = c.wdb_locale;
    doc["snapshotID"] = c.snapshot_id;
    doc["totalWDBQuests"] = c.total_wdb_quests;
    doc["totalWDBRecords"] = c.total_wdb_records;
    doc["wdbParseFailures"] = c.wdb_parse_failures;
    doc["wdbConditionalFallbacks"] = c.wdb_conditional_fallbacks;
    doc["wlCatalogEntries"] = c.wl_catalog_entries;
    OrderedJson compared = OrderedJson::object();
    for (const CompareRow& r : c.compared) {
        OrderedJson row;
        row["qid"] = r.qid;
        // The members depend on the row's kind: only quests found on both sides have levels, zones
        // and match flags, while the others have a status in their place.
        if (r.kind == CompareKind::Overlap) {
            row["wdbName"] = optional_json(r.wdb_name);
            row["wlName"] = optional_json(r.wl_name);
            row["wdbQuestLevel"] = optional_json(r.wdb_quest_level);
            row["wlQuestLevel"] = optional_json(r.wl_quest_level);
            row["wdbMinLevel"] = optional_json(r.wdb_min_level);
            row["wlMinLevel"] = optional_json(r.wl_min_level);
            row["wdbZone"] = optional_json(r.wdb_zone);
            row["wlZone"] = optional_json(r.wl_zone);
            row["wlFaction"] = optional_json(r.wl_faction);
            row["nameMatch"] = r.name_match;
            row["levelMatch"] = r.level_match;
        } else if (r.kind == CompareKind::NewInCache) {
            row["wdbName"] = optional_json(r.wdb_name);
            row["status"] = "NEW_IN_WDB";
        } else {
            row["wlName"] = optional_json(r.wl_name);
            row["status"] = "WL_ONLY_CLASSIC";
        }
        OrderedJson changes = OrderedJson::array();
        for (const FieldChange& ch : r.changes) changes.push_back(to_json(ch, r.kind));
        row["changes"] = std::move(changes);
        // The id becomes the member's name as text. Rows from compare_evidence never repeat an id,
        // so no two members share a name.
        append_member(compared, std::to_string(r.qid), std::move(row));
    }
    doc["compared"] = std::move(compared);
    // Copied from the counters, not recounted from the rows, so a caller who edits `compared` must
    // update the summary too.
    OrderedJson summary;
    summary["observedOverlap"] = c.summary.observed_overlap;
    summary["trulyNew"] = c.summary.truly_new;
    summary["nameDisagreements"] = c.summary.name_disagreements;
    summary["changedFields"] = c.summary.changed_fields;
    summary["wdbOnly"] = c.summary.wdb_only;
    summary["wlOnly"] = c.summary.wl_only;
    doc["summary"] = std::move(summary);
    return doc;
}

}  // namespace helmdeck
