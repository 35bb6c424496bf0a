// The override ledger: revision steps and undo, the structural check, the
// target resolution and the file (golden form, refusals that leave the file
// as it was).

#include <gtest/gtest.h>

#include "helmdeck/overrides/edit_targets.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/overrides/ledger_service.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// A clock that ticks one second and a quarter per call from a fixed instant.
LedgerClock ticking_clock() {
    // The time sits behind a shared pointer so that copies of the clock go on from one common
    // time. The tick comes before the return: the first stamp is 1.25 seconds past the start.
    auto t = std::make_shared<stamps::TimePoint>(stamps::TimePoint(std::chrono::seconds(1798000000)));
    return [t] {
        *t += std::chrono::milliseconds(1250);
        return *t;
    };
}

// Makes an edit under a fixed id, where new_edit would otherwise draw a random one, so that tests
// can find it by name. The edit carries its CREATED history entry before it is in a ledger.
OverrideEdit edit_for(std::int64_t qid, const std::string& inclusion, const std::string& id, const LedgerClock& clock) {
    NewEditFields f;
    f.questId = qid;
    f.inclusion = inclusion;
    f.editId = id;
    return new_edit(f, clock);
}

TEST(OverrideLedger, NewEditHasDefaultsAndARandomId) {
    NewEditFields f;
    f.questId = 42;
    f.inclusion = ledger::PREFER;
    const OverrideEdit a = new_edit(f), b = new_edit(f);
    // An id is E followed by ten uppercase hex digits; the search below starts at 1 to check just
    // the digits.
    EXPECT_EQ(a.editId.size(), 11u);
    EXPECT_EQ(a.editId[0], 'E');
    EXPECT_EQ(a.editId.find_first_not_of("0123456789ABCDEF", 1), std::string::npos);
    EXPECT_NE(a.editId, b.editId);
    EXPECT_EQ(a.status, ledger::ACTIVE);
    EXPECT_EQ(a.profiles.mode, ledger::ALL_ELIGIBLE);
    EXPECT_EQ(a.bands.mode, ledger::AUTO);
    EXPECT_EQ(a.placement.mode, ledger::PLANNER);
    EXPECT_EQ(a.confidence, "CANDIDATE");
    ASSERT_EQ(a.history.size(), 1u);
    EXPECT_EQ(a.history[0].op, ledger::CREATED);
    EXPECT_EQ(a.history[0].by, "user");
    EXPECT_TRUE(validate_edit_shape(a).empty());
}

TEST(OverrideLedger, RevisionStepsAndUndo) {
    const LedgerClock clock = ticking_clock();
    // EA and EB are added as revisions 1 and 2, the undo takes EB away again, and the retract of
    // EA then becomes revision 2. The number follows from the revisions still held, not from a
    // counter that keeps running.
    OverrideLedger l = empty_ledger();
    apply_op(l, ledger::ADD_EDIT, edit_for(1, ledger::REQUIRE, "EA", clock), {}, "user", clock);
    apply_op(l, ledger::ADD_EDIT, edit_for(2, ledger::REMOVE, "EB", clock), {}, "user", clock);
    ASSERT_EQ(l.revisions.size(), 2u);
    EXPECT_EQ(l.revisions[1].rev, 2);
    ASSERT_TRUE(l.revisions[0].editSnapshot);
    // The snapshot holds both history entries of the step.
    EXPECT_EQ(l.revisions[0].editSnapshot->history.size(), 2u);

    // After one undo the next revision takes the freed number again.
    const std::optional<LedgerRevision> undone = undo_last(l);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->editId, "EB");
    EXPECT_EQ(l.find("EB"), nullptr);
    apply_op(l, ledger::RETRACT, std::nullopt, "EA", "user", clock);
    EXPECT_EQ(l.revisions.back().rev, 2);
    EXPECT_EQ(l.find("EA")->status, ledger::RETRACTED);

    // A retract of a retracted edit is still a step with a history entry;
    // undoing it makes the edit ACTIVE, and its history keeps the entry.
    apply_op(l, ledger::RETRACT, std::nullopt, "EA", "user", clock);
    // EA's history now has CREATED, the add and two retracts, four in all. undo_last goes by the
    // step's op and not by a stored earlier status, so undoing the second retract gives ACTIVE
    // even though EA was RETRACTED before it.
    EXPECT_EQ(l.revisions.size(), 3u);
    EXPECT_EQ(l.find("EA")->history.size(), 4u);
    undo_last(l);
    EXPECT_EQ(l.find("EA")->status, ledger::ACTIVE);
    EXPECT_EQ(l.find("EA")->history.size(), 4u);
    // The snapshot is a copy: later steps do not show in it.
    EXPECT_EQ(l.revisions[0].editSnapshot->status, ledger::ACTIVE);
    EXPECT_EQ(l.revisions[0].editSnapshot->history.size(), 2u);

    apply_op(l, ledger::RESTORE, std::nullopt, "EA", "user", clock);
    undo_last(l);
    EXPECT_EQ(l.find("EA")->status, ledger::RETRACTED);
    EXPECT_TRUE(active_edits(l).empty());

    // Two revisions are left, the add and the first retract. Undoing them in reverse order empties
    // the ledger; with none left, undo_last returns nothing and does not throw.
    undo_last(l);
    undo_last(l);
    EXPECT_TRUE(l.edits.empty());
    EXPECT_FALSE(undo_last(l));
}

