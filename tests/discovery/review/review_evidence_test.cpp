/*
 * Checks how audit turns a candidate row, the providers' data and a stored tooltip answer into a
 * verdict, and how write_outputs puts verdicts on disk. Small builders make pins, rows and answers
 * with fixed defaults, and each case changes only the fields it turns on. A table drives audit
 * through its verdicts one row at a time; a second test follows one richly filled row into its
 * proposal and evidence JSON; the last feeds three verdicts to write_outputs and reads both files
 * back. The tests share only constants and builders, so they can run in any order.
 */
#include "helmdeck/discovery/review/review_evidence.hpp"

#include <gtest/gtest.h>

#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/discovery/review/review_outputs.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// The entity is the same for all pins and the family equals the provider, so pins differ only in
// provider, map and coordinates. An empty optional stands for a part the provider did not give.
Pin pin(const char* provider, std::optional<long long> map, std::optional<double> x, std::optional<double> y) {
    Pin p;
    p.provider = provider;
    p.family = provider;
    p.entity = "NPC:77";
    p.mapID = map;
    p.x = x;
    p.y = y;
    return p;
}

// The reasons are handed in, not worked out from the row, so a case can combine flags freely. The
// name matters too: a tooltip with another name brings a proposal of its own. Levels stay unset
// unless a case fills them.
CandidateRecord row(QuestId qid, std::vector<std::string> reasons) {
    CandidateRecord r;
    r.qid = qid;
    r.name = "Boar Trouble";
    r.reasons = std::move(reasons);
    r.providers = {"questie"};
    r.decision = decision::REVIEW;
    return r;
}

// An unknown level is stored as null under its key, not left out. Both branches are wrapped in
// OrderedJson because a number and nullptr have no common type for the conditional.
OrderedJson answered(const char* name, std::optional<std::int64_t> min_level) {
    return {{"http", 200},
            {"name", name},
            {"minLevel", min_level ? OrderedJson(*min_level) : OrderedJson(nullptr)},
            {"fetchedUtc", "2026-05-01T10:00:00Z"}};
}

// A final refusal as the cache stores it. Its error text turns up again in the provenance of a
// removal.
const OrderedJson REFUSED_404 = {{"http", 404}, {"error", "http_404"}, {"fetchedUtc", "2026-05-01T10:00:00Z"}};

// Reduces proposals to their actions so that the table stays readable; their values and provenance
// are checked in the next test.
std::vector<std::string> actions(const ReviewVerdict& v) {
    std::vector<std::string> out;
    for (const auto& p : v.proposals) out.push_back(p.action);
    return out;
}

}  // namespace

