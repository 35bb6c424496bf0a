#pragma once
// A fixed-size push button drawn from the theme's button artwork, or as a
// flat crimson rectangle without it, with hover, pressed and disabled looks.
// The button keeps its own enabled flag (the widget itself stays enabled so
// that it can show its disabled look), takes keyboard focus by Tab only while
// enabled, and runs its command on a left-button release of a press that
// began on it, or on Return or space while it has focus, through the failure
// funnel (a failure is logged and shown by the page it is on).

#include <functional>
#include <string>

#include <QStringList>
#include <QWidget>

namespace helmdeck {

class Theme;

class ThemedButton : public QWidget {
    Q_OBJECT
public:
    ThemedButton(QWidget* parent, Theme& theme, const QString& text, std::function<void()> command = {},
                 int width = 168, int height = 34, bool enabled = true);

    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }
    void set_text(const QString& text);
    QString text() const { return text_; }
    void set_command(std::function<void()> command) { command_ = std::move(command); }
    // The gold look of a dialog's one main action (flat gold, dark caption)
    // instead of the crimson artwork.
    void set_gold(bool gold);
    bool gold() const { return gold_; }

    // Shows the look of a state ("normal", "hover", "pressed", "disabled")
    // without changing the enabled flag.
    void apply_state(const std::string& state);
    // The look the button returns to when the pointer leaves it: "normal", or
    // "pressed" while the navigation rail marks it as the active page's.
    // Shows it at once unless the button is disabled.
    void set_resting_look(const std::string& state);
    const std::string& resting_look() const { return resting_; }

    // What is shown now: the state, and whether it is the textured image or
    // the flat colour (then `flat_color` is that colour).
    const std::string& look() const { return look_; }
    bool textured_look() const { return !image_.isNull(); }
    QColor flat_color() const { return flat_; }
    QColor caption_color() const;

    // The caption as drawn: one line when it fits the button's width; else
    // two lines broken at a blank when both fit and two lines fit the
    // height, in the button's font or, when two lines of it are taller than
    // the button, a few points smaller (down to four fifths of it); else one
    // line elided with "…" in the button's font, the full caption then being
    // the button's tooltip.
    QStringList caption_lines() const;
    // The font the caption is drawn in.
    QFont caption_font() const { return caption_font_; }
    // The room a caption line has: the width less a margin on each side.
    int caption_width() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void run_command();
    void update_caption();

    Theme& theme_;
    QString text_;
    std::function<void()> command_;
    bool enabled_ = true;
    bool pressing_ = false;
    bool gold_ = false;
    std::string resting_ = "normal";
    std::string look_;
    QPixmap image_;
    QColor flat_;
    QStringList lines_;
    QFont caption_font_;
};

}  // namespace helmdeck
