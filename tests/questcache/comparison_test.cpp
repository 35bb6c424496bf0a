// Comparing decoded cache evidence with the baseline: the three id sets,
// name and level rules, the health gate and the row order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helmdeck/questcache/quest_cache_comparison.hpp"

using namespace helmdeck;

namespace {

// Zone 40 is also the default in row, so the two sides agree on the zone unless a test passes
// another.
CacheQuest cache_quest(const std::string& name, int level, int min_level, int zone = 40) {
    CacheQuest q;
    q.name = name;
    q.quest_level = level;
    q.required_level = min_level;
    q.zone_or_sort = zone;
    return q;
}

CacheEvidence evidence(std::vector<std::pair<std::uint32_t, CacheQuest>> quests, std::int64_t failures = 0) {
    CacheEvidence ev;
    ev.build = 70450;
    ev.snapshot_id = "70450:0123456789abcdef";
    ev.quests = std::move(quests);
    // Counted from ev.quests because the parameter has just been moved from. The record total is
    // parsed plus failed, the relation a real decode keeps and the health gate works with.
    ev.stats.parsed_quests = static_cast<std::int64_t>(ev.quests.size());
    ev.stats.parse_failures = failures;
    ev.stats.quest_records = ev.stats.parsed_quests + failures;
    return ev;
}

BaselineRow row(std::optional<std::string> name, std::optional<std::int64_t> level, std::optional<std::int64_t> min_level,
                std::optional<std::int64_t> zone = 40) {
    return BaselineRow{std::move(name), level, min_level, zone, {}, {}};
}

// The reference points into the comparison passed in, so that object has to outlive it. An unknown
// id throws, which fails the test instead of handing back an invalid row.
const CompareRow& find(const CacheComparison& c, std::int64_t qid) {
    for (const CompareRow& r : c.compared)
        if (r.qid == qid) return r;
    throw std::runtime_error("no row " + std::to_string(qid));
}

std::vector<std::string> fields(const CompareRow& r) {
    std::vector<std::string> out;
    for (const FieldChange& ch : r.changes) out.push_back(ch.field);
    return out;
}

}  // namespace

TEST(Comparison, NameAndLevelRulesOfQuestsInBoth) {
    // A missing baseline value makes the match flag false but records no change, as there is
    // nothing to compare with. level_match follows the quest level alone, so quest 4 with its
    // minimum going from 8 to 9 still matches while listing minLevel. A different zone is not
    // reported as a change.
    const CacheEvidence ev = evidence({
        {1, cache_quest("  Demo Pelts ", 10, 8)},        // case and blanks only
        {2, cache_quest("Demo Road", 10, 8)},            // baseline lacks a name
        {3, cache_quest("Demo Levels", 12, 8)},          // quest level 10 -> 12
        {4, cache_quest("Demo Minimum", 10, 9)},         // minimum level 8 -> 9
        {5, cache_quest("Demo Zones", 10, 8, 99)},       // zone differs only
        {6, cache_quest("Demo Renamed", 10, 8)},         // different name
        {7, cache_quest("\xC3\x89""COLE DEMO", 10, 8)},  // full Unicode lower case
        {8, cache_quest("Demo Bare", 10, 8)},            // baseline lacks levels
    });
    // The literals of quest 7 are split because the next letter, C or c, is a hex digit and would
    // be taken into the escape. The bytes are the UTF-8 forms of upper and lower case e with
    // acute.
    Baseline baseline = {{1, row("demo pelts", 10, 8)},   {2, row({}, 10, 8)},          {3, row("Demo Levels", 10, 8)},
                         {4, row("Demo Minimum", 10, 8)}, {5, row("Demo Zones", 10, 8)}, {6, row("Demo Original", 10, 8)},
                         {7, row("\xC3\xA9" "cole demo", 10, 8)}, {8, row("Demo Bare", {}, {})}};
    const CacheComparison c = compare_evidence(ev, baseline, "T");
    struct Expect {
        std::int64_t qid;
        bool name_match, level_match;
        std::vector<std::string> changes;
    };
    const std::vector<Expect> expected = {
        {1, true, true, {}},       {2, false, true, {}},     {3, true, false, {"questLevel"}},
        {4, true, true, {"minLevel"}}, {5, true, true, {}},  {6, false, true, {"name"}},
        {7, true, true, {}},       {8, true, false, {}},
    };
    for (const Expect& e : expected) {
        const CompareRow& r = find(c, e.qid);
        EXPECT_EQ(r.name_match, e.name_match) << e.qid;
        EXPECT_EQ(r.level_match, e.level_match) << e.qid;
        EXPECT_EQ(fields(r), e.changes) << e.qid;
    }
    EXPECT_EQ(find(c, 3).changes[0].before, 10);
    EXPECT_EQ(find(c, 3).changes[0].candidate, 12);
    EXPECT_EQ(find(c, 6).changes[0].before, "Demo Original");
    EXPECT_EQ(find(c, 6).changes[0].candidate, "Demo Renamed");
    EXPECT_EQ(c.summary.name_disagreements, 1);
    // Three quests hold a change, yet the total is 2: the level changes of quests 3 and 4. The
    // rename of quest 6 shows up in name_disagreements instead.
    EXPECT_EQ(c.summary.changed_fields, 2);
    std::vector<std::int64_t> disagreeing, changed;
    for (const CompareRow* r : c.disagreements()) disagreeing.push_back(r->qid);
    for (const CompareRow* r : c.changed_quests()) changed.push_back(r->qid);
    EXPECT_EQ(disagreeing, (std::vector<std::int64_t>{6}));  // quest 2 lacks a baseline name
    EXPECT_EQ(changed, (std::vector<std::int64_t>{3, 4, 6}));
}

