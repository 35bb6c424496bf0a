// The quick-add page on the demo world, driven as a beginner would: a
// search on Return, a verify without a character, a saved request and its
// duplicate, the required box unchecked after a check, a REVIEW answered
// no, the automatic level range of a quest of minimum level 12, a rebuild
// before any save, a changed selection refused, and pictures in three
// languages at the default and the minimum size.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/routeedit/quick_add_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Waits up to 30000 ms, because loading the quest index and checking a request can take far longer
// than an ordinary repaint.
bool wait_for(const std::function<bool()>& done) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(30000));
}

// Sends a real mouse click rather than calling the handler. A button that is switched off does not
// pass it on, so the tests below switch some on by hand to reach the checks inside their handlers.
void click(ThemedButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Shows the route editor entry first and then asks the hub for the quick-add page, which must have
// been built by then. A missing page throws, because a function returning a reference cannot use
// the ASSERT macros.
QuickAddPage& open_quick_add(Window& window) {
    window.hub->show_page("routeeditor");
    QCoreApplication::processEvents();
    auto* page = qobject_cast<QuickAddPage*>(window.hub->built_page("routeeditor_easy"));
    if (!page) throw std::runtime_error("no quick-add page");
    return *page;
}

// Types the text and presses Return; waits for the rows.
void find(QuickAddPage& page, const std::string& text) {
    page.search_entry()->setFocus();
    // Text left from an earlier search would otherwise stand in front of the new one.
    page.search_entry()->clear();
    QTest::keyClicks(page.search_entry(), qstr(text));
    QTest::keyClick(page.search_entry(), Qt::Key_Return);
    // A text of spaces alone, such as "   ", has no character other than a space and counts as
    // blank. The page answers it with a note, so the wait below does not insist on the index being
    // ready.
    const bool blank = text.find_first_not_of(' ') == std::string::npos;
    EXPECT_TRUE(wait_for([&] { return (blank || page.index_ready()) && !page.table()->filling(); }));
}

// Selects one row after another and asks the page which quest it now holds, so the sort order of
// the table does not matter. The matching row stays selected. If none matches, a failure is
// recorded, the last row stays selected and the test goes on.
void pick_row(QuickAddPage& page, QuestId qid) {
    for (int r = 0; r < page.table()->model()->rowCount(); ++r) {
        page.table()->tree()->selectRow(r);
        QCoreApplication::processEvents();
        if (page.selected_qid() == qid) return;
    }
    ADD_FAILURE() << "row of " << qid << " not shown";
}

// The choice is found by the key stored with each entry, not by its translated caption, so it
// works in all languages. An unknown key gives index -1, which clears the choice.
void choose_character(QuickAddPage& page, const std::string& key) {
    page.character_choice()->setCurrentIndex(page.character_choice()->findData(qstr(key)));
}

std::string status(QuickAddPage& page) { return ustr(page.status_label()->text()); }

// An id of 0 means that no fitting quest was found; the main test asserts both before using them.
struct Quests {
    QuestId shipped = 0;  // open to orc warriors, shipped endpoints, minimum level 12
    QuestId missing = 0;  // open to orc warriors, no endpoint
};

// A quest passes when nothing restricts it: a missing or empty faction counts as open to both
// sides, and a missing mask counts as 0, which means no limit. Quests with prerequisites and
// candidates are left out, since either could bring remarks into the verdict.
bool orc_warrior(const QuestIndexRow& q) {
    const std::string faction = q.faction.value_or("");
    return (faction.empty() || faction == "Horde" || faction == "Both") && q.classMask.value_or(0) == 0 &&
           q.raceMask.value_or(0) == 0 && q.prereqs.empty() && !q.candidate;
}

// Takes the first match for each slot in one pass over the index, so the tests do not depend on
// fixed quest ids in the demo data.
Quests pick(const QuestIndex& index) {
    Quests out;
    for (const QuestIndexRow& q : index.rows()) {
        // The minimum level must be exactly 12, because the status text below expects the range
        // 7–12. A missing quest level counts as 0 and passes.
        if (!out.shipped && orc_warrior(q) && q.endpointStatus == endpoint_status::SHIPPED && q.minLevel == 12 &&
            q.questLevel.value_or(0) <= 12)
            out.shipped = q.qid;
        if (!out.missing && orc_warrior(q) && q.endpointStatus == endpoint_status::NONE) out.missing = q.qid;
    }
    return out;
}

// One long session on a single page: each step starts from the selection, check and ledger left by
// the step before, so the steps cannot be reordered freely.
TEST(QuickAddPage, FindsVerifiesSavesAndRebuilds) {
    DemoWorld world;
    Window window(world.paths, "en", {}, true);
    HelmdeckApp& hub = *window.hub;
    QuickAddPage& page = open_quick_add(window);
    EXPECT_EQ(ustr(page.note_label()->text()), "Enter the quest name or its number.");
    EXPECT_EQ(status(page), "No quest selected yet.");
    EXPECT_FALSE(page.save_button()->enabled());
    EXPECT_FALSE(page.rebuild_button()->enabled());
    const std::filesystem::path file = ledger_path(world.paths);

    // Rebuild before any save.
    page.rebuild_button()->set_enabled(true);
    // The button was switched on by hand just above, so the click reaches the handler, which has
    // to refuse on its own.
    click(page.rebuild_button());
    // Switched off again so that finding it enabled after the save proves that the save did it.
    page.rebuild_button()->set_enabled(false);
    EXPECT_EQ(status(page), "Save the request first.");
    EXPECT_TRUE(page.status_is_warning());

    find(page, "   ");
    EXPECT_EQ(ustr(page.note_label()->text()), "Enter a quest name or ID.");
    find(page, "zzzz-no-such-quest");
    EXPECT_EQ(ustr(page.note_label()->text()), "No quest found in the database.");

    // The index may be read only now: the search for a real text has waited until it was ready,
    // which the blank search did not do.
    const Quests quests = pick(*hub.quest_index());
    ASSERT_TRUE(quests.shipped && quests.missing);
    find(page, std::to_string(quests.shipped));
    EXPECT_NE(ustr(page.note_label()->text()).find("quests found"), std::string::npos);
    pick_row(page, quests.shipped);
    // rfind with position 0 looks only at the start, so a result of 0 means the note begins with
    // this text; the quest name after it is left open.
    EXPECT_EQ(ustr(page.note_label()->text()).rfind("Selected: q" + std::to_string(quests.shipped) + " — ", 0), 0u);

    // Verify without a character: the dialog, nothing else.
    hub.dialogs().preset_answer(std::string("ok"));
    // The answer has to be queued before the click, because the dialog opens and is answered while
    // the click is being handled.
    click(page.verify_button());
    EXPECT_EQ(ustr(hub.dialogs().history().back().message), "Pick the character's race and class.");
    EXPECT_FALSE(page.checked());

    // The automatic range of a quest of minimum level 12: one range, 7–12.
    choose_character(page, "ORC:WARRIOR");
    click(page.verify_button());
    ASSERT_TRUE(page.checked()) << status(page);
    EXPECT_TRUE(page.save_button()->enabled());
    EXPECT_EQ(status(page), "Can be added — profiles: ORC:WARRIOR — bands: 7–12 — no remarks");
    EXPECT_FALSE(page.status_is_warning());

    // Unchecking the box forgets the check.
    page.required_box()->setChecked(false);
    EXPECT_FALSE(page.save_button()->enabled());
    // Save has just been switched off with the check. Forcing it on shows that the handler also
    // refuses without a valid check.
    page.save_button()->set_enabled(true);
    click(page.save_button());
    EXPECT_EQ(status(page), "Click Verify addition first.");
    // Ticking the box again is a change of the request too, so it is verified afresh before the
    // save.
    page.required_box()->setChecked(true);

    // Saved: one edit on disk, the rebuild enabled.
    click(page.verify_button());
    click(page.save_button());
    EXPECT_TRUE(page.saved());
    EXPECT_EQ(status(page), "Request saved as a draft. Rebuild the route to apply it.");
    EXPECT_FALSE(page.save_button()->enabled());
    EXPECT_TRUE(page.rebuild_button()->enabled());
    EXPECT_NE(std::find(hub.log_buffer().begin(), hub.log_buffer().end(),
                        "QuickAdd: q" + std::to_string(quests.shipped) + " saved as draft"),
              hub.log_buffer().end());
    // Read back from disk, so the checks cover what was really written and not what the page holds
    // in memory.
    OverrideLedger saved = load_ledger(file);
    ASSERT_EQ(saved.edits.size(), 1u);
    EXPECT_EQ(saved.edits[0].questId, quests.shipped);
    EXPECT_EQ(saved.edits[0].inclusion, "REQUIRE");
    EXPECT_EQ(saved.edits[0].profiles.profileKeys, std::vector<std::string>{"ORC:WARRIOR"});
    EXPECT_EQ(saved.edits[0].note, "QuickAdd beginner wizard");

    // The same request again: the duplicate warning, Save stays off.
    click(page.verify_button());
    EXPECT_EQ(status(page), "This quest already has a saved edit for this selection. Retract it in the route editor first.");
    EXPECT_TRUE(page.status_is_warning());
    EXPECT_FALSE(page.save_button()->enabled());

    // A REVIEW answered no saves nothing.
    find(page, std::to_string(quests.missing));
    pick_row(page, quests.missing);
    // This quest has no endpoint and is requested without the required box, which leads to a
    // review instead of a plain yes. Unlike the duplicate above, a review leaves Save enabled and
    // puts a question before saving.
    page.required_box()->setChecked(false);
    click(page.verify_button());
    ASSERT_TRUE(page.save_button()->enabled()) << status(page);
    EXPECT_EQ(status(page).rfind("Review needed — profiles: ORC:WARRIOR", 0), 0u) << status(page);
    EXPECT_TRUE(page.status_is_warning());
    hub.dialogs().preset_answer(std::string("no"));
    click(page.save_button());
    EXPECT_EQ(ustr(hub.dialogs().history().back().title), "Quest needs review");
    // Still only the edit of the first quest.
    EXPECT_EQ(load_ledger(file).edits.size(), 1u);

    // A changed selection is refused.
    page.level_choice()->blockSignals(true);
    // With its signals blocked the box changes without the page hearing of it, so the old check
    // stays and Save stays enabled. Only a comparison made during the save itself can notice the
    // difference.
    page.level_choice()->setCurrentIndex(3);
    page.level_choice()->blockSignals(false);
    // The answer at hand is yes, so a declined question cannot be what stops this save.
    hub.dialogs().preset_answer(std::string("yes"));
    click(page.save_button());
    EXPECT_EQ(status(page), "The selection changed. Verify it again.");
    EXPECT_FALSE(page.checked());
    EXPECT_EQ(load_ledger(file).edits.size(), 1u);

    // The rebuild asks; no starts nothing, yes starts it.
    hub.dialogs().preset_answer(std::string("no"));
    click(page.rebuild_button());
    EXPECT_FALSE(hub.busy());
    // The refusal from the step before is still shown, so declining the rebuild leaves the status
    // alone as well.
    EXPECT_EQ(status(page), "The selection changed. Verify it again.");
    hub.dialogs().preset_answer(std::string("yes"));
    click(page.rebuild_button());
    EXPECT_EQ(status(page), "Route rebuild started. The result appears on the Routes page.");
    page.on_show();
    EXPECT_EQ(status(page), "Route rebuild started. The result appears on the Routes page.") << "showing again changes nothing";
    // The rebuild works on the files of the demo world, so it must end before the window and the
    // world are destroyed.
    hub.wait_idle();
}

// The request is verified but not saved, so the ledger stays empty and each language can verify
// the same quest without meeting a duplicate.
TEST(QuickAddPage, PicturesInThreeLanguages) {
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang, {}, true);
        QuickAddPage& page = open_quick_add(window);
        const Quests quests = pick(*window.hub->quest_index());
        find(page, std::to_string(quests.shipped));
        pick_row(page, quests.shipped);
        choose_character(page, "ORC:WARRIOR");
        click(page.verify_button());
        ASSERT_TRUE(page.checked()) << lang;
        testing_pages::save_picture(*window.root, "quickadd_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        window.root->resize(window.root->minimumSize());
        testing_pages::save_picture(*window.root, "quickadd_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " at minimum size";
    }
}

}  // namespace
}  // namespace helmdeck
