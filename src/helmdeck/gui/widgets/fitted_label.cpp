#include "helmdeck/gui/widgets/fitted_label.hpp"

#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {

FittedLabel::FittedLabel(QWidget* parent, const QString& text) : QLabel(text, parent) {
    setWordWrap(true);
    setMinimumWidth(1);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void FittedLabel::set_fitted_text(const QString& text) {
    setText(text);
    fit();
}

void FittedLabel::fit() {
    // QLabel::heightForWidth never answers less than the minimum height it
    // was given: that is cleared before asking.
    setMinimumHeight(0);
    if (!text().isEmpty() && width() > 0) setMinimumHeight(heightForWidth(width()));
}

void FittedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

FittedLabel* fitted_label(QWidget* parent, Theme& theme, FontRole font, ColorRole colour, const QString& text) {
    auto* label = new FittedLabel(parent, text);
    theme.style_label(*label, font, color(colour));
    return label;
}

}  // namespace helmdeck
