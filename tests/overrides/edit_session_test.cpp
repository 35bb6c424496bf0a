// The edit session: the preview ladder's verdicts and reasons, the commit
// (all or nothing, or partial), pasted ids and their classification.

#include <gtest/gtest.h>

#include "helmdeck/overrides/edit_session.hpp"
#include "helmdeck/overrides/pasted_qids.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// Drives an EditSession over a small in-memory quest table and checks what it answers. The fixture
// adds a ledger in a scratch folder, a chain file and a counted patch source, and session() joins
// them with the table. A spec goes through preview(), which gives a verdict and reasons for each
// quest; commit() adds the accepted rows to the ledger that later previews read, so the order of
// commits within a test matters. The paste tests cover the splitting of free text and its sorting
// by quest state.
QuestIndexRow quest(std::int64_t qid, std::optional<std::int64_t> min_level, std::optional<std::string> faction,
                    std::string endpoint = "SHIPPED") {
    QuestIndexRow r;
    r.qid = qid;
    r.name = "Quest " + std::to_string(qid);
    r.minLevel = min_level;
    r.questLevel = min_level;
    r.faction = std::move(faction);
    r.endpointStatus = std::move(endpoint);
    return r;
}

// The rows of the session tests:
//   100  Both, level 10, shipped        200  Alliance, masks 0
//   300  mage only (class mask 128)     400  endpoint PARTIAL
//   500  candidate, both slots resolved, five unknown prerequisites
//   600  member of a mandatory class chain
//   700  level 4 (band 0), protected for ORC:WARRIOR at band 0
std::shared_ptr<std::map<std::int64_t, QuestIndexRow>> rows() {
    auto m = std::make_shared<std::map<std::int64_t, QuestIndexRow>>();
    (*m)[100] = quest(100, 10, "Both");
    (*m)[200] = quest(200, 10, "Alliance");
    (*m)[300] = quest(300, 10, {});
    (*m)[300].classMask = 128;
    (*m)[400] = quest(400, 10, {}, "PARTIAL");
    QuestIndexRow cand = quest(500, 12, {}, "CONSENSUS");
    cand.candidate = CandidateRecord{};
    cand.candidate->pickup.status = "SHIPPED";
    cand.candidate->turnin.status = "CONSENSUS";
    cand.prereqs = {91, 92, 93, 94, 95, 100};
    (*m)[500] = cand;
    (*m)[600] = quest(600, 10, {});
    (*m)[700] = quest(700, 4, {});
    return m;
}

class EditSessionTest : public ::testing::Test {
protected:
    EditSessionTest() : ledger(dir / "ledger.json") {
        // The file must exist before session() is called, since building a session reads it. The
        // members mix numbers, a digit string and a non-digit string to show which of them become
        // chain quests.
        dir.write("repo/audit/v3_mandatory_progression.json",
                  R"({"groups": [{"id": "WARRIOR_CHAIN", "class": "WARRIOR", "races": ["ORC"], "members": [600, "601"]},
                                  {"id": 7, "members": ["x"]}]})");
        options.repo_root = dir / "repo";
        // The lambda counts its calls in the fixture, so a session must not outlive it. The cell's
        // 1 stands for band 0, the band that quest 700 gets from level 4.
        options.patch_cells = [this] {
            ++patch_reads;
            auto cells = std::make_shared<PatchCells>();
            (*cells)[RouteCell{"ORC:WARRIOR", 1}] = {"T65"};
            return cells;
        };
    }
    // Each call takes a fresh quest table but the fixture's one ledger, so edits committed through
    // one session are there for the next.
    EditSession session() { return EditSession(lookup_of(rows()), ledger, options); }

    // Declared before ledger because members are built in declaration order and the ledger's path
    // is made from dir.
    ScratchDir dir;
    LedgerService ledger;
    EditSessionOptions options;
    int patch_reads = 0;
};

EditSpec spec_of(std::vector<std::int64_t> qids, const char* inclusion = ledger::PREFER) {
    EditSpec s;
    s.qids = std::move(qids);
    s.inclusion = inclusion;
    return s;
}

struct LadderCase {
    const char* name;
    EditSpec spec;
    const char* verdict;
    std::vector<std::string> reasons;
};

