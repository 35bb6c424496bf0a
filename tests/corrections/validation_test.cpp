/*
 * Feeds hand-built records to validate_correction and compares the exact lists of errors and
 * warnings, so the order of the codes matters as well as their presence. A code starts with the
 * place it concerns, such as pickup or objective[2], and may end with a detail such as a map
 * number. The two optional arguments are the set of known maps and the map of the quest's zone;
 * nullopt switches the matching check off. The last two tests cover the text labels, the
 * coordinate predicate, blank records and site addresses.
 */
#include <gtest/gtest.h>

#include "helmdeck/corrections/quest_correction.hpp"

using namespace helmdeck;

namespace {

using Codes = std::vector<std::string>;

// Writes the status straight into the JSON, because a blank record starts as DRAFT and no store is
// involved here.
QuestCorrection approved_base() {
    QuestCorrection r = QuestCorrection::blank(5001);
    r.json()["status"] = "APPROVED";
    return r;
}

// Coordinates and map are put in as raw Json, so a case can hold text or null as well as numbers.
Json named_point(Json x, Json y, Json map = 1413) {
    Json e = make_endpoint("NPC", 77, "Gornek", std::nullopt, std::nullopt, std::nullopt);
    e["x"] = std::move(x);
    e["y"] = std::move(y);
    e["mapID"] = std::move(map);
    return e;
}

}  // namespace

TEST(CorrectionValidation, EndpointCoordinatesAndFields) {
    struct Case {
        const char* what;
        Json pickup;
        Codes errors;
        Codes warnings;
    };
    // Coordinates must lie above 0 and at most 1: 1.0 passes, 1.0001 and a lone 0 are out of
    // range, and 0,0 gets a code of its own. A partial pair ends the checks for that endpoint, so
    // the missing map in "only x stops the checks" is not reported too.
    const Case cases[] = {
        {"origin is zero, not range", named_point(0, 0), {"pickup:ERR_COORDS_ZERO"}, {}},
        {"upper bound included", named_point(1.0, 1.0), {}, {}},
        {"just past the bound", named_point(1.0001, 0.5), {"pickup:ERR_COORDS_RANGE"}, {}},
        {"x zero alone is range", named_point(0, 0.5), {"pickup:ERR_COORDS_RANGE"}, {}},
        {"negative", named_point(-0.1, 0.5), {"pickup:ERR_COORDS_RANGE"}, {}},
        {"only x stops the checks", named_point(0.5, nullptr, nullptr), {"pickup:ERR_COORDS_PARTIAL"}, {}},
        {"text coordinate", named_point("0.5", 0.5), {"pickup:ERR_COORDS_PARTIAL"}, {}},
        {"no map", named_point(0.5, 0.5, nullptr), {"pickup:ERR_NO_MAP"}, {}},
        {"map not positive", named_point(0.5, 0.5, 0), {"pickup:ERR_NO_MAP"}, {}},
        {"map as text", named_point(0.5, 0.5, "1413"), {"pickup:ERR_NO_MAP"}, {}},
        {"honest unknown without name", empty_endpoint(), {}, {}},
        {"coordinates without name or entity", make_endpoint("", std::nullopt, " ", 1413, 0.5, 0.3), {},
         {"pickup:WARN_AMBIGUOUS_NAME"}},
        {"entity alone names it", make_endpoint("npc", 3, "", 1413, 0.5, 0.3), {}, {}},
        {"bad entity type", make_endpoint("CREATURE", 3, "x", std::nullopt, std::nullopt, std::nullopt),
         {"pickup:ERR_BAD_ENTITY_TYPE"}, {}},
        {"bad entity id", make_endpoint("NPC", -4, "x", std::nullopt, std::nullopt, std::nullopt),
         {"pickup:ERR_BAD_ENTITY_ID"}, {}},
    };
    for (const Case& c : cases) {
        QuestCorrection r = approved_base();
        r.set_pickup(c.pickup);
        const CorrectionValidation v = validate_correction(r, std::nullopt, std::nullopt);
        EXPECT_EQ(v.errors, c.errors) << c.what;
        EXPECT_EQ(v.warnings, c.warnings) << c.what;
    }
}

TEST(CorrectionValidation, RecordFieldsAndTurnInPlace) {
    // Status is compared case-sensitively, so "approved" fails, and a quest id of 0 is refused.
    // Record errors come before those of the endpoints, and the absent pickup and objectives add
    // none.
    QuestCorrection r(Json{{"qid", 0}, {"status", "approved"}});
    r.set_turnin(named_point(0.5, nullptr, nullptr));
    const CorrectionValidation v = validate_correction(r, std::nullopt, std::nullopt);
    EXPECT_EQ(v.errors, (Codes{"record:ERR_BAD_STATUS", "record:ERR_BAD_QID", "turnin:ERR_COORDS_PARTIAL"}));
    EXPECT_FALSE(v.ok());
    for (const char* status : {"DRAFT", "APPROVED", "REJECTED", "NEEDS_EVIDENCE"}) {
        QuestCorrection ok = QuestCorrection::blank(1);
        ok.json()["status"] = status;
        EXPECT_TRUE(validate_correction(ok, std::nullopt, std::nullopt).ok()) << status;
    }
}

