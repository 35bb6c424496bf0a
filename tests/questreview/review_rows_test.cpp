// The review page's rows without widgets: buckets in order with their tags,
// status, advisory and WoW cells, the reasons of a routed quest, the
// hydration rule over the summary's counts and the presets; and the WoW
// evidence inbox's cells, colours and counts.

#include <gtest/gtest.h>

#include "helmdeck/questreview/inbox_cells.hpp"
#include "helmdeck/questreview/review_rows.hpp"

namespace helmdeck {
namespace {

// Sets a minimum level but no quest level, so the level cell has to fall back to 7.
CandidateRecord record(QuestId qid, std::vector<std::string> reasons = {}, bool routed = false) {
    CandidateRecord r;
    r.qid = qid;
    r.name = "Quest " + std::to_string(qid);
    r.reasons = std::move(reasons);
    r.alreadyRouted = routed;
    r.providers = {"everythingquests", "questiedb"};
    r.minLevel = 7;
    return r;
}

// The candidates are default-made entries, since the cells tested here need a status and a number
// of candidates, not their content.
RoleBlock block(const char* status, int candidates = 1) {
    RoleBlock b;
    b.status = status;
    b.candidates.resize(static_cast<std::size_t>(candidates));
    return b;
}

TEST(ReviewRows, MakeOneRowPerCandidateWithItsCells) {
    CandidateRun run;
    run.accepted = {record(994)};
    run.review = {record(145, {"TURNIN_COORDINATE_CONFLICT"})};
    // The quest is flagged as routed and also lists ALREADY_ROUTED itself; the cell must show that
    // reason once, and first.
    run.blocked = {record(77, {"NO_LEGAL_PROFILE", "ALREADY_ROUTED"}, true)};
    std::map<QuestId, ReviewAdvisory> advisories;
    advisories[145].verdict = "NEEDS_MORE_EVIDENCE";
    // A verdict the page has no label for shows as a dash, the same as no advisory.
    advisories[77].verdict = "SOMETHING_ELSE";
    LocationProposals proposals;
    proposals[994].pickup = block("PROPOSED");
    proposals[994].turnin = block("CONFLICT", 2);
    proposals[145].pickup = block("NONE", 0);
    Translator tr("en");
    ReviewSources sources{&run,
                          [](std::int64_t qid) -> std::optional<std::string> {
                              if (qid == 145) return "NEEDS_EVIDENCE";
                              return std::nullopt;
                          },
                          &advisories, &proposals};
    const auto rows = review_rows(sources, tr);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].decision, "ACCEPT");
    EXPECT_EQ(rows[0].tag, "d_accept");
    // The conflict mark belongs to the role it follows, so here only the turn-in is in conflict.
    EXPECT_EQ(rows[0].wow, "START+END⚠");
    EXPECT_EQ(rows[0].verified, "—");
    EXPECT_EQ(rows[0].level, 7) << "the minimum level stands in for a missing quest level";
    EXPECT_EQ(rows[1].verified, "needs evidence");
    EXPECT_EQ(rows[1].advisory, "needs evidence");
    EXPECT_EQ(rows[1].wow, "—");
    EXPECT_EQ(rows[2].tag, "d_blocked");
    EXPECT_EQ(rows[2].reasons, "ALREADY_ROUTED, NO_LEGAL_PROFILE");
    EXPECT_EQ(rows[2].routed, "✓");
    EXPECT_EQ(rows[2].advisory, "—");
    EXPECT_EQ(rows[2].providers, "everythingquests, questiedb");
    EXPECT_EQ(rows[0].to_json()["alreadyRouted"], false);
    // With no run, no look-up, no advisories and no proposals the result is an empty list, so a
    // page can ask before anything is loaded.
    EXPECT_EQ(review_rows(ReviewSources{}, tr).size(), 0u);

    EXPECT_EQ(reasons_cell(record(1)), "—");
    EXPECT_EQ(reasons_cell(record(1, {}, true)), "ALREADY_ROUTED");
    LocationProposal only_end;
    only_end.turnin = block("PROPOSED");
    EXPECT_EQ(wow_cell(&only_end), "END");
}

