// The manual route editor's form rules and shown texts without widgets:
// the form's request (profile mode, bands, anchors that count only as
// digits), the box labels, the picked list and the preview and ledger cells.

#include <gtest/gtest.h>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/routeedit/editor_form.hpp"
#include "helmdeck/routeedit/editor_rows.hpp"

namespace helmdeck {
namespace {

// Checks how the manual route editor turns form input into a request, and how previews and ledgers
// turn into shown text. The first tests fill an EditorForm field by field, pass it to
// spec_from_form and look at the modes and ids that the request ends up with. The later ones build
// rows and ledgers in memory and read the resulting cells back by column name. Nothing is read
// from disk, so each expected value follows from the literals in the same test.
TEST(EditorForm, TurnsTheFormIntoARequest) {
    EditorForm form;
    form.picked = {123, 456};
    EditSpec plain = spec_from_form(form);
    EXPECT_EQ(plain.qids, (std::vector<std::int64_t>{123, 456}));
    EXPECT_EQ(plain.profileMode, ledger::ALL_ELIGIBLE);
    EXPECT_EQ(plain.bandMode, ledger::AUTO);
    // An untouched form leaves the choice open: every eligible profile, automatic bands and no
    // band list.
    EXPECT_TRUE(plain.bandIndexes.empty());
    EXPECT_EQ(plain.inclusion, ledger::PREFER);

    form.races = {"ORC"};
    // The choice is a position in band_choices(), where 0 is AUTO, so the band index is one less:
    // 13 becomes band 12.
    form.band_choice = 13;  // "12:55-60"
    const EditSpec chosen = spec_from_form(form);
    EXPECT_EQ(chosen.profileMode, ledger::SELECTED);
    EXPECT_EQ(chosen.races, std::vector<std::string>{"ORC"});
    EXPECT_EQ(chosen.bandMode, ledger::SELECTED);
    EXPECT_EQ(chosen.bandIndexes, std::vector<std::int64_t>{12});
    // The races are cleared first so that SELECTED can come only from the class box.
    form.races.clear();
    form.classes = {"MAGE"};
    EXPECT_EQ(spec_from_form(form).profileMode, ledger::SELECTED) << "a class box alone selects too";
}

TEST(EditorForm, AnchorCountsOnlyAsDigitsAndFillsItsPlacementsField) {
    struct Case {
        const char* placement;
        const char* text;
        // The four request fields an anchor could fill; a case names at most one, and the others
        // must stay empty.
        std::optional<std::int64_t> quest, npc, step, band;
    };
    // Spaces around the number are dropped, so " 42 " gives 42, but "12a" isn't cut down to 12 and
    // "-4" is refused because of its sign. PLANNER takes no anchor, so even a valid "9" is
    // ignored.
    const Case cases[] = {
        {ledger::NEAR_QUEST, " 42 ", 42, {}, {}, {}},
        {ledger::NEAR_QUEST, "12a", {}, {}, {}, {}},
        {ledger::NEAR_QUEST, "-4", {}, {}, {}, {}},
        {ledger::NEAR_NPC, "7", {}, 7, {}, {}},
        {ledger::BEFORE_STEP, "3", {}, {}, 3, {}},
        {ledger::AFTER_STEP, "5", {}, {}, 5, {}},
        {ledger::BAND, "2", {}, {}, {}, 2},
        {ledger::PLANNER, "9", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        EditorForm form;
        form.picked = {1};
        form.placement = c.placement;
        form.anchor_text = c.text;
        const EditSpec spec = spec_from_form(form);
        EXPECT_EQ(spec.placement, c.placement);
        // All four fields are compared in every case, which also catches a number that lands in
        // the field of another placement.
        EXPECT_EQ(spec.anchorQuestId, c.quest) << c.placement << " " << c.text;
        EXPECT_EQ(spec.anchorNpcId, c.npc) << c.placement << " " << c.text;
        EXPECT_EQ(spec.anchorStepIndex, c.step) << c.placement << " " << c.text;
        EXPECT_EQ(spec.bandIndex, c.band) << c.placement << " " << c.text;
    }
}

TEST(EditorForm, ChoicesLabelsAndLists) {
    const auto bands = band_choices();
    // AUTO and then the 13 bands; the assertion stops the test before bands[13] could be read out
    // of range.
    ASSERT_EQ(bands.size(), 14u);
    EXPECT_EQ(bands[0], "AUTO");
    EXPECT_EQ(bands[1], "0:1-7");
    EXPECT_EQ(bands[13], "12:55-60");

    // Each part after an underscore is capitalised and the result is then cut to 12 characters, so
    // "High_Order_Skyborne" ends after its S. Without a length nothing is cut.
    EXPECT_EQ(title_case_token("HIGH_ORDER_SKYBORNE", 12), "High_Order_S");
    EXPECT_EQ(title_case_token("WINDSHAPER_SKYBORNE", 12), "Windshaper_S");
    EXPECT_EQ(title_case_token("NIGHTELF", 12), "Nightelf");
    EXPECT_EQ(title_case_token("WARLOCK"), "Warlock");

    std::vector<std::int64_t> picked{5};
    // 5 is already picked and the second 7 repeats one just added, so only 7 and 9 count as new,
    // and they keep their order.
    EXPECT_EQ(append_new(picked, {7, 5, 7, 9}), 2u);
    EXPECT_EQ(picked, (std::vector<std::int64_t>{5, 7, 9}));
    EXPECT_EQ(list_text(picked), "[5, 7, 9]");
    EXPECT_EQ(list_text(std::vector<std::string>{"abc"}), "[abc]");
    EXPECT_EQ(list_text(std::vector<std::int64_t>{}), "[]");
    std::vector<std::int64_t> many;
    for (int i = 1; i <= 20; ++i) many.push_back(i);
    // The list is cut at 12 ids with no sign that more follow.
    EXPECT_EQ(first_ids_text(many, 12), "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]");
}

TEST(EditorRows, PreviewCellsDetailAndLedgerRows) {
    PreviewRow row;
    row.qid = 456;
    row.verdict = edit_verdict::REVIEW;
    row.reasons = {"NO_WAYPOINT", "DUPLICATE_EDIT:E1"};
    // Ten profiles, more than the detail text lists: it prints the full count but stops after K7.
    for (int i = 0; i < 10; ++i) row.included.push_back("K" + std::to_string(i));
    row.excluded = {{"HUMAN_MAGE", "RACE"}};
    row.bands = {0, 1};
    row.endpoint = EndpointSummary{"NONE", false};
    row.prereqs = std::vector<std::int64_t>{11, 12};
    const TableRow cells = preview_table_row(row, 3);
    // The row was given no name, and the cell shows a question mark instead of staying blank.
    EXPECT_EQ(table_cell_text(cells, "name"), "?");
    EXPECT_EQ(table_cell_text(cells, "incl"), "10");
    EXPECT_EQ(table_cell_text(cells, "excl"), "1");
    EXPECT_EQ(table_cell_text(cells, "bands"), "0,1");
    EXPECT_EQ(table_cell_text(cells, "reasons"), "NO_WAYPOINT, DUPLICATE_EDIT:E1");
    // The row's position travels as std::size_t, and any_cast throws for any other type, so code
    // reading it must ask for exactly that type.
    EXPECT_EQ(std::any_cast<std::size_t>(cells.data), 3u);

    EXPECT_EQ(preview_detail(row),
              "QID 456  verdict=REVIEW\n"
              "included(10): K0, K1, K2, K3, K4, K5, K6, K7\n"
              "excluded: HUMAN_MAGE(RACE)\n"
              "endpoint=NONE (unresolved) prereqs=[11, 12]\n"
              "reasons=NO_WAYPOINT, DUPLICATE_EDIT:E1");
    EditPreview preview;
    preview.ok = 1;
    preview.review = 2;
    EXPECT_EQ(preview_counts(preview), "OK 1 · REVIEW 2 · BLOCK 0");

    OverrideLedger ledger = empty_ledger();
    NewEditFields fields;
    fields.questId = 123;
    fields.inclusion = ledger::PREFER;
    ledger.edits.push_back(new_edit(fields));
    ledger.edits.push_back(new_edit(fields));
    // An empty mode stands for a ledger entry without a usable target choice; its targets cell
    // must show "?".
    ledger.edits.back().profiles.mode.clear();
    ledger.edits.back().status = ledger::RETRACTED;
    auto quests = std::make_shared<std::map<std::int64_t, QuestIndexRow>>();
    (*quests)[123].qid = 123;
    (*quests)[123].name = "Wolves";
    const auto rows = ledger_rows(ledger, lookup_of(std::shared_ptr<const std::map<std::int64_t, QuestIndexRow>>(quests)));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(table_cell_text(rows[0], "name"), "Wolves");
    EXPECT_EQ(table_cell_text(rows[0], "targets"), "ALL_ELIGIBLE");
    EXPECT_EQ(table_cell_text(rows[1], "targets"), "?");
    EXPECT_EQ(table_cell_text(rows[1], "status"), "RETRACTED");
    // Both edits are for the same quest, so the row carries the edit's own id, not the quest's, to
    // say which edit it stands for.
    EXPECT_EQ(std::any_cast<std::string>(rows[1].data), ledger.edits[1].editId);
    // With no quest lookup at all the rows are still built, only without names.
    EXPECT_EQ(table_cell_text(ledger_rows(ledger, {})[0], "name"), "?");
}

}  // namespace
}  // namespace helmdeck