TEST(CorrectionValidation, KnownMapsAndQuestZone) {
    const std::set<long long> known{1413, 1411};
    QuestCorrection r = approved_base();
    r.set_pickup(named_point(0.5, 0.5, 1411));
    r.set_objectives(Json::array({make_objective("kill", 9999, 0.2, 0.2)}));

    // Map 9999 is not in the known set, which gives an error and suppresses the zone warning for
    // that point. Map 1411 is known but differs from the zone 1413, so the pickup gets just the
    // warning.
    auto v = validate_correction(r, known, 1413);
    EXPECT_EQ(v.errors, (Codes{"objective[0]:ERR_UNKNOWN_MAP:9999"}));
    EXPECT_EQ(v.warnings, (Codes{"pickup:WARN_ZONE_MISMATCH:1411"}));

    // Without a known set, 9999 cannot be called unknown, so the same objective now reaches the
    // zone check and warns there.
    v = validate_correction(r, std::nullopt, 1413);
    EXPECT_TRUE(v.errors.empty());
    EXPECT_EQ(v.warnings, (Codes{"pickup:WARN_ZONE_MISMATCH:1411", "objective[0]:WARN_ZONE_MISMATCH:9999"}));

    v = validate_correction(r, std::nullopt, std::nullopt);
    EXPECT_TRUE(v.errors.empty() && v.warnings.empty());
}

TEST(CorrectionValidation, ObjectivesDuplicatesAndEmptyNodes) {
    QuestCorrection r = approved_base();
    // Point b is 0.003 from a on both axes and counts as a duplicate. Point c is 0.0035 from a and
    // even closer to b, so it is reported twice, once for each earlier point it matches. The same
    // position on map 1411 does not count.
    r.set_objectives(Json::array({
        make_objective("a", 1413, 0.500, 0.500),
        make_objective("b", 1413, 0.503, 0.497),
        make_objective("c", 1413, 0.5035, 0.5),
        make_objective("far enough", 1413, 0.5080, 0.5),  // 0.0045 from c
        make_objective("other map", 1411, 0.5, 0.5),
        make_objective("", std::nullopt, std::nullopt, std::nullopt),
        make_objective("described", std::nullopt, std::nullopt, std::nullopt),
        make_objective("partial", 1413, 0.5, std::nullopt),
    }));
    const auto v = validate_correction(r, std::nullopt, std::nullopt);
    EXPECT_EQ(v.errors, (Codes{"objective[1]:ERR_DUP_POINT", "objective[2]:ERR_DUP_POINT",
                               "objective[2]:ERR_DUP_POINT", "objective[7]:ERR_COORDS_PARTIAL"}));
    // An objective with neither text nor position draws the warning; a description alone is enough
    // to avoid it.
    EXPECT_EQ(v.warnings, (Codes{"objective[5]:WARN_EMPTY_NODE"}));
}

TEST(CorrectionRecord, LabelsAndSummary) {
    QuestCorrection r = QuestCorrection::blank(5);
    r.set_pickup(make_endpoint("npc", 3, "Gornek", 1413, 0.5, 0.3));
    r.set_turnin(make_endpoint("", std::nullopt, "", 1411, std::nullopt, 0.2));
    r.set_objectives(Json::array({make_objective("", 1413, 0.25, 0.125), make_objective("boars", 1413,
                                                                                         std::nullopt, std::nullopt)}));
    const RecordSummary s = summarize_record(r);
    // The entity type is shown in upper case although it was given as "npc", and coordinates are
    // printed with four decimals.
    EXPECT_EQ(s.pickup, "NPC:3 “Gornek” map 1413 @ 0.5000,0.3000");
    // A map and a y without x, name or entity leave nothing to show, so the label is a dash.
    EXPECT_EQ(s.turnin, "—");
    EXPECT_EQ(s.objectives, (Codes{"? — map 1413 @ 0.2500,0.1250", "boars — UNKNOWN"}));
    // A name without a position is kept and marked UNKNOWN, unlike the endpoint above, which has
    // no name.
    EXPECT_EQ(endpoint_label(make_endpoint("", std::nullopt, "Bob", std::nullopt, std::nullopt, std::nullopt)),
              "“Bob” UNKNOWN");
    EXPECT_EQ(endpoint_label(Json()), "—");
    // An entity type without an id gives no entity text.
    EXPECT_EQ(endpoint_entity(make_endpoint("OBJECT", std::nullopt, "x", 1, 0.1, 0.1)), "");

    // All three of map, x and y are needed; the next two checks each take one away.
    EXPECT_TRUE(has_coords(make_endpoint("", std::nullopt, "", 1413, 0.5, 0.3)));
    EXPECT_FALSE(has_coords(make_endpoint("", std::nullopt, "", std::nullopt, 0.5, 0.3)));
    EXPECT_FALSE(has_coords(make_endpoint("", std::nullopt, "", 1413, 0.5, std::nullopt)));
}

TEST(CorrectionRecord, BlankRecordAndSiteAddresses) {
    const QuestCorrection r = QuestCorrection::blank(42);
    EXPECT_EQ(r.status(), "DRAFT");
    EXPECT_EQ(r.rev(), 0);
    EXPECT_FALSE(r.by());
    EXPECT_FALSE(r.approved_utc());
    EXPECT_EQ(r.created_utc(), r.updated_utc());
    EXPECT_TRUE(r.history().empty());
    EXPECT_TRUE(r.json()["pickup"]["x"].is_null());

    EXPECT_EQ(wowhead_quest_url(42), "https://www.wowhead.com/zozezod/quest=42");
    // The title is trimmed, inner spaces become plus signs and the ampersand becomes %26, while
    // the tilde stays. Non-ASCII letters are escaped byte by byte in UTF-8, so Ž turns into
    // %C5%BD.
    EXPECT_EQ(wowhead_search_url("  Lazy Peons & Co ~ Žár "),
              "https://www.wowhead.com/zozezod/search?q=Lazy+Peons+%26+Co+~+%C5%BD%C3%A1r");
}