TEST(OverrideLedger, RefusedStepsChangeNothing) {
    OverrideLedger l = empty_ledger();
    apply_op(l, ledger::ADD_EDIT, edit_for(1, ledger::PREFER, "EA", stamps::now));
    // A full copy, so the comparison at the end also catches a step that threw after it had
    // changed an edit or added a revision.
    const OverrideLedger before = l;
    EXPECT_THROW(apply_op(l, ledger::ADD_EDIT), LedgerError);
    EXPECT_THROW(apply_op(l, ledger::RETRACT, std::nullopt, "ENOPE"), LedgerError);
    try {
        apply_op(l, "PROMOTE", std::nullopt, "EA");
        FAIL();
    } catch (const LedgerError& e) {
        EXPECT_STREQ(e.what(), "unknown ledger op PROMOTE");
    }
    EXPECT_EQ(l, before);
}

TEST(OverrideLedger, AddingAnEditOfTheSameIdReplacesItInPlace) {
    OverrideLedger l = empty_ledger();
    apply_op(l, ledger::ADD_EDIT, edit_for(1, ledger::PREFER, "EA", stamps::now));
    apply_op(l, ledger::ADD_EDIT, edit_for(2, ledger::PREFER, "EB", stamps::now));
    // EA is added again with another quest. The id decides: the entry at index 0 is overwritten
    // and EB stays at index 1.
    apply_op(l, ledger::ADD_EDIT, edit_for(3, ledger::REMOVE, "EA", stamps::now));
    ASSERT_EQ(l.edits.size(), 2u);
    EXPECT_EQ(l.edits[0].editId, "EA");
    EXPECT_EQ(l.edits[0].questId, 3);
}

// The change spoils a well-formed edit, and codes is the exact list expected, in the order of the
// check: quest id, inclusion, profiles, bands, placement.
struct ShapeCase {
    const char* name;
    std::function<void(OverrideEdit&)> change;
    std::vector<std::string> codes;
};

