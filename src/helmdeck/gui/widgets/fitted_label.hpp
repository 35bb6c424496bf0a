#pragma once
// A wrapped label that asks for the height its lines need at its present
// width, so that a panel's layout never squeezes its lines into each other
// or cuts them off (a layout does not ask a wrapped label's height for the
// width it finally gets).

#include <QLabel>

namespace helmdeck {

class Theme;
enum class FontRole;
enum class ColorRole;

class FittedLabel : public QLabel {
public:
    explicit FittedLabel(QWidget* parent, const QString& text = {});
    // Sets the text and the height it needs now.
    void set_fitted_text(const QString& text);
    void fit();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A fitted label in the theme's font and colour, aligned to its top left; a
// long path in it may run past its edge rather than widen the page.
FittedLabel* fitted_label(QWidget* parent, Theme& theme, FontRole font, ColorRole colour, const QString& text = {});

}  // namespace helmdeck
