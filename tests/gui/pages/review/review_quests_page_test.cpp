// The Review New Quests page on the demo world, driven as a player would:
// the cards, title and coloured rows of a finished pass, the presets stored
// and restored across a restart, the one automatic hydration pass, the sync
// lines, "Submit observation…" without a selection and on a candidate
// without pins, an export through the consent dialog, and pictures in three
// languages at the default and the minimum window size.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/app/registry/review_pages.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/gui/pages/review/review_quests_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/questindex/prepare_operation.hpp"
#include "helpers/qt_app.hpp"
#include "review_world.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Needed after each change of preset or search as well as after opening, because rows() is
// complete only once filling has ended.
bool wait_filled(DataTable& table) {
    return testing_qt::wait_for_events([&] { return !table.filling(); });
}

// Collects one column from top to bottom, so comparing the result checks the order of the rows
// along with their text.
std::vector<std::string> column(const DataTable& table, const char* key) {
    std::vector<std::string> out;
    for (const TableRow& row : table.rows()) out.push_back(table_cell_text(row, key));
    return out;
}

// Stops at the first match. A missing quest is recorded as a failure here, which names the quest
// instead of leaving a later check to fail for no clear reason.
void select_qid(ReviewQuestsPage& page, QuestId qid) {
    const auto& rows = page.table()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (table_cell_text(rows[i], "qid") == std::to_string(qid)) {
            page.table()->tree()->selectRow(static_cast<int>(i));
            return;
        }
    ADD_FAILURE() << "no row of quest " << qid;
}

// The buttons whose right edge lies beyond the page's.
std::vector<std::string> beyond_the_page(QWidget& page) {
    // Maps each button's right edge into the page's coordinates: a button at x 700 that is 120
    // wide ends at 820 and is reported on a page 800 wide. Buttons hidden within the page are
    // skipped, as they take no visible room.
    std::vector<std::string> out;
    for (ThemedButton* b : page.findChildren<ThemedButton*>())
        if (b->isVisibleTo(&page) && b->mapTo(&page, QPoint(b->width(), 0)).x() > page.width())
            out.push_back(b->text().toStdString());
    return out;
}

// Qt emits activated only when a user picks an entry, not when the index is set from code, so the
// signal is sent by hand to reach handlers that listen to it.
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Each block opens a new window on the same world and so stands for one run of the app. What
// passes from one to the next is what was saved on disk.
TEST(ReviewQuestsPage, ShowsThePassWithColouredRowsAndKeepsThePreset) {
    DemoWorld world;
    testing_review::write_review_world(world);
    {
        Window window(world.paths, "en");
        auto& page = window.show<ReviewQuestsPage>("newquests");
        ASSERT_TRUE(wait_filled(*page.table()));
        // The 12 comes from the summary, while the table holds the three candidates written in
        // detail, so the title cannot be a count of rows.
        EXPECT_EQ(page.title_label()->text().toStdString(), "12 new quests found");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(page.card_label(i)->text().toStdString(), "1");
        EXPECT_EQ(column(*page.table(), "qid"), (std::vector<std::string>{"994", "145", "77"}));
        std::vector<std::string> tags;
        // at(0) throws on a row without tags, so an uncoloured row cannot go unnoticed.
        for (const TableRow& row : page.table()->rows()) tags.push_back(row.tags.at(0));
        EXPECT_EQ(tags, (std::vector<std::string>{"d_accept", "d_review", "d_blocked"}));
        // The column sums up the location sync: 994 has a pickup proposal and a conflicting
        // turn-in, hence the warning sign, 145 has a proposal on both sides, and 77 has no
        // proposal at all.
        EXPECT_EQ(column(*page.table(), "wow"), (std::vector<std::string>{"START+END⚠", "START+END", "—"}));
        // Quest 77 is the one for which the world stores an approved correction.
        EXPECT_EQ(column(*page.table(), "verified"), (std::vector<std::string>{"—", "—", "✔ approved"}));
        EXPECT_EQ(column(*page.table(), "advisory"), (std::vector<std::string>{"—", "needs evidence", "—"}));
        EXPECT_EQ(column(*page.table(), "reasons")[2], "ALREADY_ROUTED, NO_LEGAL_PROFILE");
        EXPECT_EQ(column(*page.table(), "routed")[2], "✓");
        EXPECT_EQ(page.status_label()->text().toStdString(),
                  "Scanned 4200 • new 12 • reviewed 1 • approved 1 • rejected 0 • released —");

        // The preset "Already in an official route" keeps the routed quest and is stored.
        choose(page.preset_box(), 4);
        ASSERT_TRUE(wait_filled(*page.table()));
        EXPECT_EQ(column(*page.table(), "qid"), std::vector<std::string>{"77"});
        // A new Settings object reads the file again, so this checks the saved choice and not the
        // page's memory of it.
        EXPECT_EQ(Settings(world.paths).get(setting::rev_filter_preset), "routed");
        // The search narrows on every key release.
        choose(page.preset_box(), 0);
        // The preset is back on the first entry by now; with the routed one still active, quest
        // 145 would be hidden whatever was typed.
        QTest::keyClicks(page.search_entry(), "Sarkoth");
        ASSERT_TRUE(wait_filled(*page.table()));
        EXPECT_EQ(column(*page.table(), "qid"), std::vector<std::string>{"145"});
        // Leaves the routed preset as the last stored choice, which the next block expects to find
        // after its restart.
        choose(page.preset_box(), 4);
    }
    {
        Window window(world.paths, "en");
        auto& page = window.show<ReviewQuestsPage>("newquests");
        ASSERT_TRUE(wait_filled(*page.table()));
        // No entry is chosen in this run, so both the caption and the single row come from the
        // stored value.
        EXPECT_EQ(page.preset_box()->currentText().toStdString(), "Already in an official route");
        EXPECT_EQ(column(*page.table(), "qid"), std::vector<std::string>{"77"});
    }
    {
        Settings settings(world.paths);
        // A stored value that matches no preset falls back to "All" with its three rows, rather
        // than to an empty table.
        settings.set(setting::rev_filter_preset, std::string("foo"));
        // Saved before the window is built, so that the window starts with the changed value.
        settings.save();
        Window window(world.paths, "en");
        auto& page = window.show<ReviewQuestsPage>("newquests");
        ASSERT_TRUE(wait_filled(*page.table()));
        EXPECT_EQ(page.preset_box()->currentText().toStdString(), "All");
        EXPECT_EQ(page.table()->rows().size(), 3u);
    }
}