TEST(EditTargets, StructuralCheck) {
    // Zero means different things by field: quest id 0 and anchor quest 0 count as missing, while
    // band 0 and step 0 are real values. With {3, 99, -1, 3} the two indexes outside 0 to 12 each
    // get a code in list order, and the repeated 3 is accepted. In AUTO mode the indexes are not
    // looked at.
    const std::vector<ShapeCase> cases = {
        {"well formed", [](OverrideEdit&) {}, {}},
        {"quest id 0", [](OverrideEdit& e) { e.questId = 0; }, {"BAD_QUEST_ID"}},
        {"unknown inclusion", [](OverrideEdit& e) { e.inclusion = "MAYBE"; }, {"BAD_INCLUSION"}},
        {"band indexes", [](OverrideEdit& e) { e.bands = {ledger::SELECTED, {3, 99, -1, 3}}; },
         {"BAD_BAND_INDEX:99", "BAD_BAND_INDEX:-1"}},
        {"bad indexes unchecked in AUTO", [](OverrideEdit& e) { e.bands.bandIndexes = {99}; }, {}},
        {"band placement 0", [](OverrideEdit& e) { e.placement = {ledger::BAND, {}, {}, {}, 0}; }, {}},
        {"band placement missing", [](OverrideEdit& e) { e.placement.mode = ledger::BAND; }, {"MISSING_ANCHOR_BAND"}},
        {"near quest 0", [](OverrideEdit& e) { e.placement = {ledger::NEAR_QUEST, 0, {}, {}, {}}; },
         {"MISSING_ANCHOR_QUEST"}},
        {"near npc", [](OverrideEdit& e) { e.placement.mode = ledger::NEAR_NPC; }, {"MISSING_ANCHOR_NPC"}},
        {"step 0 is valid", [](OverrideEdit& e) { e.placement = {ledger::AFTER_STEP, {}, {}, 0, {}}; }, {}},
        {"step missing", [](OverrideEdit& e) { e.placement.mode = ledger::BEFORE_STEP; }, {"MISSING_ANCHOR_STEP"}},
        {"missing objects", [](OverrideEdit& e) { e.profiles = {}; e.bands = {}; e.placement = {}; },
         {"BAD_PROFILE_MODE", "BAD_BAND_MODE", "BAD_PLACEMENT_MODE"}},
        {"order", [](OverrideEdit& e) { e.questId = -3; e.inclusion = ""; e.placement.mode = "X"; },
         {"BAD_QUEST_ID", "BAD_INCLUSION", "BAD_PLACEMENT_MODE"}},
    };
    for (const ShapeCase& c : cases) {
        OverrideEdit e = edit_for(5, ledger::REQUIRE, "EA", stamps::now);
        c.change(e);
        EXPECT_EQ(validate_edit_shape(e), c.codes) << c.name;
    }
}

TEST(EditTargets, Profiles) {
    OverrideEdit e = edit_for(5, ledger::REQUIRE, "EA", stamps::now);
    TargetProfiles all = resolve_target_profiles(e);
    EXPECT_EQ(all.chosen.size(), 56u);
    EXPECT_TRUE(std::is_sorted(all.chosen.begin(), all.chosen.end()));
    EXPECT_TRUE(all.excluded.empty());

    // SELECTED with no selector filled in chooses nothing, not everything, and the 56 profiles all
    // come back as excluded.
    e.profiles = {ledger::SELECTED, {}, {}, {}, {}};
    TargetProfiles none = resolve_target_profiles(e);
    EXPECT_TRUE(none.chosen.empty());
    ASSERT_EQ(none.excluded.size(), 56u);
    EXPECT_EQ(none.excluded[0].second, target_reason::SELECTOR_EXCLUDED);

    // ORC:PALADIN is not a legal pair and so no part of the 56. Choosing ORC:WARRIOR leaves 55
    // excluded profiles, and the illegal key is appended with its own reason: 55 + 1 = 56 again.
    e.profiles.profileKeys = {"ORC:PALADIN", "ORC:WARRIOR"};
    TargetProfiles keys = resolve_target_profiles(e);
    EXPECT_EQ(keys.chosen, std::vector<std::string>{"ORC:WARRIOR"});
    ASSERT_EQ(keys.excluded.size(), 56u);
    EXPECT_EQ(keys.excluded.back(), std::make_pair(std::string("ORC:PALADIN"), std::string("ILLEGAL_PROFILE")));

    // Selectors of different kinds narrow each other: class DRUID and faction Horde leave the two
    // Horde druids. An empty selector sets no limit once another is filled.
    e.profiles = {ledger::SELECTED, {}, {"DRUID"}, {"Horde"}, {}};
    EXPECT_EQ(resolve_target_profiles(e).chosen,
              (std::vector<std::string>{"TAUREN:DRUID", "WINDSHAPER_SKYBORNE:DRUID"}));
    // Every eligible class of one race, never the product of races and classes.
    e.profiles = {ledger::SELECTED, {"ORC"}, {}, {}, {}};
    EXPECT_EQ(resolve_target_profiles(e).chosen.size(), legal_classes("ORC").size());
}