TEST(Comparison, RowsGoOverlapFirstThenNewThenBaselineOnly) {
    // Given as 50, 7, 60, the rows come out grouped: 50 and 60 are on both sides, 7 is only in the
    // cache, 3 only in the baseline. The ids are therefore not in numeric order overall.
    const CacheEvidence ev = evidence({{50, cache_quest("Demo Both", 5, 3)}, {7, cache_quest("Demo New", 5, 3)},
                                       {60, cache_quest("Demo Both Too", 5, 3)}});
    const Baseline baseline = {{50, row("Demo Both", 5, 3)}, {60, row("Demo Both Too", 5, 3)}, {3, row({}, {}, {})}};
    const CacheComparison c = compare_evidence(ev, baseline, "T");
    std::vector<std::int64_t> order;
    for (const CompareRow& r : c.compared) order.push_back(r.qid);
    EXPECT_EQ(order, (std::vector<std::int64_t>{50, 60, 7, 3}));
    EXPECT_EQ(c.summary.observed_overlap, 2);
    EXPECT_EQ(c.summary.truly_new, 1);
    EXPECT_EQ(c.summary.wdb_only, 1);
    EXPECT_EQ(c.summary.wl_only, 1);
    EXPECT_EQ(c.wl_catalog_entries, 3);

    // Keys keep the order of the rows because OrderedJson does not sort them. The exact dumps
    // below also fix the key order inside a row, including candidate ahead of before in the
    // new-quest change.
    const OrderedJson doc = to_json(c);
    std::vector<std::string> keys;
    for (auto it = doc["compared"].begin(); it != doc["compared"].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"50", "60", "7", "3"}));
    EXPECT_EQ(doc["compared"]["7"].dump(),
              R"({"qid":7,"wdbName":"Demo New","status":"NEW_IN_WDB","changes":[{"field":"status","candidate":"new","before":null}]})");
    EXPECT_EQ(doc["compared"]["3"].dump(),
              R"({"qid":3,"wlName":null,"status":"WL_ONLY_CLASSIC","changes":[{"field":"status","before":"known_wl","candidate":"missing_from_wdb"}]})");
    EXPECT_EQ(doc["compared"]["50"].dump(),
              R"({"qid":50,"wdbName":"Demo Both","wlName":"Demo Both","wdbQuestLevel":5,"wlQuestLevel":5,"wdbMinLevel":3,)"
              R"("wlMinLevel":3,"wdbZone":40,"wlZone":40,"wlFaction":null,"nameMatch":true,"levelMatch":true,"changes":[]})");
}

TEST(Comparison, HealthGate) {
    const auto with_failures = [](int parsed, int failures) {
        std::vector<std::pair<std::uint32_t, CacheQuest>> quests;
        for (int i = 0; i < parsed; ++i) quests.push_back({static_cast<std::uint32_t>(i + 1), cache_quest("Demo", 1, 1)});
        return evidence(quests, failures);
    };
    // The limit is a tenth of all records, failures included: 90 parsed and 10 failed make 100,
    // and 10 is not more than 10. With 89 and 11 the total is again 100, but 11 exceeds the limit.
    EXPECT_NO_THROW(compare_evidence(with_failures(90, 10), {}, "T"));
    EXPECT_NO_THROW(compare_evidence(with_failures(0, 25), {}, "T"));  // nothing parsed: the gate does not apply
    try {
        compare_evidence(with_failures(89, 11), {}, "T");
        FAIL() << "accepted";
    } catch (const GateError& e) {
        EXPECT_EQ(std::string(e.what()), "WDB_PARSE_HEALTH: 11 parse failures out of 100 records. Comparison rejected.");
    }
    EXPECT_NO_THROW(compare_evidence(with_failures(9, 1), {}, "T"));  // 1 of 10 is not more than a tenth
    EXPECT_THROW(compare_evidence(with_failures(8, 1), {}, "T"), GateError);  // 9 records: a tenth rounds down to 0
}
