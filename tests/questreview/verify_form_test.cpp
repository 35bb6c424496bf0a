// The verification editor's field rules: percent text and fractions, the
// entity id field, the status texts, the WoW candidate label, the seeding of
// a side, "Use for this field" and the advisory's proposal line.

#include <gtest/gtest.h>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/questreview/verify_form.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

// The two parsers keep three outcomes apart: blank text gives no value, unreadable text gives -1,
// and readable text gives its number. Later validation can then tell an empty field from a
// mistyped one.
TEST(VerifyFormRules, ReadPercentTextAndIdsAsValidationNeedsThem) {
    struct XY {
        const char* text;
        std::optional<double> value;
    };
    // A comma serves as a decimal mark and outer spaces are dropped, so "45,5" is read as 45.5 and
    // divided by 100 to 0.455. Numbers beyond the map still parse: "150" comes back as 1.5 and
    // "-5" as -0.05, so the range check has to happen elsewhere.
    for (const XY& c : std::vector<XY>{{"45,5", 0.455}, {" 12.25 ", 0.1225}, {"", std::nullopt}, {"   ", std::nullopt},
                                       {"abc", -1.0}, {"12a", -1.0}, {"150", 1.5}, {"-5", -0.05}, {"+7", 0.07},
                                       {"nan", -1.0}, {"1,2,3", -1.0}}) {
        const auto got = _parse_xy(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        // The assertion above has already made both sides agree on having a value, so checking one
        // of them is enough before both are dereferenced.
        if (got) EXPECT_DOUBLE_EQ(*got, *c.value) << c.text;
    }
    // 0.45678 is 45.678 percent, shown with one decimal as 45.7. A whole percent keeps its decimal
    // as well.
    EXPECT_EQ(_fmt_xy(std::optional<double>(0.45678)), "45.7");
    EXPECT_EQ(_fmt_xy(std::optional<double>(0.1)), "10.0");
    // Text in a JSON value is not converted, even when it looks like a number; it leaves the field
    // blank, as null does.
    EXPECT_EQ(_fmt_xy(Json("0.5")), "");
    EXPECT_EQ(_fmt_xy(Json()), "");
    // A pick passes through the fields rounded to 0.1 percent.
    EXPECT_DOUBLE_EQ(*_parse_xy(_fmt_xy(std::optional<double>(0.45678))), 0.457);

    struct Id {
        const char* text;
        std::optional<std::int64_t> id;
    };
    // The whole trimmed text must be an integer, so "12a" is refused and not read as 12.
    for (const Id& c : std::vector<Id>{{"", std::nullopt}, {" 3412 ", 3412}, {"12a", -1}, {"1.5", -1}, {"abc", -1}})
        EXPECT_EQ(parse_entity_id(c.text), c.id) << c.text;
}

TEST(VerifyFormRules, StatusTextsFollowTheOneTable) {
    Translator tr("en");
    // An unknown status and an absent one both end at the dash, so a new status value still shows
    // something.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"DRAFT", "draft"},          {"APPROVED", "✔ approved"}, {"REJECTED", "✖ rejected"},
        {"NEEDS_EVIDENCE", "needs evidence"}, {"OTHER", "—"},      {std::nullopt, "—"}};
    for (const auto& [status, text] : cases) EXPECT_EQ(tr.tr(status_text_key(status)), text);
}

// Identity is left out on purpose here: each test adds the NPC, object or observed targets whose
// effect it checks.
LocationCandidate candidate_at(double x, double y) {
    LocationCandidate c;
    c.map_id = 1413;
    c.x = x;
    c.y = y;
    c.events = 5;
    c.sessions = 2;
    c.confidence = "MEDIUM";
    c.builds = {"54321", "54400"};
    c.last_utc = "2026-05-01T10:20:30Z";
    return c;
}

TEST(VerifyFormRules, LabelsAndUsesWowCandidatesWithoutTrustingObservedTargets) {
    Translator tr("en");
    LocationCandidate c = candidate_at(0.51543, 0.30841);
    c.npc = 3412;
    c.npc_name = "Ruga";
    // Observed targets outrank the stored NPC id and name in the label until they are cleared.
    // Four are given and three are shown, which pins the cut.
    c.observed_targets = {3, 4, 5, 6};
    EXPECT_EQ(_entity_label(c, tr), "unverified target 3/4/5");
    c.observed_targets.clear();
    EXPECT_EQ(_entity_label(c, tr), "NPC 3412");
    c.npc.reset();
    EXPECT_EQ(_entity_label(c, tr), "NPC ?");
    c.object_id = 77;
    EXPECT_EQ(_entity_label(c, tr), "OBJECT 77");

    // The observed target equals the NPC id here, and still that match does not count as proof:
    // only the position is taken over.
    LocationCandidate untrusted = candidate_at(0.51543, 0.30841);
    untrusted.npc = 3412;
    untrusted.observed_targets = {3412};
    const SeededSide used = use_candidate(untrusted, tr);
    EXPECT_EQ(used.endpoint.value("entityType", ""), "");
    // The id may be missing or null; either form means that no identity was filled in.
    EXPECT_FALSE(used.endpoint.contains("entityId") && !used.endpoint["entityId"].is_null());
    EXPECT_EQ(_fmt_xy(used.endpoint["x"]), "51.5");
    EXPECT_EQ(_fmt_xy(used.endpoint["y"]), "30.8");
    EXPECT_EQ(used.endpoint["mapID"], 1413);
    EXPECT_EQ(used.origin, "WoW Sightbook · 5 events · 2 sessions · MEDIUM · last 2026-05-01T10:20:30Z (approximate)"
                           "  ·  NPC identity not verified — position only");

    // The copy still carries its observed target, so the label expected below also shows that a
    // trusted NPC is named in spite of it.
    LocationCandidate trusted = untrusted;
    trusted.npc_trusted = true;
    trusted.npc_name = "Ruga";
    const SeededSide t = use_candidate(trusted, tr);
    EXPECT_EQ(t.endpoint["entityType"], "NPC");
    EXPECT_EQ(t.endpoint["entityId"], 3412);
    EXPECT_EQ(t.endpoint["name"], "Ruga");
    EXPECT_EQ(t.origin.find("not verified"), std::string::npos);
    EXPECT_EQ(tr.tr("qe.wow.cand", wow_candidate_args(trusted, tr)),
              "NPC 3412 Ruga · map 1413 · 0.51543,0.30841 · 5 events · 2 sessions · MEDIUM · build 54321/54400 · "
              "last 2026-05-01T10:20:30Z");
}

