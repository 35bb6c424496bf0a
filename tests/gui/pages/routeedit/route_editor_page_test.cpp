// The manual route editor on the demo world, driven as the author would:
// undo with nothing to undo, a pasted id list, an anchor that is no number,
// the orc box alone, a batch with a BLOCK row saved whole (nothing written)
// and in part, the same preview saved again (duplicates for review), the
// ledger's retract, restore, undo and Save file, the question on closing
// with a retract not yet written, and pictures in three languages at the
// default and the minimum size.

#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gui/pages/routeedit/route_editor_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// The limit is 30000 ms, as the first opening has to load the quest index before the page is
// ready.
bool wait_for(const std::function<bool()>& done) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(30000));
}

// Waits for the fill to end and returns the rows in the order shown, so index 0 here is the row
// that selectRow(0) picks. The pointers belong to the table: fetch them again after each action
// that may refill it. A timeout is recorded as a failure, but the rows present are still returned.
std::vector<const TableRow*> shown_rows(DataTable& table) {
    EXPECT_TRUE(wait_for([&] { return !table.filling(); }));
    return table.sorted_rows();
}

void click(ThemedButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Reads in binary mode so that line ends are compared as they stand on disk. A file that cannot be
// opened gives an empty string.
std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Wider than a test for unrestricted quests: a race mask is accepted when it is 0 or has the orc
// bit set, whatever other races it names. A missing minimum level counts as 1. Quests with
// prerequisites and candidates are left out so that they do not disturb the expected verdicts.
bool legal_for_orcs(const QuestIndexRow& q) {
    const std::string faction = q.faction ? *q.faction : "";
    const bool horde = faction.empty() || faction == "Horde" || faction == "Both";
    return horde && q.classMask.value_or(0) == 0 &&
           (q.raceMask.value_or(0) == 0 || (q.raceMask.value_or(0) & race_bit("ORC"))) && q.prereqs.empty() &&
           !q.candidate && q.minLevel.value_or(1) <= 60;
}

// An id of 0 means that the index held no fitting quest.
struct Quests {
    QuestId ok = 0;       // shipped endpoints, open to orcs
    QuestId missing = 0;  // no endpoint, open to orcs
    QuestId alliance = 0;
};

// Keeps the first match for each slot. The Alliance quest is chosen by faction alone, which is
// enough for a request limited to orcs to be blocked.
Quests pick_quests(const QuestIndex& index) {
    Quests q;
    for (const QuestIndexRow& row : index.rows()) {
        if (!q.ok && legal_for_orcs(row) && row.endpointStatus == endpoint_status::SHIPPED) q.ok = row.qid;
        if (!q.missing && legal_for_orcs(row) && row.endpointStatus == endpoint_status::NONE) q.missing = row.qid;
        if (!q.alliance && row.faction && *row.faction == "Alliance") q.alliance = row.qid;
    }
    return q;
}

// Returns once the page is ready and its first search has filled the picker, so callers may read
// the quest index straight away. A timeout is recorded as a failure and the page is returned all
// the same.
RouteEditorPage& open_editor(Window& window) {
    RouteEditorPage& page = window.show<RouteEditorPage>("routeeditor");
    EXPECT_TRUE(wait_for([&] { return page.ready() && !page.picker()->filling(); }));
    return page;
}

// Needs at least one dialog to have been shown; on an empty history back() is undefined.
const Dialogs::Record& last_dialog(HelmdeckApp& hub) { return hub.dialogs().history().back(); }

// Looks for the whole line, not a part of it, anywhere in the log so far.
bool logged(HelmdeckApp& hub, const std::string& line) {
    const auto& lines = hub.log_buffer();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One session from an empty ledger to a saved file. Later steps count on the quests picked, the
// preview made and the edits stored by earlier ones, so their order matters.
TEST(RouteEditorPage, PicksPreviewsSavesAndKeepsTheLedger) {
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    RouteEditorPage& page = open_editor(window);
    EXPECT_FALSE(shown_rows(*page.picker()).empty()) << "the first opening searches with the empty text";
    EXPECT_LE(shown_rows(*page.picker()).size(), 300u);
    EXPECT_EQ(ustr(page.picked_label()->text()), "Selected: 0");
    // Safe to read only because open_editor has waited for the page to be ready.
    const Quests quests = pick_quests(*hub.quest_index());
    ASSERT_TRUE(quests.ok && quests.missing && quests.alliance);
    const std::filesystem::path file = ledger_path(world.paths);

    // Undo with no revisions logs the dash and writes nothing.
    click(page.undo_button());
    EXPECT_TRUE(logged(hub, "Editor undo: —"));
    // The file must not appear before the first real save; the cancelled batch below is checked
    // against the same fact.
    EXPECT_FALSE(std::filesystem::exists(file));

    // Preview without quests asks to pick first.
    hub.dialogs().preset_answer(std::string("ok"));
    click(page.preview_button());
    EXPECT_EQ(ustr(last_dialog(hub).message), "Pick quests first.");

    // The paste: two known ids (one without waypoint), a repeat, a word, a blank line, an unknown id.
    click(page.paste_button());
    ASSERT_TRUE(page.paste_window() && page.paste_window()->isVisible());
    EXPECT_EQ(ustr(page.paste_window()->windowTitle()), "Paste QID list…");
    const std::string ok = std::to_string(quests.ok), miss = std::to_string(quests.missing);
    page.paste_text()->setPlainText(qstr(ok + ", " + miss + ";abc " + ok + "\n\n99999999"));
    hub.dialogs().preset_answer(std::string("ok"));
    click(page.paste_go_button());
    EXPECT_EQ(ustr(last_dialog(hub).title), "Paste result");
    // The tokens are split at commas, semicolons, spaces and line breaks. The repeated id counts
    // once, so OK is 1. The quest without an endpoint is counted apart but still picked, which
    // makes 2 picked quests in the order pasted.
    EXPECT_EQ(ustr(last_dialog(hub).message), "OK: 1 · missing waypoint: 1 · unknown: [99999999] · bad tokens: [abc]");
    EXPECT_EQ(ustr(page.picked_label()->text()), "Selected: 2 — [" + ok + ", " + miss + "]");
    EXPECT_FALSE(page.paste_window()->isVisible());

    // An anchor with a letter sets none: NEAR_QUEST blocks every row.
    page.placement_choice()->setCurrentIndex(page.placement_choice()->findText("NEAR_QUEST"));
    QTest::keyClicks(page.anchor_entry(), "12a");
    click(page.preview_button());
    for (const TableRow* row : shown_rows(*page.preview_table())) {
        EXPECT_EQ(table_cell_text(*row, "verdict"), "BLOCK");
        EXPECT_NE(table_cell_text(*row, "reasons").find("MISSING_ANCHOR_QUEST"), std::string::npos);
    }
    // The loop above would also pass on an empty table; the count of 2 shows that both picked
    // quests were really previewed and blocked.
    EXPECT_EQ(ustr(page.counts_label()->text()), "OK 0 · REVIEW 0 · BLOCK 2");

    // The orc box alone; an Alliance quest added through the search.
    page.placement_choice()->setCurrentIndex(0);
    // Placement and anchor are cleared so that the verdicts that follow depend on the quests and
    // the chosen race only.
    page.anchor_entry()->clear();
    // The boxes are reached by position, so the captions at 1 and 8 are checked to make sure that
    // the order is the expected one.
    QCheckBox* orc = page.race_boxes()[1];
    EXPECT_EQ(ustr(orc->text()), "Orc");
    EXPECT_EQ(ustr(page.race_boxes()[8]->text()), "High_Order_S");
    orc->setChecked(true);
    page.search_entry()->setFocus();
    QTest::keyClicks(page.search_entry(), qstr(std::to_string(quests.alliance)));
    auto found = shown_rows(*page.picker());
    ASSERT_FALSE(found.empty());
    // Takes everything the search found. The total of 3 holds only if the Alliance quest is the
    // one new id among the rows.
    page.picker()->tree()->selectAll();
    click(page.add_button());
    ASSERT_EQ(page.picked().size(), 3u);
    EXPECT_EQ(page.picked()[2], quests.alliance) << "ids already picked are not picked again";
    click(page.preview_button());
    ASSERT_NE(page.last_spec(), nullptr);
    // One ticked race box is enough to turn the request from the default into a selection of
    // profiles.
    EXPECT_EQ(page.last_spec()->profileMode, "SELECTED");
    auto rows = shown_rows(*page.preview_table());
    ASSERT_EQ(rows.size(), 3u);
    // Keyed by quest id, so the verdicts can be checked whatever the sort order of the table.
    std::map<std::string, std::string> verdicts;
    for (const TableRow* row : rows) verdicts[table_cell_text(*row, "qid")] = table_cell_text(*row, "verdict");
    // The request covers orcs only: the quest with shipped endpoints passes, the one without an
    // endpoint needs a review, and the Alliance quest has no orc who could take it.
    EXPECT_EQ(verdicts[ok], "OK");
    EXPECT_EQ(verdicts[miss], "REVIEW");
    EXPECT_EQ(verdicts[std::to_string(quests.alliance)], "BLOCK");
    EXPECT_EQ(ustr(page.counts_label()->text()), "OK 1 · REVIEW 1 · BLOCK 1");
    // The detail of the OK row: the six orc profiles.
    page.preview_table()->tree()->selectRow(0);
    // Lets the page handle the new selection before the detail text is read.
    QCoreApplication::processEvents();
    const std::string detail = ustr(page.detail_box()->toPlainText());
    EXPECT_EQ(detail.substr(0, detail.find('\n')), "QID " + ok + "  verdict=OK");
    EXPECT_NE(detail.find("included(6): ORC:"), std::string::npos) << detail;
    EXPECT_EQ(std::count(detail.begin(), detail.end(), '\n'), 4);

    // A batch with a BLOCK row writes nothing.
    hub.dialogs().preset_answer(std::string("ok"));
    // The full save is all or nothing: one BLOCK among three rows is enough to stop it, and not
    // even the OK row is stored.
    click(page.save_button());
    EXPECT_EQ(ustr(last_dialog(hub).title), "Save cancelled");
    EXPECT_EQ(last_dialog(hub).kind, "error");
    EXPECT_FALSE(std::filesystem::exists(file));
    // Partial saving adds the other two.
    hub.dialogs().preset_answer(std::string("ok"));
    click(page.save_partial_button());
    EXPECT_EQ(ustr(last_dialog(hub).message), "2 overrides added to the ledger.");
    EXPECT_TRUE(logged(hub, "Editor: 2 overrides saved"));
    // Loaded from disk, to show that a partial save writes at once and does not wait for Save
    // file.
    OverrideLedger saved = load_ledger(file);
    ASSERT_EQ(saved.edits.size(), 2u);
    // The window's ledger has to show the same number of edits as the file.
    EXPECT_EQ(saved.edits.size(), shown_rows(*page.ledger_table()).size());
    for (const OverrideEdit& edit : saved.edits) EXPECT_EQ(edit.profiles.races, std::vector<std::string>{"ORC"});

    // The form changes, the previewed request is saved again: duplicates for review.
    orc->setChecked(false);
    hub.dialogs().preset_answer(std::string("ok"));
    // No new preview was made, so this saves the request as previewed, not the form as it now
    // stands. That is why the edits below still name ORC although the box is no longer ticked.
    click(page.save_partial_button());
    EXPECT_EQ(ustr(last_dialog(hub).message), "2 overrides added to the ledger.");
    saved = load_ledger(file);
    // The 2 edits from before and 2 more: a duplicate is stored, not merged or refused.
    ASSERT_EQ(saved.edits.size(), 4u);
    for (const OverrideEdit& edit : saved.edits) EXPECT_EQ(edit.profiles.races, std::vector<std::string>{"ORC"});
    click(page.preview_button());
    for (const TableRow* row : shown_rows(*page.preview_table()))
        if (table_cell_text(*row, "qid") != std::to_string(quests.alliance)) {
            EXPECT_EQ(table_cell_text(*row, "verdict"), "REVIEW");
            // Only the part of the reason up to the colon is searched for, so the test does not
            // depend on what follows it.
            EXPECT_NE(table_cell_text(*row, "reasons").find("DUPLICATE_EDIT:"), std::string::npos);
        }

    // Retract, restore and undo change the window's ledger only; Save file writes it.
    const std::string before = file_bytes(file);
    auto ledger_rows_shown = shown_rows(*page.ledger_table());
    ASSERT_EQ(ledger_rows_shown.size(), 4u);
    page.ledger_table()->tree()->selectRow(0);
    // The id is kept so that the same edit can be found in the file at the end, independent of its
    // place in the table.
    const std::string first_id = table_cell_text(*page.ledger_table()->selected_row(), "editId");
    click(page.retract_button());
    EXPECT_EQ(table_cell_text(*shown_rows(*page.ledger_table())[0], "status"), "RETRACTED");
    // Selected anew, as the test does not rely on the selection outliving the change made by the
    // retract.
    page.ledger_table()->tree()->selectRow(0);
    click(page.restore_button());
    EXPECT_EQ(table_cell_text(*shown_rows(*page.ledger_table())[0], "status"), "ACTIVE");
    // Undo takes back the latest step only, which is the restore. The edit therefore returns to
    // RETRACTED, not to the state before both steps.
    click(page.undo_button());
    EXPECT_TRUE(logged(hub, "Editor undo: RESTORE"));
    EXPECT_EQ(table_cell_text(*shown_rows(*page.ledger_table())[0], "status"), "RETRACTED");
    EXPECT_EQ(file_bytes(file), before) << "ledger steps stay in memory";
    hub.dialogs().preset_answer(std::string("ok"));
    click(page.save_file_button());
    EXPECT_EQ(ustr(last_dialog(hub).title), "Ledger");
    EXPECT_EQ(ustr(last_dialog(hub).message), "Saved to manual_route_edits.json");
    EXPECT_TRUE(logged(hub, "Ledger saved → " + file.string()));
    saved = load_ledger(file);
    // find gives null for an unknown id, so it is asserted before the status is read.
    ASSERT_TRUE(saved.find(first_id));
    EXPECT_EQ(saved.find(first_id)->status, "RETRACTED");
}

// The file is valid JSON with an unexpected kind. The opening and the save each have to report an
// error, and the file must keep its content.
TEST(RouteEditorPage, AForeignLedgerFileFailsEveryLedgerAction) {
    DemoWorld world;
    const std::filesystem::path file = ledger_path(world.paths);
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so it is closed and its text is on disk at the end of this
    // statement, before the window opens.
    std::ofstream(file) << R"({"kind":"SOMETHING_ELSE","edits":[]})";
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    // Counted before the editor opens, so the growth checked below can be traced to the opening
    // itself.
    const std::size_t shown = hub.dialogs().history().size();
    hub.dialogs().preset_answer(std::string("ok"));
    RouteEditorPage& page = open_editor(window);
    ASSERT_GT(hub.dialogs().history().size(), shown) << "the refresh shows the ledger's failure";
    EXPECT_EQ(last_dialog(hub).kind, "error");
    hub.dialogs().preset_answer(std::string("ok"));
    click(page.save_file_button());
    EXPECT_EQ(last_dialog(hub).kind, "error");
    // A save that fails must not replace a file the editor could not read with an empty ledger.
    EXPECT_EQ(file_bytes(file), R"({"kind":"SOMETHING_ELSE","edits":[]})");
}

TEST(RouteEditorPage, ClosingWithAnUnwrittenRetractAsksToSave) {
    // One way to answer the closing question, with its outcome. A yes writes and closes, a no
    // closes without writing, and a yes whose write fails leaves the window open so the retract is
    // not lost.
    struct Case {
        const char* answer;
        bool write_fails;
        bool written;  // the retract reaches the file
        bool closed;
    };
    for (const Case& c : {Case{"yes", false, true, true}, Case{"no", false, false, true}, Case{"yes", true, false, false}}) {
        // Each case gets its own world, because the one before may have changed the ledger or put
        // a folder in its place.
        DemoWorld world;
        const std::filesystem::path file = ledger_path(world.paths);
        OverrideLedger seeded = empty_ledger();
        NewEditFields fields;
        fields.questId = 1002;
        fields.inclusion = ledger::PREFER;
        apply_op(seeded, ledger::ADD_EDIT, new_edit(fields));
        // The edit is on disk before the window opens, so the retract made later is the only
        // unsaved change.
        save_ledger(seeded, file);
        const std::string before = file_bytes(file);
        Window window(world.paths, "en");
        HelmdeckApp& hub = *window.hub;
        RouteEditorPage& page = open_editor(window);
        ASSERT_EQ(shown_rows(*page.ledger_table()).size(), 1u);
        page.ledger_table()->tree()->selectRow(0);
        click(page.retract_button());
        if (c.write_fails) {
            // A folder where the file was: the write cannot replace it.
            std::filesystem::remove(file);
            // Done after the editor has loaded the ledger, so only the write on closing meets the
            // folder.
            std::filesystem::create_directory(file);
        }
        const std::size_t shown_before = hub.dialogs().history().size();
        hub.dialogs().preset_answer(std::string(c.answer));
        // Answers are used in the order queued: the first goes to the closing question, this one
        // to the error dialog that follows the failed write.
        if (c.write_fails) hub.dialogs().preset_answer(std::string("ok"));
        window.root->close();
        QCoreApplication::processEvents();
        ASSERT_GT(hub.dialogs().history().size(), shown_before) << c.answer;
        // The first dialog shown after the count was taken, which is the question even when an
        // error dialog came after it.
        const Dialogs::Record& asked = hub.dialogs().history()[shown_before];
        EXPECT_EQ(ustr(asked.message), "The override ledger has unsaved changes. Save them now?");
        EXPECT_EQ(window.root->isVisible(), !c.closed) << c.answer;
        if (c.write_fails) {
            EXPECT_EQ(last_dialog(hub).kind, "error");
            // The path is a folder now, so there is no ledger file to compare.
            continue;
        }
        if (c.written)
            EXPECT_EQ(load_ledger(file).edits.at(0).status, "RETRACTED");
        else
            EXPECT_EQ(file_bytes(file), before);
    }
}

// An undo with no revisions changes nothing, so it must not mark the ledger as unsaved. No answer
// is queued, since no dialog is expected from opening to closing.
TEST(RouteEditorPage, ClosingWithEverythingWrittenAsksNothing) {
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    RouteEditorPage& page = open_editor(window);
    click(page.undo_button());
    window.root->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub.dialogs().history().empty());
    EXPECT_FALSE(window.root->isVisible());
}

// The quests are only previewed and not saved, so each language meets the same empty ledger and
// shows the same verdicts.
TEST(RouteEditorPage, PicturesInThreeLanguages) {
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        RouteEditorPage& page = open_editor(window);
        const Quests quests = pick_quests(*window.hub->quest_index());
        click(page.paste_button());
        page.paste_text()->setPlainText(qstr(std::to_string(quests.ok) + " " + std::to_string(quests.missing)));
        window.hub->dialogs().preset_answer(std::string("ok"));
        click(page.paste_go_button());
        click(page.preview_button());
        // Called only for its wait; the first row can be selected once the preview has been
        // filled.
        shown_rows(*page.preview_table());
        page.preview_table()->tree()->selectRow(0);
        QCoreApplication::processEvents();
        // An empty detail box would make the pictures and the caption checks miss a part of the
        // page.
        ASSERT_FALSE(page.detail_box()->toPlainText().isEmpty());
        testing_pages::save_picture(*window.root, "routeeditor_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        window.root->resize(window.root->minimumSize());
        testing_pages::save_picture(*window.root, "routeeditor_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " at minimum size";
    }
}

}  // namespace
}  // namespace helmdeck