TEST(EditTargets, Bands) {
    using Levels = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;
    // The first level decides, and the second steps in when the first is missing or 0: {60, 10}
    // gives band 12, {0, 30} gives band 6. Level 61 lies past the last band and gives none. With
    // neither level known the quest may go to any of the 13 bands.
    const std::vector<std::pair<Levels, std::vector<int>>> auto_cases = {
        {{7, {}}, {0}},          {{8, {}}, {1}},  {{0, 30}, {6}}, {{61, {}}, {}},
        {{{}, 30}, {6}},         {{60, 10}, {12}}, {{4, 50}, {0}},
        {{{}, {}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    OverrideEdit e = edit_for(5, ledger::REQUIRE, "EA", stamps::now);
    for (const auto& [levels, bands] : auto_cases)
        EXPECT_EQ(resolve_target_bands(e, levels.first, levels.second), bands)
            << levels.first.value_or(-1) << "/" << levels.second.value_or(-1);

    // The selection replaces the levels, which would give band 6. The invalid 99 is silently
    // dropped here, where validate_edit_shape reports it, and the repeated 3 is kept, so callers
    // cannot take the result as a set.
    e.bands = {ledger::SELECTED, {3, 99, 3}};
    EXPECT_EQ(resolve_target_bands(e, 30, 30), (std::vector<int>{3, 3}));

    // A band placement wins; one outside the bands gives none.
    e.placement = {ledger::BAND, {}, {}, {}, 4};
    EXPECT_EQ(edit_target_bands(e, 30, 30), std::vector<int>{4});
    // The selection {3, 99, 3} is still set, so the empty result for 13 shows that a bad band
    // placement does not fall back to it.
    e.placement.bandIndex = 13;
    EXPECT_TRUE(edit_target_bands(e, 30, 30).empty());
}

// The result must be the same on each run because its text is compared with a stored file: hence
// the fixed ids and the ticking clock. Each clock read moves the later stamps, so adding, dropping
// or swapping a step changes the text from that point on.
OverrideLedger golden_ledger() {
    const LedgerClock clock = ticking_clock();
    OverrideLedger l = empty_ledger();
    NewEditFields f;
    f.questId = 4711;
    f.inclusion = ledger::REQUIRE;
    // This id sorts after the second edit's E00000000A1 though it is added first, which lets the
    // tests tell ledger order from file order.
    f.editId = "E00000000B2";
    f.profileMode = ledger::SELECTED;
    f.profileKeys = {"ORC:WARRIOR"};
    f.note = "Grünes Tal — Ärger";
    apply_op(l, ledger::ADD_EDIT, new_edit(f, clock), {}, "user", clock);
    // Reset, or the profile selection and the note of the first edit would carry over into the
    // second.
    f = {};
    f.questId = 815;
    f.inclusion = ledger::REMOVE;
    f.editId = "E00000000A1";
    f.bandMode = ledger::SELECTED;
    f.bandIndexes = {2, 5};
    f.placement = ledger::BAND;
    f.bandIndex = 2;
    f.sourceSha = "abc";
    apply_op(l, ledger::ADD_EDIT, new_edit(f, clock), {}, "author", clock);
    apply_op(l, ledger::RETRACT, std::nullopt, "E00000000A1", "user", clock);
    return l;
}

TEST(LedgerFile, SavedFileEqualsTheGoldenAndReadsBack) {
    ScratchDir dir;
    const auto file = dir / "helmdeck/overrides/manual_route_edits.json";
    const OverrideLedger l = golden_ledger();
    save_ledger(l, file);
    EXPECT_EQ(read_file(file), read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR) / "overrides/golden_ledger.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "helmdeck/overrides/manual_route_edits.tmp"));
    const OverrideLedger back = load_ledger(file);
    // The file's order is the edit ids' order.
    ASSERT_EQ(back.edits.size(), 2u);
    EXPECT_EQ(back.edits[0].editId, "E00000000A1");
    // E00000000B2 was at index 0 in memory and is at 1 after reading. Edits move, revisions keep
    // the order of the steps, and both ledgers still give the same text because writing sorts the
    // edits.
    EXPECT_EQ(back.edits[1], l.edits[0]);
    EXPECT_EQ(back.revisions, l.revisions);
    EXPECT_EQ(ledger_text(back), ledger_text(l));
}

TEST(LedgerFile, MissingFileIsEmptyAndHandEditedFieldsReadLeniently) {
    ScratchDir dir;
    EXPECT_EQ(load_ledger(dir / "none.json"), empty_ledger());

    // A wrong type does not stop the load. The string "12" is read as 0 and not converted, "x"
    // drops out of the band list, 2.5 leaves bandIndex unset, and EY goes because 7 is no object.
    // The edit id comes from the key.
    const auto file = dir.write("l.json", R"({"kind": "WAYLOFT_MANUAL_ROUTE_OVERRIDES",
        "edits": {"EX": {"questId": "12", "inclusion": 5, "target": {"bands": {"mode": "SELECTED",
        "bandIndexes": [1, "x", 40]}}, "placement": {"mode": "BAND", "bandIndex": 2.5}, "status": "ACTIVE"},
        "EY": 7}})");
    const OverrideLedger l = load_ledger(file);
    ASSERT_EQ(l.edits.size(), 1u);
    const OverrideEdit& e = l.edits[0];
    EXPECT_EQ(e.editId, "EX");
    EXPECT_EQ(e.questId, 0);
    EXPECT_EQ(e.bands.bandIndexes, (std::vector<std::int64_t>{1, 40}));
    EXPECT_FALSE(e.placement.bandIndex);
    // Judging is left to the shape check: 40 is an integer and is kept on loading, then reported
    // as outside the bands, and the absent profiles object shows up as a bad mode.
    EXPECT_EQ(validate_edit_shape(e), (std::vector<std::string>{"BAD_QUEST_ID", "BAD_INCLUSION", "BAD_PROFILE_MODE",
                                                                 "BAD_BAND_INDEX:40", "MISSING_ANCHOR_BAND"}));
    EXPECT_TRUE(l.revisions.empty());
}

TEST(LedgerFile, RefusalsLeaveTheFileAsItWas) {
    ScratchDir dir;
    // The first four texts are valid JSON of the wrong kind or shape and give LedgerError; the
    // last is cut off and gives ValueError.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"kind": "WAYLOFT_ROUTE_DRAFTS", "edits": {}})", "LedgerError"},
        {R"([1, 2])", "LedgerError"},
        {R"({"kind": "WAYLOFT_MANUAL_ROUTE_OVERRIDES", "edits": []})", "LedgerError"},
        {R"({"kind": "WAYLOFT_MANUAL_ROUTE_OVERRIDES", "revisions": {}})", "LedgerError"},
        {R"({"kind": "WAYLOFT_MANUAL_ROUTE_OVERRIDES", "edits": {)", "ValueError"},
    };
    for (const auto& [text, type] : cases) {
        const auto file = dir.write("helmdeck/overrides/manual_route_edits.json", text);
        const std::string before = sha256_file_hex(file);
        LedgerService service(file);
        // The second attempt shows that a refused load is not remembered as an empty ledger, which
        // a later save could write over the user's file.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                service.snapshot();
                ADD_FAILURE() << text;
            } catch (const HelmdeckError& e) {
                EXPECT_EQ(e.type_name(), type) << text;
                if (type == "LedgerError")
                    EXPECT_EQ(std::string(e.what()), "not a manual-overrides ledger: " + file.string());
            }
        }
        EXPECT_EQ(sha256_file_hex(file), before) << text;
    }
}

