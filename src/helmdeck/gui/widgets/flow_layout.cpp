/*
 * Arranges items in lines that wrap at the available width. `arrange` does the work for both the
 * height query and the real placement, so the two agree on where lines break.
 */
#include "helmdeck/gui/widgets/flow_layout.hpp"

#include <algorithm>

#include <QWidget>

namespace helmdeck {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// The layout owns its items; `takeAt` returns null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// A dry run: `false` measures without moving any item.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // The widest single item: anything wider than that flows onto more lines.
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (width) width += spacing();
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int line = 0;
    QList<QLayoutItem*> placed;  // the items of the line being filled
    auto finish_line = [&] {
        // `x` already includes the gap after the last item, so that is taken off. In an area 200
        // wide, two items of 80 with spacing 6 leave `x` at 172, giving a shift of 200 - 166 = 34.
        const int shift = right_aligned_ ? std::max(0, area.right() + 1 - (x - spacing())) : 0;
        if (apply)
            for (QLayoutItem* item : placed) {
                // Reads back the position set in the loop below, so items must be placed before
                // their line is finished.
                const QRect at = item->geometry();
                item->setGeometry(at.translated(shift, 0));
            }
        placed.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The first test keeps an item wider than the area on its own line instead of wrapping
        // before it. QRect's `right()` is the last pixel inside, hence the + 1.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            finish_line();
            x = area.x();
            y += line + spacing();
            line = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        placed.append(item);
        x += hint.width() + spacing();
        line = std::max(line, hint.height());
    }
    // The last line has no following item to close it.
    finish_line();
    // Starting `y` below the top margin counts that margin too. Two lines of 38 with spacing 6 and
    // no margins give 82.
    return y + line - rect.y() + contentsMargins().bottom();
}

}  // namespace helmdeck
