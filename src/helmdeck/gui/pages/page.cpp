#include "helmdeck/gui/pages/page.hpp"

#include <QPainter>

#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {

Page::Page(QWidget* parent, PageHost& app) : QWidget(parent), app_(app), theme_(app.theme()) {}

void Page::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
}

}  // namespace helmdeck
