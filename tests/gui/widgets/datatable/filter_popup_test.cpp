// The column filter pop-up as the user works it: the value list (ticks,
// search, select-all, blanks, "—"), the number fields (commas, refusals,
// open bounds), the text layout, Apply/Return, Clear filter, Cancel/Escape,
// its list height and its place on the screen.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/datatable/column_filter_popup.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "table_test_support.hpp"

namespace helmdeck {
namespace {

using table_test::QuestPage;

FilterValue txt(const char* s) { return FilterValue(std::string(s)); }

// Opens the pop-up of one column over the page, as the funnel does.
ColumnFilterPopup* open(QuestPage& page, const std::string& key, Theme* theme = nullptr, QPoint at = {100, 100}) {
    // The pop-up keeps a function for the rows instead of a copy, so a test that rebuilds
    // page.prepared before opening sees the new values. Both lambdas hold page by reference: the
    // page has to outlive each use of the pop-up.
    return new ColumnFilterPopup(page.window.get(), page.state, key, [&page]() -> const FilterRows& { return page.prepared; },
                                 page.tr, theme, at.x(), at.y(), [&page] {
                                     // Only a change that comes through the pop-up is counted
                                     // here. Tests that write to page.state and call refilter()
                                     // themselves leave page.changes alone, so the count tells an
                                     // applied pop-up from a cancelled or refused one.
                                     ++page.changes;
                                     page.refilter();
                                 });
}

// The texts of the listed values in display order. The blanks row is not among value_boxes(), so
// tests check it through blanks_box().
std::vector<QString> box_texts(const ColumnFilterPopup& popup) {
    std::vector<QString> out;
    for (QCheckBox* box : popup.value_boxes()) out.push_back(box->text());
    return out;
}

TEST(FilterPopupValues, UnfilteredColumnOffersEverythingTicked) {
    table_test::app();
    QuestPage page(nullptr);
    const auto before = page.shown_names();
    ColumnFilterPopup* popup = open(page, "zone");
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Zone"));
    EXPECT_EQ(box_texts(*popup), (std::vector<QString>{"Duskwood", "Elwynn Forest", "Redridge Mountains", "Westfall"}));
    for (QCheckBox* box : popup->value_boxes()) EXPECT_TRUE(box->isChecked());
    ASSERT_NE(popup->blanks_box(), nullptr);
    EXPECT_EQ(popup->blanks_box()->text(), QStringLiteral("(Blanks)"));
    EXPECT_TRUE(popup->blanks_box()->isChecked());
    EXPECT_TRUE(popup->select_all_box()->isChecked());
    // focusWidget() names the child that would get the keys even when the window system has not
    // activated the window, which hasFocus() would need.
    EXPECT_EQ(popup->focusWidget(), popup->search_entry());
    QTest::mouseClick(popup->apply_button(), Qt::LeftButton);
    EXPECT_EQ(page.changes, 1);
    // Applying with everything ticked still stores a filter: all four values and blanks. It is
    // active although it hides no row.
    EXPECT_TRUE(page.state.get("zone").active());
    EXPECT_EQ(page.state.get("zone").values->size(), 4u);
    EXPECT_TRUE(page.state.get("zone").blanks);
    EXPECT_EQ(page.shown_names(), before);
}

TEST(FilterPopupValues, TicksFollowTheFilterAndSurviveTheSearch) {
    table_test::app();
    QuestPage page(nullptr);
    // Only the value set is filled and the blanks flag is left as it was, so the pop-up has to
    // open with two ticks and an unticked blanks row.
    page.state.get("zone").values = FilterValueSet{txt("Westfall"), txt("Elwynn Forest")};
    page.refilter();
    ColumnFilterPopup* popup = open(page, "zone");
    std::vector<bool> ticks;
    for (QCheckBox* box : popup->value_boxes()) ticks.push_back(box->isChecked());
    // In list order: Duskwood no, Elwynn Forest yes, Redridge Mountains no, Westfall yes.
    EXPECT_EQ(ticks, (std::vector<bool>{false, true, false, true}));
    EXPECT_FALSE(popup->blanks_box()->isChecked());

    // "elw" lists one value; unticking select-all unticks only that one.
    QTest::keyClicks(popup->search_entry(), "ELW");
    EXPECT_EQ(box_texts(*popup), (std::vector<QString>{"Elwynn Forest"}));
    popup->select_all_box()->click();
    EXPECT_FALSE(popup->select_all_box()->isChecked());
    EXPECT_FALSE(popup->value_boxes().front()->isChecked());
    popup->search_entry()->clear();
    // The boxes are fetched again after each change of the search, because the list differs. The
    // size is asserted first since the next steps index up to 3.
    ASSERT_EQ(popup->value_boxes().size(), 4u);
    EXPECT_TRUE(popup->value_boxes()[3]->isChecked());  // Westfall kept its tick while hidden

    // Tick a value and apply by Return.
    popup->value_boxes()[0]->setChecked(true);  // Duskwood
    QTest::keyClick(popup->search_entry(), Qt::Key_Return);
    EXPECT_EQ(page.changes, 1);
    // The ticks began as Elwynn Forest and Westfall, lost the first through select-all and gained
    // Duskwood. Two quests of each remaining zone pass, in the table's order and not grouped by
    // tick.
    EXPECT_EQ(page.shown_names(),
              (std::vector<std::string>{"Brawler's Café", "The Defias", "Wolves at Bay", "Night Watch"}));
    // The chip lists the values sorted, not in the order they were ticked, and has no blanks mark
    // because that box stayed unticked.
    EXPECT_EQ(page.table->chips_label()->text(), QStringLiteral("Zone=[Duskwood, Westfall]"));
}

TEST(FilterPopupValues, BlanksStayListedWhenTheSearchFindsNothing) {
    table_test::app();
    QuestPage page(nullptr);
    ColumnFilterPopup* popup = open(page, "zone");
    QTest::keyClicks(popup->search_entry(), "zzz");
    EXPECT_TRUE(popup->value_boxes().empty());
    ASSERT_NE(popup->blanks_box(), nullptr);
    ASSERT_NE(popup->empty_mark(), nullptr);
    EXPECT_EQ(popup->empty_mark()->text(), QStringLiteral("—"));
    // Gives Escape something to discard: ticks live in the pop-up until apply, so the page's state
    // must not see this one.
    popup->blanks_box()->setChecked(false);
    QTest::keyClick(popup, Qt::Key_Escape);  // Escape: nothing changes
    EXPECT_EQ(page.changes, 0);
    EXPECT_FALSE(page.state.get("zone").active());
}

TEST(FilterPopupValues, CaptionsAndListHeight) {
    table_test::app();
    QuestPage page(nullptr, "de");
    ColumnFilterPopup* status = open(page, "status");
    // The page's captions are shown and searched, in the raw values' order;
    // the raw codes are stored.
    EXPECT_EQ(box_texts(*status), (std::vector<QString>{"VERFÜGBAR", "EMPFOHLEN"}));
    EXPECT_EQ(status->apply_button()->text(), QStringLiteral("Anwenden"));
    // Matches the caption VERFÜGBAR; the raw code AVAILABLE does not contain these letters, so a
    // search over raw codes would list nothing.
    QTest::keyClicks(status->search_entry(), "verf");
    ASSERT_EQ(status->value_boxes().size(), 1u);
    // Unticks just the one listed value. RECOMMENDED is hidden by the search and keeps its tick,
    // which is why it is the one stored below.
    status->select_all_box()->click();
    ASSERT_TRUE(status->apply());
    EXPECT_EQ(page.state.get("status").values->count(txt("AVAILABLE")), 0u);
    EXPECT_EQ(page.state.get("status").values->count(txt("RECOMMENDED")), 1u);
    // The chip shows the raw code even on a German page, unlike the list in the pop-up.
    EXPECT_EQ(page.table->chips_label()->text(), QStringLiteral("Status=[RECOMMENDED]+␣"));  // the blanks tick starts on

    // Two values without blanks: 84 pixels.
    page.state.clear();
    ColumnFilterPopup* two = open(page, "status");
    EXPECT_EQ(two->list_area()->height(), 84);
    two->cancel();
}

// The wheel over any part of the pop-up (the list, a value, the search
// entry, a button) scrolls the list one line per notch; part of a notch
// does nothing.
TEST(FilterPopupValues, TheWheelScrollsTheListOneLinePerNotchAnywhereOverThePopup) {
    table_test::app();
    QuestPage page(nullptr);
    for (int i = 1; i <= 20; ++i) {
        RecommendationRow r;
        r.qid = 100 + i;
        r.name = "Extra " + std::to_string(i);
        // The leading zero makes text order equal number order; without it "Zone 10" would sort
        // before "Zone 2".
        r.zone = "Zone " + std::string(i < 10 ? "0" : "") + std::to_string(i);
        page.quests.push_back(r);
    }
    // The pop-up takes its values from prepared, not from quests, so the added zones are listed
    // only after this rebuild.
    page.prepared = FilterRows(page.filter_columns, page.quests);
    ColumnFilterPopup* popup = open(page, "zone");
    QScrollBar* bar = popup->list_area()->verticalScrollBar();
    // The turns below go down four lines at most. The spare range keeps the end of the scroll bar
    // from cutting a step short and falsifying the positions.
    ASSERT_GT(bar->maximum(), 10 * 28);
    ASSERT_EQ(bar->value(), 0);
    // Measured from the tops of two neighbouring rows, so that spacing between them counts and no
    // row height is written into the test.
    const int line = popup->value_boxes().at(1)->y() - popup->value_boxes().at(0)->y();
    ASSERT_GT(line, 0);
    auto turn = [&](QWidget* over, int delta) {
        const QPointF at(over->width() / 2.0, over->height() / 2.0);
        // An angle delta of 120 is one notch, and a negative one scrolls down. The pixel delta
        // stays empty, as with a plain mouse wheel.
        QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so the bar can be read straight afterwards.
        QApplication::sendEvent(over, &wheel);
    };
    // The positions add up, so the order of the turns matters: 1, then two notches to 3, then 4,
    // back to 3, still 3 after half a notch, and 4 again.
    struct Turn {
        QWidget* over;
        int delta;
        int lines;  // the list's position after it, in lines
    } turns[] = {{popup->list_area()->viewport(), -120, 1},
                 {popup->value_boxes().at(2), -240, 3},
                 {popup->search_entry(), -120, 4},
                 {popup->apply_button(), 120, 3},
                 {popup->list_area()->viewport(), -60, 3},
                 {popup, -120, 4}};
    for (const Turn& t : turns) {
        turn(t.over, t.delta);
        EXPECT_EQ(bar->value(), t.lines * line) << t.delta;
    }
    popup->cancel();
}

TEST(FilterPopupNumbers, CommasRefusalsAndOpenBounds) {
    table_test::app();
    QuestPage page(nullptr);
    ColumnFilterPopup* popup = open(page, "questLevel");
    ASSERT_EQ(popup->kind(), ColumnKind::number);
    EXPECT_EQ(popup->operator_choice()->currentText(), QStringLiteral("equals"));
    EXPECT_EQ(popup->entry_a_label()->text(), QStringLiteral("Value"));
    EXPECT_FALSE(popup->entry_b()->isEnabled());

    popup->operator_choice()->setCurrentIndex(3);  // between
    EXPECT_EQ(popup->entry_a_label()->text(), QStringLiteral("Min"));
    EXPECT_TRUE(popup->entry_b()->isEnabled());
    popup->entry_a()->setText("10");
    popup->entry_b()->setText("5");
    // A refused apply returns false and leaves the pop-up open with its message; 10 to 5 is
    // refused instead of being swapped.
    EXPECT_FALSE(popup->apply());
    EXPECT_EQ(popup->error_line()->text(), QStringLiteral("Min must be ≤ Max"));
    EXPECT_TRUE(popup->isVisible());
    popup->entry_b()->setText("many");
    EXPECT_FALSE(popup->apply());
    EXPECT_EQ(popup->error_line()->text(), QStringLiteral("Enter a number"));
    // Neither refusal may leave a half-written filter behind or call the page.
    EXPECT_FALSE(page.state.get("questLevel").active());
    EXPECT_EQ(page.changes, 0);

    // Only B: every level up to 20.
    popup->entry_a()->clear();
    popup->entry_b()->setText("20");
    EXPECT_TRUE(popup->apply());
    EXPECT_FALSE(page.state.get("questLevel").num_a.has_value());
    // Comparing the optional with a number also fails when it is empty, so no has_value() check is
    // needed.
    EXPECT_EQ(page.state.get("questLevel").num_b, 20.0);
    EXPECT_EQ(page.shown_names().size(), 7u);
    EXPECT_EQ(page.table->chips_label()->text(), QStringLiteral("Level…−∞–20.0"));

    // Reopened: the stored bound as a whole number, the operator preselected.
    ColumnFilterPopup* again = open(page, "questLevel");
    EXPECT_EQ(again->operator_choice()->currentText(), QStringLiteral("between (incl.)"));
    EXPECT_EQ(again->entry_b()->text(), QStringLiteral("20"));
    again->operator_choice()->setCurrentIndex(1);  // greater than; B keeps its text, disabled
    EXPECT_EQ(again->entry_b()->text(), QStringLiteral("20"));
    // The comma is read as a decimal point and the exponent is accepted: 1,5e1 is 1.5 × 10, so 15.
    again->entry_a()->setText("1,5e1");
    ASSERT_TRUE(again->apply());
    EXPECT_EQ(page.state.get("questLevel").num_op, "gt");
    EXPECT_EQ(page.state.get("questLevel").num_a, 15.0);
    // The disabled field still holds "20", but apply drops the bound the new operator does not
    // use.
    EXPECT_FALSE(page.state.get("questLevel").num_b.has_value());
    EXPECT_EQ(page.shown_names(),
              (std::vector<std::string>{"The Defias", "Wolves at Bay", "Night Watch", "Mountain Pass"}));

    // Equals with an empty value is applied, and then no level passes.
    ColumnFilterPopup* eq = open(page, "questLevel");
    eq->operator_choice()->setCurrentIndex(0);
    // An empty field is an open bound under "between", yet under "equals" it is a value that
    // nothing matches.
    eq->entry_a()->clear();
    ASSERT_TRUE(eq->apply());
    EXPECT_TRUE(page.shown_names().empty());
}

TEST(FilterPopupText, ModeQueryClearAndCancel) {
    table_test::app();
    QuestPage page(nullptr);
    ColumnFilterPopup* popup = open(page, "name");
    ASSERT_EQ(popup->kind(), ColumnKind::text);
    EXPECT_EQ(popup->mode_choice()->currentText(), QStringLiteral("contains"));
    popup->mode_choice()->setCurrentIndex(1);
    // Outer spaces, capitals and the missing accent must all be ignored for this to equal
    // "Brawler's Café", even in exact mode.
    popup->query_entry()->setText(QStringLiteral(" BRAWLER'S CAFE "));
    ASSERT_TRUE(popup->apply());
    EXPECT_EQ(page.state.get("name").text_mode, "exact");
    EXPECT_EQ(page.state.get("name").text_query, " BRAWLER'S CAFE ");  // stored as typed
    EXPECT_EQ(page.shown_names(), (std::vector<std::string>{"Brawler's Café"}));

    // Cancel changes nothing; Clear filter empties the column and keeps the mode.
    ColumnFilterPopup* second = open(page, "name");
    EXPECT_EQ(second->query_entry()->text(), QStringLiteral(" BRAWLER'S CAFE "));
    second->query_entry()->setText("x");
    QTest::mouseClick(second->cancel_button(), Qt::LeftButton);
    EXPECT_EQ(page.state.get("name").text_query, " BRAWLER'S CAFE ");
    // Still the one change from the first apply; cancelling does not call the page.
    EXPECT_EQ(page.changes, 1);
    ColumnFilterPopup* third = open(page, "name");
    QTest::mouseClick(third->clear_button(), Qt::LeftButton);
    // Clear filter takes effect at once, without a further Apply.
    EXPECT_EQ(page.changes, 2);
    EXPECT_FALSE(page.state.get("name").active());
    EXPECT_EQ(page.state.get("name").text_mode, "exact");
    EXPECT_EQ(page.shown_names().size(), 9u);
}

TEST(FilterPopupPlace, KeptInsideTheScreen) {
    // The arguments are the wanted place, the pop-up's size and the screen's size. 1820 + 320
    // passes 1920, so x becomes 1588, leaving 12 pixels at the right; y fits and stays.
    EXPECT_EQ(ColumnFilterPopup::placed({1820, 100}, {320, 200}, {1920, 1080}), QPoint(1920 - 320 - 12, 100));
    EXPECT_EQ(ColumnFilterPopup::placed({-50, -9}, {320, 200}, {1920, 1080}), QPoint(4, 4));
    // 1000 + 200 passes 1080, so y becomes 840. The margin is 40 at the bottom, against 4 at the
    // left and top.
    EXPECT_EQ(ColumnFilterPopup::placed({100, 1000}, {320, 200}, {1920, 1080}), QPoint(100, 1080 - 200 - 40));

    table_test::app();
    // Declared before the page, which holds a pointer to it, so that it is destroyed after the
    // page.
    Theme theme(table_test::shipped_textures());
    QuestPage page(&theme);
    const QSize screen = page.window->screen()->geometry().size();
    // Asks for a place 100 pixels from the right edge, too near for the pop-up's width, so it has
    // to be moved left.
    ColumnFilterPopup* popup = open(page, "questLevel", &theme, {screen.width() - 100, 50});
    EXPECT_GE(popup->width(), ColumnFilterPopup::kMinWidth);
    EXPECT_EQ(popup->pos().x() + popup->width(), screen.width() - 12);
    // Twenty values and blanks would be 300 pixels high: the list is capped there.
    for (int i = 0; i < 20; ++i) {
        RecommendationRow extra;
        extra.qid = 100 + i;
        extra.zone = "Zone " + std::to_string(i);
        page.quests.push_back(extra);
    }
    page.prepared = FilterRows(page.filter_columns, page.quests);
    ColumnFilterPopup* tall = open(page, "zone", &theme);
    EXPECT_EQ(tall->list_area()->height(), 300);
    // Themed captions fit their buttons.
    for (ThemedButton* b : {tall->apply_button(), tall->clear_button(), tall->cancel_button()})
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width()) << b->text().toStdString();
    tall->cancel();
    popup->cancel();
}

}  // namespace
}  // namespace helmdeck