TEST(ReviewRows, SummaryClaimsCandidatesOnlyWithAPositiveWholeCount) {
    // One positive whole count under any of the tried keys is enough. The text "3" and the real
    // 2.0 count, "abc" is skipped without hiding the 1 beside it, and true is not a number.
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"({"totalNewToBaseline": 12})", true}, {R"({"review": "3"})", true},
        {R"({"accepted": "abc", "blocked": 1})", true}, {R"({"accepted": "abc"})", false},
        {R"({"accepted": 0, "review": null, "blocked": ""})", false}, {R"({})", false},
        {R"([12])", false}, {R"({"accepted": 2.0})", true}, {R"({"accepted": true})", false}};
    for (const auto& [text, claims] : cases) {
        EXPECT_EQ(summary_claims_candidates(Json::parse(text)), claims) << text;
        EXPECT_EQ(needs_hydration(Json::parse(text), 0), claims) << text;
        // One loaded row settles it: with rows present there is nothing to hydrate, whatever the
        // summary claims.
        EXPECT_FALSE(needs_hydration(Json::parse(text), 1)) << text;
    }
}

TEST(ReviewRows, PresetsMapStoredCodesAndShownLabels) {
    Translator tr("de");
    EXPECT_EQ(review_preset("routed").routed, true);
    EXPECT_EQ(review_preset("foo").code, "all");
    EXPECT_EQ(review_preset("passed").decision, "ACCEPT");
    // Each preset's label must lead back to its own code, so two presets with the same German
    // label would fail here.
    for (const ReviewPreset& p : REVIEW_PRESETS) EXPECT_EQ(review_preset_code(tr.tr(p.label_key), tr), p.code);
    EXPECT_EQ(review_preset_code("Already in an official route", tr), "all") << "an English label in German";
}

TEST(InboxCells, ShowRolesDifferencesAndTheWorstColour) {
    EXPECT_EQ(inbox_role_cell("PROPOSED", 1), "● proposed ×1");
    EXPECT_EQ(inbox_role_cell("CONFLICT", 2), "⚠ conflict ×2");
    // The dash needs only one cause: a NONE status hides a count of 3, and a count of 0 hides a
    // PROPOSED status.
    EXPECT_EQ(inbox_role_cell("NONE", 3), "—");
    EXPECT_EQ(inbox_role_cell("PROPOSED", 0), "—");
    EXPECT_EQ(inbox_canonical_cell("MATCH", "NO_PROPOSAL"), "S✓ E·");
    EXPECT_EQ(inbox_canonical_cell("NO_PROPOSAL", "CANONICAL_MISSING"), "S· E?");

    EvidenceInboxRow row;
    row.start_diff = "MATCH";
    row.end_diff = "NO_PROPOSAL";
    row.trust = "TRUSTED";
    // Neither NO_PROPOSAL nor TRUSTED adds a tag, which leaves the match alone.
    EXPECT_EQ(inbox_row_tags(row), std::vector<std::string>{"d_match"});
    EXPECT_EQ(inbox_row_colour(inbox_row_tags(row)), "ok");
    row.end_diff = "CONFLICT";
    row.trust = "UNVERIFIED";
    // The conflict comes from the end, the match from the start and the warning from the trust.
    // The list is in alphabetical order, not in the order of the fields.
    EXPECT_EQ(inbox_row_tags(row), (std::vector<std::string>{"d_conf", "d_match", "d_warn"}));
    // The worst tag decides: bad goes before warn, warn before ok and ok before dim. A row without
    // tags has no colour.
    EXPECT_EQ(inbox_row_colour(inbox_row_tags(row)), "bad");
    EXPECT_EQ(inbox_row_colour({"d_miss", "d_match"}), "ok");
    EXPECT_EQ(inbox_row_colour({"d_miss"}), "dim");
    EXPECT_EQ(inbox_row_colour({"d_match", "d_diff"}), "warn");
    EXPECT_EQ(inbox_row_colour({}), "");

    EXPECT_EQ(inbox_last_cell(std::string("2026-05-01T10:20:30Z")), "2026-05-01T10:20:30");
    EXPECT_EQ(inbox_last_cell(std::nullopt), "—");
    EXPECT_EQ(inbox_builds_cell({"54321", "54400"}), "54321/54400");
    EXPECT_EQ(inbox_builds_cell({}), "—");

    Translator tr("cs");
    EXPECT_EQ(inbox_choice_code(INBOX_TRUST_CHOICES, tr.tr("woev.f.trusted"), tr), "trusted");
    EXPECT_EQ(inbox_choice_code(INBOX_CANON_CHOICES, tr.tr("woev.f.conflict"), tr), "conflict");
    // A label that matches no choice falls back to "all", so an unknown text does not filter rows
    // away.
    EXPECT_EQ(inbox_choice_code(INBOX_ROLE_CHOICES, "whatever", tr), "all");
}

}  // namespace
}  // namespace helmdeck
