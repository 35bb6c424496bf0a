// The scan's fast paths against the plain rules: rows held reason lists,
// rows of a whole scan against the rule functions row by row, and the row
// order whatever the facts table's order or the range of the levels.

#include <gtest/gtest.h>

#include <stdexcept>

#include "helmdeck/coverage/quest_recommendation.hpp"

using namespace helmdeck;

namespace {

CanonicalEndpoint point(std::int64_t map, double x, double y) {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    return e;
}

// Race and class are fixed to match the HUMAN:PRIEST coverage that Mixed builds.
PersonalProfile priest(int start, int end, std::vector<std::string> zones = {}) {
    PersonalProfile p;
    p.race = "human";
    p.klass = "priest";
    p.level_start = start;
    p.level_end = end;
    p.preferred_zones = std::move(zones);
    return p;
}

std::string text(const Reason& r) { return std::string(r.key) + (r.value ? "=" + *r.value : ""); }

std::vector<std::string> texts(const ReasonList& reasons) {
    std::vector<std::string> out;
    for (const Reason& r : reasons) out.push_back(text(r));
    return out;
}

// What a row shows, as one line.
std::string summary(const RecommendationRow& r) {
    // A missing band shows as "-". Of the two sides only their presence is recorded, as p and t,
    // not their coordinates.
    std::string out = std::to_string(r.qid) + " " + std::string(status_name(r.status)) + " " +
                      std::to_string(r.score) + " " + (r.official_band ? *r.official_band : "-") + " " +
                      (r.in_route ? "R" : "") + (r.wow_completed ? "C" : "") + (r.wow_active ? "A" : "") + " " +
                      r.zone + " " + (r.pickup ? "p" : "") + (r.turnin ? "t" : "") + (r.user_verified ? "u" : "");
    for (const auto& t : texts(r.reasons)) out += " " + t;
    return out;
}

// A catalogue that reaches every reason: factions, masks, solo exclusions,
// missing and unreadable levels, missing and invalid sides, unstated
// prerequisites and unknown zones, with coverage, progress and pins.
struct Mixed {
    std::shared_ptr<GameDataSnapshot> gd = std::make_shared<GameDataSnapshot>();
    CoverageIndex cov;
    LinkedProgress progress;
    ApprovedPins pins;

    Mixed() {
        const char* zones[] = {"Elwynn Forest", "Durotar", "Stranglethorn Vale", ""};
        const char* factions[] = {"Alliance", "Horde", "Both"};
        // Taking remainders by different numbers makes the features overlap in many combinations,
        // while each run still builds the same catalogue.
        for (QuestId qid = 1; qid <= 240; ++qid) {
            CatalogRecord r;
            r.id = qid;
            r.name = "Quest " + std::to_string(qid);
            // The level can come out as 0: quest 9 gives 63 % 63.
            if (qid % 23 != 0) r.questLevel = (qid * 7) % 63;
            if (qid % 11 != 0) r.minLevel = (qid * 5) % 61;
            // The number is taken away as well, so that the unreadable text is what the rules
            // find.
            if (qid % 53 == 0) r.fields["questLevel"] = "many", r.questLevel.reset();
            // The empty last entry leaves quests 3, 7, 11 and so on without a zone.
            if (*zones[qid % 4]) r.zone = zones[qid % 4];
            if (qid % 13 != 0) r.faction = factions[qid % 3];
            // The first matching divisor wins, but no quest matches two: the smallest common
            // multiple, 17 * 19 = 323, is past the last id.
            r.classMask = qid % 17 == 0 ? 16 : qid % 19 == 0 ? 1503 : qid % 29 == 0 ? 1 : 0;
            r.raceMask = qid % 31 == 0 ? 178 : 0;
            r.prereqs_known = qid % 7 != 0;
            gd->catalog[qid] = r;
            const CanonicalEndpoint a = point(1429, 0.5, qid % 43 == 0 ? 1.5 : 0.5), b = point(1429, 0.25, 0.75);
            // Remainder 0 has both sides, 1 only a pickup, 2 no entry at all. Quest 129 therefore
            // pairs the invalid y of 1.5 with a good turn-in, while quest 43 has the invalid
            // pickup alone.
            if (qid % 3 == 0) gd->endpoints[qid] = EndpointPair{a, b};
            if (qid % 3 == 1) gd->endpoints[qid] = EndpointPair{a, std::nullopt};
            if (qid % 37 == 0) gd->solo[qid] = "ELITE";
        }
        cov.ok = true;
        CoverageProfile human{"HUMAN:PRIEST", {}};
        for (int band = 0; band < 6; ++band) {
            CoverageBand b{std::to_string(band * 10 + 1) + "-" + std::to_string(band * 10 + 10), {}};
            // Neighbouring bands share half their quests: 1-10 holds the odd ids 1 to 59 and 11-20
            // holds 31 to 89. Quest 31 is in both, so the choice of label matters. Even ids are in
            // no band.
            for (QuestId q = band * 30 + 1; q <= band * 30 + 60; q += 2) b.qids.push_back(q);
            human.bands.push_back(std::move(b));
        }
        cov.coverage.push_back(std::move(human));
        for (QuestId q = 1; q <= 120; q += 5) progress.completed.insert(q);
        // Quest 106 is in both sets and must show as completed only.
        for (QuestId q = 100; q <= 160; q += 3) progress.active.insert(q);
        // Odd ids get a valid pickup, even ids one with y at 2.0, and no pin has a turn-in.
        for (QuestId q = 2; q <= 240; q += 9) pins[q] = EndpointPair{point(1, 0.1, q % 2 ? 0.2 : 2.0), std::nullopt};
    }
};

}  // namespace

