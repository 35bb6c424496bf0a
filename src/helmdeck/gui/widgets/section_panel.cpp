/*
 * Keeps a cached background that follows the panel's size. A resize only records which look
 * applies; painting, or a call for the image, then cuts the artwork if the cached one has another
 * size. When no artwork comes back the panel turns flat, and a later resize can try the textured
 * look again.
 */
#include "helmdeck/gui/widgets/section_panel.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {

SectionPanel::SectionPanel(QWidget* parent, Theme& theme, int border, int pad)
    : QWidget(parent), theme_(theme), border_(border), pad_(pad), body_(new QWidget(this)) {
    body_->setAutoFillBackground(true);
    set_body_background(color(ColorRole::panel));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset(), inset(), inset(), inset());
    layout->setSpacing(0);
    layout->addWidget(body_);
}

QColor SectionPanel::body_background() const { return body_->palette().color(QPalette::Window); }

void SectionPanel::set_body_background(const QColor& colour) {
    QPalette pal = body_->palette();
    pal.setColor(QPalette::Window, colour);
    body_->setPalette(pal);
}

void SectionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width(), h = height();
    if (w < 4 || h < 4) return;
    if (!theme_.panels_possible()) {
        show_flat();
        return;
    }
    if (background_ != Background::textured) set_body_background(QColor(kTexturedBodyColor));
    background_ = Background::textured;
    update();
}

void SectionPanel::show_flat() {
    image_ = QPixmap();
    background_ = Background::flat;
    set_body_background(color(ColorRole::panel));
    update();
}

void SectionPanel::cut_image() {
    // The image's size is the cache check: show_flat() empties the image, so the next textured
    // state has to cut again.
    if (background_ != Background::textured || image_.size() == size()) return;
    // The body covers all but the ring of `inset()` pixels: only that much of the centre is cut.
    if (SharedImage panel = theme_.nine_slice(width(), height(), border_, inset())) {
        QPixmap pixmap = theme_.photo(panel);
        if (!pixmap.isNull()) {
            image_ = pixmap;
            return;
        }
    }
    show_flat();
}

const QPixmap& SectionPanel::background_image() {
    cut_image();
    return image_;
}

void SectionPanel::paintEvent(QPaintEvent*) {
    // Has to run before background_ is read, since a failed cut switches the panel to flat.
    cut_image();
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
    if (background_ == Background::textured) {
        painter.drawPixmap(0, 0, image_);
    } else if (background_ == Background::flat) {
        painter.fillRect(QRect(1, 1, width() - 2, height() - 2), color(ColorRole::panel));
        painter.setPen(color(ColorRole::border));
        // drawRect reaches one pixel past the given width, so at a panel width of 100 the fill
        // covers columns 1 to 98 and the outline's sides lie on columns 1 and 98.
        painter.drawRect(QRect(1, 1, width() - 3, height() - 3));
    }
}

}  // namespace helmdeck
