// What the Evidence page shows of candidates, without widgets: the row
// cells (band none and band 0, a slot without status), the page's order of
// the buckets, the detail lines in the shared text form, the slot lines of
// every status and a pin without coordinates, and the summary's arguments.
#include <gtest/gtest.h>

#include "helmdeck/discovery/pass/evidence_view.hpp"

using namespace helmdeck;

namespace {

// Fields other than the id and the decision keep their defaults. The tests depend on that: an
// untouched slot has the status NONE, and there is no name and no band.
CandidateRecord candidate(QuestId qid, const char* decision_code) {
    CandidateRecord c;
    c.qid = qid;
    c.decision = decision_code;
    return c;
}

// Each part is optional so that a test can leave out just the entity or one coordinate.
Pin pin(std::optional<std::string> entity, std::optional<long long> map, std::optional<double> x,
        std::optional<double> y) {
    Pin p;
    p.entity = std::move(entity);
    p.mapID = map;
    p.x = x;
    p.y = y;
    return p;
}

}  // namespace

TEST(EvidenceView, RowCells) {
    CandidateRecord c = candidate(7, "REVIEW");
    c.reasons = {"MISSING_TURNIN_ENDPOINT", "PICKUP_SINGLE_REFERENCE"};
    c.legalProfiles = {"HUMAN:WARRIOR", "DWARF:PRIEST"};
    // An empty status is shown as "?", while the untouched turn-in slot shows its default NONE.
    c.pickup.status = "";
    EXPECT_EQ(evidence_row(c), OrderedJson::parse(R"({"qid":7,"name":"—","decision":"REVIEW","pickup":"?",
        "turnin":"NONE","band":"—","profiles":2,"reasons":"MISSING_TURNIN_ENDPOINT, PICKUP_SINGLE_REFERENCE"})"));
    // Band 0 is a real band and must be shown as 0. A test of the value for truth would turn it
    // into the dash that stands for no band.
    c.targetBandIndex = 0;
    c.name = "Boar Trouble";
    EXPECT_EQ(evidence_row(c)["band"], 0);
    EXPECT_EQ(evidence_row(c)["name"], "Boar Trouble");
}

TEST(EvidenceView, BucketsInPageOrder) {
    CandidateRun run;
    for (QuestId q : {1, 2, 3}) run.accepted.push_back(candidate(q, "ACCEPT"));
    // The review ids are higher than the blocked ones, so a list sorted by id would put 4 and 5
    // before 10 and fail.
    for (QuestId q : {10, 11, 12, 13, 14}) run.review.push_back(candidate(q, "REVIEW"));
    for (QuestId q : {4, 5}) run.blocked.push_back(candidate(q, "BLOCK"));
    std::vector<QuestId> ids;
    for (const CandidateRecord* c : evidence_candidates(run)) ids.push_back(c->qid);
    EXPECT_EQ(ids, (std::vector<QuestId>{1, 2, 3, 10, 11, 12, 13, 14, 4, 5}));
}

TEST(EvidenceView, SlotLines) {
    // Status alone is shown for CONFLICT and NONE, even when references are present. Otherwise the
    // line adds the entity, the map and the coordinates with three decimals. A missing entity
    // reads None, while a missing coordinate reads "?".
    const struct {
        const char* name;
        EndpointSlot slot;
        const char* line;
    } cases[] = {
        {"conflict shows its status alone", {"CONFLICT", std::nullopt, std::nullopt, {"ATT", "EQ"}, std::nullopt},
         "pickup: CONFLICT"},
        {"none shows its status alone", {}, "pickup: NONE"},
        {"consensus with its pin",
         {"CONSENSUS", std::nullopt, pin("NPC:4100", 1415, 0.5, 0.25), {"EQ", "QUESTIE"}, "CANDIDATE"},
         "pickup: CONSENSUS NPC:4100 @1415 (0.500,0.250)"},
        {"single reference without x", {"SINGLE_REFERENCE", std::nullopt, pin(std::nullopt, 1415, std::nullopt, 0.3)},
         "pickup: SINGLE_REFERENCE None @1415 (?,0.300)"},
    };
    for (const auto& c : cases) EXPECT_EQ(evidence_slot_line("pickup", c.slot), c.line) << c.name;

    // A shipped slot takes its place from the shipped endpoint, and no pin is set here. 0.12345 is
    // shortened to 0.123, and y, which is left unset, becomes "?".
    EndpointSlot shipped;
    shipped.status = "SHIPPED";
    ShippedEndpoint e;
    e.entity = "OBJECT:12";
    e.mapID = 1426;
    e.x = 0.12345;
    shipped.shipped = e;
    EXPECT_EQ(evidence_slot_line("turnin", shipped), "turnin: SHIPPED OBJECT:12 @1426 (0.123,?)");
}

TEST(EvidenceView, DetailLinesUseTheSharedTextForm) {
    CandidateRecord c = candidate(20001, "BLOCK");
    c.reasons = {"NO_LEGAL_PROFILE"};
    c.minLevel = 10;
    c.raceMask = 77;
    c.prereqEdges = {11, 12};
    c.orGroups = {{3, 4}};
    c.providers = {"everythingquests"};
    // Strings inside lists are quoted, nested lists keep their brackets and absent values read
    // None. The missing name is "?" here, unlike the dash of the row cells. classMask was not set
    // either, but it is a plain number and shows its default 0.
    EXPECT_EQ(evidence_detail_lines(c), (std::vector<std::string>{
                                            "QID 20001 — ?",
                                            "decision=BLOCK reasons=['NO_LEGAL_PROFILE']",
                                            "minLevel=10 questLevel=None faction=None",
                                            "raceMask=77 classMask=0",
                                            "prereqs=[11, 12] orGroups=[[3, 4]]",
                                            "exclusions=[]",
                                            "providers=['everythingquests'] sha=None",
                                            "pickup: NONE",
                                            "turnin: NONE",
                                        }));
}

TEST(EvidenceView, StatsArgumentsShowADashWithoutStaging) {
    // There is no staging key at first, as after a pass that writes no artifacts.
    const OrderedJson summary = {{"baselineQuests", 4200}, {"shippedEndpoints", 4111}, {"totalNewToBaseline", 40},
                                 {"accepted", 3},          {"review", 27},             {"blocked", 10}};
    const TrArgs args = evidence_stats_args(summary);
    // The arguments are copied into a map so that they can be looked up by placeholder name. The
    // review count travels under the shorter name "rev".
    const std::map<std::string, Json> by_name(args.begin(), args.end());
    EXPECT_EQ(by_name.at("staging"), "—");
    EXPECT_EQ(by_name.at("rev"), 27);
    OrderedJson staged = summary;
    staged["staging"] = "/ws/staging";
    // Filling the real text shows that the argument names match its placeholders, which looking at
    // the arguments alone cannot prove. A default Translator gives the English text.
    EXPECT_EQ(Translator().tr("ev.stats", evidence_stats_args(staged)),
              "Baseline: 4200 · shipped endpoints: 4111 · new outside baseline: 40 → ACCEPT 3 · REVIEW 27 · BLOCK 10 · "
              "staging: /ws/staging");
}
