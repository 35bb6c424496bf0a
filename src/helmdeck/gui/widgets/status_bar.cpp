/*
 * Shows one of three states, idle, running or done, in a row of operation label, detail, Cancel
 * button and progress bar. Each state change sets all of these parts, so the states can follow one
 * another in any order. A flag remembers whether the idle text is the built-in one, which decides
 * if a language change replaces it.
 */
#include "helmdeck/gui/widgets/status_bar.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {
namespace {

// Wraps a widget in a transparent holder with the given margins.
QWidget* with_margins(QWidget* parent, QWidget* child, int left, int top, int right, int bottom) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    // The layout makes the holder the child's parent, so widgets created without one, such as the
    // Cancel button, are owned from here on.
    layout->addWidget(child);
    return holder;
}

}  // namespace

StatusBar::StatusBar(QWidget* parent, Theme& theme, const Translator& tr, std::function<void()> on_cancel)
    : QWidget(parent), theme_(theme), tr_(tr) {
    op_label_ = new QLabel(this);
    op_label_->setContentsMargins(10, 4, 6, 4);
    detail_label_ = new QLabel(this);
    detail_label_->setContentsMargins(6, 0, 6, 0);
    theme_.style_label(*detail_label_, FontRole::status, color(ColorRole::text_dim));
    detail_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // long details never widen the window

    // The designed width, wider where a translation of "Cancel" needs it.
    const QString cancel_text = qtr(tr_, "status.cancel");
    cancel_btn_ = new ThemedButton(nullptr, theme_, cancel_text, std::move(on_cancel),
                                   caption_fit_width(theme_.qfont(FontRole::nav), cancel_text, 96), 28, false);
    progress_ = new QProgressBar(nullptr);
    progress_->setFixedWidth(220);
    progress_->setTextVisible(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addWidget(op_label_);
    row->addWidget(detail_label_, 1);
    row->addWidget(with_margins(this, cancel_btn_, 4, 0, 4, 0));
    row->addWidget(with_margins(this, progress_, 6, 6, 10, 6));
    set_idle();
}

void StatusBar::set_op(const QString& text, const QColor& colour) {
    op_color_ = colour;
    op_label_->setText(text);
    theme_.style_label(*op_label_, FontRole::status, colour);
}

// Qt shows a busy bar for the range 0 to 0, so the bar's own range serves as the flag.
bool StatusBar::indeterminate() const { return progress_->minimum() == 0 && progress_->maximum() == 0; }

void StatusBar::set_determinate(int value) {
    // With the empty range left in place the bar would go on showing busy whatever its value.
    if (indeterminate()) progress_->setRange(0, 100);
    progress_->setValue(std::clamp(value, 0, 100));
}

void StatusBar::set_idle(const QString& text) {
    set_op(text.isEmpty() ? qtr(tr_, "status.ready") : text, color(ColorRole::text));
    // Only the built-in text can be translated again by relabel(); a text from the caller stays as
    // given.
    ready_ = text.isEmpty();
    detail_label_->clear();
    set_determinate(0);
    cancel_btn_->set_enabled(false);
}

void StatusBar::set_running(const QString& op, const QString& detail, std::optional<double> fraction, bool cancellable) {
    set_op(op, color(ColorRole::gold));
    ready_ = false;
    detail_label_->setText(detail);
    cancel_btn_->set_enabled(cancellable);
    if (!fraction) {
        // Qt animates a bar whose range is empty; setting it again would restart nothing.
        if (!indeterminate()) progress_->setRange(0, 0);
        return;
    }
    // NaN and infinity are caught first because they cannot be rounded to an integer; they give 0.
    // A fraction of 0.456 gives 45.6 and shows as 46, and 1.7 is cut to 100.
    const double percent = std::isfinite(*fraction) ? std::clamp(*fraction * 100.0, 0.0, 100.0) : 0.0;
    set_determinate(static_cast<int>(std::lround(percent)));
}

void StatusBar::set_done(const QString& text, bool ok) {
    set_op(text, color(ok ? ColorRole::ok : ColorRole::bad));
    ready_ = false;
    detail_label_->clear();
    set_determinate(ok ? 100 : 0);
    cancel_btn_->set_enabled(false);
}

void StatusBar::relabel() {
    const QString cancel_text = qtr(tr_, "status.cancel");
    // The width changes first because set_text() fits the caption to the button's current width. A
    // caption 80 pixels wide needs 80 + 24 = 104, while one of 60 stays at the designed 96.
    cancel_btn_->setFixedWidth(caption_fit_width(theme_.qfont(FontRole::nav), cancel_text, 96));
    cancel_btn_->set_text(cancel_text);
    if (ready_) set_op(qtr(tr_, "status.ready"), op_color_);
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg_alt));
    painter.setPen(color(ColorRole::border));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace helmdeck
