// The quest verification editor opened from the Review New Quests page on
// the demo world, driven as a player would: the candidate's prefill with its
// marker on the artwork, a zone without artwork, draft, draft, undo, undo,
// an undo refused for another quest's revision, an approval refused for its
// errors, a cancelled and a confirmed before → after dialog, the evidence
// panels with "Use for this field", and a language switch with the editor open.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/gui/pages/review/review_quests_page.hpp"
#include "helmdeck/gui/pages/review/verify_widgets.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/platform/identity.hpp"
#include "helpers/qt_app.hpp"
#include "review_world.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Uses the same default path that write_review_world saves its approved correction under, so the
// tests can compare the file's bytes with what the editor's service reports.
std::filesystem::path store_file(const DemoWorld& world) {
    return CorrectionStore::default_path(world.paths.state_dir);
}

// Opens the editor through the page's own controls: wait for the rows, select the quest's row,
// click the edit button. The quest must be among the rows the current preset shows, since only
// those can be selected. The returned reference points at a dialog that goes away with its page,
// so it must not be used once the page has been rebuilt.
QuestVerifyDialog& open_editor(ReviewQuestsPage& page, QuestId qid) {
    // The table fills while the event loop runs, so reading the rows any earlier could miss the
    // wanted quest.
    EXPECT_TRUE(testing_qt::wait_for_events([&] { return !page.table()->filling(); }));
    const auto& rows = page.table()->rows();
    // The index in rows() doubles as the row number in the view, which relies on both having the
    // same order. Quest ids are compared as text because the cells are read as text.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (table_cell_text(rows[i], "qid") == std::to_string(qid)) page.table()->tree()->selectRow(static_cast<int>(i));
    QTest::mouseClick(page.edit_button(), Qt::LeftButton);
    EXPECT_NE(page.editor(), nullptr);
    // Lets pending events such as the first layout run before the caller reads the widgets.
    QCoreApplication::processEvents();
    return *page.editor();
}

std::string text(const QLineEdit* e) { return e->text().toStdString(); }
std::string text(const QLabel* l) { return l->text().toStdString(); }