TEST(ScanPaths, ReasonListHoldsKeysAndValues) {
    ReasonList list{{why::NOT_SOLO, "GROUP"}, {why::UNKNOWN_LEVEL, std::nullopt}};
    list.add(why::IN_OFFICIAL, "11-20");
    list.push_back({why::TOO_HIGH_LEVEL, std::string("40")});
    list.add("why.VERIFIED");  // a key given as other text than the constant
    EXPECT_EQ(texts(list), (std::vector<std::string>{"why.NOT_SOLO=GROUP", "why.UNKNOWN_LEVEL",
                                                      "why.IN_OFFICIAL=11-20", "why.TOO_HIGH_LEVEL=40",
                                                      "why.VERIFIED"}));
    // The placeholder goes with the reason's key, here TOO_HIGH_LEVEL, whose value 40 is a level.
    EXPECT_EQ(list[3].placeholder(), "level");
    EXPECT_TRUE(list == list.to_vector());

    ReasonList copy;
    copy.append(list);
    EXPECT_TRUE(copy == list);
    copy.add(why::IN_ZONE);
    EXPECT_FALSE(copy == list);
    ReasonList other{{why::NOT_SOLO, "RAID"}};
    // The keys are the same, so it is the value that makes the lists differ.
    EXPECT_FALSE(other == (ReasonList{{why::NOT_SOLO, "GROUP"}}));

    EXPECT_THROW(list.add("why.NOT_A_REASON"), std::invalid_argument);
    ReasonList full;
    // A repeated key takes a place each time, so the loop fills the list to its limit; one more
    // must throw rather than be dropped.
    for (std::size_t i = 0; i < ReasonList::CAPACITY; ++i) full.add(why::VERIFIED);
    EXPECT_THROW(full.add(why::VERIFIED), std::length_error);
}