// The order of sources is the slot's pin, then the shipped endpoint, then an empty side. The
// origin text names the source that was used.
TEST(VerifyFormRules, SeedsASideFromTheCandidateThenTheShippedData) {
    Translator tr("en");
    EndpointSlot slot;
    slot.status = "CONSENSUS";
    slot.pin = Pin{"questiedb", "questie", std::string("NPC:3412"), 1440, 0.616, 0.202, "", std::string("Ruga")};
    SeededSide s = seed_side(&slot, std::nullopt, tr);
    EXPECT_EQ(s.endpoint["entityType"], "NPC");
    EXPECT_EQ(s.endpoint["entityId"], 3412);
    EXPECT_EQ(s.endpoint["mapID"], 1440);
    EXPECT_EQ(s.origin, "Candidate value (CONSENSUS) — verify before approving.");
    // An unknown prefix costs the type but not the number: "CREATURE:7" leaves the type blank and
    // keeps 7 as the id.
    slot.pin->entity = "CREATURE:7";
    s = seed_side(&slot, std::nullopt, tr);
    EXPECT_EQ(s.endpoint.value("entityType", ""), "");
    EXPECT_EQ(s.endpoint["entityId"], 7);

    // A slot that exists but holds no pin must fall through to the shipped data, just as a null
    // slot pointer must be accepted further down.
    EndpointSlot none;
    CanonicalEndpoint shipped{1413, 0.5, 0.25, "OBJECT:9", "Crate", "HIGH", {}};
    s = seed_side(&none, shipped, tr);
    EXPECT_EQ(s.endpoint["entityType"], "OBJECT");
    EXPECT_EQ(s.origin, "Shipped data [HIGH]");
    s = seed_side(nullptr, std::nullopt, tr);
    EXPECT_FALSE(has_coords(s.endpoint));
    EXPECT_EQ(s.origin, "No existing data — fill in what you verified.");
}

TEST(VerifyFormRules, WritesTheFirstFourProposalsWithMapValuesCut) {
    std::vector<ReviewProposal> props;
    for (int i = 0; i < 6; ++i) props.push_back({"field" + std::to_string(i), "SET", OrderedJson(i), {}, "HIGH"});
    // A proposal without a value is written without the arrow, as field1 shows in the expected
    // text.
    props[1].value.reset();
    OrderedJson big = OrderedJson::object();
    // Each entry takes 18 characters with its separator, so ten make a map of 180 and force the
    // cut. The two-byte "ä" makes a cut by bytes differ from one by characters.
    for (int i = 0; i < 10; ++i) big["key" + std::to_string(i)] = "välue" + std::to_string(i);
    props[2].value = big;
    const std::string text = advisory_proposals_text(props);
    EXPECT_EQ(text.find("field4"), std::string::npos) << "six proposals show as four";
    EXPECT_NE(text.find("SET field0 → 0 (HIGH) · SET field1 (HIGH) · SET field2 → {\"key0\": \"välue0\", "),
              std::string::npos)
        << text;
    // The other proposals hold plain integers, so the first brace belongs to field2. The slice
    // runs up to that proposal's confidence and must measure 80 code points, whatever its size in
    // bytes.
    const std::string spaced_map = text.substr(text.find("{"), text.find(" (HIGH) · SET field3") - text.find("{"));
    EXPECT_EQ(utf8::length(spaced_map), 80u) << spaced_map;
    EXPECT_EQ(verdict_colour_role("INVALID"), "bad");
    EXPECT_EQ(verdict_colour_role("RECOMMEND_ONLY"), "ok");
    EXPECT_EQ(verdict_colour_role("NEEDS_MORE_EVIDENCE"), "warn");
    // A verdict outside the table falls back to the warning colour, never to "ok".
    EXPECT_EQ(verdict_colour_role("SOMETHING"), "warn");
}

}  // namespace
}  // namespace helmdeck
