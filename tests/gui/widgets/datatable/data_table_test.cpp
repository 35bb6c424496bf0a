// DataTable as a page uses it: chunked fills (checked by Qt's model
// tester), a fill replaced midway, heading clicks and the sort order of
// mixed columns, identities with duplicates, stripes and tag colours, and
// the case-only search.

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "table_test_support.hpp"

namespace helmdeck {
namespace {

using table_test::view_labels;
using table_test::wait_for_fill;

std::vector<TableRow> numbered_rows(int n, const std::string& prefix) {
    std::vector<TableRow> rows;
    for (int i = 0; i < n; ++i) rows.emplace_back(OrderedJson{{"qid", i + 1}, {"label", prefix + std::to_string(i)}});
    return rows;
}

std::vector<TableColumn> label_columns() { return {{"qid", "QID", 60}, {"label", "Label", 200}, {"v", "Value", 100}}; }

TEST(DataTableFill, ChunksOf400FromTimerSteps) {
    table_test::app();
    DataTable table(nullptr, label_columns());
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<int> steps;
    QObject::connect(&table, &DataTable::chunk_inserted, [&](int n) { steps.push_back(n); });
    table.set_rows(numbered_rows(1000, "r"));
    EXPECT_EQ(table.model()->rowCount(), 400);  // the first chunk at once
    EXPECT_TRUE(table.filling());
    wait_for_fill(table);
    EXPECT_EQ(steps, (std::vector<int>{400, 400, 200}));
    EXPECT_EQ(table.model()->rowCount(), 1000);
    EXPECT_EQ(view_labels(table).back(), "r999");

    table.chunk = 150;
    steps.clear();
    table.set_rows(numbered_rows(320, "s"));
    wait_for_fill(table);
    EXPECT_EQ(steps, (std::vector<int>{150, 150, 20}));
}

TEST(DataTableFill, NewRowsMidwayCancelTheOldFill) {
    table_test::app();
    DataTable table(nullptr, label_columns());
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<int> steps;
    QObject::connect(&table, &DataTable::chunk_inserted, [&](int n) { steps.push_back(n); });
    table.set_rows(numbered_rows(1000, "old"));
    ASSERT_TRUE(table.filling());
    table.set_rows(numbered_rows(600, "new"));
    wait_for_fill(table);
    EXPECT_EQ(steps, (std::vector<int>{400, 400, 200}));  // 400 old, then the new fill alone
    const auto labels = view_labels(table);
    ASSERT_EQ(labels.size(), 600u);
    EXPECT_EQ(labels.front(), "new0");
    EXPECT_EQ(labels.back(), "new599");

    // A sort during a fill starts over as well; an empty set ends at once.
    table.set_rows(numbered_rows(900, "x"));
    table.sort_by("qid");
    table.sort_by("qid");
    wait_for_fill(table);
    EXPECT_EQ(view_labels(table).front(), "x899");
    table.set_rows({});
    EXPECT_FALSE(table.filling());
    EXPECT_EQ(table.model()->rowCount(), 0);
}

// A table beyond kAtOnce rows searches and sorts over timer steps before
// its first chunk: it ends with the rows sorted_rows() gives, replaced
// midway or not, and the old rows it let go are never shown.
TEST(DataTableFill, LargeTablesShowTheSortedSearchedRowsAfterTheirSteps) {
    table_test::app();
    DataTable table(nullptr, label_columns());
    QAbstractItemModelTester tester(table.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int n = static_cast<int>(DataTable::kAtOnce) * 3;
    auto rows_with_values = [&](const std::string& prefix) {
        auto rows = numbered_rows(n, prefix);
        for (int i = 0; i < n; ++i)
            if (i % 9 != 0) rows[static_cast<std::size_t>(i)].values["v"] = (i * 7919) % 101;
        return rows;
    };
    const auto expected = [&] {
        std::vector<std::string> out;
        for (const TableRow* row : table.sorted_rows()) out.push_back(table_cell_text(*row, "label"));
        return out;
    };
    table.sort_by("v");
    table.set_rows(rows_with_values("old"));
    EXPECT_EQ(table.model()->rowCount(), 0);  // the sort comes first
    EXPECT_TRUE(table.filling());
    wait_for_fill(table);
    auto labels = view_labels(table);
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(labels, expected());
    EXPECT_EQ(labels.front(), "old101");  // the first with v 0 (0 itself, a ninth row, has none)
    EXPECT_EQ(labels.back(), "old" + std::to_string((n - 1) / 9 * 9));  // rows without v come last

    table.set_rows(rows_with_values("new"));
    QCoreApplication::processEvents();  // a few steps, then a search and the other direction
    table.set_filter("NEW1");
    table.sort_by("v");
    wait_for_fill(table);
    labels = view_labels(table);
    EXPECT_EQ(labels, expected());
    ASSERT_FALSE(labels.empty());
    for (const auto& label : labels) EXPECT_EQ(label.rfind("new1", 0), 0u) << label;
    EXPECT_TRUE(table.sort_reversed());
    EXPECT_EQ(labels.front(), "new18");  // reversed: the ninth rows without v first, in their order
}

TableRow valued(const char* label, OrderedJson v) {
    TableRow r(OrderedJson{{"label", label}});
    if (!v.is_discarded()) r.values["v"] = std::move(v);
    return r;
}

void click_heading(DataTable& table, int column) {
    QHeaderView* header = table.tree()->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + 10;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
}

TEST(DataTableSort, HeadingClicksAndMixedValues) {
    table_test::app();
    DataTable table(nullptr, label_columns());
    table.resize(500, 300);
    table.show();
    table.set_rows({valued("3", 3), valued("b", "b"), valued("absent", OrderedJson(OrderedJson::value_t::discarded)),
                    valued("1.5", 1.5), valued("A", "A")});
    EXPECT_EQ(view_labels(table), (std::vector<std::string>{"3", "b", "absent", "1.5", "A"}));  // unsorted at first
    click_heading(table, 2);
    EXPECT_EQ(table.sort_key(), "v");
    EXPECT_EQ(view_labels(table), (std::vector<std::string>{"1.5", "3", "A", "b", "absent"}));
    click_heading(table, 2);
    EXPECT_EQ(view_labels(table), (std::vector<std::string>{"absent", "b", "A", "3", "1.5"}));
    click_heading(table, 2);
    EXPECT_FALSE(table.sort_reversed());
    EXPECT_EQ(view_labels(table).front(), "1.5");
    click_heading(table, 1);  // another heading: that column ascending
    EXPECT_EQ(table.sort_key(), "label");
    EXPECT_FALSE(table.sort_reversed());
    EXPECT_EQ(view_labels(table), (std::vector<std::string>{"1.5", "3", "A", "absent", "b"}));
}

TEST(DataTableSelection, DuplicateIdentitiesAreEachSelectable) {
    table_test::app();
    std::vector<const TableRow*> reported;
    DataTable table(nullptr, label_columns(), [&](const TableRow* row) { reported.push_back(row); }, 400, true);
    std::vector<TableRow> rows = {TableRow(OrderedJson{{"qid", 7}, {"label", "first"}}),
                                  TableRow(OrderedJson{{"qid", 7}, {"label", "second"}}),
                                  TableRow(OrderedJson{{"qid", 0}, {"id", "x"}, {"label", "by id"}}),
                                  TableRow(OrderedJson{{"label", "no id"}})};
    rows[1].data = 42;  // the page's own payload comes back unchanged
    table.set_rows(rows);
    ASSERT_EQ(table.model()->rowCount(), 4);
    EXPECT_EQ(table.model()->identity_at(0), "7");
    EXPECT_NE(table.model()->identity_at(1), "7");
    EXPECT_EQ(table.model()->identity_at(2), "x");
    EXPECT_FALSE(table.model()->identity_at(3).empty());
    EXPECT_EQ(table.model()->view_row_of("x"), 2);

    QItemSelectionModel* sel = table.tree()->selectionModel();
    sel->select(table.model()->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_NE(table.selected_row(), nullptr);
    EXPECT_EQ(table_cell_text(*table.selected_row(), "label"), "second");
    EXPECT_EQ(std::any_cast<int>(table.selected_row()->data), 42);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), table.selected_row());

    sel->select(table.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto both = table.selected_rows();
    ASSERT_EQ(both.size(), 2u);  // in display order
    EXPECT_EQ(table_cell_text(*both[0], "label"), "first");
    EXPECT_EQ(table_cell_text(*both[1], "label"), "second");
    EXPECT_EQ(table_cell_text(*table.selected_row(), "label"), "first");

    table.set_rows(rows);  // a refill drops the selection and says so
    EXPECT_EQ(table.selected_row(), nullptr);
    EXPECT_EQ(reported.back(), nullptr);
}

TEST(DataTableLook, StripesAndTagColours) {
    table_test::app();
    DataTable table(nullptr, label_columns());
    std::vector<TableRow> rows = numbered_rows(6, "r");
    rows[3].tags = {"warn"};
    rows[4].tags = {"warn"};
    table.tag_configure("warn", QColor("#550000"), QColor("#ffcc00"));
    table.set_rows(rows);
    for (int r = 0; r < 6; ++r) {
        const auto& tags = table.model()->item_tags(r);
        const bool alt = std::find(tags.begin(), tags.end(), "alt") != tags.end();
        EXPECT_EQ(alt, r % 2 == 1) << "row " << r;  // the second, fourth and sixth rows
    }
    const auto bg = [&](int r) { return table.model()->data(table.model()->index(r, 0), Qt::BackgroundRole); };
    EXPECT_EQ(bg(1).value<QColor>(), color(ColorRole::bg_alt));
    EXPECT_FALSE(bg(2).isValid());
    EXPECT_EQ(bg(3).value<QColor>(), QColor("#550000"));  // the page's tag over the stripe
    EXPECT_EQ(bg(4).value<QColor>(), QColor("#550000"));
    EXPECT_EQ(table.model()->data(table.model()->index(3, 1), Qt::ForegroundRole).value<QColor>(), QColor("#ffcc00"));
    EXPECT_EQ(table.model()->data(table.model()->index(0, 1)).toString(), QStringLiteral("r0"));
    EXPECT_EQ(table.model()->data(table.model()->index(0, 2)).toString(), QString());  // missing key: empty cell
}

TEST(DataTableSearch, TrimmedCaseFoldedNeedle) {
    table_test::app();
    DataTable table(nullptr, label_columns());
    table.set_rows({TableRow(OrderedJson{{"qid", 10}, {"label", "Forest Trouble"}}),
                    TableRow(OrderedJson{{"qid", 11}, {"label", "Café"}}),
                    TableRow(OrderedJson{{"qid", 12}, {"label", "CAFÉ Noir"}})});
    table.set_filter("  cAFé ");
    EXPECT_EQ(table.search_text(), "café");
    EXPECT_EQ(view_labels(table), (std::vector<std::string>{"Café", "CAFÉ Noir"}));
    table.set_filter("cafe");  // the table's search keeps accents
    EXPECT_TRUE(view_labels(table).empty());
    table.set_filter("10 fo");
    EXPECT_EQ(view_labels(table), (std::vector<std::string>{"Forest Trouble"}));
    table.set_filter("");
    EXPECT_EQ(table.filtered_rows().size(), 3u);
}

TEST(DataTableLayout, SurplusWidthSharedEqually) {
    EXPECT_EQ(DataTable::shown_widths({60, 200, 100}, 300), (std::vector<int>{60, 200, 100}));
    EXPECT_EQ(DataTable::shown_widths({60, 200, 100}, 370), (std::vector<int>{63, 203, 103}));
    // Too narrow: only the elastic column gives way, never below its minimum.
    EXPECT_EQ(DataTable::shown_widths({60, 200, 100}, 300, 1, 80), (std::vector<int>{60, 140, 100}));
    EXPECT_EQ(DataTable::shown_widths({60, 200, 100}, 200, 1, 80), (std::vector<int>{60, 80, 100}));
    EXPECT_EQ(DataTable::shown_widths({60, 200, 100}, 370, 1, 80), (std::vector<int>{63, 203, 103}));
    EXPECT_EQ(DataTable::shown_widths({60, 70, 100}, 200, 1, 80), (std::vector<int>{60, 70, 100}));  // already narrower
    EXPECT_EQ(DataTable::shown_widths({60, 200, 100}, 300, 5, 80), (std::vector<int>{60, 200, 100}));  // no such column
    EXPECT_EQ(DataTable::funnel_zone_width(15), 24);
    EXPECT_EQ(DataTable::funnel_zone_width(13), 22);
    EXPECT_EQ(DataTable::funnel_zone_width(0), 22);
    EXPECT_EQ(DataTable::funnel_zone_width(20), 32);
}

// A heading longer than its configured column (a longer translation) widens
// the column so the heading and its filter glyph show whole; short headings
// keep the configured width.
TEST(DataTableLayout, ColumnsWidenToShowTheirHeadings) {
    table_test::app();
    DataTable table(nullptr, {{"qid", "QID", 60}, {"official", "Oficiální trasa a další", 40}});
    table.resize(200, 300);
    table.show();
    QCoreApplication::processEvents();
    auto* view = table.findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    const QFontMetrics metrics(header->font());
    EXPECT_EQ(header->sectionSize(0), 60);
    EXPECT_GE(header->sectionSize(1), metrics.horizontalAdvance(QString::fromUtf8("Oficiální trasa a další \u25bc")));
}

}  // namespace
}  // namespace helmdeck
