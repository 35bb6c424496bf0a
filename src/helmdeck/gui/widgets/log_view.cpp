/*
 * Wraps a read-only plain text edit that fills the whole widget. Each append asks the clock for
 * the time, puts the stamp before the line, inserts it at the end of the document and scrolls
 * down.
 */
#include "helmdeck/gui/widgets/log_view.hpp"

#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {
namespace {

// A text area that asks for room for a given number of lines.
class LinesTextEdit : public QPlainTextEdit {
public:
    LinesTextEdit(QWidget* parent, int lines) : QPlainTextEdit(parent), lines_(lines) {}
    QSize sizeHint() const override {
        const QSize base = QPlainTextEdit::sizeHint();
        // Frame and document margin count at top and bottom: 10 lines of 15 pixels with a frame of
        // 1 and a margin of 4 ask for 150 + 10 = 160 pixels.
        const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
        return {base.width(), fontMetrics().lineSpacing() * lines_ + margins};
    }

private:
    int lines_;
};

}  // namespace

// An empty clock is replaced here, because calling an empty std::function in append would throw.
LogView::LogView(QWidget* parent, Theme& theme, int height, Clock clock)
    : QWidget(parent), clock_(clock ? std::move(clock) : Clock([] { return QTime::currentTime(); })) {
    auto* edit = new LinesTextEdit(this, height);
    text_ = edit;
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(theme.qfont(FontRole::mono));
    text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3;"
                                        " selection-background-color: %4; }")
                             .arg(color_name(ColorRole::input_bg), color_name(ColorRole::text_dim),
                                  color_name(ColorRole::border), color_name(ColorRole::select)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
}

QString LogView::stamped(const QTime& time, const QString& line) {
    // Both values go into one arg call, so a "%1" or "%2" inside the line stays as it is.
    return QStringLiteral("[%1] %2").arg(time.toString(QStringLiteral("HH:mm:ss")), line);
}

void LogView::append(const QString& line) {
    // A separate cursor is used, so text the reader has selected is not replaced; read-only mode
    // blocks editing by the user, not by code.
    QTextCursor cursor(text_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(stamped(clock_(), line) + QLatin1Char('\n'));
    // Must follow the insertion, since the new line can raise the scroll bar's maximum.
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void LogView::clear() { text_->clear(); }

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
}

}  // namespace helmdeck
