#pragma once
// The window's footer line: the running operation and its detail, a Cancel
// button and a progress bar. The hub alone drives it, on the window's thread.

#include <functional>
#include <optional>

#include <QWidget>

class QLabel;
class QProgressBar;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(QWidget* parent, Theme& theme, const Translator& tr, std::function<void()> on_cancel);

    // Idle: the text (the "Ready" text when empty), no detail, the bar at 0,
    // Cancel off.
    void set_idle(const QString& text = QString());
    // Running: the operation in gold, the detail, Cancel on when `cancellable`.
    // Without a fraction the bar moves (an animation already running is left
    // alone); with one it shows fraction x 100, clamped to 0-100.
    void set_running(const QString& op, const QString& detail = QString(),
                     std::optional<double> fraction = std::nullopt, bool cancellable = true);
    // Done: the text in the ok or bad colour, no detail, the bar full on
    // success and empty on failure, Cancel off.
    void set_done(const QString& text, bool ok = true);
    // After a language change: the Cancel caption, and the "Ready" text
    // while it is shown.
    void relabel();

    QLabel* op_label() const { return op_label_; }
    QLabel* detail_label() const { return detail_label_; }
    QProgressBar* progress() const { return progress_; }
    ThemedButton* cancel_btn() const { return cancel_btn_; }

    QColor op_color() const { return op_color_; }
    bool indeterminate() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void set_op(const QString& text, const QColor& colour);
    void set_determinate(int value);

    Theme& theme_;
    const Translator& tr_;
    QLabel* op_label_;
    QLabel* detail_label_;
    ThemedButton* cancel_btn_;
    QProgressBar* progress_;
    QColor op_color_;
    bool ready_ = false;  // the idle "Ready" text is shown
};

}  // namespace helmdeck