TEST_F(EditSessionTest, PreviewLadder) {
    EditSpec bad_shape = spec_of({100});
    bad_shape.placement = ledger::NEAR_NPC;
    // The placement names band 4 while the selection names band 9. Only 4 may come out, which the
    // check of band.bands below confirms.
    EditSpec band4 = spec_of({100});
    band4.placement = ledger::BAND;
    band4.bandIndex = 4;
    band4.bandMode = ledger::SELECTED;
    band4.bandIndexes = {9};
    EditSpec out_of_range = band4;
    // Bands run from 0 to 12, so 13 is the first index past the end.
    out_of_range.bandIndex = 13;
    EditSpec orc = spec_of({700}, ledger::REQUIRE);
    orc.profileMode = ledger::SELECTED;
    orc.profileKeys = {"ORC:WARRIOR"};
    // ORC:WARRIOR alone is protected and blocks a REQUIRE. With TROLL:WARRIOR added one open
    // profile is left, so the verdict becomes OK while the reason still reports the protected one.
    EditSpec orc_and_troll = orc;
    orc_and_troll.profileKeys.push_back("TROLL:WARRIOR");

    // Reasons are compared as whole lists, so order and extra entries count. Quest 500 has the
    // unknown prerequisites 91 to 95 and the known 100: the reason names just the first four
    // unknown ids. An open endpoint or prerequisite means REVIEW for PREFER and BLOCK for REQUIRE.
    const std::vector<LadderCase> cases = {
        {"unknown quest", spec_of({999}), "BLOCK", {"UNKNOWN_QID"}},
        {"shape", bad_shape, "BLOCK", {"MISSING_ANCHOR_NPC"}},
        {"plain", spec_of({100}), "OK", {}},
        {"band placement wins", band4, "OK", {}},
        {"band placement out of range", out_of_range, "BLOCK", {"NO_TARGET_BAND"}},
        {"partial endpoint prefer", spec_of({400}), "REVIEW", {"WAYPOINT_PARTIAL"}},
        {"partial endpoint require", spec_of({400}, ledger::REQUIRE), "BLOCK", {"ENDPOINT_PARTIAL_NOT_VERIFIED"}},
        {"open prereqs prefer", spec_of({500}), "REVIEW", {"PREREQ_UNKNOWN:91,92,93,94"}},
        {"open prereqs require", spec_of({500}, ledger::REQUIRE), "BLOCK", {"PREREQ_UNKNOWN:91,92,93,94"}},
        {"mandatory chain", spec_of({600}, ledger::REMOVE), "BLOCK", {"MANDATORY_CLASS_CHAIN:WARRIOR_CHAIN"}},
        {"chain member kept", spec_of({600}, ledger::PREFER), "OK", {}},
        {"all protected require", orc, "BLOCK", {"PATCH_PROTECTED_BAND:1"}},
        {"some protected require", orc_and_troll, "OK", {"PATCH_PROTECTED_BAND:1"}},
    };
    EditSession s = session();
    for (const LadderCase& c : cases) {
        const EditPreview p = s.preview(c.spec);
        ASSERT_EQ(p.rows.size(), 1u) << c.name;
        EXPECT_EQ(p.rows[0].verdict, c.verdict) << c.name;
        EXPECT_EQ(p.rows[0].reasons, c.reasons) << c.name;
    }
    // The patch cells are asked for once per session.
    EXPECT_EQ(patch_reads, 1);

    const PreviewRow band = s.preview(band4).rows[0];
    EXPECT_EQ(band.bands, std::vector<int>{4});
    const PreviewRow protected_row = s.preview(orc_and_troll).rows[0];
    EXPECT_EQ(protected_row.patchProtected, std::vector<std::string>{"ORC:WARRIOR"});
    // The status joins the candidate's pickup and turn-in states with a slash and does not show
    // the row's own endpointStatus. All six prerequisites are listed here, although the reason
    // stops at four.
    const PreviewRow candidate = s.preview(spec_of({500})).rows[0];
    EXPECT_EQ(candidate.endpoint->status, "SHIPPED/CONSENSUS");
    EXPECT_TRUE(candidate.endpoint->resolved);
    EXPECT_EQ(candidate.prereqs->size(), 6u);
}

TEST_F(EditSessionTest, UnknownQuestRowShowsNothingElse) {
    const OrderedJson row = to_json(session().preview(spec_of({999})).rows[0]);
    EXPECT_EQ(row.dump(), R"({"qid":999,"verdict":"BLOCK","reasons":["UNKNOWN_QID"],"profiles":{},"bands":[],"endpoint":{}})");
}

