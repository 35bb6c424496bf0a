#pragma once
// A framed panel: a nine-slice of the theme's skin artwork as its background
// (a flat outlined rectangle without it) and an inner `body` for the
// caller's widgets, inset by pad + border / 2 on every side. A resize
// decides the look at once; the artwork for the new size is cut when it is
// drawn (or asked for), so the sizes a layout passes through on its way are
// never cut.

#include <QPixmap>
#include <QWidget>

namespace helmdeck {

class Theme;

class SectionPanel : public QWidget {
    Q_OBJECT
public:
    SectionPanel(QWidget* parent, Theme& theme, int border = 10, int pad = 12);

    // The inner frame for the panel's children; pages read its background to
    // colour their own labels.
    QWidget* body() const { return body_; }
    QColor body_background() const;

    int border() const { return border_; }
    int pad() const { return pad_; }
    int inset() const { return pad_ + border_ / 2; }

    // What the background shows now: nothing yet, the textured panel or the flat one.
    enum class Background { none, textured, flat };
    Background background() const { return background_; }
    // The textured background at the panel's size (cut now if it is not yet).
    const QPixmap& background_image();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void set_body_background(const QColor& colour);
    void show_flat();
    // Cuts the textured background for the current size when it is not cut yet.
    void cut_image();

    Theme& theme_;
    int border_;
    int pad_;
    QWidget* body_;
    Background background_ = Background::none;
    QPixmap image_;
};

// The body's colour after the first textured drawing (the centre of the skin).
inline constexpr const char* kTexturedBodyColor = "#2b2118";

}  // namespace helmdeck