// Replaces the real preparation with one that counts its calls and checks what triggered it. It
// writes no candidates, so the list is still missing afterwards and a second pass would have a
// reason to start. The counter is held by pointer and must outlive the window.
HubOptions with_pass(int* passes) {
    HubOptions options;
    options.services.prepare_candidates = [passes](OperationRunner&, const PrepareRequest& request) {
        EXPECT_EQ(request.trigger, "auto-hydrate");
        ++*passes;
        return PrepareResult{};
    };
    return options;
}

// Counts whole lines that are equal, not lines that merely contain the text.
long long log_count(const HelmdeckApp& hub, const std::string& line) {
    return std::count(hub.log_buffer().begin(), hub.log_buffer().end(), line);
}

// The world is written without candidates, so the page has a summary but no list to show.
TEST(ReviewQuestsPage, FillsAMissingListOnceOrHintsWhenScansAreOff) {
    DemoWorld world;
    testing_review::write_review_world(world, false);
    {
        int passes = 0;
        Window window(world.paths, "en", with_pass(&passes));
        // Connected before the page is shown, because a spy records only the signals sent after it
        // was created.
        QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
        auto& page = window.show<ReviewQuestsPage>("newquests");
        ASSERT_TRUE(testing_qt::wait_for_events([&] { return routed.count() > 0; }));
        // Leaving the page and coming back is the occasion on which a second pass could start.
        window.hub->show_page("home");
        window.hub->show_page("newquests");
        QCoreApplication::processEvents();
        // Waits for running work to end, then processes the events it left behind, so a second
        // pass would be counted before the checks below.
        window.hub->wait_idle();
        QCoreApplication::processEvents();
        EXPECT_EQ(log_count(*window.hub, "Update preparation started"), 1);
        EXPECT_EQ(passes, 1);
        EXPECT_TRUE(page.hydrated());
    }
    {
        Settings settings(world.paths);
        // With automatic scans off, the page may only point to the button; neither the first
        // showing nor the return may start a pass.
        settings.set(setting::discovery_autoscan, false);
        settings.set(setting::nav_selection, std::string("home"));  // the first showing is the test's
        settings.save();
        int passes = 0;
        Window window(world.paths, "en", with_pass(&passes));
        auto& page = window.show<ReviewQuestsPage>("newquests");
        const std::string line = page.status_label()->text().toStdString();
        const std::string hint = "  ·  Candidate details are not saved yet — press “Scan local sources” to fill the list.";
        // Checked first because the subtraction below is unsigned and would wrap around on a
        // shorter line. Only the end is compared, as the hint is appended to the usual status
        // text.
        ASSERT_GE(line.size(), hint.size()) << line;
        EXPECT_EQ(line.substr(line.size() - hint.size()), hint);
        window.hub->show_page("home");
        window.hub->show_page("newquests");
        QCoreApplication::processEvents();
        EXPECT_EQ(log_count(*window.hub, "Update preparation started"), 0);
        EXPECT_EQ(passes, 0);
    }
}

