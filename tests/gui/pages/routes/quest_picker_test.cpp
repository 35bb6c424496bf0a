// The quest picker on the demo world, driven as a player would: the
// loading line, the scan with the program-wide official coverage built on
// the runner, the presets, the zone choice, the search, the hide-assigned
// box, the add button's caption and the ids it hands on, and pictures with
// a filter in three languages with no caption clipped.

#include <map>
#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/app/registry/profile_pages.hpp"
#include "helmdeck/savedvars/character_import_service.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/column_filter_popup.hpp"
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

// Every shown row is drawn in its status's colour, each status its own.
TEST(QuestPicker, RowsAreDrawnInTheirStatusColours) {
    const std::map<RecommendationStatus, QString> expected = {
        {RecommendationStatus::RECOMMENDED, "#3fae49"}, {RecommendationStatus::AVAILABLE, "#8fb3d9"},
        {RecommendationStatus::REVIEW, "#c8922a"},      {RecommendationStatus::IN_ROUTE, "#9a7bd0"},
        {RecommendationStatus::IN_OFFICIAL, "#b0854a"}, {RecommendationStatus::BLOCKED, "#b03a2e"},
        {RecommendationStatus::COMPLETED, "#5a6672"},   {RecommendationStatus::ACTIVE_QUEST, "#d8b04a"},
    };
    for (const auto& [status, hex] : expected) EXPECT_EQ(status_color(status).name(), hex) << status_name(status);

    RouteWorld w;
    OpenPicker open(w, {});
    QuestPicker& picker = *open.picker;
    ASSERT_TRUE(wait_for([&] { return picker.scanned_with_coverage(); }));
    picker.preset_box()->setCurrentIndex(0);  // All eligible
    emit picker.preset_box()->activated(0);
    ASSERT_TRUE(wait_for([&] { return !picker.table()->filling(); }));
    const TableModel& model = *picker.table()->model();
    ASSERT_GT(model.rowCount(), 0);
    std::set<RecommendationStatus> seen;
    for (int r = 0; r < model.rowCount(); ++r) {
        const TableRow* row = model.row_at(r);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->tags.size(), 1u);
        const std::string name = row->tags[0].substr(3);  // "st_" and the status name
        RecommendationStatus status{};
        for (const auto& [s, hex] : expected)
            if (status_name(s) == name) status = s;
        ASSERT_EQ(status_name(status), name);
        seen.insert(status);
        const QVariant shown = model.data(model.index(r, 1), Qt::ForegroundRole);
        ASSERT_TRUE(shown.isValid()) << name;
        EXPECT_EQ(shown.value<QColor>().name(), expected.at(status)) << name;
    }
    // The demo world shows at least these statuses.
    for (RecommendationStatus s : {RecommendationStatus::RECOMMENDED, RecommendationStatus::AVAILABLE,
                                   RecommendationStatus::BLOCKED, RecommendationStatus::IN_OFFICIAL})
        EXPECT_TRUE(seen.count(s)) << status_name(s);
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

// Opens a column's funnel as a player does: a click at the right edge of its heading.
ColumnFilterPopup* open_funnel(QuestPicker& picker, const std::string& key) {
    DataTable& table = *picker.table();
    int column = -1;
    for (int c = 0; c < table.model()->columnCount(); ++c)
        if (table.columns()[static_cast<std::size_t>(c)].key == key) column = c;
    if (column < 0) return nullptr;
    QHeaderView* header = table.tree()->horizontalHeader();
    if (table.model()->rowCount() > 0) table.tree()->scrollTo(table.model()->index(0, column));
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) -
                  DataTable::default_funnel_zone_width() / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
    return table.open_popup();
}

// Ticks only the offered value `value` of an open funnel (blanks off) and applies it.
void choose_only(ColumnFilterPopup& popup, const std::string& value) {
    if (popup.select_all_box()->isChecked()) popup.select_all_box()->click();
    if (popup.blanks_box() && popup.blanks_box()->isChecked()) popup.blanks_box()->setChecked(false);
    const std::vector<FilterValue>& offered = popup.offered_values();
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (filter_value_text(offered[i]) == value) popup.value_boxes().at(i)->setChecked(true);
    QTest::mouseClick(popup.apply_button(), Qt::LeftButton);
}