// A 404 decides alone: whatever the reasons, the verdict is INVALID with one REMOVE and nothing
// needed. Otherwise any needed entry makes it NEEDS, and with none it is RECOMMEND, even when
// there is nothing to propose.
TEST(ReviewAudit, VerdictsOverTheEvidence) {
    // Ends in "AND " because it is put in front of the next text. Quest 20001 gets both parts,
    // 19999 only the second.
    const std::string beyond =
        "QID beyond vanilla-era numbering (classic caps ~10.5k) leaked into provider snapshot AND ";
    // The escapes spell a long dash in UTF-8. The blank after them matters, since a hex digit
    // there would be read as part of the last escape.
    const std::string invalid =
        "Wowhead Zozezod tooltip API returns 404 \xe2\x80\x94 quest does not exist on the Zozezod branch in the "
        "sanctioned source.";
    const std::string need_level = "quest level in Zozezod (in-game observation or tooltip 'requires level')";
    const std::string need_pickup =
        "independent second source for pickup NPC + coords (in-game observation or saved Wowhead START map)";
    const std::string need_turnin_single =
        "second independent source for turn-in NPC + coords (in-game observation or saved Wowhead END map)";
    const std::string need_turnin_none =
        "turn-in NPC + map pin \xe2\x80\x94 NO legal local source carries it; needs saved Wowhead Zozezod END-map "
        "capture or in-game turn-in observation";
    const std::string all_resolve =
        "All flagged blockers resolve to concrete corroborated proposals; owner apply required.";
    const std::string none_left =
        "No unresolved blockers remain; candidate eligible for owner review without new evidence.";

    // An empty tooltip means that no entry is stored for the quest. An empty rationale means that
    // the text is not compared, not that it must be empty.
    struct Case {
        const char* what;
        CandidateRecord row;
        std::optional<OrderedJson> tooltip;
        const char* verdict;
        std::vector<std::string> actions;
        std::vector<std::string> needed;
        std::string rationale;
    };
    // The quest level of 58 settles this gate, although the row's minimum of 62 and the tooltip's
    // 70 both lie beyond 60. In the next row the quest level is 62 and no tooltip is there, so a
    // level has to be observed.
    CandidateRecord gate58 = row(1003, {"GATE_BEYOND_60"});
    gate58.questLevel = 58;
    gate58.minLevel = 62;
    CandidateRecord gate62 = row(1004, {"GATE_BEYOND_60"});
    gate62.questLevel = 62;
    // MISSING_PICKUP_ENDPOINT brings neither a proposal nor a needed entry here, so the case turns
    // on the names.
    CandidateRecord name_case = row(1005, {"MISSING_PICKUP_ENDPOINT"});
    // The eq pin has no map and so gives no location; one located pin is not enough to fill the
    // endpoint. The needed text still names both providers, then shows the located pin with four
    // decimals.
    CandidateRecord one_pin = row(1010, {"MISSING_TURNIN_ENDPOINT"});
    one_pin.turninPins = {pin("questie", 1429, 0.5, 0.25), pin("eq", std::nullopt, 0.4, 0.4)};
    // A map and an x are enough, so the eq pin without y counts as the second provider. The
    // endpoint can then be filled, and TURNIN_SINGLE_REFERENCE asks for nothing more.
    CandidateRecord two_pins = row(1011, {"MISSING_TURNIN_ENDPOINT", "TURNIN_SINGLE_REFERENCE"});
    two_pins.turninPins = {pin("questie", 1429, 0.5, 0.25), pin("eq", 1429, 0.51, std::nullopt)};
    // Each pin lacks a different half, the x or the map, so neither is usable and the two are not
    // combined.
    CandidateRecord no_coords = row(1012, {"MISSING_TURNIN_ENDPOINT"});
    no_coords.turninPins = {pin("questie", 1429, std::nullopt, 0.2), pin("eq", std::nullopt, 0.1, 0.2)};
    // Two located pins of one provider do not confirm each other, so no endpoint is proposed.
    // Being two, they do not get the text for a single pin either.
    CandidateRecord same_provider = row(1013, {"MISSING_TURNIN_ENDPOINT"});
    same_provider.turninPins = {pin("questie", 1429, 0.1, 0.1), pin("questie", 1430, 0.2, 0.2)};

    // Names are compared without regard to case and outer blanks, so "boar trouble " proposes
    // nothing, and neither does a placeholder such as <UNUSED>. "Boar Menace" leads to SET_NAME.
    // The rationale follows: all_resolve when there are proposals, none_left when there are none.
    const Case cases[] = {
        {"404 beyond 20000, any reasons",
         row(20001, {"PICKUP_SINGLE_REFERENCE", "MISSING_LEVEL_INFO"}),
         REFUSED_404,
         VERDICT_INVALID,
         {"REMOVE"},
         {},
         beyond + invalid},
        {"404 below 20000", row(19999, {}), REFUSED_404, VERDICT_INVALID, {"REMOVE"}, {}, invalid},
        {"tooltip level 12",
         row(1001, {"MISSING_LEVEL_INFO"}),
         answered("Boar Trouble", 12),
         VERDICT_RECOMMEND,
         {"SET_MIN_LEVEL"},
         {},
         all_resolve},
        {"no level anywhere",
         row(1002, {"MISSING_LEVEL_INFO"}),
         std::nullopt,
         VERDICT_NEEDS,
         {},
         {need_level},
         "Legal local evidence cannot resolve: " + need_level},
        {"tooltip 70, quest level 58",
         gate58,
         answered("Boar Trouble", 70),
         VERDICT_RECOMMEND,
         {"SET_QUEST_LEVEL"},
         {},
         all_resolve},
        {"quest level 62, no tooltip",
         gate62,
         std::nullopt,
         VERDICT_NEEDS,
         {},
         {need_level},
         "Legal local evidence cannot resolve: " + need_level},
        {"names differ in case and a blank",
         name_case,
         answered("boar trouble ", std::nullopt),
         VERDICT_RECOMMEND,
         {},
         {},
         none_left},
        {"placeholder tooltip name",
         row(1006, {}),
         answered("<UNUSED>", std::nullopt),
         VERDICT_RECOMMEND,
         {},
         {},
         none_left},
        {"a different name",
         row(1007, {}),
         answered("Boar Menace", std::nullopt),
         VERDICT_RECOMMEND,
         {"SET_NAME"},
         {},
         all_resolve},
        {"two single references",
         row(1008, {"PICKUP_SINGLE_REFERENCE", "TURNIN_SINGLE_REFERENCE"}),
         std::nullopt,
         VERDICT_NEEDS,
         {},
         {need_pickup, need_turnin_single},
         "Legal local evidence cannot resolve: " + need_pickup + "; " + need_turnin_single},
        {"one turn-in pin with coordinates",
         one_pin,
         std::nullopt,
         VERDICT_NEEDS,
         {},
         {"second independent source for turn-in NPC + coords (have single questie, eq pin: NPC:77 @1429 "
          "(0.5000,0.2500))"},
         ""},
        {"two providers' pins", two_pins, std::nullopt, VERDICT_RECOMMEND, {"FILL_ENDPOINT"}, {}, all_resolve},
        {"pins without coordinates", no_coords, std::nullopt, VERDICT_NEEDS, {}, {need_turnin_none}, ""},
        {"several pins of one provider", same_provider, std::nullopt, VERDICT_NEEDS, {}, {need_turnin_none}, ""},
    };
    // Empty provider data, so the row and its tooltip are the only evidence.
    const ProviderData data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so that no tooltip carries over to the next.
        AuditInputs inputs;
        if (c.tooltip) inputs.tooltips[c.row.qid] = *c.tooltip;
        const auto verdicts = audit({c.row}, data, inputs);
        ASSERT_EQ(verdicts.size(), 1u);
        const ReviewVerdict& v = verdicts[0];
        EXPECT_EQ(v.qid, c.row.qid);
        EXPECT_EQ(v.verdict, c.verdict);
        EXPECT_EQ(actions(v), c.actions);
        EXPECT_EQ(v.needed, c.needed);
        if (!c.rationale.empty()) EXPECT_EQ(v.rationale, c.rationale);
    }
}