TEST(LedgerFile, AFailedSaveKeepsThePreviousFile) {
    ScratchDir dir;
    const auto file = dir / "helmdeck/overrides/manual_route_edits.json";
    save_ledger(golden_ledger(), file);
    const std::string before = sha256_file_hex(file);
    // A folder where the temporary sibling goes: the write cannot happen,
    // whoever runs the test.
    std::filesystem::create_directories(dir / "helmdeck/overrides/manual_route_edits.tmp/x");
    LedgerService service(file);
    // The snapshot is a copy, so this undo does not touch the service; set_ledger then takes the
    // changed ledger in and tries to write it.
    OverrideLedger changed = service.snapshot();
    undo_last(changed);
    EXPECT_THROW(service.set_ledger(changed), IoError);
    EXPECT_EQ(sha256_file_hex(file), before);
    // The service holds the new ledger all the same.
    EXPECT_EQ(service.snapshot(), changed);
}

TEST(LedgerFile, TheServiceStepsUndoesAndSaves) {
    ScratchDir dir;
    const auto file = dir / "helmdeck/overrides/manual_route_edits.json";
    save_ledger(golden_ledger(), file);
    LedgerService service(file);
    const LedgerRevision restored = service.step(ledger::RESTORE, "E00000000A1");
    // The golden ledger has three revisions, so the restore is the fourth. Loading the file right
    // after shows that step() writes at once.
    EXPECT_EQ(restored.rev, 4);
    EXPECT_EQ(load_ledger(file).find("E00000000A1")->status, ledger::ACTIVE);
    EXPECT_THROW(service.step(ledger::RETRACT, "ENONE"), LedgerError);
    EXPECT_EQ(load_ledger(file).revisions.size(), 4u);
    EXPECT_EQ(service.undo()->op, ledger::RESTORE);
    const OverrideLedger after = load_ledger(file);
    EXPECT_EQ(after, service.snapshot());
    EXPECT_EQ(after.revisions, golden_ledger().revisions);
    // The undone step's history entry stays.
    EXPECT_EQ(after.find("E00000000A1")->status, ledger::RETRACTED);
    EXPECT_EQ(after.find("E00000000A1")->history.back().op, ledger::RESTORE);
}