void click(ThemedButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// One editor and one store run through the whole test, so each block starts from what the block
// before it left: the undo steps need the two drafts, and both approvals need the store to be
// without a record for 994.
TEST(QuestVerifyDialog, PrefillsTheCandidateAndCommitsDraftsApprovalsAndUndo) {
    DemoWorld world;
    testing_review::write_review_world(world);
    Window window(world.paths, "en");
    auto& page = window.show<ReviewQuestsPage>("newquests");
    QuestVerifyDialog& editor = open_editor(page, 994);

    // The candidate's consensus pickup with its origin, on Ashenvale's artwork.
    EXPECT_EQ(editor._pickup->type_box()->currentText().toStdString(), "NPC");
    EXPECT_EQ(text(editor._pickup->id_entry()), "3412");
    // Positions are stored as fractions of the map and shown as percentages with one decimal, so
    // the pin's 0.616 reads 61.6 while the marker below keeps 0.616.
    EXPECT_EQ(text(editor._pickup->x_entry()), "61.6");
    EXPECT_EQ(text(editor._pickup->y_entry()), "20.2");
    EXPECT_EQ(text(editor._pickup->origin_label()), "Candidate value (CONSENSUS) — verify before approving.");
    EXPECT_EQ(editor.shown_map(), 1440);
    EXPECT_TRUE(editor.map_view()->has_artwork());
    // An assertion rather than an expectation, because the next lines index into the markers.
    ASSERT_EQ(editor.map_view()->markers().size(), 1u);
    EXPECT_EQ(editor.map_view()->markers()[0].kind, "pickup");
    EXPECT_DOUBLE_EQ(*editor.map_view()->markers()[0].x, 0.616);
    EXPECT_EQ(text(editor.candidate_label()), "Candidate: ACCEPT  •  reasons: —  •  sources: everythingquests, questiedb");
    EXPECT_TRUE(editor.import_button()->enabled());
    testing_pages::save_picture(editor, "quest_verify_en");

    // A zone without artwork names it.
    editor._turnin->set_zone_map(947);
    // Arming a side brings up that side's zone, which is why the zone is set first. The demo world
    // writes artwork for 1440 only, so 947 has none.
    editor.arm_pick(PickTarget{"turnin", {}, {}, {}});
    EXPECT_EQ(editor.shown_map(), 947);
    EXPECT_FALSE(editor.map_view()->has_artwork());
    // rfind with start position 0 that returns 0 is a "starts with" check; the rest of the message
    // is left open.
    EXPECT_EQ(editor.map_view()->empty_text().toStdString().rfind("No map artwork for “Ahn'Qiraj", 0), 0u)
        << editor.map_view()->empty_text().toStdString();
    EXPECT_EQ(text(editor.pick_label()), "Click the map to set: 3  Turn-in — where it is handed in");
    // Clearing the side also ends the pick that was armed for it.
    click(editor._turnin->clear_button());
    EXPECT_FALSE(editor.armed());
    // A pick takes the zone of the map on show, so Ashenvale has to be back before the turn-in is
    // picked.
    editor.show_map(1440);

    // A pick sets the armed side and disarms.
    editor.arm_pick(PickTarget{"turnin", {}, {}, {}});
    // The pick arrives as fractions and is rounded for the fields: 0.45678 becomes 45.7 and 0.1
    // becomes 10.0.
    editor._map_pick(0.45678, 0.1);
    EXPECT_EQ(text(editor._turnin->x_entry()), "45.7");
    EXPECT_EQ(text(editor._turnin->y_entry()), "10.0");
    EXPECT_EQ(editor._turnin->map_id(), 1440);
    EXPECT_FALSE(editor.armed());

    // Draft, draft, undo, undo.
    click(editor.draft_button());
    EXPECT_EQ(text(editor._status), "Draft saved on this PC (not approved).");
    EXPECT_EQ(editor.svc().status_for(994), "DRAFT");
    EXPECT_EQ(table_cell_text(page.table()->rows()[0], "verified"), "draft") << "the cell changes without a reload";
    // The second draft must differ from the first, or the undo below could not show which revision
    // came back. 70.0 typed here is stored as 0.7.
    editor._pickup->x_entry()->setText("70.0");
    QTest::keyClick(&editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(point_of(editor.svc().record(994)->pickup()).x.value(), 0.7);
    // The first undo returns to the first draft, so the pickup is 61.6 again but its origin names
    // a draft revision, not the candidate.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(editor._status), "Last change reverted.");
    EXPECT_EQ(text(editor._pickup->x_entry()), "61.6");
    EXPECT_EQ(text(editor._pickup->origin_label()).rfind("Your draft rev", 0), 0u);
    // The second undo takes back the first draft as well. No record of 994 remains, and the
    // prefill falls back to the candidate's consensus value.
    click(editor.undo_button());
    EXPECT_FALSE(editor.svc().record(994));
    EXPECT_EQ(text(editor._pickup->origin_label()), "Candidate value (CONSENSUS) — verify before approving.");

    // The store's newest revision belongs to another quest: nothing changes.
    editor.svc().store().save_draft(QuestCorrection::blank(145), "user");
    const std::string before = read_file(store_file(world));
    click(editor.undo_button());
    EXPECT_EQ(text(editor._status), "Nothing to undo.");
    EXPECT_EQ(read_file(store_file(world)), before);

    // Fifteen errors: the warning lists twelve, nothing is saved.
    for (int i = 0; i < 15; ++i) {
        ObjectiveNode* row = editor.add_objective();
        row->desc_entry()->setText(QString("step %1").arg(i));
        // Text that is not a number gives each of the fifteen rows one error.
        row->x_entry()->setText("abc");
    }
    Dialogs& dialogs = window.hub->dialogs();
    // The answer has to be in place before the click, because the warning opens and is answered
    // during the click.
    dialogs.preset_answer(std::string("ok"));
    click(editor.approve_button());
    ASSERT_FALSE(dialogs.history().empty());
    EXPECT_EQ(dialogs.history().back().title.toStdString(), "Save & Approve");
    // Twelve lines are joined by eleven line breaks, so a count of 11 means that three of the
    // fifteen errors were left out.
    EXPECT_EQ(dialogs.history().back().message.count('\n'), 11) << dialogs.history().back().message.toStdString();
    EXPECT_FALSE(editor.svc().record(994));
    // Walks a copy of the list, since each removal changes the editor's own rows. With the bad
    // rows gone, the next approval gets as far as the confirmation.
    for (ObjectiveNode* row : std::vector<ObjectiveNode*>(editor.objective_rows())) editor.remove_objective(row);

    // A cancelled confirmation changes nothing; a confirmed one approves.
    int diffs = 0;
    bool confirm = false;
    // Runs for dialogs as they are shown and skips those that are not the before → after dialog.
    // It captures confirm by reference, so changing the variable between two clicks changes the
    // answer.
    dialogs.set_on_shown([&](QDialog& d) {
        auto* diff = qobject_cast<DiffDialog*>(&d);
        if (!diff) return;
        ++diffs;
        EXPECT_NE(diff->text_box()->toPlainText().indexOf("pickup:"), -1);
        click(confirm ? diff->approve_button() : diff->cancel_button());
    });
    click(editor.approve_button());
    EXPECT_EQ(diffs, 1);
    EXPECT_FALSE(editor.svc().record(994));
    confirm = true;
    click(editor.approve_button());
    // The callback refers to local variables of this test, so it is removed as soon as both
    // confirmations are done.
    dialogs.set_on_shown({});
    EXPECT_EQ(diffs, 2);
    const auto approved = editor.svc().record(994);
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->status(), "APPROVED");
    EXPECT_EQ(approved->by(), user_id());
    EXPECT_EQ(text(editor._status), "Approved — your verified locations now feed your routes.");
    // Reads the file again instead of asking the service, which shows that the approval reached
    // the disk and not just memory.
    const Json on_disk = Json::parse(read_file(store_file(world)));
    EXPECT_EQ(on_disk["records"]["994"]["status"], "APPROVED");
    EXPECT_EQ(table_cell_text(page.table()->rows()[0], "verified"), "✔ approved");
}

// Quest 145 has an advisory and a sighting whose NPC is not marked as trusted, so both evidence
// panels have something to show.
TEST(QuestVerifyDialog, ShowsTheEvidencePanelsAndUsesAnUntrustedSightingAsPositionOnly) {
    DemoWorld world;
    testing_review::write_review_world(world);
    Window window(world.paths, "en");
    auto& page = window.show<ReviewQuestsPage>("newquests");
    QuestVerifyDialog& editor = open_editor(page, 145);
    std::vector<std::string> lines;
    for (QLabel* l : editor.evidence_lines()) lines.push_back(l->text().toStdString());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Audit advisory: NEEDS_MORE_EVIDENCE (read-only — no decision applied)");
    EXPECT_EQ(lines[2], "Still needed: turn-in position; second lineage");
    // The world records six proposals, field0 to field5, and the line lists the first four.
    EXPECT_EQ(lines[3], "Proposals (recorded, not applied): SET field0 → 0 (MEDIUM) · SET field1 → 1 (MEDIUM) · "
                        "SET field2 → 2 (MEDIUM) · SET field3 → 3 (MEDIUM)");
    EXPECT_EQ(lines[4], "WoW evidence (approximate player position — proposals only)");
    // One button for each sighting of 145: one for the pickup and one for the turn-in.
    ASSERT_EQ(editor.use_buttons().size(), 2u);
    EXPECT_EQ(editor.use_buttons()[0].role, "pickup");

    click(editor.use_buttons()[0].button);
    EXPECT_EQ(text(editor._pickup->x_entry()), "51.5");
    EXPECT_EQ(text(editor._pickup->y_entry()), "30.8");
    // The sighting's 0.51543 and the candidate's pin at 0.5154 both read 51.5, so the position
    // alone would not show that Use did anything. The emptied type and id do: the sighting names
    // NPC 3429, but without trust only its position is taken over.
    EXPECT_EQ(editor._pickup->type_box()->currentText().toStdString(), "");
    EXPECT_EQ(text(editor._pickup->id_entry()), "");
    const std::string origin = text(editor._pickup->origin_label());
    const std::string note = "NPC identity not verified — position only";
    EXPECT_EQ(origin.substr(origin.size() - note.size()), note);
    EXPECT_FALSE(editor.svc().record(145)) << "Use saves nothing";
    testing_pages::save_picture(editor, "quest_verify_evidence_en");

    // A language switch rebuilds the pages: the editor goes with its page.
    QPointer<QuestVerifyDialog> open(&editor);
    window.hub->set_language("de");
    // The old page is destroyed while events are processed, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(testing_qt::wait_for_events([&] { return open.isNull(); }));
    auto& rebuilt = window.show<ReviewQuestsPage>("newquests");
    EXPECT_EQ(rebuilt.editor(), nullptr);
}

TEST(QuestVerifyDialog, PicturesInThreeLanguages) {
    DemoWorld world;
    testing_review::write_review_world(world);
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        auto& page = window.show<ReviewQuestsPage>("newquests");
        QuestVerifyDialog& editor = open_editor(page, 145);
        // Comparing with an empty list makes a failure print the captions that were cut off.
        EXPECT_EQ(testing_pages::clipped_captions(editor), std::vector<std::string>{}) << lang;
        testing_pages::save_picture(editor, "quest_verify_" + lang + "_145");
        // The smallest size the layout asks for is where long translations run out of room first.
        // The events processed next apply the new size before anything is measured.
        editor.resize(editor.minimumSizeHint());
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_pages::clipped_captions(editor), std::vector<std::string>{}) << lang << " minimum";
        testing_pages::save_picture(editor, "quest_verify_min_" + lang);
    }
}

}  // namespace
}  // namespace helmdeck
