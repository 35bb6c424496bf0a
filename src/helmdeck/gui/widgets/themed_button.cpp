#include "helmdeck/gui/widgets/themed_button.hpp"

#include <algorithm>
#include <optional>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {
namespace {

// Caption of a disabled flat button: dimmer than `text`, legible on `muted`.
const QColor kDisabledCaption("#d2c6ab");
// Room kept free between the caption and the button's left and right edges.
constexpr int kCaptionMargin = 6;

// The two-line break at a blank whose longer line is the shortest; none
// when no break makes both lines fit `width`.
std::optional<QStringList> two_lines(const QString& text, const QFontMetrics& metrics, int width) {
    std::optional<QStringList> best;
    int best_width = width + 1;
    for (qsizetype at = text.indexOf(' '); at >= 0; at = text.indexOf(' ', at + 1)) {
        const QString first = text.left(at).trimmed(), second = text.mid(at + 1).trimmed();
        if (first.isEmpty() || second.isEmpty()) continue;
        const int widest = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (widest <= width && widest < best_width) {
            best_width = widest;
            best = QStringList{first, second};
        }
    }
    return best;
}

}  // namespace

ThemedButton::ThemedButton(QWidget* parent, Theme& theme, const QString& text, std::function<void()> command,
                           int width, int height, bool enabled)
    : QWidget(parent), theme_(theme), text_(text), command_(std::move(command)) {
    setFixedSize(width, height);
    setFont(theme_.qfont(FontRole::nav));
    set_enabled(enabled);
    update_caption();
}

int ThemedButton::caption_width() const { return std::max(1, width() - 2 * kCaptionMargin); }

QStringList ThemedButton::caption_lines() const { return lines_; }

void ThemedButton::update_caption() {
    const int room = caption_width();
    caption_font_ = font();
    lines_.clear();
    if (QFontMetrics(caption_font_).horizontalAdvance(text_) <= room) {
        lines_ = QStringList{text_};
    } else {
        // Two lines, in a slightly smaller font when two lines of the
        // button's font are taller than the button.
        const int points = std::max(1, font().pointSize());
        const int smallest = std::max(1, points * 4 / 5);
        for (int size = points; size >= smallest && lines_.isEmpty(); --size) {
            QFont candidate = font();
            candidate.setPointSize(size);
            const QFontMetrics metrics(candidate);
            if (2 * metrics.height() > height()) continue;
            if (auto split = two_lines(text_, metrics, room)) {
                lines_ = *split;
                caption_font_ = candidate;
            }
        }
        if (lines_.isEmpty()) lines_ = QStringList{QFontMetrics(font()).elidedText(text_, Qt::ElideRight, room)};
    }
    // A caption that is cut shows whole in its tooltip.
    setToolTip(lines_.size() == 1 && lines_.front() != text_ ? text_ : QString());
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
    update_caption();
    update();
}

void ThemedButton::apply_state(const std::string& state) {
    look_ = state;
    const std::string key = "ThemedButton:" + state + ":" + std::to_string(width()) + ":" + std::to_string(height());
    if (gold_) {
        image_ = QPixmap();
        if (state == "hover") flat_ = color(ColorRole::gold).lighter(115);
        else if (state == "pressed") flat_ = color(ColorRole::gold_dim);
        else if (state == "disabled") flat_ = color(ColorRole::muted);
        else flat_ = color(ColorRole::gold);
        update();
        return;
    }
    image_ = theme_.photo(theme_.button_image(state, width(), height()), key);
    if (state == "hover") flat_ = color(ColorRole::crimson_hi);
    else if (state == "pressed") flat_ = color(ColorRole::crimson_down);
    else if (state == "disabled") flat_ = color(ColorRole::muted);
    else flat_ = color(ColorRole::crimson);
    update();
}

void ThemedButton::set_gold(bool gold) {
    gold_ = gold;
    apply_state(enabled_ ? resting_ : "disabled");
}

void ThemedButton::set_resting_look(const std::string& state) {
    resting_ = state;
    if (enabled_) apply_state(state);
}

QColor ThemedButton::caption_color() const {
    // The textured look leaves the caption colour alone; the flat look dims it
    // on the disabled background.
    if (image_.isNull() && look_ == "disabled") return kDisabledCaption;
    if (gold_) return color(ColorRole::bg);  // dark on gold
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
    painter.setFont(caption_font_);
    painter.drawText(rect().adjusted(kCaptionMargin, 0, -kCaptionMargin, 0), Qt::AlignCenter, lines_.join('\n'));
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
    // copy, and find where a failure goes before it runs.
    auto command = command_;
    run_widget_action(this, "button " + text_.toStdString(), command);
}

}  // namespace helmdeck
