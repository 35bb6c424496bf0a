/*
 * Checks where a flow layout puts three fixed-size items at several widths, aligned left and
 * right. Each case sets the geometry directly, then compares the item positions and the reported
 * height.
 */
#include "helmdeck/gui/widgets/flow_layout.hpp"

#include <vector>

#include <QWidget>
#include <gtest/gtest.h>

#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

// Items of fixed sizes in a flow of a given width: where each one lands.
struct FlowCase {
    const char* name;
    int width;
    bool right;
    std::vector<QPoint> expected;  // the top left of each item
};

TEST(FlowLayout, WrapsWhereTheNextItemDoesNotFitAndKeepsItsSide) {
    testing_qt::app();
    // Three items 100, 60 and 80 wide, 30 high, 10 apart.
    const std::vector<FlowCase> cases = {
        {"one line, left", 300, false, {{0, 0}, {110, 0}, {180, 0}}},
        {"one line, right", 300, true, {{40, 0}, {150, 0}, {220, 0}}},
        {"two lines, left", 200, false, {{0, 0}, {110, 0}, {0, 40}}},
        {"two lines, right", 200, true, {{30, 0}, {140, 0}, {120, 40}}},
        {"narrower than an item, right", 90, true, {{0, 0}, {30, 40}, {10, 80}}},
    };
    for (const FlowCase& c : cases) {
        QWidget holder;
        auto* flow = new FlowLayout(&holder, 10);
        // Right alignment shifts each line by its own free space. At width 200 the first line
        // takes 100 + 10 + 60 = 170 and starts at 30, the second takes 80 and starts at 120. An
        // item wider than the flow starts at 0, not at a negative x.
        flow->set_right_aligned(c.right);
        std::vector<QWidget*> items;
        for (int width : {100, 60, 80}) {
            auto* item = new QWidget(&holder);
            item->setFixedSize(width, 30);
            flow->addWidget(item);
            items.push_back(item);
        }
        flow->setGeometry(QRect(0, 0, c.width, flow->heightForWidth(c.width)));
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->geometry().topLeft(), c.expected[i]) << c.name << ", item " << i;
        // The last item is on the lowest line, so its top plus the 30 pixel height is the full
        // height: 40 + 30 = 70 for two lines.
        EXPECT_EQ(flow->heightForWidth(c.width), c.expected.back().y() + 30) << c.name;
    }
}

}  // namespace
}  // namespace helmdeck
