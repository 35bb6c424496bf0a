#pragma once
// The read-only, time-stamped text of the run log.

#include <functional>

#include <QTime>
#include <QWidget>

class QPlainTextEdit;

namespace helmdeck {

class Theme;

class LogView : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QTime()>;

    // `height` is the number of text lines the view asks room for; `clock`
    // gives the local time of each append (the wall clock by default).
    LogView(QWidget* parent, Theme& theme, int height = 10, Clock clock = {});

    // Adds "[HH:MM:SS] line" and a line break at the end, then scrolls there.
    void append(const QString& line);
    void clear();

    QPlainTextEdit* text() const { return text_; }

    // "[09:05:03] x": the stamp on the 24-hour clock, two digits each.
    static QString stamped(const QTime& time, const QString& line);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit* text_;
    Clock clock_;
};

}  // namespace helmdeck