TEST(ScanPaths, ScannedRowsAgreeWithTheRuleFunctions) {
    const Mixed m;
    // The profiles cover a middle range, zone names in another case than the catalogue's, and
    // levels of 0, which stand for 1 to 60.
    for (const PersonalProfile& who : {priest(10, 30), priest(3, 60, {"elwynn", "VALE"}), priest(0, 0, {"x"})}) {
        // Route id 9999 is not in the catalogue, so it may not add a row to the count checked
        // below.
        const auto rows = scan(who, *m.gd, ScanInputs{{3, 4, 5, 150, 9999}, &m.cov, &m.progress, &m.pins});
        // This call gets no coverage, progress or route, so it serves as the reference for the
        // fields that depend only on the profile, the game data and the pins.
        const auto statics = evaluate_all(who, *m.gd, &m.pins);
        ASSERT_EQ(rows.size(), m.gd->catalog.size());
        for (const auto& row : rows) {
            const std::string at = summary(row);
            const RecommendationRow& alone = statics.at(row.qid);
            EXPECT_EQ(row.score, alone.score) << at;
            EXPECT_TRUE(row.blocked == alone.blocked) << at;
            EXPECT_TRUE(row.warnings == alone.warnings) << at;
            EXPECT_EQ(row.pickup, alone.pickup) << at;
            EXPECT_EQ(row.turnin, alone.turnin) << at;
            EXPECT_EQ(row.gate, alone.gate) << at;
            EXPECT_EQ(row.in_preferred_zone, alone.in_preferred_zone) << at;
            EXPECT_EQ(row.is_class_quest, alone.is_class_quest) << at;

            EXPECT_EQ(row.in_route, row.qid == 3 || row.qid == 4 || row.qid == 5 || row.qid == 150) << at;
            EXPECT_EQ(row.wow_completed, m.progress.completed.count(row.qid) == 1) << at;
            EXPECT_EQ(row.wow_active, !row.wow_completed && m.progress.active.count(row.qid) == 1) << at;
            // value_or(0) treats a missing level and 0 alike: the start becomes 1 and the end 60.
            EXPECT_EQ(row.official_band,
                      band_label_for(row.qid, m.cov, "HUMAN:PRIEST", who.level_start.value_or(0) ? *who.level_start : 1,
                                     who.level_end.value_or(0) ? *who.level_end : 60))
                << at;
            EXPECT_EQ(row.status,
                      assign_status(row, who, row.in_route, row.official_band, row.wow_completed, row.wow_active))
                << at;
            // The progress reason is not part of reason_strings and belongs in front. At most one
            // of the two inserts runs, because a completed quest is not marked active.
            std::vector<Reason> expected = reason_strings(row);
            if (row.wow_completed) expected.insert(expected.begin(), {why::COMPLETED_IN_GAME, std::nullopt});
            if (row.wow_active) expected.insert(expected.begin(), {why::ACTIVE_IN_GAME, std::nullopt});
            EXPECT_TRUE(row.reasons == expected) << at;
        }
    }
}

TEST(ScanPaths, OrderHoldsForAnyTableOrderAndLevelRange) {
    const Mixed m;
    const PersonalProfile who = priest(10, 30, {"durotar"});
    // Points into m, which therefore has to outlive both scans.
    const ScanInputs inputs{{7, 8}, &m.cov, &m.progress, &m.pins};
    std::vector<std::string> expected;
    for (const auto& row : scan(who, *m.gd, inputs)) expected.push_back(summary(row));

    // The same facts backwards, as a table built by hand without its ids.
    QuestFactsTable reversed = build_quest_facts(*m.gd);
    std::reverse(reversed.quests.begin(), reversed.quests.end());
    reversed.ids.clear();
    std::vector<std::string> got;
    for (const auto& row : scan(who, reversed, inputs)) got.push_back(summary(row));
    EXPECT_EQ(got, expected);

    // Levels far outside the game's range still sort by level, then id.
    auto gd = std::make_shared<GameDataSnapshot>();
    const std::pair<QuestId, std::int64_t> quests[] = {{1, 70000}, {2, 25}, {3, -3}, {4, 30}, {5, 25}};
    for (const auto& [qid, level] : quests) {
        CatalogRecord r;
        r.id = qid;
        r.questLevel = level;
        r.minLevel = 20;
        r.prereqs_known = true;
        r.zone = "Westfall";
        gd->catalog[qid] = r;
        gd->endpoints[qid] = EndpointPair{point(1429, 0.5, 0.5), point(1429, 0.5, 0.5)};
    }
    std::vector<QuestId> order;
    for (const auto& row : scan(priest(10, 30), *gd)) {
        // Equal scores are a precondition of the order check: otherwise the score could decide the
        // order instead of the level.
        EXPECT_EQ(row.score, 75) << row.qid;
        order.push_back(row.qid);
    }
    // The levels in this order are -3, 25, 25, 30 and 70000; the two quests at 25 go by id, 2
    // before 5.
    EXPECT_EQ(order, (std::vector<QuestId>{3, 2, 5, 4, 1}));
}
