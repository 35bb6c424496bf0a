// The quest picker on the demo world, driven as a player would: the
// loading line, the scan with the program-wide official coverage built on
// the runner, the presets, the zone choice, the search, the hide-assigned
// box, the add button's caption and the ids it hands on, and pictures with
// a filter in three languages with no caption clipped.

#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "route_test_world.hpp"

namespace helmdeck {
namespace {

using testing_routes::RouteWorld;
using testing_routes::wait_for;

std::set<RecommendationStatus> shown_statuses(const QuestPicker& picker) {
    std::set<RecommendationStatus> out;
    for (const RecommendationRow* row : picker.shown_rows()) out.insert(row->status);
    return out;
}

// Opens a picker over the world's profile and route, with the ids it adds
// collected.
struct OpenPicker {
    std::vector<std::vector<QuestId>> added;
    QuestPicker* picker;

    OpenPicker(RouteWorld& w, std::vector<QuestId> route) {
        picker = new QuestPicker(w.hub().root(), w.hub().theme(), w.hub().translator(), w.profile, std::move(route),
                                 [this](const std::vector<QuestId>& ids) { added.push_back(ids); }, w.services());
        picker->show();
    }
    ~OpenPicker() { delete picker; }
};

void select_rows(QuestPicker& picker, std::initializer_list<int> rows) {
    QTableView* view = picker.table()->tree();
    view->clearSelection();
    for (int r : rows) view->selectionModel()->select(view->model()->index(r, 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(QuestPicker, ScansWithTheProgramWideCoverageAndFilters) {
    RouteWorld w;
    ASSERT_EQ(w.hub().official_coverage(), nullptr);  // nothing built before the first picker
    OpenPicker open(w, {});
    QuestPicker& picker = *open.picker;
    EXPECT_EQ(picker.status_label()->text(), "Evaluating quests for ORC SHAMAN\u2026");
    EXPECT_EQ(picker.windowTitle(), "Find Quests \u2014 Garrosh");
    EXPECT_EQ(picker.add_button()->text(), "Add 0 selected");
    ASSERT_TRUE(wait_for([&] { return picker.scanned(); })) << "the scan never ran";
    // The first scan asked for the index; the runner builds it and the picker scans again.
    ASSERT_TRUE(wait_for([&] { return picker.scanned_with_coverage(); })) << "no rescan with the coverage index";
    ASSERT_NE(w.hub().official_coverage(), nullptr);
    EXPECT_TRUE(w.hub().official_coverage()->ok);
    ASSERT_GT(picker.scan_rows().size(), 1000u);

    // Opening: Recommended preset, nothing of the route.
    EXPECT_EQ(shown_statuses(picker),
              (std::set<RecommendationStatus>{RecommendationStatus::RECOMMENDED, RecommendationStatus::AVAILABLE}));
    const QString counts = picker.status_label()->text();
    EXPECT_TRUE(counts.endsWith(" / " + QString::number(picker.scan_rows().size()))) << ustr(counts);

    // All eligible shows blocked and official rows too.
    picker.preset_box()->setCurrentIndex(0);
    emit picker.preset_box()->activated(0);
    const auto all = shown_statuses(picker);
    EXPECT_TRUE(all.count(RecommendationStatus::BLOCKED));
    EXPECT_TRUE(all.count(RecommendationStatus::IN_OFFICIAL)) << "the official coverage did not reach the scan";
    EXPECT_EQ(picker.shown_rows().size(), picker.scan_rows().size());

    // A zone, then the dash entry removes the zone filter again.
    ASSERT_GT(picker.zone_box()->count(), 2);
    EXPECT_EQ(picker.zone_box()->itemText(0), "Zone: \u2014");
    const QString zone = picker.zone_box()->itemText(1);
    picker.zone_box()->setCurrentIndex(1);
    emit picker.zone_box()->activated(1);
    ASSERT_FALSE(picker.shown_rows().empty());
    for (const RecommendationRow* row : picker.shown_rows()) EXPECT_EQ(qstr(row->zone), zone);
    picker.zone_box()->setCurrentIndex(0);
    emit picker.zone_box()->activated(0);
    EXPECT_EQ(picker.shown_rows().size(), picker.scan_rows().size());

    // Typing a status token finds the rows of that status.
    QTest::keyClicks(picker.search_entry(), "BLOCKED");
    EXPECT_EQ(shown_statuses(picker), std::set<RecommendationStatus>{RecommendationStatus::BLOCKED});
    picker.search_entry()->clear();
    QTest::keyClick(picker.search_entry(), Qt::Key_Space);
    QTest::keyClick(picker.search_entry(), Qt::Key_Backspace);
    EXPECT_EQ(picker.shown_rows().size(), picker.scan_rows().size());
    picker.close();
}

TEST(QuestPicker, AddHandsOnTheSelectedIdsAndKeepsRouteQuestsHidden) {
    RouteWorld w;
    // The index is built first, so the one scan has it.
    ASSERT_TRUE(wait_for([&] { return w.hub().request_official_coverage(); }));
    std::vector<QuestId> route;
    {
        OpenPicker first(w, {});
        ASSERT_TRUE(wait_for([&] { return first.picker->scanned(); }));
        route = {first.picker->shown_rows().at(0)->qid};
    }
    OpenPicker open(w, route);
    QuestPicker& picker = *open.picker;
    ASSERT_TRUE(wait_for([&] { return picker.scanned(); }));
    EXPECT_TRUE(picker.scanned_with_coverage());
    for (const RecommendationRow* row : picker.shown_rows()) EXPECT_NE(row->qid, route[0]);
    // Without the box, the route's quest shows as already in the route (under All eligible).
    picker.preset_box()->setCurrentIndex(0);
    emit picker.preset_box()->activated(0);
    picker.hide_assigned_box()->setChecked(false);
    bool found = false;
    for (const RecommendationRow* row : picker.shown_rows())
        if (row->qid == route[0]) found = row->status == RecommendationStatus::IN_ROUTE;
    EXPECT_TRUE(found);
    picker.preset_box()->setCurrentIndex(1);
    emit picker.preset_box()->activated(1);
    picker.hide_assigned_box()->setChecked(true);

    // Nothing selected: nothing added, the caption still says 0.
    QTest::mouseClick(picker.add_button(), Qt::LeftButton);
    EXPECT_TRUE(open.added.empty());
    EXPECT_EQ(picker.add_button()->text(), "Add 0 selected");
    ASSERT_TRUE(wait_for([&] { return !picker.table()->filling(); }));
    select_rows(picker, {0, 2});
    EXPECT_EQ(picker.add_button()->text(), "Add 2 selected");
    const std::vector<QuestId> expected = {picker.table()->sorted_rows()[0]->find("qid")->get<QuestId>(),
                                           picker.table()->sorted_rows()[2]->find("qid")->get<QuestId>()};
    QTest::mouseClick(picker.add_button(), Qt::LeftButton);
    ASSERT_EQ(open.added.size(), 1u);
    EXPECT_EQ(open.added[0], expected);
    EXPECT_TRUE(picker.isVisible());  // the picker stays open
    picker.table()->tree()->clearSelection();
    EXPECT_EQ(picker.add_button()->text(), "Add 1 selected");  // never 0 after a selection change
}

TEST(QuestPicker, ImportedProgressShowsAsDoneAndInTheQuestLog) {
    RouteWorld w;
    std::vector<QuestId> done, active;
    {
        OpenPicker first(w, {});
        ASSERT_TRUE(wait_for([&] { return first.picker->scanned(); }));
        ASSERT_GE(first.picker->shown_rows().size(), 4u);
        done = {first.picker->shown_rows()[0]->qid, first.picker->shown_rows()[1]->qid};
        active = {first.picker->shown_rows()[2]->qid};
    }
    // A character linked to the profile, as the import from the game stores it.
    CharacterSnapshot snap;
    snap.name = "Garrosh";
    snap.account = "ACC";
    snap.realm_dir = "Realm";
    snap.char_dir = "Garrosh";
    snap.completed_quest_ids = {done.begin(), done.end()};
    snap.active_quest_ids = {active.begin(), active.end()};
    apply_import(w.hub().wow_imports(), snap, w.profile.profile_id);
    w.hub().save_wow_imports();

    OpenPicker open(w, {});
    QuestPicker& picker = *open.picker;
    ASSERT_TRUE(wait_for([&] { return picker.scanned(); }));
    picker.preset_box()->setCurrentIndex(0);
    emit picker.preset_box()->activated(0);
    std::map<QuestId, const RecommendationRow*> by_id;
    for (const RecommendationRow* row : picker.shown_rows()) by_id[row->qid] = row;
    for (QuestId q : done) {
        ASSERT_TRUE(by_id.count(q));
        EXPECT_EQ(by_id[q]->status, RecommendationStatus::COMPLETED) << q;
    }
    EXPECT_TRUE(by_id[active[0]]->wow_active);
    // The Progress funnel's values: done, in the quest log, and the dash for the rest.
    const FilterState& state = picker.filter_state();
    EXPECT_EQ(state.spec("completion").caption(FilterValue(std::string("COMPLETED"))), "DONE IN GAME");
    EXPECT_EQ(state.spec("completion").caption(FilterValue(std::string("UNSTARTED"))), "\u2014");
    EXPECT_EQ(state.spec("verified").name(), "Waypoint");
}

TEST(QuestPicker, PicturesWithAFilterInThreeLanguages) {
    for (const std::string& lang : testing_pages::languages()) {
        RouteWorld w(lang);
        ASSERT_TRUE(wait_for([&] { return w.hub().request_official_coverage(); })) << lang;
        OpenPicker open(w, {});
        QuestPicker& picker = *open.picker;
        ASSERT_TRUE(wait_for([&] { return picker.scanned(); })) << lang;
        ASSERT_FALSE(picker.shown_rows().empty()) << lang;
        const int zone = picker.zone_box()->findText(qstr(picker.shown_rows().front()->zone));
        ASSERT_GT(zone, 0) << lang;
        picker.zone_box()->setCurrentIndex(zone);
        emit picker.zone_box()->activated(zone);
        ASSERT_FALSE(picker.shown_rows().empty()) << lang;
        ASSERT_TRUE(wait_for([&] { return !picker.table()->filling(); })) << lang;
        EXPECT_TRUE(picker.table()->filter_bar()->isVisible()) << lang;
        testing_pages::save_picture(picker, "quest_picker_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(picker), std::vector<std::string>{}) << lang;
    }
}

}  // namespace
}  // namespace helmdeck
