// The WoW evidence inbox on the demo world: the cards and cells of the
// location sync's quests against the canonical endpoints, the choosers (the
// "T117 trusted" rows are the card's count), the search, an empty workspace,
// the editor opened on a row, and pictures in three languages.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/review/wo_evidence_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/qt_app.hpp"
#include "review_world.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Turns the event loop until the table has taken in its rows. The tests assert the result before
// they read cells, since rows read during a fill may be incomplete.
bool wait_filled(DataTable& table) {
    return testing_qt::wait_for_events([&] { return !table.filling(); });
}

// Compares the text of the "qid" cell with the id written in decimal. The result points into the
// table's own rows, so look the row up again after a filter or search has refilled the table. Null
// means no such row, which is why callers assert it before dereferencing.
const TableRow* row_of(const DataTable& table, QuestId qid) {
    for (const TableRow& row : table.rows())
        if (table_cell_text(row, "qid") == std::to_string(qid)) return &row;
    return nullptr;
}

// The buttons whose right edge lies beyond the page's.
std::vector<std::string> beyond_the_page(QWidget& page) {
    // The point one width to the right of a button's origin is mapped into page coordinates. A
    // button 80 wide at x 950 on a page 1000 wide ends at 1030 and is listed; one ending exactly
    // at 1000 is not. Hidden buttons are skipped, as their geometry does not matter.
    std::vector<std::string> out;
    for (ThemedButton* b : page.findChildren<ThemedButton*>())
        if (b->isVisibleTo(&page) && b->mapTo(&page, QPoint(b->width(), 0)).x() > page.width())
            out.push_back(b->text().toStdString());
    return out;
}

// Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal is
// sent by hand to make the page react as it would to a real choice.
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

bool has_tag(const TableRow& row, const std::string& tag) {
    return std::find(row.tags.begin(), row.tags.end(), tag) != row.tags.end();
}

TEST(WoEvidencePage, ShowsTheSyncedQuestsWithTheirCellsAndFilters) {
    DemoWorld world;
    const auto fixture = testing_review::write_review_world(world);
    Window window(world.paths, "en");
    auto& page = window.show<WoEvidencePage>("woevidence");
    ASSERT_TRUE(wait_filled(*page.table()));
    // The lookups below rely on these rows, so a wrong number ends the test here.
    ASSERT_EQ(page.table()->rows().size(), 3u);
    EXPECT_EQ(page.card_label(0)->text().toStdString(), "3");
    EXPECT_EQ(page.card_label(1)->text().toStdString(), "3");
    EXPECT_EQ(page.card_label(2)->text().toStdString(), "1");
    EXPECT_EQ(page.card_label(3)->text().toStdString(), "2");
    EXPECT_EQ(page.source_label()->text().toStdString(),
              "Source: " + (world.paths.staging_dir / "quest_location_sync.json").string());

    const TableRow* conflict = row_of(*page.table(), 994);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(table_cell_text(*conflict, "start_cell"), "● proposed ×1");
    EXPECT_EQ(table_cell_text(*conflict, "end_cell"), "⚠ conflict ×2");
    EXPECT_TRUE(has_tag(*conflict, "c_bad"));
    // This id comes from the fixture, so the row checked is the very quest that was written with a
    // canonical counterpart.
    const TableRow* match = row_of(*page.table(), fixture.canonical_qid);
    ASSERT_TRUE(match);
    EXPECT_EQ(table_cell_text(*match, "canonical"), "S✓ E·");
    EXPECT_TRUE(has_tag(*match, "c_ok"));
    const TableRow* missing = row_of(*page.table(), 145);
    ASSERT_TRUE(missing);
    EXPECT_EQ(table_cell_text(*missing, "canonical"), "S? E?");
    EXPECT_EQ(table_cell_text(*missing, "trust"), "UNVERIFIED");
    EXPECT_EQ(table_cell_text(*missing, "last"), "2026-05-01T10:20:30");
    EXPECT_EQ(table_cell_text(*missing, "events"), "4");

    // "T117 trusted" keeps exactly the rows the card counts.
    choose(page.trust_box(), 1);
    ASSERT_TRUE(wait_filled(*page.table()));
    // The same 2 as on the fourth card above; card and filter have to agree on what counts as
    // trusted.
    EXPECT_EQ(page.table()->rows().size(), 2u);
    // The trust filter goes back to its first entry so that the single row left next is the work
    // of the role filter alone.
    choose(page.trust_box(), 0);
    choose(page.role_box(), 4);  // conflicts
    ASSERT_TRUE(wait_filled(*page.table()));
    ASSERT_EQ(page.table()->rows().size(), 1u);
    // Without this reset the search would run on the conflicts only and quest 145 could be missing
    // for the wrong reason.
    choose(page.role_box(), 0);
    // The digits are typed key by key. "45" is only a part of 145, so the search has to match
    // inside an id.
    QTest::keyClicks(page.search_entry(), "45");
    ASSERT_TRUE(wait_filled(*page.table()));
    EXPECT_TRUE(row_of(*page.table(), 145));

    // A double-click opens the editor with the quest's name.
    page.table()->tree()->selectRow(0);
    QTest::mouseClick(page.edit_button(), Qt::LeftButton);
    ASSERT_TRUE(page.editor());
    // The editor takes the selected row: the search put quest 145 first, and row 0 was selected
    // before the edit button was clicked.
    EXPECT_EQ(page.editor()->qid(), 145);
    EXPECT_EQ(page.editor()->use_buttons().size(), 2u);
    page.editor()->close();
}

// The review world is not written here, so there is no quest to count. The label must still name
// the path where the page looks.
TEST(WoEvidencePage, ShowsZerosAndTheSourceWithoutASyncFile) {
    DemoWorld world;
    Window window(world.paths, "en");
    auto& page = window.show<WoEvidencePage>("woevidence");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.card_label(i)->text().toStdString(), "0");
    EXPECT_TRUE(page.table()->rows().empty());
    EXPECT_EQ(page.source_label()->text().toStdString(),
              "Source: " + (world.paths.staging_dir / "quest_location_sync.json").string());
}

// One world serves all languages, while each language gets a window of its own.
TEST(WoEvidencePage, PicturesInThreeLanguages) {
    DemoWorld world;
    testing_review::write_review_world(world);
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        auto& page = window.show<WoEvidencePage>("woevidence");
        ASSERT_TRUE(wait_filled(*page.table()));
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        testing_pages::save_picture(*window.root, "woevidence_" + lang);
        window.root->resize(window.root->minimumSize());
        // The resize reaches the layout through events; without this the captions and button edges
        // would be measured at the old size.
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " minimum";
        EXPECT_EQ(beyond_the_page(page), std::vector<std::string>{}) << lang << " minimum";
        testing_pages::save_picture(*window.root, "woevidence_min_" + lang);
    }
}

}  // namespace
}  // namespace helmdeck