TEST_F(EditSessionTest, ProfilesByFactionAndMasks) {
    EditSession s = session();
    // The 56 profiles split evenly by faction: 28 fit the Alliance quest and the other 28 are
    // listed with a reason. A quest for Both keeps all 56.
    const PreviewRow alliance = s.preview(spec_of({200})).rows[0];
    EXPECT_EQ(alliance.included.size(), 28u);
    ASSERT_EQ(alliance.excluded.size(), 28u);
    for (const auto& [key, reason] : alliance.excluded) EXPECT_EQ(reason, "FACTION_MISMATCH") << key;
    EXPECT_EQ(s.preview(spec_of({100})).rows[0].included.size(), 56u);

    const PreviewRow mage = s.preview(spec_of({300})).rows[0];
    for (const std::string& key : mage.included) EXPECT_NE(key.find(":MAGE"), std::string::npos);
    for (const auto& [key, reason] : mage.excluded) EXPECT_EQ(reason, "CLASS_RESTRICTED") << key;
    EXPECT_EQ(mage.included.size() + mage.excluded.size(), 56u);
}

TEST_F(EditSessionTest, ExistingEditsAreDuplicatesOrConflicts) {
    EditSession s = session();
    ASSERT_EQ(s.commit(spec_of({100}, ledger::REMOVE)).applied, 1);
    ASSERT_EQ(s.commit(spec_of({100}, ledger::REQUIRE)).applied, 0);  // blocked: conflict with the REMOVE
    ASSERT_EQ(s.commit(spec_of({100}, ledger::REQUIRE), true).applied, 0);
    // Put a REQUIRE in by hand beside the REMOVE, in either order.
    for (bool require_first : {false, true}) {
        // Each pass gets its own file and so its own empty ledger; the REMOVE committed above
        // stays in the fixture's ledger and cannot add a second conflict.
        LedgerService other(dir / (require_first ? "b.json" : "a.json"));
        EditSession t(lookup_of(rows()), other, options);
        other.edit([&](OverrideLedger& l) {
            NewEditFields f;
            f.questId = 100;
            f.editId = "EREQ";
            f.inclusion = ledger::REQUIRE;
            const OverrideEdit req = new_edit(f);
            f.editId = "EREM";
            f.inclusion = ledger::REMOVE;
            const OverrideEdit rem = new_edit(f);
            apply_op(l, ledger::ADD_EDIT, require_first ? req : rem);
            apply_op(l, ledger::ADD_EDIT, require_first ? rem : req);
            return 0;
        });
        const PreviewRow row = t.preview(spec_of({100}, ledger::REQUIRE)).rows[0];
        EXPECT_EQ(row.verdict, "BLOCK");
        // Reasons follow the order of the edits in the ledger, and the conflict blocks whether it
        // comes first or second.
        const std::vector<std::string> expected =
            require_first ? std::vector<std::string>{"DUPLICATE_EDIT:EREQ", "CONFLICTING_EDIT:EREM:REMOVE"}
                          : std::vector<std::string>{"CONFLICTING_EDIT:EREM:REMOVE", "DUPLICATE_EDIT:EREQ"};
        EXPECT_EQ(row.reasons, expected);
        // PREFER against both adds nothing.
        EXPECT_EQ(t.preview(spec_of({100})).rows[0].verdict, "OK");
    }
    // The same PREFER twice on one quest asks for REVIEW. The edit id is random, so only the start
    // of the reason is checked; rfind with position 0 is a prefix test.
    s.commit(spec_of({200}));
    const PreviewRow dup = s.preview(spec_of({200})).rows[0];
    EXPECT_EQ(dup.verdict, "REVIEW");
    ASSERT_EQ(dup.reasons.size(), 1u);
    EXPECT_EQ(dup.reasons[0].rfind("DUPLICATE_EDIT:E", 0), 0u);
}