TEST(LedgerFile, TheServiceKnowsWhatIsNotYetWritten) {
    ScratchDir dir;
    const auto file = dir / "helmdeck/overrides/manual_route_edits.json";
    save_ledger(golden_ledger(), file);
    LedgerService service(file);
    EXPECT_FALSE(service.unsaved()) << "nothing read yet";
    (void)service.snapshot();
    EXPECT_FALSE(service.unsaved());
    // A step in memory only, then written.
    service.edit([](OverrideLedger& held) { return apply_op(held, ledger::RESTORE, std::nullopt, "E00000000A1"); });
    EXPECT_TRUE(service.unsaved());
    service.save();
    EXPECT_FALSE(service.unsaved());
    // An undo in memory: the ledger differs from the file until written.
    service.edit([](OverrideLedger& held) { return undo_last(held); });
    // The step was saved and then undone in memory, so the file has one revision more than the
    // held ledger.
    EXPECT_TRUE(service.unsaved());
    // A failed write leaves it unsaved; a later good one clears it.
    std::filesystem::create_directories(dir / "helmdeck/overrides/manual_route_edits.tmp/x");
    EXPECT_THROW(service.save(), IoError);
    EXPECT_TRUE(service.unsaved());
    // The blocking folder has to go first, since set_ledger writes at once and would fail like the
    // save above.
    std::filesystem::remove_all(dir / "helmdeck/overrides/manual_route_edits.tmp");
    service.set_ledger(golden_ledger());
    EXPECT_FALSE(service.unsaved());
    // The steps that write at once leave nothing unsaved.
    service.step(ledger::RESTORE, "E00000000A1");
    EXPECT_FALSE(service.unsaved());
    service.undo();
    EXPECT_FALSE(service.unsaved());
}

}  // namespace
}  // namespace helmdeck
