// The Waypoint Studio page on the demo world, driven as a player would:
// the first index built off the window thread, a quest id search, the
// 500-row cap, level entries that are no numbers, the class filter, the
// detail line and the edit button, a search again when the editor closes,
// and pictures in three languages at the default and the minimum size.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gui/pages/questsite/studio_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

bool wait_for(const std::function<bool()>& done) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(30000));
}

std::vector<const TableRow*> shown_rows(DataTable& table) {
    EXPECT_TRUE(wait_for([&] { return !table.filling(); }));
    return table.sorted_rows();
}

void type_into(QLineEdit* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
}

std::string count_of(StudioPage& page) { return ustr(page.count_label()->text()); }

TEST(StudioPage, SearchesTheQuestIndexAsThePlayerFilters) {
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    std::vector<std::pair<QuestId, bool>> opened;
    std::unique_ptr<QWidget> editor;
    StudioServices services;
    services.built_index = [&hub] { return hub.built_quest_index(); };
    services.index_builder = [&hub] { return hub.quest_index_source(); };
    services.open_editor = [&](QuestId qid, const std::optional<CandidateRecord>& candidate) {
        opened.emplace_back(qid, candidate.has_value());
        editor = std::make_unique<QWidget>();
        return editor.get();
    };
    std::unique_ptr<StudioPage> page(make_page<StudioPage>(hub.page_host(), hub, services));
    page->resize(1200, 700);
    page->show();
    page->on_show();
    EXPECT_FALSE(hub.built_quest_index()) << "the page builds the index on its own worker";
    ASSERT_TRUE(wait_for([&] { return page->index_ready() && count_of(*page) == "500 records"; }));
    EXPECT_EQ(shown_rows(*page->table()).size(), 500u);
    EXPECT_EQ(ustr(page->zone_choice()->itemText(0)), "All");
    EXPECT_GT(page->zone_choice()->count(), 2);

    // Built once, kept: a second showing searches without building.
    const std::shared_ptr<const QuestIndex> held = hub.quest_index_source()();
    const QuestIndex& index = *held;
    ASSERT_GT(index.rows().size(), 4000u);
    const QuestIndexRow& some = index.rows()[index.rows().size() / 2];
    type_into(page->search_entry(), QString::number(some.qid));
    auto rows = shown_rows(*page->table());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(table_cell_text(*rows[0], "qid"), std::to_string(some.qid));
    EXPECT_EQ(count_of(*page), "1 record");

    // The detail and the edit button follow the selection.
    EXPECT_FALSE(page->edit_button()->enabled());
    page->table()->tree()->selectRow(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->edit_button()->enabled());
    const std::string detail = ustr(page->detail_label()->text());
    EXPECT_EQ(detail.substr(0, detail.find('\n')), "QID " + std::to_string(some.qid) + " — " + some.name);
    EXPECT_NE(detail.find("inBaseline=true"), std::string::npos);
    page->table()->tree()->clearSelection();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->edit_button()->enabled());
    EXPECT_EQ(ustr(page->detail_label()->text()), detail) << "the last detail stays";

    // Level entries: text that is no number sets no bound; Find searches.
    page->search_entry()->clear();
    type_into(page->min_level_entry(), "abc");
    QTest::mouseClick(page->find_button(), Qt::LeftButton);
    EXPECT_EQ(count_of(*page), "500 records");
    type_into(page->min_level_entry(), "60");
    type_into(page->max_level_entry(), " 60 ");
    QTest::mouseClick(page->find_button(), Qt::LeftButton);
    for (const TableRow* row : shown_rows(*page->table())) EXPECT_EQ(table_cell_text(*row, "questLevel"), "60");
    page->min_level_entry()->clear();
    page->max_level_entry()->clear();

    // A class keeps the quests of every class (mask 0) and those of its own.
    page->class_choice()->setCurrentIndex(page->class_choice()->findText("DRUID"));
    emit page->class_choice()->activated(page->class_choice()->currentIndex());
    bool saw_open = false;
    for (const TableRow* row : shown_rows(*page->table())) {
        const QuestIndexRow* record = index.get(std::stoll(table_cell_text(*row, "qid")));
        ASSERT_TRUE(record);
        const Mask mask = record->classMask.value_or(0);
        saw_open = saw_open || mask == 0;
        EXPECT_TRUE(mask == 0 || (mask & class_bit("DRUID"))) << record->qid;
    }
    EXPECT_TRUE(saw_open);

    // Closing the editor searches again with the same filters.
    page->table()->tree()->selectRow(0);
    QCoreApplication::processEvents();
    QTest::mouseClick(page->edit_button(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    page->count_label()->setText("stale");
    editor.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(count_of(*page), "500 records");
    EXPECT_EQ(ustr(page->class_choice()->currentText()), "DRUID");
}

TEST(StudioPage, PicturesInThreeLanguages) {
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        StudioPage& page = window.show<StudioPage>("waypoints");
        ASSERT_TRUE(wait_for([&] { return page.index_ready() && !page.table()->filling(); })) << lang;
        page.table()->tree()->selectRow(0);
        QCoreApplication::processEvents();
        testing_pages::save_picture(*window.root, "studio_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        window.root->resize(window.root->minimumSize());
        testing_pages::save_picture(*window.root, "studio_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " at minimum size";
    }
}

}  // namespace
}  // namespace helmdeck