TEST_F(EditSessionTest, CommitIsAllOrNothingUnlessPartialIsAllowed) {
    EditSession s = session();
    // One row of each verdict: 100 is OK, 999 is BLOCK and 400 is REVIEW. The single BLOCK stops
    // the whole batch; with partial commits allowed it alone is skipped, leaving two.
    const EditSpec three = spec_of({100, 999, 400});
    const CommitResult aborted = s.commit(three);
    EXPECT_TRUE(aborted.aborted);
    EXPECT_EQ(aborted.applied, 0);
    EXPECT_EQ(aborted.error, "batch contains BLOCK rows");
    EXPECT_TRUE(ledger.snapshot().edits.empty());
    EXPECT_EQ(to_json(aborted).dump().find("editIds"), std::string::npos);

    const CommitResult partial = s.commit(three, true);
    EXPECT_FALSE(partial.aborted);
    EXPECT_EQ(partial.applied, 2);
    const OverrideLedger l = ledger.snapshot();
    ASSERT_EQ(l.edits.size(), 2u);
    EXPECT_EQ(partial.editIds, (std::vector<std::string>{l.edits[0].editId, l.edits[1].editId}));
    EXPECT_EQ(l.edits[0].questId, 100);
    EXPECT_EQ(l.edits[1].questId, 400);  // a REVIEW row is added like an OK one
    EXPECT_EQ(l.revisions.size(), 2u);
    EXPECT_EQ(l.revisions[1].by, "user");
    // The session leaves saving to its caller.
    EXPECT_FALSE(std::filesystem::exists(ledger.file()));
}

TEST_F(EditSessionTest, AnUnreadableBundleProtectsNothing) {
    // Swapped in before session() is called. The ladder test blocks this same spec because of the
    // protected cell, so OK here shows that the IoError counts as having no protected cells and
    // does not reach the caller.
    options.patch_cells = []() -> std::shared_ptr<const PatchCells> { throw IoError("no bundle"); };
    EditSpec orc = spec_of({700}, ledger::REQUIRE);
    orc.profileMode = ledger::SELECTED;
    orc.profileKeys = {"ORC:WARRIOR"};
    EXPECT_EQ(session().preview(orc).rows[0].verdict, "OK");
}

TEST_F(EditSessionTest, ABrokenChainFileFailsTheSession) {
    dir.write("repo/audit/v3_mandatory_progression.json", "{\"groups\": [");
    EXPECT_THROW(session(), ValueError);
    // A missing chain file is accepted and gives an empty map, while one that is there but cannot
    // be parsed must not pass as having no mandatory quests.
    std::filesystem::remove(dir / "repo/audit/v3_mandatory_progression.json");
    EXPECT_TRUE(session().mandatory().empty());
}

TEST_F(EditSessionTest, MandatoryMapReadsDigitMembers) {
    const EditSession s = session();
    // Both entries come from the first group, 600 as a number and "601" as a string. The second
    // group adds none because "x" is not made of digits.
    ASSERT_EQ(s.mandatory().size(), 2u);
    EXPECT_EQ(s.mandatory().at(601).id, "WARRIOR_CHAIN");
    EXPECT_EQ(s.mandatory().at(601).races, std::vector<std::string>{"ORC"});
}

TEST(PastedQids, SplitsAndSorts) {
    // The non-breaking space (C2 A0 in UTF-8) separates tokens too; the literal is split before 5
    // because a hex escape would take in the digit after it. Repeated ids are dropped and
    // first-seen order is kept, so 5 stays last. Repeated bad tokens are kept, and the
    // twenty-digit number is bad because it does not fit in 64 bits.
    const PastedQids p = parse_pasted_qids("123, 456;abc 123\n\n789\t;;x1 abc 99999999999999999999\xC2\xA0" "5");
    EXPECT_EQ(p.qids, (std::vector<std::int64_t>{123, 456, 789, 5}));
    EXPECT_EQ(p.badTokens, (std::vector<std::string>{"abc", "x1", "abc", "99999999999999999999"}));
    EXPECT_TRUE(parse_pasted_qids(" ,; ").qids.empty());
}

TEST_F(EditSessionTest, ClassifiesAPaste) {
    // Quest 500 counts as ok despite its unknown prerequisites, since both its endpoint slots are
    // resolved; 400 is known but has a PARTIAL endpoint and goes to a list of its own.
    const ClassifiedPaste c = session().classify_paste("100 400 999 zz 500");
    ASSERT_EQ(c.ok.size(), 2u);
    EXPECT_EQ(c.ok[0].qid, 100);
    EXPECT_EQ(c.ok[1].qid, 500);
    EXPECT_EQ(c.unknown, std::vector<std::int64_t>{999});
    EXPECT_EQ(c.badTokens, std::vector<std::string>{"zz"});
    ASSERT_EQ(c.missingWaypoint.size(), 1u);
    EXPECT_EQ(c.missingWaypoint[0].endpoint, "PARTIAL");
}

}  // namespace
}  // namespace helmdeck