// Follows one row through every part of the evidence, including how absent values are written.
TEST(ReviewAudit, ProposalValuesAndEvidence) {
    ProviderData data;
    QuestieQuestRecord questie;
    questie.questLevel = 30;
    // Whether a side has an entity is judged by the parsed groups, not by the text being there:
    // {{123}} gives true, while the nil groups of finishedByRaw give false.
    questie.startedByRaw = "{{123}}";
    questie.finishedByRaw = "{nil},{nil},{nil}";
    data.questie[1002] = questie;
    // The marker's 28 appears in the evidence only; the proposal takes the 30 of the provider's
    // quest level.
    data.markers[1002].minLevel = 28;

    CandidateRecord r = row(1002, {"MISSING_LEVEL_INFO"});
    // Two pins share a provider, so turninProviders lists it once while all three pins count as
    // located. The row has no turn-in reason, and its only proposal is the level.
    r.turninPins = {pin("questie", 1429, 0.5, std::nullopt), pin("eq", 1429, 0.5, 0.5), pin("questie", 1, 0.1, 0.1)};
    AuditInputs inputs;
    inputs.baseline_ids = {1002};
    // An endpoint without content is enough: endpointSides lists the sides that are present,
    // whatever they hold.
    inputs.shipped_ep[1002].turnin = CanonicalEndpoint{};
    inputs.tooltips[1002] = OrderedJson{{"name", "Boar Trouble"}};  // no status: an answer
    // Copied out of the returned vector, which is gone after this statement; a reference would
    // dangle.
    const ReviewVerdict v = audit({r}, data, inputs).at(0);
    ASSERT_EQ(v.proposals.size(), 1u);
    EXPECT_EQ(v.proposals[0].to_json(), (OrderedJson{{"field", "level"},
                                                     {"action", "SET_QUEST_LEVEL"},
                                                     {"value", 30},
                                                     {"provenance", {{"providers", 30}}},
                                                     {"confidence", "MEDIUM"}}));
    const OrderedJson e = v.evidence.to_json();
    // Absent values differ by place: a missing level is null, while a missing eq gate is an empty
    // object.
    EXPECT_EQ(e["levels"]["questie"], (OrderedJson{{"questLevel", 30}, {"requiredLevel", nullptr}}));
    EXPECT_EQ(e["levels"]["markerMinLevel"], 28);
    EXPECT_EQ(e["levels"]["eqGate"], OrderedJson::object());
    EXPECT_EQ(e["endpoints"]["turninProviders"], (OrderedJson{"questie", "eq"}));
    EXPECT_EQ(e["endpoints"]["turninPinsWithCoords"].size(), 3u);  // a map id and an x suffice
    EXPECT_EQ(e["endpoints"]["questieStartedBy"], true);
    EXPECT_EQ(e["endpoints"]["questieFinishedBy"], false);
    EXPECT_EQ(e["repo"], (OrderedJson{{"inCatalog", true}, {"endpointSides", {"turnin"}}}));
    EXPECT_EQ(e["tooltip"]["http"], 200);
    EXPECT_EQ(e["tooltip"]["present"], true);

    const OrderedJson removal =
        audit({row(20000, {})}, data, AuditInputs{.tooltips = {{20000, REFUSED_404}}}).at(0).proposals.at(0).to_json();
    // A removal has no value key, unlike the level proposal above, and its confidence is HIGH
    // instead of MEDIUM.
    EXPECT_EQ(removal, (OrderedJson{{"field", "quest"},
                                    {"action", "REMOVE"},
                                    {"provenance", {{"tooltip", "http_404"}, {"qid", 20000}}},
                                    {"confidence", "HIGH"}}));
    // Without a stored answer the tooltip key is still written, as null.
    EXPECT_EQ(audit({row(5, {})}, data).at(0).to_json()["evidence"]["tooltip"], nullptr);
}