TEST(ReviewQuestsPage, ShowsSyncResultsAndExportsAnObservation) {
    DemoWorld world;
    testing_review::write_review_world(world);
    Window window(world.paths, "en");
    auto& page = window.show<ReviewQuestsPage>("newquests");
    ASSERT_TRUE(wait_filled(*page.table()));

    // Results are handed to the page directly, so the status lines are tested without running a
    // sync.
    LocationSyncResult failed;
    failed.error = "sv_read:Permission denied";
    page.location_sync_done(failed);
    // The error code before the colon picks a readable sentence, and the system's own detail is
    // not shown.
    EXPECT_EQ(page.status_label()->text().toStdString(), "WoW sync: SavedVariables could not be read");
    LocationSyncResult done;
    done.records = 18;
    done.sv_path = "/wtf/Wayloft.lua";
    // Indexing a map inserts an empty proposal, so these two lines are enough for the "2 quests"
    // in the status; the 18 events come from records.
    done.proposals[1];
    done.proposals[2];
    page.location_sync_done(done);
    EXPECT_EQ(page.status_label()->text().toStdString(),
              "WoW sync: 18 events → 2 quests with proposals — /wtf/Wayloft.lua");

    Dialogs& dialogs = window.hub->dialogs();
    dialogs.preset_answer(std::string("ok"));
    // Removes any selection the page may have made, so the click meets the case of no chosen
    // candidate.
    page.table()->tree()->clearSelection();
    QTest::mouseClick(page.submit_button(), Qt::LeftButton);
    ASSERT_FALSE(dialogs.history().empty());
    EXPECT_EQ(dialogs.history().back().title.toStdString(), "Submit observation…");
    EXPECT_EQ(dialogs.history().back().message.toStdString(), "Select a quest candidate first.");

    // The routed candidate was written with neither pickup nor turn-in, which leads to the second
    // refusal.
    select_qid(page, testing_review::ROUTED_QID);  // no pins
    dialogs.preset_answer(std::string("ok"));
    QTest::mouseClick(page.submit_button(), Qt::LeftButton);
    EXPECT_EQ(dialogs.history().back().message.toStdString(),
              "This candidate has no coordinates or entity yet — gather evidence first (Edit & Verify).");

    // An export: unticked first (refused, the opt-out stored), then ticked.
    select_qid(page, 145);
    int shown = 0;
    // Works the consent dialog while it is open, inside the click on the submit button. Other
    // dialogs are skipped by the cast, so they do not raise the count.
    dialogs.set_on_shown([&](QDialog& d) {
        auto* obs = qobject_cast<ObservationDialog*>(&d);
        if (!obs) return;
        ++shown;
        EXPECT_NE(obs->payload_box()->toPlainText().indexOf("\"qid\": 145"), -1);
        // Sets the box explicitly, so the refusal does not depend on the stored choice the dialog
        // opened with.
        obs->optin_box()->setChecked(false);
        dialogs.preset_answer(std::string("ok"));
        QTest::mouseClick(obs->export_button(), Qt::LeftButton);
        EXPECT_FALSE(obs->exported());
        EXPECT_EQ(dialogs.history().back().message.toStdString(), "Observation not exported: ERR_OPTIN_REQUIRED");
        // The refusal left the dialog open, so the same one is ticked and used again; that is why
        // shown ends at 1.
        obs->optin_box()->setChecked(true);
        dialogs.preset_answer(std::string("ok"));
        QTest::mouseClick(obs->export_button(), Qt::LeftButton);
    });
    QTest::mouseClick(page.submit_button(), Qt::LeftButton);
    dialogs.set_on_shown({});
    EXPECT_EQ(shown, 1);
    // Read from disk after the export: the last choice, ticked, is the one that was kept.
    EXPECT_TRUE(Settings(world.paths).get(setting::community_optin));
    const auto files = community_outbox(*window.hub).pending_files();
    // Exactly one file also shows that the refused attempt wrote nothing to the outbox.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), world.paths.workspace / "exports/community_outbox");
    EXPECT_EQ(dialogs.history().back().message.toStdString(),
              "Observation exported to:\n" + files[0].string() +
                  "\n\nShare this file with the curation team — the app does not send it.");
    EXPECT_EQ(community_outbox(*window.hub).entries().size(), 1u);
}

// The languages share one world but each gets its own window, so the captions are built in that
// language from the start.
TEST(ReviewQuestsPage, PicturesInThreeLanguagesWithoutClippedCaptions) {
    DemoWorld world;
    testing_review::write_review_world(world);
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        auto& page = window.show<ReviewQuestsPage>("newquests");
        ASSERT_TRUE(wait_filled(*page.table()));
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        testing_pages::save_picture(*window.root, "review_quests_" + lang);
        // Resizes the whole window, not just the page, so the page gets the width that is really
        // left beside the rest of the frame.
        window.root->resize(window.root->minimumSize());
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " minimum";
        // A separate check from the one above: a button can have room for its whole caption and
        // still lie past the page's right edge.
        EXPECT_EQ(beyond_the_page(page), std::vector<std::string>{}) << lang << " minimum";
        testing_pages::save_picture(*window.root, "review_quests_min_" + lang);
    }
}

}  // namespace
}  // namespace helmdeck
