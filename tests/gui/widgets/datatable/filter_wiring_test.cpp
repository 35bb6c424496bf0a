// A data table with column filters as a page wires it: the funnel zone of
// a heading opens the pop-up instead of sorting, the headings and the chips
// bar follow the filter state, "Clear all filters" clears everything once,
// and a picture of a filtered table in each language with nothing clipped.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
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

QString heading(const DataTable& table, int column) { return table.model()->heading(column); }

// Presses and releases the left button `from_right` pixels left of the
// right edge of a heading.
void release_near_edge(DataTable& table, int column, int from_right) {
    QHeaderView* header = table.tree()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) - from_right;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
}

TEST(FilterWiring, FunnelZoneOpensThePopupInsteadOfSorting) {
    table_test::app();
    QuestPage page(nullptr);
    page.window->resize(760, 400);
    page.window->show();
    DataTable& table = *page.table;
    const int zone = DataTable::default_funnel_zone_width();
    ASSERT_GE(table.tree()->horizontalHeader()->sectionSize(1), zone + 40);

    release_near_edge(table, 1, zone + 8);  // left of the zone: sorts as usual
    EXPECT_EQ(table.sort_key(), "name");
    EXPECT_EQ(table.open_popup(), nullptr);

    release_near_edge(table, 1, zone / 2);  // inside the zone: the pop-up, no sort
    EXPECT_FALSE(table.sort_reversed());
    ColumnFilterPopup* popup = table.open_popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->kind(), ColumnKind::text);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("Quest"));
    EXPECT_TRUE(popup->isModal());
    popup->query_entry()->setText(QStringLiteral("wolves"));
    QTest::keyClick(popup->query_entry(), Qt::Key_Return);
    EXPECT_EQ(page.changes, 1);
    EXPECT_EQ(page.shown_names(), (std::vector<std::string>{"Wolves at Bay"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(table.open_popup(), nullptr);  // closed and gone
    EXPECT_EQ(heading(table, 1), QStringLiteral("Quest ▼"));
}

// Drags a heading's right edge: a press `from_edge` pixels off it (negative:
// left of it), moves of `dx` in steps with the button held, the release.
void drag_edge(DataTable& table, int column, int from_edge, int dx) {
    QHeaderView* header = table.tree()->horizontalHeader();
    QWidget* viewport = header->viewport();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) + from_edge;
    const int y = header->height() / 2;
    auto send = [&](QEvent::Type type, int at, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPointF local(at, y);
        QMouseEvent event(type, local, viewport->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, x + dx * step / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x + dx, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

// The resize grip of a filtered heading works from either half of it (the
// funnel zone ends before it), and the width the user gave a column stays
// when the window is resized.
TEST(FilterWiring, TheGripResizesAFilteredColumnAndTheWidthSurvivesAWindowResize) {
    table_test::app();
    for (const int from_edge : {-2, -1, 1, 2}) {
        SCOPED_TRACE(from_edge);
        QuestPage page(nullptr);
        page.window->resize(760, 400);
        page.window->show();
        QCoreApplication::processEvents();
        DataTable& table = *page.table;
        QHeaderView* header = table.tree()->horizontalHeader();
        const int before = header->sectionSize(1);
        const std::string sort_before = table.sort_key();
        drag_edge(table, 1, from_edge, 40);
        EXPECT_EQ(header->sectionSize(1), before + 40);
        EXPECT_EQ(table.open_popup(), nullptr);
        EXPECT_EQ(table.sort_key(), sort_before);

        for (const QSize size : {QSize(900, 420), QSize(700, 380), QSize(760, 400)}) {
            page.window->resize(size);
            QCoreApplication::processEvents();
            EXPECT_EQ(header->sectionSize(1), before + 40) << size.width();
        }
    }
}

TEST(FilterWiring, ColumnsWithoutFilterGetNoFunnel) {
    table_test::app();
    Translator tr;
    FilterState state(std::vector<ColumnInfo>{ColumnInfo{"qid", ColumnKind::number, {}, ""}});
    FilterRows rows;
    DataTable table(nullptr, {{"qid", "QID", 120}, {"other", "Other", 120}});
    table.enable_column_filters(state, [&]() -> const FilterRows& { return rows; }, {}, {{"qid", "qid"}}, tr);
    table.resize(400, 200);
    table.show();
    EXPECT_EQ(heading(table, 0), QStringLiteral("QID ⏷"));
    EXPECT_EQ(heading(table, 1), QStringLiteral("Other"));
    release_near_edge(table, 1, 5);
    EXPECT_EQ(table.open_popup(), nullptr);
    EXPECT_EQ(table.sort_key(), "other");  // an unmapped heading sorts over its whole width
    EXPECT_EQ(table.clear_all_button(), nullptr);  // no theme: no button
}

TEST(FilterWiring, ChipsHeadingsAndClearAll) {
    table_test::app();
    Theme theme(table_test::shipped_textures());
    QuestPage page(&theme);
    DataTable& table = *page.table;
    page.window->show();
    EXPECT_TRUE(table.filter_bar()->isHidden());
    EXPECT_EQ(heading(table, 2), QStringLiteral("Zone ⏷"));

    page.state.get("zone").values = FilterValueSet{txt("Westfall"), txt("Duskwood")};
    page.state.get("zone").blanks = true;
    page.state.global_text = " wo ";
    page.refilter();
    EXPECT_FALSE(table.filter_bar()->isHidden());
    EXPECT_EQ(table.chips_label()->text(), QStringLiteral("Zone=[Duskwood, Westfall]+␣  🔍“wo”"));
    EXPECT_EQ(table.count_label()->text(), QStringLiteral("2 / 9"));
    // The global text looks at every column: "Duskwood" holds it too.
    EXPECT_EQ(page.shown_names(), (std::vector<std::string>{"Wolves at Bay", "Night Watch"}));
    EXPECT_EQ(heading(table, 2), QStringLiteral("Zone ▼"));
    table.refresh_filter_chips();
    EXPECT_EQ(heading(table, 2), QStringLiteral("Zone ▼"));  // never a second glyph

    // Only white space in the global text is no filter.
    page.state.get("zone").clear();
    page.state.global_text = "   ";
    page.refilter();
    EXPECT_TRUE(table.filter_bar()->isHidden());
    EXPECT_EQ(heading(table, 2), QStringLiteral("Zone ⏷"));

    page.state.get("questLevel").num_op = "gt";
    page.state.get("questLevel").num_a = 15;
    page.state.global_text = "o";
    page.refilter();
    const int before = page.changes;
    ASSERT_NE(table.clear_all_button(), nullptr);
    QTest::mouseClick(table.clear_all_button(), Qt::LeftButton);
    EXPECT_EQ(page.changes, before + 1);
    EXPECT_EQ(page.state.global_text, "");
    EXPECT_EQ(page.state.active_count(), 0);
    EXPECT_TRUE(table.filter_bar()->isHidden());
    EXPECT_EQ(table.count_label()->text(), QStringLiteral("9 / 9"));
    EXPECT_EQ(heading(table, 3), QStringLiteral("Level ⏷"));
}

// Whether a label's text fits its width.
bool fits(const QLabel& label) {
    return QFontMetrics(label.font()).horizontalAdvance(label.text()) <= label.contentsRect().width();
}

TEST(FilterWiring, PictureOfAFilteredTableInEachLanguage) {
    table_test::app();
    Theme theme(table_test::shipped_textures(), 1.0);
    theme.style_widgets(table_test::app());
    for (const std::string lang : {"en", "de", "cs"}) {
        QuestPage page(&theme, lang);
        page.state.get("zone").values = FilterValueSet{txt("Elwynn Forest"), txt("Westfall")};
        page.state.get("questLevel").num_op = "between";
        page.state.get("questLevel").num_a = 5;
        page.state.global_text = "o";  // in every row ("NO" of the official column), so it narrows nothing
        page.refilter();
        page.window->resize(760, 360);
        page.window->show();
        QCoreApplication::processEvents();
        DataTable& table = *page.table;
        ASSERT_FALSE(table.filter_bar()->isHidden()) << lang;
        EXPECT_EQ(table.count_label()->text(), QStringLiteral("4 / 9")) << lang;
        EXPECT_EQ(page.shown_names(),
                  (std::vector<std::string>{"Forest Trouble", "Kobold Camp", "Brawler's Café", "The Defias"}))
            << lang;

        // Nothing clipped: the bar's button caption, the count, every heading.
        ThemedButton* clear = table.clear_all_button();
        EXPECT_LE(QFontMetrics(clear->font()).horizontalAdvance(clear->text()) + 8, clear->width()) << lang;
        EXPECT_TRUE(fits(*table.count_label())) << lang;
        EXPECT_TRUE(fits(*table.chips_label())) << lang;
        QHeaderView* header = table.tree()->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            EXPECT_LE(QFontMetrics(header->font()).horizontalAdvance(heading(table, c)) + 8, header->sectionSize(c))
                << lang << " heading " << c;

        const QImage image = page.window->grab().toImage();
        const auto dir = std::filesystem::path(HELMDECK_BIN_DIR).parent_path() / "ui_pictures";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(image.save(QString::fromStdString((dir / ("datatable_filtered_" + lang + ".png")).string())));
        // The bar below the table is drawn in bg_alt.
        const QPoint bar = table.filter_bar()->mapTo(page.window.get(), QPoint(2, table.filter_bar()->height() / 2));
        EXPECT_EQ(image.pixelColor(bar * image.devicePixelRatio()).name(), color(ColorRole::bg_alt).name()) << lang;
    }
    table_test::app().setStyleSheet(QString());
}

}  // namespace
}  // namespace helmdeck