// One row for each verdict, chosen so that quoting, empty cells and counts all show up in the
// files.
TEST(ReviewAudit, OutputFiles) {
    ScratchDir dir;
    CandidateRecord formula = row(7, {"PICKUP_SINGLE_REFERENCE", "TURNIN_SINGLE_REFERENCE"});
    // A spreadsheet takes a cell that starts with = or @ for a formula, so the CSV puts an
    // apostrophe in front. The comma and the quotes also force this cell into quotes, with the
    // inner ones doubled.
    formula.name = "=HYPERLINK(\"x\"), bad";
    formula.providers = {"@evil", "questie"};
    AuditInputs inputs;
    inputs.tooltips[8] = REFUSED_404;
    inputs.tooltips[9] = OrderedJson{{"http", 200}, {"name", "Nine"}, {"minLevel", 12}};
    const ProviderData data;
    const auto verdicts = audit({formula, row(8, {}), row(9, {"MISSING_LEVEL_INFO"})}, data, inputs);
    // Neither folder level exists yet; write_outputs creates both.
    const OrderedJson summary = write_outputs(verdicts, dir.path() / "new" / "folder");
    // The 3 proposals are none for 7, the removal for 8, and two for 9, whose tooltip brings both
    // a new name and a level.
    EXPECT_EQ(summary, (OrderedJson{{"total", 3},
                                    {"verdicts", {{"NEEDS_MORE_EVIDENCE", 1}, {"INVALID", 1}, {"RECOMMEND_ONLY", 1}}},
                                    {"proposals", 3}}));

    const std::string csv = read_file(dir.path() / "new" / "folder" / "decisions_98.csv");
    // The first three bytes are the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding. Lines end in CR LF.
    const std::string header =
        "\xef\xbb\xbfqid,verdict,name,reasons,providers,inRepo,wdb,progress,tooltip,tooltipHttp,proposals,"
        "neededEvidence,rationale\r\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    const std::string first = csv.substr(header.size(), csv.find("\r\n", header.size()) - header.size());
    // rfind from position 0 is a test for the beginning of the text. The row's end, with the long
    // needed texts, is left unchecked.
    EXPECT_EQ(first.rfind("7,NEEDS_MORE_EVIDENCE,\"'=HYPERLINK(\"\"x\"\"), bad\","
                          "PICKUP_SINGLE_REFERENCE|TURNIN_SINGLE_REFERENCE,'@evil|questie,False,False,False,,,0,",
                          0),
              0u)
        << first;
    // A refusal has a status but no name, so the tooltip cell is empty and the next one holds 404.
    EXPECT_NE(csv.find("\r\n8,INVALID,Boar Trouble,,questie,False,False,False,,404,1,,"), std::string::npos);
    EXPECT_NE(csv.find("\r\n9,RECOMMEND_ONLY,Boar Trouble,MISSING_LEVEL_INFO,questie,False,False,False,Nine,200,2,,"),
              std::string::npos);

    const std::string json = read_file(dir.path() / "new" / "folder" / "decisions_98.json");
    EXPECT_NE(json.find("\"name\": \"=HYPERLINK(\\\"x\\\"), bad\""), std::string::npos);  // exact in the JSON
    // The rows keep the order in which they were audited, with qid as the first key.
    EXPECT_EQ(json.rfind("[\n  {\n    \"qid\": 7,", 0), 0u);

    // No verdicts still give two valid files: the CSV has its header alone, the JSON an empty
    // array.
    write_outputs({}, dir.path());
    EXPECT_EQ(read_file(dir.path() / "decisions_98.csv"), header);
    EXPECT_EQ(read_file(dir.path() / "decisions_98.json"), "[]");
}