TEST(QuestPicker, ColumnFunnelsHoldUntilTheirTopBarControlChanges) {
    RouteWorld w;
    ASSERT_TRUE(wait_for([&] { return w.hub().request_official_coverage(); }));
    OpenPicker open(w, {});
    QuestPicker& picker = *open.picker;
    ASSERT_TRUE(wait_for([&] { return picker.scanned(); }));
    // All eligible, then the Status funnel narrowed to the blocked quests.
    picker.preset_box()->setCurrentIndex(0);
    emit picker.preset_box()->activated(0);
    ColumnFilterPopup* status = open_funnel(picker, "status");
    ASSERT_NE(status, nullptr) << "no funnel on the Status heading";
    choose_only(*status, "BLOCKED");
    const std::set<RecommendationStatus> blocked{RecommendationStatus::BLOCKED};
    ASSERT_EQ(shown_statuses(picker), blocked);
    const std::size_t blocked_count = picker.shown_rows().size();

    // The other controls leave the funnel's choice alone.
    picker.hide_assigned_box()->setChecked(false);
    EXPECT_EQ(shown_statuses(picker), blocked);
    QTest::keyClick(picker.search_entry(), Qt::Key_Space);
    EXPECT_EQ(shown_statuses(picker), blocked);
    EXPECT_EQ(picker.shown_rows().size(), blocked_count);
    const QString zone = qstr(picker.shown_rows().front()->zone);
    const int zone_index = picker.zone_box()->findText(zone);
    ASSERT_GT(zone_index, 0);
    picker.zone_box()->setCurrentIndex(zone_index);
    emit picker.zone_box()->activated(zone_index);
    EXPECT_EQ(shown_statuses(picker), blocked);
    for (const RecommendationRow* row : picker.shown_rows()) EXPECT_EQ(qstr(row->zone), zone);

    // A Zone funnel holds too, until the zone choice changes.
    picker.zone_box()->setCurrentIndex(0);
    emit picker.zone_box()->activated(0);
    ColumnFilterPopup* zones = open_funnel(picker, "zone");
    ASSERT_NE(zones, nullptr);
    choose_only(*zones, ustr(zone));
    picker.hide_assigned_box()->setChecked(true);
    for (const RecommendationRow* row : picker.shown_rows()) EXPECT_EQ(qstr(row->zone), zone);
    EXPECT_EQ(shown_statuses(picker), blocked);

    // A later preset choice overwrites what the funnel set on Status.
    picker.preset_box()->setCurrentIndex(1);
    emit picker.preset_box()->activated(1);
    for (const RecommendationRow* row : picker.shown_rows()) {
        EXPECT_TRUE(row->status == RecommendationStatus::RECOMMENDED || row->status == RecommendationStatus::AVAILABLE);
        EXPECT_EQ(qstr(row->zone), zone);
    }

    // "Clear all filters" clears the search entry with the rest.
    QTest::keyClicks(picker.search_entry(), "q");
    ASSERT_NE(picker.table()->clear_all_button(), nullptr);
    QTest::mouseClick(picker.table()->clear_all_button(), Qt::LeftButton);
    EXPECT_TRUE(picker.search_entry()->text().isEmpty()) << ustr(picker.search_entry()->text());
    EXPECT_EQ(picker.shown_rows().size(), picker.scan_rows().size());
    picker.close();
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
    apply_import(character_imports(w.hub()).imports(), snap, w.profile.profile_id);
    character_imports(w.hub()).save();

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
    EXPECT_EQ(state.column("completion").caption(FilterValue(std::string("COMPLETED"))), "DONE IN GAME");
    EXPECT_EQ(state.column("completion").caption(FilterValue(std::string("UNSTARTED"))), "\u2014");
    EXPECT_EQ(state.column("verified").name(), "Waypoint");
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
