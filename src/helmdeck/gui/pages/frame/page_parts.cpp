/*
 * Builds the nested layouts that pages start from: a panel filling the page, and inside it, where
 * wanted, a body that scrolls.
 */
#include "helmdeck/gui/pages/frame/page_parts.hpp"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"

namespace helmdeck {

QVBoxLayout* filling_panel_column(Page& page, int spacing) {
    // The layout installs itself on the page, and a widget takes only one layout, so call this
    // once per page.
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(16, 14, 16, 14);
    auto* panel = new SectionPanel(&page, page.theme());
    outer->addWidget(panel, 1);
    // Set on the panel's body, so callers get that body from column->parentWidget().
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QWidget* scrolling_body(QVBoxLayout& column, const char* name, int stretch) {
    auto* area = new QScrollArea(column.parentWidget());
    area->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so texts wrap instead of running off where no
    // horizontal bar would reach them.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget(area);
    body->setObjectName(QString::fromUtf8(name));
    // The area takes ownership of the body.
    area->setWidget(body);
    column.addWidget(area, stretch);
    return body;
}

}  // namespace helmdeck
