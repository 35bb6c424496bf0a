#include "helmdeck/gui/widgets/themed_button.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {
namespace {

// Caption of a disabled flat button: dimmer than `text`, legible on `muted`.
const QColor kDisabledCaption("#d2c6ab");

}  // namespace

ThemedButton::ThemedButton(QWidget* parent, Theme& theme, const QString& text, std::function<void()> command,
                           int width, int height, bool enabled)
    : QWidget(parent), theme_(theme), text_(text), command_(std::move(command)) {
    setFixedSize(width, height);
    setFont(theme_.qfont(FontRole::nav));
    set_enabled(enabled);
}

void ThemedButton::set_enabled(bool enabled) {
    enabled_ = enabled;
    pressing_ = false;
    apply_state(enabled ? resting_ : "disabled");
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
}

void ThemedButton::set_text(const QString& text) {
    text_ = text;
    update();
}

void ThemedButton::apply_state(const std::string& state) {
    look_ = state;
    const std::string key = "ThemedButton:" + state + ":" + std::to_string(width()) + ":" + std::to_string(height());
    image_ = theme_.photo(theme_.button_image(state, width(), height()), key);
    if (state == "hover") flat_ = color(ColorRole::crimson_hi);
    else if (state == "pressed") flat_ = color(ColorRole::crimson_down);
    else if (state == "disabled") flat_ = color(ColorRole::muted);
    else flat_ = color(ColorRole::crimson);
    update();
}

void ThemedButton::set_resting_look(const std::string& state) {
    resting_ = state;
    if (enabled_) apply_state(state);
}

QColor ThemedButton::caption_color() const {
    // The textured look leaves the caption colour alone; the flat look dims it
    // on the disabled background.
    if (image_.isNull() && look_ == "disabled") return kDisabledCaption;
    return color(ColorRole::text);
}

void ThemedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!image_.isNull()) {
        // The artwork's rounded corners are transparent: the parent's
        // background shows through them.
        painter.drawPixmap(0, 0, image_);
    } else {
        painter.fillRect(rect(), flat_);
    }
    painter.setPen(caption_color());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text_);
    if (hasFocus()) {
        // A thin gold line inside the edge shows keyboard focus.
        painter.setPen(QPen(color(ColorRole::gold), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

void ThemedButton::enterEvent(QEnterEvent*) {
    if (enabled_) apply_state("hover");
}

void ThemedButton::leaveEvent(QEvent*) {
    if (enabled_) apply_state(resting_);
}

void ThemedButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    if (!enabled_) return;
    pressing_ = true;
    apply_state("pressed");
}

void ThemedButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    if (!enabled_ || !pressing_) return;
    pressing_ = false;
    // Qt delivers the release to the widget that got the press, wherever the
    // pointer is now: a press that began here always ends in the command.
    apply_state(rect().contains(event->position().toPoint()) ? "hover" : resting_);
    run_command();
}

void ThemedButton::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        event->accept();
        if (enabled_ && !event->isAutoRepeat()) run_command();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ThemedButton::run_command() {
    if (!command_) return;
    // The command may destroy this button (a dialog closing itself): keep a
    // copy and touch nothing of the button afterwards.
    auto command = command_;
    try {
        command();
    } catch (const std::exception& error) {
        // Commands report their own failures; this only keeps an exception
        // from crossing the event loop.
        qCritical("button command failed: %s", describe_exception(error).c_str());
    }
}

}  // namespace helmdeck
